// The watch list: Lista_Mon shows the rows of WatchList, drawn from the
// model (never parsed back from its own lines), its popup menu, the column
// count and the direct edit of a watched object's value.

#include <QAction>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>

#include <algorithm>

#include "common/language.h"
#include "common/ui/language_ui.h"
#include "app/ui/main_form.h"
#include "control/poll.h"
#include "control/watch_state.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"

namespace tavrin {

namespace {

constexpr int kTextDeleteAll = 205;    // "Delete all elements?"
constexpr int kTextNotChanged = 206;   // "Unable to change Object Value!"
constexpr int kTextRequest = 185;      // "System Request"
constexpr int kTextColumns = 321;      // "Watch Window Columns Number"
constexpr int kTextNewValue = 209;     // "Insert Item New Value"
constexpr int kMaxWatchColumns = 16;

// The value input box, or the test's stand-in for it.
QString AskValue(TForm1 &f, const QString &caption, const QString &prompt, const QString &def,
                 bool &ok) {
  // Both ways report through ok: false means that the input was cancelled, and the returned text
  // is then not to be used.
  if (f.ValueInputHook)
    return f.ValueInputHook(caption, prompt, def, ok);
  return QInputDialog::getText(&f, caption, prompt, QLineEdit::Normal, def, &ok);
}

} // namespace

// Meant to run once, with Lista_Mon and PopupMenu1 already created: a second run would add every
// menu entry again and connect the double-click twice.
void TForm1::BuildWatchList() {
  Lista_Mon->setToolTip(QStringLiteral("Press right mouse button to display popup menu"));
  Lista_Mon->setSelectionMode(QAbstractItemView::SingleSelection);
  // Takes the action pointer by reference, so that the new action lands in the form's own member;
  // the connect calls below rely on these members being set.
  auto add = [this](QAction *&action, const char *name, const char *caption) {
    action = PopupMenu1->addAction(QString::fromLatin1(caption));
    action->setObjectName(QLatin1String(name));
  };
  add(Insert1, "Insert1", "Insert New");
  add(ChangeValue1, "ChangeValue1", "Change Value");
  add(Delete1, "Delete1", "Delete");
  add(DeleteAll1, "DeleteAll1", "Delete All");
  add(WatchColumn1, "WatchColumn1", "Columns #");
  connect(Insert1, &QAction::triggered, this, &TForm1::Insert1Click);
  connect(ChangeValue1, &QAction::triggered, this, &TForm1::ChangeValue1Click);
  connect(Delete1, &QAction::triggered, this, &TForm1::Delete1Click);
  connect(DeleteAll1, &QAction::triggered, this, &TForm1::DeleteAll1Click);
  connect(WatchColumn1, &QAction::triggered, this, &TForm1::WatchColumn1Click);
  Lista_Mon->setContextMenuPolicy(Qt::CustomContextMenu);
  // A list widget reports the position in viewport coordinates, so it is the viewport, not the
  // list, that maps it to the screen.
  connect(Lista_Mon, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    PopupMenu1->popup(Lista_Mon->viewport()->mapToGlobal(at));
  });
  connect(Lista_Mon, &QListWidget::itemDoubleClicked, this, [this] { Lista_MonDblClick(); });
}

// Redraws all lines from WatchList. Line i always stands for entry i, which is what lets
// Delete1Click and Lista_MonDblClick use the current row as an index.
void TForm1::RefreshWatchList() {
  // The corrected count is written back, so the loop below cannot run past the array and later
  // users of WatchCount see the same limit.
  WatchCount = std::clamp<int32_t>(WatchCount, 0, kWatchListSize);
  const bool canopenStyle = CanopenDisplayStyle();
  // Clearing and refilling would otherwise emit selection signals for lines that are only half
  // rebuilt.
  const QSignalBlocker block(Lista_Mon);
  Lista_Mon->clear();
  for (int i = 0; i < WatchCount; ++i)
    Lista_Mon->addItem(QString::fromStdString(
                           ObjDisplayText(WatchList[static_cast<size_t>(i)], canopenStyle)) +
                       QStringLiteral(" = ????"));
  ApplyWatchColumns();
}

void TForm1::Insert1Click() {
  // Returns only when the list dialog is closed. The redraw then replaces the lines the dialog
  // appended itself, so model and view agree whatever was added.
  ShowObjectListModal();
  RefreshWatchList();
}

void TForm1::ChangeValue1Click() { Lista_MonDblClick(); }

void TForm1::Delete1Click() {
  // currentRow() is -1 without a current line; DeleteWatchEntry gets it as it is, and its result
  // decides whether to redraw.
  if (DeleteWatchEntry(Lista_Mon->currentRow()))
    RefreshWatchList();
}

void TForm1::DeleteAll1Click() {
  // Asks nothing when there is nothing to delete; both the lines and the model must be empty for
  // that.
  if (Lista_Mon->count() == 0 && WatchCount == 0)
    return;
  if (MessageBox(LangQText(kTextDeleteAll), LangQText(kTextRequest), QMessageBox::Information,
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  ClearWatchList();
  RefreshWatchList();
}

void TForm1::ApplyWatchColumns() {
  // 0 and 1 both mean a single column. The invalid QSize() switches the grid off, so a width left
  // from an earlier multi-column layout does not remain.
  if (WatchColumns <= 1) {
    Lista_Mon->setWrapping(false);
    Lista_Mon->setGridSize(QSize());
    return;
  }
  // Lines flow top to bottom and wrap into columns of equal width.
  Lista_Mon->setFlow(QListView::TopToBottom);
  Lista_Mon->setWrapping(true);
  Lista_Mon->setResizeMode(QListView::Adjust);
  // Example: a viewport 600 pixels wide with 3 columns gives 200 each. At 320 pixels and 16
  // columns the result would be 20, so the minimum of 40 applies and fewer columns fit side by
  // side. The width is fixed here and does not follow a later resize until this method runs again.
  const int width = std::max(40, Lista_Mon->viewport()->width() / WatchColumns);
  Lista_Mon->setGridSize(QSize(width, Lista_Mon->fontMetrics().height() + 2));
}

void TForm1::WatchColumn1Click() {
  // A stored 0 is offered as 1, so the user sees the number of columns actually shown.
  const QString current = QString::number(std::max(WatchColumns, 1));
  bool ok = false;
  const QString answer =
      AskValue(*this, LangQText(kTextColumns), LangQText(kTextNewValue), current, ok);
  if (!ok || answer.trimmed() == current)
    return;
  bool number = false;
  const int n = answer.trimmed().toInt(&number);
  if (!number || n < 0 || n > kMaxWatchColumns) {
    MessageBox(QStringLiteral("Invalid number!"), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
    return;
  }
  // A single column is stored as 0, whether 0 or 1 was typed; 2 to 16 are stored as they are.
  WatchColumns = n == 1 ? 0 : n;
  ApplyWatchColumns();
}

// Edits the value of the current line in four steps: read the drive, ask the user, convert the
// answer, write it back. The cache and the line change only after the drive has answered, never
// from the typed text alone.
void TForm1::Lista_MonDblClick() {
  const int line = Lista_Mon->currentRow();
  // Checked against the model as well as the list, since the line is used as an index into
  // WatchList just below.
  if (line < 0 || line >= std::min<int>(WatchCount, kWatchListSize))
    return;
  if (!CheckConnected())
    return;
  const int row = WatchList[static_cast<size_t>(line)];
  // End markers, block objects and invalid rows have no single value to edit, so they are refused
  // before the drive is addressed.
  if (!IsValidRow(row) || IsEndRow(row) || IsBlockObj(row)) {
    MessageBox(LangQText(kTextNotChanged), LangQText(kTextSystemMessage), QMessageBox::Critical);
    return;
  }
  uint32_t drive = 0;
  bool readFailed = false;
  {
    // The operation ends with this block, before the input box opens, so it is not held while the
    // user is typing. The write below opens its own.
    DriveOperation op;
    readFailed = ReadObj(ActiveNodeId.load(), row, &drive);
  }
  // A failed read does not stop the edit: the box then starts from 0, and readFailed is kept for
  // the case where the write fails too.
  if (readFailed)
    drive = 0;
  const std::string defaultText = WatchEditDefaultText(row, drive);
  bool ok = false;
  const QString answer = AskValue(*this, QStringLiteral("Update Value"),
                                  QStringLiteral("Insert Item New Value"),
                                  QString::fromStdString(defaultText), ok);
  if (!ok)
    return;
  // The default text goes along so that an answer left as offered can be told from a new value;
  // Unchanged then ends the edit without a write.
  const WatchEdit edit = ConvertWatchEdit(row, answer.toStdString(), defaultText);
  if (edit.outcome == WatchEdit::Unchanged)
    return;
  if (edit.outcome == WatchEdit::Refused) {
    MessageBox(QString::fromStdString(edit.message), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
    return;
  }
  const uint32_t value = edit.value;
  bool writeFailed = false;
  {
    DriveOperation op;
    writeFailed = WriteObj(ActiveNodeId.load(), row, &value);
  }
  // Looks the line up again at each use and does nothing if it is gone. The row is captured by
  // value, so the text belongs to the object that was edited.
  auto showLine = [this, line, row](uint32_t v) {
    if (QListWidgetItem *item = Lista_Mon->item(line))
      item->setText(QString::fromStdString(ObjDisplayText(row) + " = " + FormatObjectValue(row, v)));
  };
  if (writeFailed) {
    // The line and the cache go on showing what the drive holds.
    if (!readFailed) {
      // The value read before the edit is put back on show. If that read failed as well, there is
      // no known value, and the cache and the line are left untouched.
      StoreObjValueFromDrive(row, static_cast<int32_t>(drive));
      showLine(drive);
    }
    MessageBox(LangQText(kTextNotChanged), LangQText(kTextSystemMessage), QMessageBox::Critical);
    return;
  }
  StoreObjValueFromDrive(row, static_cast<int32_t>(value));
  showLine(value);
  // The same object may also stand on a parameter page, so the pages are refreshed after the cache
  // has the new value.
  RefreshParameterPages();
}

} // namespace tavrin
