// The motor and working-settings pages of the main window: the working
// settings tab (TabSheet1), its clock/direction variant (TabCKDIRWS), the
// motor grid (TabSheet6) and the steps label. What the controls show and how
// they go back into the cache is app/motor_pages; this file copies those
// states into the widgets and back.
//
// Qt signals: the check boxes' handlers hang on `clicked`, which only the
// user's click emits, so the fill routines never run them; the combos have
// no handlers (their index is read by the read routines).

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/filling_controls.h"
#include "app/motor_pages.h"
#include "app/ui/main_form.h"
#include "common/ui/named_widgets.h"
#include "app/ui/value_grid.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"

namespace tavrin {

namespace {

// Builds the motor and working-settings controls once and then moves whole state structs between
// them and the cache. The Show routines take a state from the cache and set the widgets; the Read
// routines collect a state through the matching View function and hand it back. Clicks on the
// feedback and stall boxes go through ApplyExclusion, which works on both pages together.
// BuildMotorPages has to run first, since the other routines use the widgets without checking that
// they exist.
QCheckBox *Box(QWidget *parent, const BitBox &b) {
  auto *box = new QCheckBox(QString::fromUtf8(b.Caption), parent);
  box->setObjectName(QLatin1String(b.Name));
  return box;
}

constexpr int kValueColumn = 1;

} // namespace

void TForm1::BuildMotorPages() {
  // Working settings.
  auto *ws = new QGridLayout(TabSheet1);
  for (int i = 0; i < kWorkingSettingsBoxCount; ++i) {
    // The box's index in the table is also its index in WorkingSettingsChecks, in the state's
    // Checked array and its layout row, so the table's order must agree with the WsBox constants
    // used below.
    QCheckBox *box = Box(TabSheet1, WorkingSettingsBoxes[static_cast<size_t>(i)]);
    WorkingSettingsChecks[static_cast<size_t>(i)] = box;
    ws->addWidget(box, i, 0, 1, 2);
  }
  WS_MFC = WorkingSettingsChecks[WsBox::WS_MFC];
  WSE_BIT13 = WorkingSettingsChecks[WsBox::WSE_BIT13];
  WSA_B4 = WorkingSettingsChecks[WsBox::WSA_B4];
  // Hidden or not, the box stays in WorkingSettingsChecks, so it is still filled and read with the
  // others.
  WSA_B4->setVisible(false); // shown by the model adaptation
  Label307 = new QLabel(QStringLiteral("Motor PWM Duty Cycle Max"), TabSheet1);
  Label307->setObjectName(QStringLiteral("Label307"));
  WSA_B0B1 = Combo(TabSheet1, "WSA_B0B1", DutyCycleItems);
  ws->addWidget(Label307, kWorkingSettingsBoxCount, 0);
  ws->addWidget(WSA_B0B1, kWorkingSettingsBoxCount, 1);
  // The boxes take rows 0 to count - 1 and the combo row count; the empty row after them takes the
  // spare height and keeps the controls at the top.
  ws->setRowStretch(kWorkingSettingsBoxCount + 1, 1);
  ws->setColumnStretch(1, 1);

  // Clock/direction working settings.
  auto *mo = new QGridLayout(TabCKDIRWS);
  LabelModality = new QLabel(QStringLiteral("Modality:"), TabCKDIRWS);
  LabelModality->setObjectName(QStringLiteral("LabelModality"));
  COUNTER_CONFIG1 = Combo(TabCKDIRWS, "COUNTER_CONFIG1", ModalityItems);
  mo->addWidget(LabelModality, 0, 0);
  mo->addWidget(COUNTER_CONFIG1, 0, 1);
  for (int i = 0; i < kMotorOptionsBoxCount; ++i) {
    QCheckBox *box = Box(TabCKDIRWS, MotorOptionsBoxes[static_cast<size_t>(i)]);
    MotorOptionsChecks[static_cast<size_t>(i)] = box;
    // Row 0 holds the modality combo, so box 0 goes to row 1 and the last box to row
    // kMotorOptionsBoxCount.
    mo->addWidget(box, i + 1, 0, 1, 2);
  }
  MOT_FDB_EN = MotorOptionsChecks[MoBox::MOT_FDB_EN];
  MOT_MSD_EN = MotorOptionsChecks[MoBox::MOT_MSD_EN];
  MOT_RL_DET = MotorOptionsChecks[MoBox::MOT_RL_DET];
  mo->setRowStretch(kMotorOptionsBoxCount + 1, 1);
  mo->setColumnStretch(1, 1);

  // Motor grid.
  auto *grid = new QVBoxLayout(TabSheet6);
  grid->setContentsMargins(2, 2, 2, 2);
  MOT_Grid = new QTableWidget(kMotorGridRows, 2, TabSheet6);
  MOT_Grid->setObjectName(QStringLiteral("MOT_Grid"));
  MOT_Grid->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value")});
  MOT_Grid->verticalHeader()->setVisible(false);
  MOT_Grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  MOT_Grid->horizontalHeader()->setStretchLastSection(true);
  MOT_Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  MOT_Grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  MOT_Grid->setItemDelegateForColumn(kValueColumn, MakePickListDelegate(MOT_Grid));
  // r counts grid rows from 1, as the motor page functions do, while the table counts from 0: r =
  // 1 fills table row 0. Giving each cell an item here lets the later code use item() without a
  // null test.
  for (int r = 1; r <= kMotorGridRows; ++r) {
    auto *key = new QTableWidgetItem(
        QLatin1String(DrvObjTable[MotorGridObjects[static_cast<size_t>(r - 1)]].Name));
    // Enabled alone, without the editable flag, keeps the name column read-only although the table
    // opens editors on every trigger.
    key->setFlags(Qt::ItemIsEnabled);
    MOT_Grid->setItem(r - 1, 0, key);
    MOT_Grid->setItem(r - 1, kValueColumn, new QTableWidgetItem);
  }
  // Table indices again: item(1) is grid row 2 and item(26) is grid row 27, so the grid needs at
  // least 27 rows.
  MOT_Grid->item(1, kValueColumn)->setData(kPickListRole, ChoiceTexts(PolePairsList));
  MOT_Grid->item(26, kValueColumn)->setData(kPickListRole, ChoiceTexts(MotorTypeList));
  // Has to follow the loop: it needs the items of the first row and replaces the name the loop put
  // there.
  SetMotorGridRow1();
  grid->addWidget(MOT_Grid);

  // The steps label sits in the direct commands group.
  LabelDS402Factors = new QLabel(GroupBox2);
  LabelDS402Factors->setObjectName(QStringLiteral("LabelDS402Factors"));
  // Row 100 keeps the label under the poll fields, which take row 50 of the same layout; the
  // column span of -1 stretches it to the right edge.
  if (auto *direct = qobject_cast<QGridLayout *>(GroupBox2->layout()))
    direct->addWidget(LabelDS402Factors, 100, 0, 1, -1, Qt::AlignBottom | Qt::AlignLeft);

  connect(WS_MFC, &QCheckBox::clicked, this, &TForm1::WS_MFCClick);
  connect(MOT_FDB_EN, &QCheckBox::clicked, this, &TForm1::MOT_FDB_ENClick);
  connect(MOT_MSD_EN, &QCheckBox::clicked, this, &TForm1::MOT_MSD_ENClick);
  // MOT_RL_DET shares the handler of MOT_MSD_EN, so a click on either box runs the exclusion with
  // the source MOT_MSD_EN.
  connect(MOT_RL_DET, &QCheckBox::clicked, this, &TForm1::MOT_MSD_ENClick);
  connect(WSE_BIT13, &QCheckBox::clicked, this, &TForm1::WSE_BIT13Click);
  connect(this, &TForm1::DriveModelApplied, this, &TForm1::ApplyMotorPagesModel);
}

// ---------------------------------------------------------------------------
// Views

WorkingSettingsState TForm1::WorkingSettingsView() const {
  WorkingSettingsState s;
  for (size_t i = 0; i < WorkingSettingsChecks.size(); ++i)
    s.Checked[i] = WorkingSettingsChecks[i]->isChecked();
  // A combo with nothing selected reports -1, which is taken as the first entry: -1 becomes 0,
  // while 2 stays 2.
  s.DutyCycleIndex = WSA_B0B1->currentIndex() < 0 ? 0 : WSA_B0B1->currentIndex();
  s.FeedbackTabVisible = IsTabVisible(TabSheet3);
  return s;
}

MotorOptionsState TForm1::MotorOptionsView() const {
  MotorOptionsState s;
  for (size_t i = 0; i < MotorOptionsChecks.size(); ++i)
    s.Checked[i] = MotorOptionsChecks[i]->isChecked();
  s.ModalityIndex = COUNTER_CONFIG1->currentIndex() < 0 ? 0 : COUNTER_CONFIG1->currentIndex();
  s.FeedbackTabVisible = IsTabVisible(TabSheet3);
  return s;
}

MotorGridState TForm1::MotorGridView() const {
  MotorGridState s;
  for (int r = 0; r < kMotorGridRows; ++r) {
    const QTableWidgetItem *item = MOT_Grid->item(r, kValueColumn);
    s.Cells[static_cast<size_t>(r)] = item ? item->text().toStdString() : std::string();
  }
  // The texts of the last fill travel with the present ones, so the receiver can tell an edited
  // cell from one that still shows what it was given.
  s.Filled = motorGridFilled_;
  return s;
}

void TForm1::SetFeedbackTabVisible(bool visible) { SetTabVisible(TabSheet3, visible); }

void TForm1::ShowWorkingSettingsState(const WorkingSettingsState &s) {
  for (size_t i = 0; i < WorkingSettingsChecks.size(); ++i)
    WorkingSettingsChecks[i]->setChecked(s.Checked[i]);
  WSA_B0B1->setCurrentIndex(s.DutyCycleIndex);
}

void TForm1::ShowMotorOptionsState(const MotorOptionsState &s) {
  for (size_t i = 0; i < MotorOptionsChecks.size(); ++i)
    MotorOptionsChecks[i]->setChecked(s.Checked[i]);
  COUNTER_CONFIG1->setCurrentIndex(s.ModalityIndex);
}

// ---------------------------------------------------------------------------
// Fill and read routines

void TForm1::ShowWorkingSettings() {
  // Lives until the function returns, so it covers the change of the tab as well as the boxes.
  const FillingGuard filling;
  const WorkingSettingsState s = WorkingSettingsFromCache(CurrentMotorPageContext());
  ShowWorkingSettingsState(s);
  SetFeedbackTabVisible(s.FeedbackTabVisible);
}

void TForm1::ReadWorkingSettings() { WorkingSettingsToCache(WorkingSettingsView()); }

void TForm1::ShowMotorOptions() {
  const FillingGuard filling;
  const MotorOptionsState s = MotorOptionsFromCache();
  ShowMotorOptionsState(s);
  SetFeedbackTabVisible(s.FeedbackTabVisible);
}

void TForm1::ReadMotorOptions() { MotorOptionsToCache(MotorOptionsView()); }

void TForm1::SetMotorGridRow1() {
  // One row serves two objects. A motor kind with a resolution row gets that object's name and
  // free entry; the others get the step angle's name and its pick list. The value text is left
  // alone, so callers that change the kind must refill the cell.
  const bool resolution = MotorResolutionRow(MotorKind);
  MOT_Grid->item(0, 0)->setText(
      QLatin1String(DrvObjTable[resolution ? Row::Motor_Resolution : Row::Motor_Step_Angle].Name));
  // The empty list is set on purpose: without it the choices of the previous motor kind would stay
  // on the cell.
  MOT_Grid->item(0, kValueColumn)
      ->setData(kPickListRole, resolution ? QStringList() : ChoiceTexts(StepResolutionList));
}

void TForm1::ShowMotorGrid() {
  const FillingGuard filling;
  const MotorPageContext ctx = CurrentMotorPageContext();
  const MotorGridState s = MotorGridFromCache(ctx);
  SetMotorGridRow1();
  for (int r = 0; r < kMotorGridRows; ++r)
    MOT_Grid->item(r, kValueColumn)
        ->setText(QString::fromStdString(s.Cells[static_cast<size_t>(r)]));
  // Must change together with the cell texts, because MotorGridView passes both on as a pair.
  motorGridFilled_ = s.Filled;
  if (!ctx.Ds402Mode)
    ShowStepsFactors();
}

void TForm1::ReadMotorGrid() {
  // The order matters: MotorGridView reads the items, and an open editor's text reaches its item
  // only through this commit.
  CloseCellEditors(MOT_Grid, true); // a cell being edited counts with its text
  MotorGridToCache(MotorGridView(), CurrentMotorPageContext());
}

void TForm1::ShowStepsFactors() {
  // The namespace is needed: inside the class the plain name finds this member, which takes no
  // argument.
  LabelDS402Factors->setText(
      QString::fromStdString(tavrin::ShowStepsFactors(CurrentMotorPageContext())));
}

// Row 1 follows the motor family; the steps factors follow the model unless
// the CiA 402 factors stand in for them.
void TForm1::ApplyMotorPagesModel() {
  const FillingGuard filling;
  SetMotorGridRow1();
  // Only the first row is refilled, so edits in the other rows survive a change of model. The
  // cache function counts it as row 1, the table and motorGridFilled_ as 0.
  const std::string cell = MotorGridCellFromCache(1, CurrentMotorPageContext());
  MOT_Grid->item(0, kValueColumn)->setText(QString::fromStdString(cell));
  motorGridFilled_[0] = cell;
  if (!ModelPlan.Ds402Factors)
    ShowStepsFactors();
}

// ---------------------------------------------------------------------------
// Feedback and stall detection

void TForm1::ApplyExclusion(ExclusionSource source) {
  // Qt changes a check box before it emits clicked, so these views already contain the user's
  // click. The exclusion works on the three local copies, and the results then go back to both
  // pages and the tab, including the page that was not clicked.
  WorkingSettingsState ws = WorkingSettingsView();
  MotorOptionsState mo = MotorOptionsView();
  bool tab = IsTabVisible(TabSheet3);
  ApplyFeedbackStallExclusion(source, ws, mo, tab);
  ShowWorkingSettingsState(ws);
  ShowMotorOptionsState(mo);
  SetFeedbackTabVisible(tab);
}

// Each handler only names the box that was clicked; the states alone would not show which of two
// conflicting boxes came last.
void TForm1::WS_MFCClick() { ApplyExclusion(ExclusionSource::WS_MFC); }
void TForm1::MOT_FDB_ENClick() { ApplyExclusion(ExclusionSource::MOT_FDB_EN); }
void TForm1::MOT_MSD_ENClick() { ApplyExclusion(ExclusionSource::MOT_MSD_EN); }
void TForm1::WSE_BIT13Click() { ApplyExclusion(ExclusionSource::WSE_BIT13); }

} // namespace tavrin
