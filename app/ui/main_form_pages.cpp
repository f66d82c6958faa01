// The parameter pages as a whole: every page's fill routine after the cache
// changed (a read, a load, the defaults), every page's read routine before
// the cache is written to the drive or saved.
//
// A cell editor still open when the pages are read would keep its text out
// of the cache (and put it into the cell later, unsent): every read of the
// pages ends the open editors first, their text going into the cell. A fill
// drops them: the values it shows win.

#include <QAbstractItemDelegate>
#include <QAbstractItemView>

#include <algorithm>

#include "app/custom_pages.h"
#include "common/model_adaptation.h"
#include "app/motor_pages.h"
#include "app/ui/main_form.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"

namespace tavrin {

namespace {

// Whether a view is editing a cell (the view's state is for its
// subclasses; its address, taken through one, is for anyone).
struct ViewState : QAbstractItemView {
  static bool Editing(const QAbstractItemView *view) {
    const auto state = &ViewState::state;
    return (view->*state)() == EditingState;
  }
};

// The editor open in `view`, with its index; null when none is open.
QWidget *OpenEditor(const QAbstractItemView *view, QModelIndex *at) {
  if (!ViewState::Editing(view))
    return nullptr;
  // Normally the current cell; else look through the cells.
  if (QWidget *w = view->indexWidget(view->currentIndex())) {
    *at = view->currentIndex();
    return w;
  }
  const QAbstractItemModel *model = view->model();
  if (!model)
    return nullptr;
  const QModelIndex root = view->rootIndex();
  for (int r = 0; r < model->rowCount(root); ++r)
    for (int c = 0; c < model->columnCount(root); ++c) {
      const QModelIndex index = model->index(r, c, root);
      if (QWidget *w = view->indexWidget(index)) {
        *at = index;
        return w;
      }
    }
  return nullptr;
}

} // namespace

void TForm1::CloseCellEditors(QWidget *root, bool commit) {
  QWidget *top = root ? root : this;
  QList<QAbstractItemView *> views = top->findChildren<QAbstractItemView *>();
  if (auto *self = qobject_cast<QAbstractItemView *>(top))
    views.prepend(self);
  for (QAbstractItemView *view : views) {
    QModelIndex index;
    QWidget *editor = OpenEditor(view, &index);
    if (!editor)
      continue;
    QAbstractItemDelegate *delegate = view->itemDelegateForIndex(index);
    if (!delegate)
      continue;
    // The view listens to its delegate: the text goes into the cell, then
    // the editor closes.
    if (commit)
      emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

std::vector<int> TForm1::ParameterPageRows() const {
  std::vector<int> rows;
  if (PlcOnlyDrive) {
    rows = CustomPageRows(DriveCode == kGeneratorPageDriveCode);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  if (CkDirApplication) {
    rows = {Row::Counter_Config_1, Row::Motor_Gear_Type};
    for (const BitBox &b : MotorOptionsBoxes)
      rows.push_back(b.Row);
  } else {
    rows = {Row::Drive_Working_Settings_Additional};
    for (const BitBox &b : WorkingSettingsBoxes)
      rows.push_back(b.Row);
  }
  const MotorPageContext ctx = CurrentMotorPageContext();
  for (int r = 1; r <= kMotorGridRows; ++r)
    rows.push_back(MotorGridRowObject(r, ctx.MotorKind));
  if (ctx.Ds402Mode)
    rows.push_back(Row::Motor_Resolution);
  // The pages that join CollectParameterPages add their rows here.
  for (const GridRowSpec &r : FeedbackGridRows)
    rows.push_back(r.Row);
  rows.push_back(Row::Feedback_Settings);
  if (!CkDirApplication) {
    for (const GridRowSpec &r : GearGridRows)
      rows.push_back(r.Row);
    for (const GridRowSpec &r : IoGridRows)
      rows.push_back(r.Row);
    rows.push_back(Row::Drive_Inputs_Settings);
    rows.push_back(Row::Drive_Inputs_Level);
    rows.insert(rows.end(), PolarityRows.begin(), PolarityRows.end());
  }
  if (PDriveMode) {
    for (const PDriveFactorEdit &e : PDriveFactorEdits)
      rows.push_back(e.Row);
  } else {
    for (const OptionCodeCombo &c : OptionCodeCombos)
      rows.push_back(c.Row);
    rows.push_back(Row::DS402_Working_Settings);
    for (const Ds402Field &f : Ds402Fields)
      if (f.Group != Ds402Group::Display)
        rows.push_back(f.Row);
  }
  for (const Ds301Line &l : Ds301Lines)
    rows.push_back(l.Row);
  for (int row = 0; !IsEndRow(row); ++row) // the Variables grid
    if (DrvObjTable[row].Group == kGroupVariables)
      rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void TForm1::RefreshParameterPages() {
  CloseCellEditors(nullptr, false);
  if (PlcOnlyDrive) {
    if (DriveCode == kGeneratorPageDriveCode)
      ShowCustomPage2();
    else
      ShowCustomPage1();
    return;
  }
  ShowWorkingSettings();
  ShowMotorGrid();
  RefreshFeedbackPage();
  ShowGearGrid();
  ShowIOPage();
  ShowDS402Page();
  ShowDS301Grid();
  ShowVarAliasGrid();
  ShowMotorOptions();
  ShowPDrivePage();
}

void TForm1::CollectParameterPages() {
  CloseCellEditors(nullptr, true);
  if (PlcOnlyDrive) {
    if (DriveCode == kGeneratorPageDriveCode)
      ReadCustomPage2();
    else
      ReadCustomPage1();
    return;
  }
  if (CkDirApplication)
    ReadMotorOptions();
  else
    ReadWorkingSettings();
  ReadMotorGrid();
  ReadFeedbackGrid();
  if (!CkDirApplication) {
    ReadGearGrid();
    ReadIOPage();
  }
  if (PDriveMode)
    ReadPDrivePages();
  else
    ReadDS402Page();
  ReadDS301Grid();
  ReadVarAliasGrid();
}

} // namespace tavrin
