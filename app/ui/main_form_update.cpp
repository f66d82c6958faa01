// The main window's side of the update check (Help > Check Update and the
// check at start-up) and of remote support (Help > Remote Support).

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

#include "app/access_codes.h"
#include "app/program_version.h"
#include "app/ui/main_form.h"
#include "common/language.h"
#include "common/ui/language_ui.h"
#include "common/ui/long_operation.h"
#include "service/ui/update_download.h"
#include "service/ui/update_forms.h"

namespace tavrin {

namespace {
constexpr int kTextUpdateAvailable = 184;
QString MakerBase() { return QString::fromStdString(GetAccessCodes().MakerWebSite); }
} // namespace

void TForm1::ConnectUpdateWindows() {
  if (FormCheckUpd) {
    // MakerBase is handed over as a function and not called here, so the access codes are looked
    // up when the hook runs.
    FormCheckUpd->BaseUrlHook = &MakerBase;
    FormCheckUpd->CurrentVersionHook = [] { return QString::fromStdString(ProgramVersion); };
    FormCheckUpd->ApplySetupHook = [this](const QString &path) { ApplySetup(path); };
  }
  if (FormRemoteSupport) {
    const AccessCodes &c = GetAccessCodes();
    FormRemoteSupport->SetContacts(QString::fromStdString(c.SupportMail),
                                   QString::fromStdString(c.SupportPhone),
                                   QString::fromStdString(c.RemoteSupportProgram));
  }
}

void TForm1::CheckUpdate1Click() {
  if (FormCheckUpd)
    ExecDialog(FormCheckUpd);
}

void TForm1::RemoteSupport1Click() {
  if (FormRemoteSupport)
    ExecDialog(FormRemoteSupport);
}

// Last step of both update paths: ApplySetupHook passes the path from the check window,
// StartupUpdateCheck the one it has just downloaded.
void TForm1::ApplySetup(const QString &path) {
  const QFileInfo f(path);
  // Tested before Exit1Click, so that a missing file, a directory or a file without execute
  // permission gives a message and the program stays open.
  if (!f.isFile() || !f.isExecutable()) {
    MessageBox(QStringLiteral("Unable to start the update!"), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
    return;
  }
  Exit1Click();
  if (!StartSetupProgram(path))
    std::fprintf(stderr, "tavrin: the update could not be started\n");
}

void TForm1::StartupUpdateCheck() {
  const LatestVersion v = FetchLatestVersion(MakerBase(), QString::fromStdString(ProgramVersion));
  if (!v.newer)
    return;
  if (MessageBox(LangQText(kTextUpdateAvailable), LangQText(kTextSystemRequest),
                 QMessageBox::Information, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // Taken only after the user has answered Yes; if it is refused, the check ends without a
  // message. It is held until the method returns, so also during ApplySetup.
  LongOperation op;
  if (!op)
    return;
  if (FormUpd) {
    FormUpd->ProgressBar1->setValue(0);
    FormUpd->show();
    // show() alone only queues the painting; the events are run here so that the window can appear
    // before the download call takes over.
    QApplication::processEvents();
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const SetupDownload got = DownloadVerifiedSetup(MakerBase(), [](qint64 received, qint64 total) {
    if (FormUpd)
      FormUpd->OnProgress(received, total);
  });
  // Undoes the one setOverrideCursor above, before any message box opens; otherwise the box would
  // appear under the hourglass.
  QApplication::restoreOverrideCursor();
  if (FormUpd)
    FormUpd->hide();
  if (got.result != SetupResult::Ready) {
    MessageBox(SetupResultText(got), LangQText(kTextSystemMessage), QMessageBox::Critical);
    return;
  }
  ApplySetup(got.path);
}

} // namespace tavrin
