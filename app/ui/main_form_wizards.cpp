// The main window's doors to the commissioning wizards: the drive model
// selection behind "Select" and the motor wizard behind MotWizButton.

#include "app/ui/main_form.h"

#include <QComboBox>

#include "wizards/ui/drive_select_form.h"
#include "wizards/ui/motor_wizard_form.h"

namespace tavrin {

void TForm1::BuildWizards() {
  FormDrvSel = new TFormDrvSel(this);
  FormMotorWizard = new TFormMotorWizard(this);
  FormMotorWizard->MessageBoxHook = [this](const QString &text, const QString &caption,
                                           QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons) {
    return MessageBox(text, caption, icon, buttons);
  };
}

bool TForm1::ShowDriveSelectDialog(QString *name) {
  if (FormDrvSel->exec() != QDialog::Accepted || FormDrvSel->SelectedName().isEmpty())
    return false;
  *name = FormDrvSel->SelectedName();
  return true;
}

void TForm1::ShowMotorWizard() {
  FormMotorWizard->Open(CurrentMotorWizardContext(DriveModel->currentIndex()));
  FormMotorWizard->exec();
}

} // namespace tavrin
