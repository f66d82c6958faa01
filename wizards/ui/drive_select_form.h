#pragma once
// "Select Drive Model": the drive models filtered by fieldbus and motor
// kind; the main window's "Select" shows it modally and takes the selected
// model's name after OK (a double click on a listed model).

#include <QDialog>

#include "wizards/drive_select.h"

class QCheckBox;
class QListWidget;

namespace tavrin {

class TFormDrvSel : public QDialog {
  Q_OBJECT
public:
  explicit TFormDrvSel(QWidget *parent = nullptr);
  // FilterDriveModels: the list from the ticked boxes, the first selected.
  void FilterDriveModels();
  DriveSelectFilter Filter() const;
  // The selected model's name; empty without a selection.
  QString SelectedName() const;

  QCheckBox *CheckNoFieldBus, *CheckCANopen, *CheckRTU, *CheckTCP, *CheckECAT, *CheckPNET,
      *CheckCANMOD, *CheckPLINK;
  QCheckBox *CheckMotStepper, *CheckMotBLDC, *CheckMotBLAC;
  QListWidget *DriveModel;

protected:
  void showEvent(QShowEvent *event) override;
};

} // namespace tavrin
