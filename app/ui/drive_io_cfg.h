#pragma once
// "Drive I/O Configuration": the polarity of the drive's digital inputs and
// outputs, eight "Negative" boxes on each of four tabs (B0 inputs, B1
// inputs, B0 outputs, B1 outputs). Its boxes are part of the I/O page's
// state: the page fills them (IoPolarityToForm) and reads them back
// (IoPolarityFromForm); "&OK" puts them into the cache, "&Cancel" nothing.

#include <QDialog>

#include <array>
#include <cstdint>

class QCheckBox;
class QPushButton;
class QTabWidget;

namespace tavrin {

class TDrive_IO_Cfg : public QDialog {
  Q_OBJECT
public:
  explicit TDrive_IO_Cfg(QWidget *parent = nullptr);

  // The boxes from the four polarity objects, and back (bits 8-15 of each
  // object kept).
  void IoPolarityToForm();
  void IoPolarityFromForm();
  // The boxes as bit sets, one per tab.
  std::array<uint8_t, 4> Boxes() const;
  void SetBoxes(const std::array<uint8_t, 4> &bits);

  QTabWidget *PageControl1 = nullptr;
  // [tab][n]: DI_n_POL, DI1_n_POL, DO_n_POL, DO1_n_POL.
  std::array<std::array<QCheckBox *, 8>, 4> PolarityBoxes{};
  QPushButton *BitBtn2 = nullptr; // "&OK"
  QPushButton *BitBtn1 = nullptr; // "&Cancel"

protected:
  void showEvent(QShowEvent *event) override;

private:
  void BitBtn2Click();
};

} // namespace tavrin
