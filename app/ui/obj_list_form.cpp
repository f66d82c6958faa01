/*
 * Builds a modal dialog whose tabs come from the ObjListTabs table, one page with a filter and a
 * list for each entry, and adds double-clicked objects to the watch list. The tab index ties
 * everything together: the same t selects the table entry, page, list and filter. Each showing
 * refills the lists and then applies the filters, while typing refills only the list of that tab.
 * A double-click goes to the shared watch model first and then to the main window's list, which
 * the opener redraws once the dialog closes.
 */
#include "app/ui/obj_list_form.h"

#include <QLineEdit>
#include <QListWidget>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "control/watch_state.h"
#include "common/ui/page_tabs.h"
#include "link/settings.h"

namespace tavrin {

// Null until a dialog is assigned; ShowObjectListModal tests for that and then opens nothing.
TOBJ_LIST *OBJ_LIST = nullptr;

namespace {
const QString kSystemMessage = QStringLiteral("System Message");
// Each list item carries its object table row under this role, so a double-click finds the object
// whatever the sorting, filter or display text.
constexpr int kRowRole = Qt::UserRole;
} // namespace

TOBJ_LIST::TOBJ_LIST(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OBJ_LIST"));
  setWindowTitle(QStringLiteral("Drive Objects List"));
  setModal(true);
  auto *layout = new QVBoxLayout(this);
  PageControl1 = new PageTabs(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setToolTip(QStringLiteral("Double click to add object to watch window"));
  PageControl1->setUsesScrollButtons(true);
  layout->addWidget(PageControl1);
  for (int t = 0; t < kObjListTabCount; ++t) {
    const ObjListTab &tab = ObjListTabs[t];
    // Created without a parent, because addTab below takes the page over.
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(tab.Page));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    auto *filter = new QLineEdit(page);
    filter->setObjectName(QLatin1String(tab.Filter));
    filter->setToolTip(QStringLiteral("Filter"));
    filter->setStatusTip(QStringLiteral("Type a filter"));
    filter->setPlaceholderText(QStringLiteral("Filter"));
    auto *list = new QListWidget(page);
    list->setObjectName(QLatin1String(tab.List));
    // Lets the view measure one item instead of each one, which counts with long object lists; it
    // requires all items to have the same height.
    list->setUniformItemSizes(true);
    pageLayout->addWidget(filter);
    pageLayout->addWidget(list, 1);
    PageControl1->addTab(page, QLatin1String(tab.Caption));
    Pages[static_cast<size_t>(t)] = page;
    Lists[static_cast<size_t>(t)] = list;
    Filters[static_cast<size_t>(t)] = filter;
    // t is captured by value: the handlers run long after the loop has ended.
    connect(filter, &QLineEdit::textChanged, this, [this, t] { FilterChange(t); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this, t] { ListDblClick(t); });
  }
  resize(420, 480);
}

void TOBJ_LIST::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored; the lists are refilled only when the program itself shows the dialog.
  if (!event->spontaneous())
    FormShow();
}

void TOBJ_LIST::FormShow() {
  FillObjectLists();
  for (int t = 0; t < kObjListTabCount; ++t)
    FilterChange(t);
}

void TOBJ_LIST::FillObjectLists() {
  // Kept in a member so that FilterChange, run on each keystroke, builds its texts in the same
  // style as the full fill.
  canopenStyle_ = CanopenDisplayStyle();
  for (int t = 0; t < kObjListTabCount; ++t) {
    QListWidget *list = Lists[static_cast<size_t>(t)];
    list->clear();
    for (const ObjListItem &item :
         ObjListItems(ObjListTabs[t].Group, std::string(), ObjListTabs[t].Sorted, canopenStyle_)) {
      // Giving the list as parent appends the item and makes the list its owner, so clear() also
      // deletes it.
      auto *it = new QListWidgetItem(QString::fromStdString(item.Text), list);
      it->setData(kRowRole, item.Row);
    }
  }
  const auto shown = ObjListTabsShown(Config.ConfigCode);
  for (int t = 0; t < kObjListTabCount; ++t)
    SetTabShown(PageControl1, t, shown[static_cast<size_t>(t)]);
}

void TOBJ_LIST::FilterChange(int tab) {
  if (tab < 0 || tab >= kObjListTabCount)
    return;
  QListWidget *list = Lists[static_cast<size_t>(tab)];
  const std::string filter = Filters[static_cast<size_t>(tab)]->text().toStdString();
  // Holds back painting while the list is emptied and refilled, so that no half-filled state shows
  // on each keystroke; it must be switched on again at the end.
  list->setUpdatesEnabled(false);
  list->clear();
  for (const ObjListItem &item :
       ObjListItems(ObjListTabs[tab].Group, filter, ObjListTabs[tab].Sorted, canopenStyle_)) {
    auto *it = new QListWidgetItem(QString::fromStdString(item.Text), list);
    it->setData(kRowRole, item.Row);
  }
  list->setUpdatesEnabled(true);
}

void TOBJ_LIST::ListDblClick(int tab) {
  if (tab < 0 || tab >= kObjListTabCount)
    return;
  QListWidgetItem *item = Lists[static_cast<size_t>(tab)]->currentItem();
  if (!item)
    return;
  QListWidget *watch = Form1 ? Form1->Lista_Mon : nullptr;
  const int lines = watch ? watch->count() : 0;
  // Both the entries and the visible lines are held to the limit, and the user is told here,
  // before ObjListAddWatch is tried.
  if (WatchCount >= kWatchListSize || lines >= kWatchListSize) {
    Message(QLatin1String(kObjListLimitText), QMessageBox::Critical);
    return;
  }
  // When the object is not added, no line is appended either, which keeps lines and entries in
  // step.
  if (!ObjListAddWatch(item->data(kRowRole).toInt()))
    return;
  // Line i shows entry i: the new entry's line goes at the end while the
  // lines match the entries (the opener redraws them all afterwards).
  if (watch && watch->count() == WatchCount - 1)
    watch->addItem(item->text() + QStringLiteral(" = ????"));
}

void TOBJ_LIST::Message(const QString &text, QMessageBox::Icon icon) {
  // With a hook set no box opens, so the call does not wait for a user.
  if (MessageBoxHook) {
    MessageBoxHook(text, kSystemMessage, icon, QMessageBox::Ok);
    return;
  }
  QMessageBox box(icon, kSystemMessage, text, QMessageBox::Ok, this);
  box.exec();
}

// The watch list's "Insert New" (Insert1Click redraws the list after it).
void TForm1::ShowObjectListModal() {
  if (OBJ_LIST)
    OBJ_LIST->exec();
}

} // namespace tavrin
