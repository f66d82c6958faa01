// The main window's side of the user application: the update dialog opened
// by "User App Update" and the import of the user variables' names from an
// application's source file ("Import User Vars" on the Variables tab).

#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "app/ui/main_form.h"
#include "common/language.h"
#include "common/ui/language_ui.h"
#include "service/plc_update.h"
#include "service/ui/plc_upd_form.h"

namespace tavrin {

void TForm1::ShowPlcUpdateDialog() {
  if (!FormPLCUpd)
    return;
  FormPLCUpd->PollHook = [this](bool running) {
    if (running)
      Timer1->start();
    else
      Timer1->stop();
  };
  FormPLCUpd->CommentHook = [this](const QString &comment) {
    ATO_USER_COMMENT->setText(comment);
  };
  ExecDialog(FormPLCUpd);
}

void TForm1::ButtonImpVarsClick() {
  if (!OpenAPP) {
    OpenAPP = new QFileDialog(this, QStringLiteral("Open User Application"));
    OpenAPP->setObjectName(QStringLiteral("OpenAPP"));
    OpenAPP->setNameFilter(QStringLiteral("User Applications (*.vnplc *.brenvik)"));
    OpenAPP->setDefaultSuffix(QStringLiteral("brenvik"));
    OpenAPP->setFileMode(QFileDialog::ExistingFile);
    OpenAPP->setAcceptMode(QFileDialog::AcceptOpen);
  }
  const QString path = RunFileDialog(OpenAPP, {});
  if (path.isEmpty())
    return;
  const int failed = LoadPlcUserVars(path.toStdString(), [this](const std::u16string &text) {
    MessageBox(QString::fromStdU16String(text), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
  });
  if (failed == 0)
    ShowVarAliasGrid();
}

} // namespace tavrin
