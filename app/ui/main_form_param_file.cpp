// Parameter files of the main window: Load and Save (buttons, File menu and
// the parameter popup), the three exports, and the compare with a file shown
// in the message list. The files themselves are app/param_file's.

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include "app/param_file.h"
#include "common/ui/form_msg.h"
#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "link/settings.h"

namespace tavrin {

namespace {

std::string LocalPath(const QString &path) { return QFile::encodeName(path).toStdString(); }

QString Text(const char *s) { return QString::fromUtf8(s); }

// The folder of `path` with its trailing separator, as the settings keep it:
// at most 255 bytes, cut at a character boundary.
std::string FolderOf(const QString &path) {
  std::string dir = LocalPath(QFileInfo(path).absolutePath());
  if (dir.empty() || dir.back() != '/')
    dir += '/';
  constexpr size_t kMax = sizeof Config.LoadDir - 1;
  if (dir.size() > kMax) {
    size_t n = kMax;
    while (n > 0 && (static_cast<unsigned char>(dir[n]) & 0xC0) == 0x80)
      --n;
    dir.resize(n);
  }
  return dir;
}

QFileDialog *MakeDialog(QWidget *parent, const char *name, const QString &title,
                        const QString &filter, const QString &suffix, bool save) {
  auto *d = new QFileDialog(parent, title);
  d->setObjectName(QString::fromLatin1(name));
  d->setNameFilter(filter);
  d->setDefaultSuffix(suffix);
  d->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // A save asks before it replaces a file (the dialog's default).
  return d;
}

// The file dialogs of the parameter files. Each is made the first time it
// is needed: a dialog holds a whole widget tree and a folder model.
struct FileDialogSpec {
  QFileDialog *TForm1::*slot;
  const char *name;
  const char *title;
  const char *filter;
  const char *suffix;
  bool save;
};
const FileDialogSpec kFileDialogs[] = {
    {&TForm1::Open1, "Open1", "Open Configuration File", "Configuration Files (*.gscfg)", "gscfg",
     false},
    {&TForm1::Save1, "Save1", "Save Configuration File", "Configuration Files (*.gscfg)", "gscfg",
     true},
    {&TForm1::SaveVNCfg, "SaveVNCfg", "Save Varnel Monitor Config File",
     "Varnel Monitors Config Files (*.cfg)", "cfg", true},
    {&TForm1::SaveTXT, "SaveTXT", "Export Config to Text File", "Text Files (*.txt)", "txt", true},
};

QFileDialog *FileDialog(TForm1 &form, QFileDialog *TForm1::*slot) {
  QFileDialog *&dialog = form.*slot;
  for (const FileDialogSpec &s : kFileDialogs)
    if (!dialog && s.slot == slot)
      dialog = MakeDialog(&form, s.name, QString::fromLatin1(s.title),
                          QString::fromLatin1(s.filter), QString::fromLatin1(s.suffix), s.save);
  return dialog;
}

} // namespace

void TForm1::BuildParamFileCommands() {
  connect(ButtonLoad, &QPushButton::clicked, this, &TForm1::ButtonLoadClick);
  connect(Open2, &QAction::triggered, this, &TForm1::ButtonLoadClick);
  connect(ButtonSave, &QPushButton::clicked, this, &TForm1::ButtonSaveClick);
  connect(Save2, &QAction::triggered, this, &TForm1::ButtonSaveClick);
  connect(extFile1, &QAction::triggered, this, &TForm1::extFile1Click);
  connect(VarnelCANMonitor1, &QAction::triggered, this, &TForm1::VarnelCANMonitor1Click);
  connect(extFile2, &QAction::triggered, this, &TForm1::extFile2Click);
  connect(ComparewithFile1, &QAction::triggered, this, &TForm1::ComparewithFile1Click);
}

QString TForm1::RunFileDialog(QFileDialog *dialog, const QString &startDir) {
  if (!startDir.isEmpty())
    dialog->setDirectory(startDir);
  QString path;
  if (FileDialogHook) {
    path = FileDialogHook(dialog);
    if (!path.isEmpty())
      dialog->selectFile(path);
    return path;
  }
  if (dialog->exec() != QDialog::Accepted)
    return {};
  const QStringList files = dialog->selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

// ---- Load and save -------------------------------------------------------------

void TForm1::ButtonLoadClick() {
  const QString path =
      RunFileDialog(FileDialog(*this, &TForm1::Open1),
                    QString::fromLocal8Bit(FieldText(Config.LoadDir).c_str()));
  if (path.isEmpty())
    return;
  // The poll stays away from the cache and the watch list while they change.
  Timer1->stop();
  Lista_Mon->clear();
  LoadParamFile(path);
  RefreshParameterPages();
  SetFieldText(Config.LoadDir, FolderOf(path));
  if (!exiting_)
    Timer1->start();
  // Nothing goes to the drive: the user writes with the Write button.
}

void TForm1::LoadParamFile(const QString &path) {
  const ParamFileStatus status = LoadParamFileFrom(LocalPath(path));
  // Drawn from the model either way: a refused file leaves the watch list as
  // it was, whatever the caller cleared.
  RefreshWatchList();
  if (status != ParamFileStatus::Ok)
    MessageBox(Text(ParamFileStatusText(status)), Text(kParamFileCaption), QMessageBox::Critical);
}

namespace {

// The cache takes what the pages show, and the pages show it normalised:
// Save, the exports and the compare all see the same values (reading the
// pages back marks the motor type for a write; showing it drops the mark).
void TakePagesNormalised(TForm1 *form) {
  form->CollectParameterPages();
  form->RefreshParameterPages();
}

} // namespace

void TForm1::ButtonSaveClick() {
  TakePagesNormalised(this);
  const QString path =
      RunFileDialog(FileDialog(*this, &TForm1::Save1),
                    QString::fromLocal8Bit(FieldText(Config.SaveDir).c_str()));
  if (path.isEmpty())
    return;
  SaveParamFile(path);
  SetFieldText(Config.SaveDir, FolderOf(path));
}

void TForm1::SaveParamFile(const QString &path) {
  if (!SaveParamFileTo(LocalPath(path)))
    MessageBox(Text(kMsgErrorSaving), Text(kParamFileCaption), QMessageBox::Critical);
}

// ---- Exports -------------------------------------------------------------------

bool TForm1::ExportModbusMonitor(const QString &path) { return !ExportModbusMonitorTo(LocalPath(path)); }
bool TForm1::ExportCanMonitor(const QString &path) { return !ExportCanMonitorTo(LocalPath(path)); }
bool TForm1::ExportObjectsText(const QString &path) { return !ExportObjectsTextTo(LocalPath(path)); }

void TForm1::extFile1Click() {
  const QString path = RunFileDialog(FileDialog(*this, &TForm1::SaveVNCfg), {});
  if (path.isEmpty())
    return;
  TakePagesNormalised(this);
  if (ExportModbusMonitor(path))
    MessageBox(Text(kMsgErrorSaving), Text(kParamFileCaption), QMessageBox::Critical);
  else
    MessageBox(Text(kMsgExported), Text(kParamFileCaption), QMessageBox::Information);
}

void TForm1::VarnelCANMonitor1Click() {
  const QString path = RunFileDialog(FileDialog(*this, &TForm1::SaveVNCfg), {});
  if (path.isEmpty())
    return;
  TakePagesNormalised(this);
  if (ExportCanMonitor(path))
    MessageBox(Text(kMsgErrorSaving), Text(kParamFileCaption), QMessageBox::Critical);
  else
    MessageBox(Text(kMsgExported), Text(kParamFileCaption), QMessageBox::Information);
}

void TForm1::extFile2Click() {
  const QString path = RunFileDialog(FileDialog(*this, &TForm1::SaveTXT), {});
  if (path.isEmpty())
    return;
  TakePagesNormalised(this);
  if (ExportObjectsText(path))
    MessageBox(Text(kMsgErrorSavingText), Text(kParamFileCaption), QMessageBox::Critical);
  else
    MessageBox(Text(kMsgTextSaved), Text(kParamFileCaption), QMessageBox::Information);
}

// ---- Compare -------------------------------------------------------------------

void TForm1::ComparewithFile1Click() {
  // The compare leaves the open dialog's file and folder (and Config.LoadDir)
  // as the last load left them.
  FileDialog(*this, &TForm1::Open1);
  const QStringList files = Open1->selectedFiles();
  const QString dir = Open1->directory().absolutePath();
  const QString path =
      RunFileDialog(FileDialog(*this, &TForm1::Open1),
                    QString::fromLocal8Bit(FieldText(Config.LoadDir).c_str()));
  if (!path.isEmpty()) {
    TakePagesNormalised(this);
    if (CompareParamFile(path)) {
      if (FormMsg)
        FormMsg->open(); // modal to the window
    } else {
      MessageBox(Text(kMsgFilesMatch), Text(kParamFileCaption), QMessageBox::Information);
    }
  }
  Open1->setDirectory(dir);
  Open1->selectFile(files.isEmpty() ? QString() : files.first());
}

bool TForm1::CompareParamFile(const QString &path) {
  const std::vector<CompareLine> lines = CompareParamFileAt(LocalPath(path));
  if (!lines.empty() && lines.front().Code == MsgError)
    MessageBox(QString::fromStdString(lines.front().Text), Text(kParamFileCaption),
               QMessageBox::Critical);
  if (!FormMsg)
    return !lines.empty();
  FormMsg->Clear();
  FormMsg->setWindowTitle(Text(kDifferencesCaption));
  for (const CompareLine &l : lines)
    FormMsg->AddLine(QString::fromStdString(l.Text), l.Code);
  if (!lines.empty())
    FormMsg->MessageColours.push_back(MsgNote); // the end mark after the last line
  return !lines.empty();
}

} // namespace tavrin
