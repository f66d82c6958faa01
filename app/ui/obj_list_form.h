#pragma once
// The drive objects list (OBJ_LIST): the objects of the table on ten tabs by
// group, each tab with a filter; a double-click adds the object to the main
// window's watch list. Shown modally by TForm1::ShowObjectListModal().

#include <QDialog>
#include <QMessageBox>
#include <array>
#include <functional>

#include "app/obj_list.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;

namespace tavrin {

class TOBJ_LIST : public QDialog {
  Q_OBJECT
public:
  explicit TOBJ_LIST(QWidget *parent = nullptr);

  // Fills the lists, sets the tabs shown, then applies every tab's filter, so
  // that filters typed earlier still apply.
  void FormShow();
  // Every list from the object table in the current display style; the tabs
  // shown for Config.ConfigCode.
  void FillObjectLists();
  // The filter handler of tab `tab` (Src_Lista...Change).
  void FilterChange(int tab);
  // The double-click handler of tab `tab` (Lista...DblClick): adds the
  // selected object to the watch list; nothing without a selection.
  void ListDblClick(int tab);

  QTabWidget *PageControl1 = nullptr;
  std::array<QWidget *, kObjListTabCount> Pages{};
  std::array<QListWidget *, kObjListTabCount> Lists{};
  std::array<QLineEdit *, kObjListTabCount> Filters{};

  // When set, messages go to it in place of a modal box (tests).
  std::function<QMessageBox::StandardButton(const QString &text, const QString &caption,
                                            QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons)>
      MessageBoxHook;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void Message(const QString &text, QMessageBox::Icon icon);
  bool canopenStyle_ = false;
};

extern TOBJ_LIST *OBJ_LIST;

} // namespace tavrin
