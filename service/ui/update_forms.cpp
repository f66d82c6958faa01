/*
 * Runs the update check window, the download progress window and the remote-support window.
 * Showing the check window fetches the latest version at once, and the download link appears only
 * when that version is newer. The link's handler gets a verified file, copies it to the place the
 * user chose and may hand the verified file to ApplySetupHook. The remote-support window works
 * from the values given to SetContacts, from which it builds the mail address and the program
 * path. Hooks, where set, replace dialogs, message boxes and program starts.
 */
#include "service/ui/update_forms.h"

#include "link/settings.h"
#include "common/ui/theme.h"
#include "service/ui/update_download.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace tavrin {

// The constructors do not fill these pointers; they are null until a window is assigned to them.
TFormCheckUpd *FormCheckUpd = nullptr;
TFormUpd *FormUpd = nullptr;
TFormRemoteSupport *FormRemoteSupport = nullptr;

namespace {
const char kCaptionMessage[] = "System Message";
const char kCaptionRequest[] = "System Request";

// Copies the verified file to the user's chosen place (written beside it,
// then renamed over it).
bool CopyFile(const QString &from, const QString &to) {
  QFile in(from);
  QSaveFile out(to);
  // QSaveFile collects the data in a temporary file, so an existing target keeps its old content
  // until commit() succeeds.
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
    return false;
  // A short write, or the -1 of a failed one, differs from the source size. Returning without
  // commit() drops the temporary file.
  if (out.write(in.readAll()) != in.size())
    return false;
  if (!out.commit())
    return false;
  // Adds the owner's right to run to whatever rights the new file has: 0644 becomes 0744.
  QFile::setPermissions(to, QFile::permissions(to) | QFile::ExeOwner);
  return true;
}
} // namespace

// ---- Check Updates --------------------------------------------------------------

TFormCheckUpd::TFormCheckUpd(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormCheckUpd"));
  setWindowTitle(QStringLiteral("Check Updates"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  Current_Ver = new QLabel(QStringLiteral("Current Version: "), this);
  Current_Ver->setObjectName(QStringLiteral("Current_Ver"));
  Latest_Ver = new QLabel(QStringLiteral("Latest Version: ???"), this);
  Latest_Ver->setObjectName(QStringLiteral("Latest_Ver"));
  Update_Link = new QPushButton(QStringLiteral("Download Update"), this);
  Update_Link->setObjectName(QStringLiteral("Update_Link"));
  Update_Link->setFlat(true);
  Update_Link->setCursor(Qt::PointingHandCursor);
  Update_Link->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
  // Stays hidden until FormShow has found a newer version, so the download cannot be started
  // before a check.
  Update_Link->hide();
  CheckBox1 = new QCheckBox(QStringLiteral("Automatically check for update"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  auto *all = new QVBoxLayout(this);
  all->addWidget(Current_Ver);
  all->addWidget(Latest_Ver);
  all->addWidget(Update_Link, 0, Qt::AlignLeft);
  all->addSpacing(8);
  all->addWidget(CheckBox1);
  setMinimumWidth(300);
  connect(Update_Link, &QPushButton::clicked, this, [this] { Update_LinkClick(); });
  NarrowForClassic(this);
}

QMessageBox::StandardButton TFormCheckUpd::Message(const QString &text, const QString &caption,
                                                   QMessageBox::Icon icon,
                                                   QMessageBox::StandardButtons buttons) {
  return HookedMessageBox(MessageHook, this, text, caption, icon, buttons);
}

// Spontaneous events come from the window system, for instance when a minimised window is
// restored. Leaving them out keeps such a change from starting another version fetch.
void TFormCheckUpd::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  if (!e->spontaneous())
    FormShow();
}

// The same filter as in showEvent: only a hide made by the program itself, such as closing the
// dialog, stores the check box.
void TFormCheckUpd::hideEvent(QHideEvent *e) {
  if (!e->spontaneous())
    FormClose();
  QDialog::hideEvent(e);
}

// The dialog can be shown repeatedly, so the link, the colour and newer_ are reset before the
// fetch; a failed check then leaves nothing from the previous one.
void TFormCheckUpd::FormShow() {
  QString latest = QStringLiteral("???");
  CheckBox1->setChecked(Config.CheckUpdates != 0);
  Update_Link->hide();
  Latest_Ver->setStyleSheet(QStringLiteral("color: black;"));
  newer_ = false;
  const QString current = CurrentVersionHook ? CurrentVersionHook() : QString();
  Current_Ver->setText(QStringLiteral("Current Version: ") + current);
  // Override cursors are stacked, so each set needs its restore. It is restored before a message
  // box can appear, which would otherwise show the wait cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const LatestVersion v = FetchLatestVersion(BaseUrlHook ? BaseUrlHook() : QString(), current);
  QApplication::restoreOverrideCursor();
  if (!v.fetched) {
    Message(QStringLiteral("Cannot check for updates! Check Internet connection and try again."),
            QLatin1String(kCaptionMessage), QMessageBox::Critical);
  } else {
    // The published line is shown even when it is not newer; the red colour and the link depend on
    // the comparison alone.
    latest = v.line;
    newer_ = v.newer;
    if (v.newer) {
      Latest_Ver->setStyleSheet(QStringLiteral("color: red;"));
      Update_Link->show();
    }
  }
  Latest_Ver->setText(QStringLiteral("Latest Version: ") + latest);
}

// Writes the switch back to the field FormShow reads. A click on the box alone changes nothing in
// Config until the dialog is hidden.
void TFormCheckUpd::FormClose() { Config.CheckUpdates = CheckBox1->isChecked() ? 1 : 0; }

void TFormCheckUpd::Update_LinkClick() {
  // Stays empty when the user cancels, and then nothing is downloaded.
  QString target;
  if (SaveFileHook) {
    target = SaveFileHook();
  } else {
    QFileDialog d(this, QStringLiteral("Save Setup File"),
                  QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setNameFilter(QStringLiteral("Setup Files (*.run)"));
    // Completes a name typed without an ending: "setup" becomes "setup.run".
    d.setDefaultSuffix(QStringLiteral("run"));
    d.selectFile(QStringLiteral("Tavrin_Setup.run"));
    if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
      target = d.selectedFiles().first();
  }
  if (target.isEmpty())
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // No progress function is passed. An empty TestPublicKey selects the built-in key.
  const SetupDownload got =
      DownloadVerifiedSetup(BaseUrlHook ? BaseUrlHook() : QString(), {}, TestPublicKey);
  QApplication::restoreOverrideCursor();
  if (got.result != SetupResult::Ready) {
    Message(SetupResultText(got), QLatin1String(kCaptionMessage), QMessageBox::Critical);
    return;
  }
  // The target receives a copy; the verified file stays in the private folder.
  if (!CopyFile(got.path, target)) {
    Message(QStringLiteral("Unable to save the update to the file chosen!"),
            QLatin1String(kCaptionMessage), QMessageBox::Critical);
    return;
  }
  Message(QStringLiteral("Download Completed!"), QLatin1String(kCaptionMessage),
          QMessageBox::Information);
  // The hook gets the path of the verified file, not of the copy, which lies in a folder of the
  // user's choice. Without a hook, a Yes has no effect.
  if (Message(QStringLiteral("Do you want to apply the update now?"),
              QLatin1String(kCaptionRequest), QMessageBox::Information,
              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes &&
      ApplySetupHook)
    ApplySetupHook(got.path);
}

// ---- Download progress ------------------------------------------------------------

TFormUpd::TFormUpd(QWidget *parent) : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("FormUpd"));
  Label1 = new QLabel(QStringLiteral("Download update in progress..."), this);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  // The range matches the percentage that OnProgress works out.
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  auto *all = new QVBoxLayout(this);
  all->addWidget(Label1);
  all->addWidget(ProgressBar1);
  setMinimumWidth(320);
}

void TFormUpd::OnProgress(qint64 received, qint64 total) {
  // The test keeps out an unknown total (-1) and a division by zero. Multiplying first keeps the
  // fraction: 150 of 600 bytes gives 15000 / 600 = 25, where 150 / 600 would give 0. The quotient
  // is rounded down, so 100 is reached only when received equals total.
  if (total > 0)
    ProgressBar1->setValue(static_cast<int>(received * 100 / total));
}

// ---- Remote support --------------------------------------------------------------

TFormRemoteSupport::TFormRemoteSupport(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormRemoteSupport"));
  setWindowTitle(QStringLiteral("Remote Support"));
  Label1 = new QLabel(this);
  Label1->setWordWrap(true);
  Label2 = new QLabel(QStringLiteral("When asked by Vorn technician start Holvast application and "
                                     "tell your ID and password."),
                      this);
  Label2->setWordWrap(true);
  BitBtn2 = new QPushButton(QStringLiteral("Send Mail"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn3 = new QPushButton(QStringLiteral("Start Holvast"), this);
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(BitBtn2);
  buttons->addStretch();
  buttons->addWidget(BitBtn3);
  auto *all = new QVBoxLayout(this);
  all->addWidget(Label1);
  all->addWidget(Label2);
  all->addStretch();
  all->addLayout(buttons);
  // The wrapped texts need their height at the narrowest width too.
  setMinimumSize(380, 170);
  // Gives Label1 its sentence from the start, with empty contacts until the real ones are handed
  // in.
  SetContacts({}, {}, {});
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  NarrowForClassic(this);
}

void TFormRemoteSupport::SetContacts(const QString &mail, const QString &phone,
                                     const QString &program) {
  mail_ = mail;
  phone_ = phone;
  program_ = program;
  // The label may read its text as rich text, so markup characters in the settings are escaped
  // here, while mail_ keeps the plain form for MailUrl. Both values go into one arg() call, so a
  // "%2" inside the mail text is not replaced by the telephone number.
  Label1->setText(QStringLiteral("To arrange a remote-support appointment, contact Vorn support by "
                                 "e-mail (%1) or by telephone (%2).")
                      .arg(mail.toHtmlEscaped(), phone.toHtmlEscaped()));
}

QUrl TFormRemoteSupport::MailUrl() const {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(mail_);
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("subject"), QStringLiteral("Remote Support Request"));
  q.addQueryItem(QStringLiteral("body"), QStringLiteral("I need remote support."));
  // The query is already percent-encoded, "Remote Support Request" being
  // "Remote%20Support%20Request", and StrictMode takes it in that form.
  url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

// An absolute path is returned as it is. A bare name is joined to the program's own folder:
// "helper" with the program in /opt/app gives "/opt/app/helper". A relative path with a slash,
// such as "bin/helper", gives an empty string, as does an empty setting. Whether the file exists
// is left to BitBtn3Click.
QString TFormRemoteSupport::ProgramPath() const {
  if (program_.isEmpty())
    return {};
  if (QFileInfo(program_).isAbsolute())
    return program_;
  if (program_.contains(QLatin1Char('/')))
    return {};
  return QCoreApplication::applicationDirPath() + QLatin1Char('/') + program_;
}

void TFormRemoteSupport::BitBtn2Click() {
  const QUrl url = MailUrl();
  if (OpenUrlHook)
    OpenUrlHook(url);
  else
    QDesktopServices::openUrl(url);
}

void TFormRemoteSupport::BitBtn3Click() {
  const QString path = ProgramPath();
  const QFileInfo f(path);
  // Stays false for an empty path, a file that is absent or cannot be run, and a failed start, so
  // one message serves them all. The window then remains open; it closes only after a successful
  // start.
  bool started = false;
  if (!path.isEmpty() && f.isFile() && f.isExecutable())
    started = StartHook ? StartHook(path) : QProcess::startDetached(path, {});
  if (!started) {
    HookedNotice(MessageHook, this, QStringLiteral("Unable to start the remote-support program!"),
                 QLatin1String(kCaptionMessage), QMessageBox::Critical);
    return;
  }
  close();
}

} // namespace tavrin
