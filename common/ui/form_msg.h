#pragma once
// The message list window: coherence problems and file differences, one line
// each, drawn in the colour of the line's code.

#include <QDialog>
#include <vector>

class QListWidget;

namespace tavrin {

enum MessageColourCode : int { MsgNote = 0, MsgError = 1, MsgDifference = 2, MsgPlain = 3 };

class TFormMsg : public QDialog {
  Q_OBJECT
public:
  explicit TFormMsg(QWidget *parent = nullptr);

  // Filled by its users: clear Lista, set the caption, add lines and set
  // their codes in MessageColours (index = line number). A line without a
  // code is drawn plain.
  QListWidget *Lista;
  std::vector<int> MessageColours;

  void Clear();
  void AddLine(const QString &text, int code);
  // Drawing colour of line `row` in the look in force.
  QColor LineColour(int row) const;
};

} // namespace tavrin
