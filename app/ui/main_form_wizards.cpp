// The main window's doors to the commissioning wizards: the drive model
// selection behind "Select", the motor wizard behind MotWizButton and the
// wiring check behind the Help menu's "Wiring Check".

#include "app/ui/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "app/ui/feedback_dialogs.h"
#include "app/ui/forms.h"
#include "common/language.h"
#include "common/motor_lists.h"
#include "common/ui/language_ui.h"
#include "common/ui/my_input_box.h"
#include "link/drive_ident.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/settings.h"
#include "wizards/ui/drive_select_form.h"
#include "wizards/ui/motor_wizard_form.h"
#include "wizards/ui/wiring_check_form.h"

namespace tavrin {

namespace {
constexpr int kTextUpdateValue = 208; // "Update Value"
constexpr int kTextNewValue = 209;    // "Insert Item New Value"
} // namespace

// Creates the three wizard windows as children of the main window, which therefore deletes them,
// and hands the wiring check its access to the link and the main window as a set of callbacks.
// They capture this, so they are valid only as long as the form. WiringCheck1 must exist before
// the call.
void TForm1::BuildWizards() {
  FormDrvSel = new TFormDrvSel(this);
  FormMotorWizard = new TFormMotorWizard(this);
  FormMotorWizard->MessageBoxHook = [this](const QString &text, const QString &caption,
                                           QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons) {
    return MessageBox(text, caption, icon, buttons);
  };

  WiringSteps s;
  // Fills the whole io group first; ask and message are set afterwards because this assignment
  // would overwrite them.
  s.io = LinkDirectSteps();
  s.io.ask = [this](const std::u16string &text, const std::u16string &caption) {
    // Anything but Yes counts as a refusal, including closing the box.
    return MessageBox(ToQString(text), ToQString(caption), QMessageBox::Warning,
                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  s.io.message = [this](const std::u16string &text, const std::u16string &caption,
                        MessageKind kind) {
    MessageBox(ToQString(text), ToQString(caption),
               kind == MessageKind::Error     ? QMessageBox::Critical
               : kind == MessageKind::Warning ? QMessageBox::Warning
                                              : QMessageBox::Information);
  };
  s.connected = [] { return Connected.load(); };
  s.lostLink = [this] { SetDisconnectedState(); };
  s.refreshPages = [this] { RefreshParameterPages(); };
  // The hourglass goes on as often as the check asks and off at once, only
  // as many times as the check put it on.
  s.cursor = [depth = std::make_shared<int>(0)](bool busy) {
    // Qt stacks override cursors, so each one set needs its own restore. After three busy calls,
    // one call with false restores three times and leaves the count at 0; a further false does
    // nothing, and cursors set elsewhere stay. The count is behind a shared pointer so that copies
    // of the callback use the same one.
    if (busy) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      ++*depth;
      return;
    }
    for (; *depth > 0; --*depth)
      QApplication::restoreOverrideCursor();
  };
  s.enableManualMove = [this] { return EnableManualMove(false); };
  s.moveEnableByRxPdo = [this](bool on) { UpdateMoveEnableByRxPdo(on); };
  s.pulseAlarms = [] { return PulseMasterRegisterBit2(ActiveNodeId.load()); };
  s.editAbsEncoder = [](AbsEncoderWordFields &f) {
    // On false, here or after a cancelled dialog, f is left as it came in.
    if (!FormBiSSCfg)
      return false;
    // The two structures are matched by position: Clock goes into the place that is read back as
    // Speed below. A change of field order in either one would mix up the values without an error.
    AbsEncoderFields shown{f.SingleTurn, f.MultiTurn, f.Clock, f.Type};
    FormBiSSCfg->SetFields(shown);
    if (FormBiSSCfg->exec() != QDialog::Accepted)
      return false;
    const AbsEncoderFields typed = FormBiSSCfg->Fields();
    f = {typed.SingleTurn, typed.MultiTurn, typed.Speed, typed.Type};
    return true;
  };
  s.input = [this](const std::string &current) -> std::optional<std::string> {
    bool ok = false;
    const QString def = QString::fromStdString(current);
    const QString caption = LangQText(kTextUpdateValue), prompt = LangQText(kTextNewValue);
    const QString answer = ValueInputHook ? ValueInputHook(caption, prompt, def, ok)
                                          : MyInputBox(caption, prompt, def, Config.Language, ok);
    // Cancelling gives nullopt, which stays distinct from an empty text that was confirmed.
    if (!ok)
      return std::nullopt;
    return answer.toStdString();
  };
  // Passed on as a function, so each call collects the configuration, box states and units as they
  // are at that moment and not as they were at start-up.
  auto context = [this] {
    WiringContext c;
    c.ConfigCode = Config.ConfigCode;
    const int cfg = FindDriveConfig(Config.ConfigCode);
    // A negative index means that the configuration code is not in the table; the test must come
    // first, as it guards the table access.
    c.PlcApplication = cfg >= 0 && DriveConfigTable[cfg].PlcApplication != 0;
    c.RxPdoBoxVisible = DISABLE_RXPDO && DISABLE_RXPDO->isVisible();
    c.ConfCodeText = CONF_CODE ? CONF_CODE->text().toStdString() : std::string();
    c.VelUnitsPerRpm = VelUnitsPerRpm;
    c.PosUnitsPerTurn = PosUnitsPerTurn;
    return c;
  };
  // s is moved from here, so every callback has to be set above this line.
  BLDC_Check = new TBLDC_Check(std::move(s), context, this);
  BLDC_Check->ShowDriveStatus = [this] { ShowDrvStatusWindow(); };
  // Connected last: WiringCheck1Click uses BLDC_Check without a null test.
  connect(WiringCheck1, &QAction::triggered, this, &TForm1::WiringCheck1Click);
}

bool TForm1::ShowDriveSelectDialog(QString *name) {
  // An accepted dialog with no name selected counts as cancelled. In both cases *name keeps its
  // old content, so the caller must look at the result first.
  if (FormDrvSel->exec() != QDialog::Accepted || FormDrvSel->SelectedName().isEmpty())
    return false;
  *name = FormDrvSel->SelectedName();
  return true;
}

void TForm1::ShowMotorWizard() {
  // The context is taken anew at each opening, from the model selected at that time, and must be
  // set before exec() blocks.
  FormMotorWizard->Open(CurrentMotorWizardContext(DriveModel->currentIndex()));
  FormMotorWizard->exec();
}

void TForm1::WiringCheck1Click() { BLDC_Check->Execute(); }

// The wiring check's Control_Error button follows the connection.
void TForm1::SetWiringCheckErrorButton(bool enabled) {
  // The connection state can change before BuildWizards has created the check, so a null pointer
  // is accepted here.
  if (BLDC_Check)
    BLDC_Check->Control_Error->setEnabled(enabled);
}

} // namespace tavrin
