#pragma once
// The "CAN Interface" popup: a small borderless dialog that stays on top,
// centred on the screen, with a picture and the bold label Label1. It shows
// while a CAN adapter starts ("Starting CAN Interface...") or is released
// ("Releasing CAN Interface..."); its window owns the device choice dialog of
// an adapter library that asks the user for the device.
//
// The form installs itself as the CAN interface's popup sink and window query
// for its life. The interface calls the sink only while neither the adapter
// lock nor the link lock is held, since the window messages are processed
// once after the label is set.

#include <QDialog>
#include <string>

class QLabel;

namespace tavrin {

class TConnection : public QDialog {
  Q_OBJECT
public:
  explicit TConnection(QWidget *parent = nullptr);
  ~TConnection() override;

  QLabel *Image1; // the picture
  QLabel *Label1; // bold, "Starting CAN Interface..." in the design

  // The popup sink: a text shows the popup with it, an empty text hides it.
  void CanPopup(const std::string &text);
};

} // namespace tavrin
