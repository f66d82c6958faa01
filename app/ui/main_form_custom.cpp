// The user variables on the main window: the Variables tab (GridVarAlias),
// the two customer application pages (TabSheetKZ8, TabSheetZRN00), "Start
// Exposure", "Disable CK&DIR Functionality" and the Custom Window menu item.
// What the pages show and read back is app/custom_pages.h.

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/custom_pages.h"
#include "common/language.h"
#include "common/ui/language_ui.h"
#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "common/ui/my_input_box.h"
#include "common/ui/named_widgets.h"
#include "common/var_alias.h"
#include "labelling/ui/form_labelling.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/settings.h"

namespace tavrin {

namespace {

constexpr int kTextNotWritten = 191; // "Unable to write data!"
constexpr int kTextNotSent = 192;    // "Unable to send command!"

// The walk starts at w itself, so a widget counts as being within itself, and a null w gives
// false. A cell editor is a descendant of its table, so the parent chain leads from it up to the
// grid and the result is true.
bool Within(const QWidget *w, const QWidget *root) {
  for (; w; w = w->parentWidget())
    if (w == root)
      return true;
  return false;
}

// The parent owns the new edit, so nothing here deletes it. Right alignment suits the numeric
// fields; the status field overrides it after the call.
QLineEdit *Edit(QWidget *parent, const char *name) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setAlignment(Qt::AlignRight);
  return e;
}

QCheckBox *Box(QWidget *parent, const char *name, const char *text) {
  auto *b = new QCheckBox(QString::fromUtf8(text), parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

// Writes User_Long_Var[n] of the connected drive; the cache takes the value
// only once the drive has it. True on failure.
bool WriteUserLong(int n, int32_t value) {
  // The inner block ends the DriveOperation as soon as the write is over, before the cache is
  // touched. The variable sits outside the block because the result is needed after it.
  bool failed = false;
  {
    DriveOperation op;
    failed = WriteObj(ActiveNodeId.load(), UserLongRow(n), &value);
  }
  // A true result from WriteObj means failure, so after a failed write the cache keeps its earlier
  // value and does not show something the drive never took.
  if (!failed)
    SetObjValue(UserLongRow(n), value);
  return failed;
}

// Text and SetText both accept a null edit: reading gives an empty string and writing does
// nothing.
std::string Text(const QLineEdit *e) { return e ? e->text().toStdString() : std::string(); }
void SetText(QLineEdit *e, const std::string &t) {
  if (e)
    e->setText(QString::fromStdString(t));
}

} // namespace

// Creates the widgets of the three pages and stores them in the form's fields. It has to run
// before the Show and Read methods below, since they use the grid, the check boxes and the radio
// buttons without a null test. The three tab sheets and CustomWindow1 must already exist, while
// CheckSendUserVars and DISABLE_CKDIR may be null. Run it once only: a widget that already has a
// layout does not accept a second one.
void TForm1::BuildCustomPages() {
  // ---- Variables ----
  auto *vars = new QVBoxLayout(TabVarAlias);
  vars->setContentsMargins(4, 4, 4, 4);
  GridVarAlias = new QTableWidget(0, 3, TabVarAlias);
  GridVarAlias->setObjectName(QStringLiteral("GridVarAlias"));
  GridVarAlias->setHorizontalHeaderLabels(
      {QStringLiteral("Variable #"), QStringLiteral("Alias"), QStringLiteral("Value")});
  GridVarAlias->verticalHeader()->setVisible(false);
  GridVarAlias->horizontalHeader()->setStretchLastSection(true);
  // These triggers apply to the whole grid; the first column stays read-only through the item
  // flags set in ShowVarAliasGrid.
  GridVarAlias->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
  vars->addWidget(GridVarAlias, 1);
  auto *bottom = new QHBoxLayout;
  if (CheckSendUserVars)
    bottom->addWidget(CheckSendUserVars);
  bottom->addStretch(1);
  ButtonImpVars = new QPushButton(QStringLiteral("Import User Vars"), TabVarAlias);
  ButtonImpVars->setObjectName(QStringLiteral("ButtonImpVars"));
  ButtonImpVars->setToolTip(QStringLiteral("Import Definitions"));
  ButtonImpVars->setStatusTip(QStringLiteral("Import User Variables definitions from User Application"));
  bottom->addWidget(ButtonImpVars);
  vars->addLayout(bottom);
  connect(ButtonImpVars, &QPushButton::clicked, this, &TForm1::ButtonImpVarsClick);
  // The grid's edits go into the cache when the focus leaves the grid and
  // its cell editor for another control (not when it moves from the grid
  // into its own editor, nor when the window is deactivated or torn down).
  connect(qApp, &QApplication::focusChanged, GridVarAlias, [this](QWidget *old, QWidget *now) {
    // Moving from a cell editor to ButtonImpVars passes all three tests and stores the grid, while
    // moving from one cell to its editor fails the last one. Since GridVarAlias is the context
    // object of the connection, the lambda is no longer called once the grid is destroyed.
    if (now && Within(old, GridVarAlias) && !Within(now, GridVarAlias))
      GridVarAliasExit();
  });

  // ---- KZ8 / VRQ07 ----
  auto *k = new QGridLayout(TabSheetKZ8);
  // The edit member points at the form's own field, so the loops can create the widget and store
  // it in that field in one step. The ZRN00 page uses the same struct for its time rows.
  struct NumRow {
    QLineEdit **edit;
    const char *editName, *labelName, *caption, *unitName, *unit;
  };
  const NumRow rows[] = {
      {&KZ8_USER_RESOLUTION, "KZ8_USER_RESOLUTION", "Label177", "User Setting Motor Resolution:", "Label226", "spr"},
      {&KZ8_USER_MIN_CURR, "KZ8_USER_MIN_CURR", "Label227", "User Setting Min Current:", "Label228", "mA"},
      {&KZ8_USER_MAX_CURR, "KZ8_USER_MAX_CURR", "Label229", "User Setting Max Current:", "Label266", "mA"},
      {&KZ8_SPEED_TRESHOLD, "KZ8_SPEED_TRESHOLD", "Label406", "Boost Current Speed Threshold:", "Label407", "RPM"},
      {&KZ8_BOOST_CURRENT, "KZ8_BOOST_CURRENT", "Label408", "User Setting Boost Current:", "Label409", "mA"},
      {&VRQ07_LOW_SPEED, "VRQ07_LOW_SPEED", "Label417", "User Setting Low Speed:", "Label418", "RPS"},
      {&VRQ07_ACCELERATION, "VRQ07_ACCELERATION", "Label419", "User Setting Profile Acceleration:", "Label420", "RPS/s²"},
      {&VRQ07_DECELERATION, "VRQ07_DECELERATION", "Label421", "User Setting Profile Deceleration:", "Label422", "RPS/s²"},
  };
  // r is the next free grid row, and it is advanced in the last addWidget of each row. The eight
  // edits take rows 0 to 7 and the three check boxes rows 8 to 10, which leaves r at 11.
  int r = 0;
  for (const NumRow &row : rows) {
    *row.edit = Edit(TabSheetKZ8, row.editName);
    k->addWidget(Label(TabSheetKZ8, row.labelName, row.caption), r, 0);
    k->addWidget(*row.edit, r, 1);
    k->addWidget(Label(TabSheetKZ8, row.unitName, row.unit), r++, 2);
  }
  KZ8_VAR3_B0 = Box(TabSheetKZ8, "KZ8_VAR3_B0", "Invert Motor Direction");
  VRQ07_CLOCK_MOD = Box(TabSheetKZ8, "VRQ07_CLOCK_MOD", "Clock up/Cock Down modality");
  VRQ07_POLARITY = Box(TabSheetKZ8, "VRQ07_POLARITY", "Output polarity");
  for (QCheckBox *b : {KZ8_VAR3_B0, VRQ07_CLOCK_MOD, VRQ07_POLARITY})
    k->addWidget(b, r++, 0, 1, 3);
  // Row 11 holds no widget and takes all the spare height, so the rows above stay packed at the
  // top.
  k->setRowStretch(r, 1);
  k->setColumnStretch(1, 1);

  // ---- ZRN00 generator ----
  auto *z = new QGridLayout(TabSheetZRN00);
  // The second grid counts from 0 again: status in row 0, times in 1 to 4, the radio buttons in 5,
  // the start button in 6 and the stretch in 7.
  r = 0;
  ZRN00_STATUS = Edit(TabSheetZRN00, "ZRN00_STATUS");
  ZRN00_STATUS->setReadOnly(true);
  ZRN00_STATUS->setAlignment(Qt::AlignCenter);
  z->addWidget(Label(TabSheetZRN00, "LabelZrnStatus", "Status"), r, 0);
  z->addWidget(ZRN00_STATUS, r++, 1, 1, 2);
  const NumRow times[] = {
      {&ZRN00_EMISSION_TIME, "ZRN00_EMISSION_TIME", "LabelZrnEmission", "Emission time", "LabelZrnEmissionMs", "ms"},
      {&ZRN00_COOLING_TIME, "ZRN00_COOLING_TIME", "LabelZrnCooling", "Cooling time", "LabelZrnCoolingMs", "ms"},
      {&ZRN00_FAST_HEAT_TIME, "ZRN00_FAST_HEAT_TIME", "LabelZrnFastHeat", "Fast heat time", "LabelZrnFastHeatMs", "ms"},
      {&ZRN00_HEAT_TIME, "ZRN00_HEAT_TIME", "LabelZrnHeat", "Heat time", "LabelZrnHeatMs", "ms"},
  };
  for (const NumRow &row : times) {
    *row.edit = Edit(TabSheetZRN00, row.editName);
    z->addWidget(Label(TabSheetZRN00, row.labelName, row.caption), r, 0);
    z->addWidget(*row.edit, r, 1);
    z->addWidget(Label(TabSheetZRN00, row.unitName, row.unit), r++, 2);
  }
  auto *kv = new QHBoxLayout;
  auto *kvGroup = new QButtonGroup(TabSheetZRN00);
  kvGroup->setExclusive(true);
  const char *kvNames[] = {"ZRN00_60KV", "ZRN00_65KV", "ZRN00_70KV"};
  const char *kvTexts[] = {"60KV", "65KV", "70KV"};
  // The index i ties together the object name, the caption, the group id and the slot in
  // ZrnKvButtons. It is also the number that KvSelection carries, so the order of these arrays
  // must not change on its own: 1 means 65KV.
  for (int i = 0; i < 3; ++i) {
    auto *b = new QRadioButton(QLatin1String(kvTexts[i]), TabSheetZRN00);
    b->setObjectName(QLatin1String(kvNames[i]));
    kvGroup->addButton(b, i);
    kv->addWidget(b);
    ZrnKvButtons[static_cast<size_t>(i)] = b;
  }
  z->addLayout(kv, r++, 0, 1, 3);
  ZRN00_START_EXPOSURE = new QPushButton(QStringLiteral("Start Exposure"), TabSheetZRN00);
  ZRN00_START_EXPOSURE->setObjectName(QStringLiteral("ZRN00_START_EXPOSURE"));
  z->addWidget(ZRN00_START_EXPOSURE, r++, 0, 1, 3);
  z->setRowStretch(r, 1);
  z->setColumnStretch(1, 1);
  connect(ZRN00_START_EXPOSURE, &QPushButton::clicked, this, &TForm1::ZRN00_START_EXPOSUREClick);

  // ---- Direct commands and the menu ----
  if (DISABLE_CKDIR)
    connect(DISABLE_CKDIR, &QCheckBox::clicked, this, &TForm1::DISABLE_CKDIRClick);
  connect(CustomWindow1, &QAction::triggered, this, &TForm1::CustomWindow1Click);

  ShowVarAliasGrid();
}

// ---- Variables ----------------------------------------------------------------

void TForm1::ShowVarAliasGrid() {
  // The guard lives until the method returns, so it covers every cell set below.
  FillingGuard filling;
  const std::vector<VarAliasGridRow> rows = VarAliasGridRows();
  // The row count comes first because setItem needs an existing row. The table owns its items and
  // deletes the old one when a cell is set again, so repeated calls do not leak.
  GridVarAlias->setRowCount(static_cast<int>(rows.size()));
  for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
    const VarAliasGridRow &row = rows[static_cast<size_t>(k)];
    auto *name = new QTableWidgetItem(QString::fromStdString(row.Name));
    // Only the editable bit is cleared, so the name can still be selected.
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    GridVarAlias->setItem(k, 0, name);
    GridVarAlias->setItem(k, 1, new QTableWidgetItem(QString::fromStdU16String(row.Alias)));
    GridVarAlias->setItem(k, 2, new QTableWidgetItem(QString::fromStdString(row.Value)));
  }
}

// Collects columns 1 and 2 only; Name is left unset in the rows handed on. A row is therefore
// identified by its position alone, and the grid must keep the order in which ShowVarAliasGrid
// filled it.
void TForm1::ReadVarAliasGrid() {
  std::vector<VarAliasGridRow> rows(static_cast<size_t>(GridVarAlias->rowCount()));
  for (int k = 0; k < GridVarAlias->rowCount(); ++k) {
    auto cell = [this, k](int c) {
      const QTableWidgetItem *item = GridVarAlias->item(k, c);
      // A cell without an item reads as empty text.
      return item ? item->text() : QString();
    };
    rows[static_cast<size_t>(k)].Alias = cell(1).toStdU16String();
    rows[static_cast<size_t>(k)].Value = cell(2).toStdString();
  }
  ReadVarAliasGridRows(rows);
}

void TForm1::GridVarAliasExit() {
  if (FillingControls)
    return;
  // The editors are closed before the grid is read, because an item receives the typed text only
  // when its editor commits it.
  CloseCellEditors(GridVarAlias, true);
  ReadVarAliasGrid();
}

// ---- Customer pages --------------------------------------------------------------

void TForm1::ShowCustomPage1() {
  FillingGuard filling;
  const CustomPage1State s = ShowCustomPage1State();
  SetText(KZ8_USER_RESOLUTION, s.Resolution);
  SetText(KZ8_USER_MIN_CURR, s.MinCurrent);
  SetText(KZ8_USER_MAX_CURR, s.MaxCurrent);
  SetText(KZ8_SPEED_TRESHOLD, s.SpeedThreshold);
  SetText(KZ8_BOOST_CURRENT, s.BoostCurrent);
  SetText(VRQ07_LOW_SPEED, s.LowSpeed);
  SetText(VRQ07_ACCELERATION, s.Acceleration);
  SetText(VRQ07_DECELERATION, s.Deceleration);
  // Unlike SetText, these calls have no null test, so the page must have been built.
  KZ8_VAR3_B0->setChecked(s.InvertDirection);
  VRQ07_CLOCK_MOD->setChecked(s.ClockMode);
  VRQ07_POLARITY->setChecked(s.Polarity);
}

// The counterpart of ShowCustomPage1. The texts are passed on as typed, without any parsing or
// range check here.
void TForm1::ReadCustomPage1() {
  CustomPage1State s;
  s.Resolution = Text(KZ8_USER_RESOLUTION);
  s.MinCurrent = Text(KZ8_USER_MIN_CURR);
  s.MaxCurrent = Text(KZ8_USER_MAX_CURR);
  s.SpeedThreshold = Text(KZ8_SPEED_TRESHOLD);
  s.BoostCurrent = Text(KZ8_BOOST_CURRENT);
  s.LowSpeed = Text(VRQ07_LOW_SPEED);
  s.Acceleration = Text(VRQ07_ACCELERATION);
  s.Deceleration = Text(VRQ07_DECELERATION);
  s.InvertDirection = KZ8_VAR3_B0->isChecked();
  s.ClockMode = VRQ07_CLOCK_MOD->isChecked();
  s.Polarity = VRQ07_POLARITY->isChecked();
  // The second argument tells the reader whether the connected drive's code is the one for the
  // VRQ07 page.
  ReadCustomPage1State(s, DriveCode == kVrq07PageDriveCode);
}

void TForm1::ShowCustomPage2() {
  FillingGuard filling;
  const CustomPage2State s = ShowCustomPage2State();
  SetText(ZRN00_STATUS, s.Status);
  SetText(ZRN00_EMISSION_TIME, s.EmissionTime);
  SetText(ZRN00_COOLING_TIME, s.CoolingTime);
  SetText(ZRN00_FAST_HEAT_TIME, s.FastHeatTime);
  SetText(ZRN00_HEAT_TIME, s.HeatTime);
  // The exclusive group ignores unchecking its checked button. If button 0 is checked and
  // KvSelection is 2, the call on button 0 changes nothing, and it is the check on button 2 that
  // clears it.
  for (int i = 0; i < 3; ++i)
    ZrnKvButtons[static_cast<size_t>(i)]->setChecked(i == s.KvSelection);
  if (s.KvSelection < 0) {
    // An exclusive group keeps one button checked: none is shown unticked.
    auto *group = ZrnKvButtons[0]->group();
    if (group)
      group->setExclusive(false);
    for (QRadioButton *b : ZrnKvButtons)
      b->setChecked(false);
    // Exclusivity must come back, or the user could tick several voltages at once.
    if (group)
      group->setExclusive(true);
  }
}

// The status field is display only and is not read back. With no button checked, KvSelection keeps
// its default.
void TForm1::ReadCustomPage2() {
  CustomPage2State s;
  s.EmissionTime = Text(ZRN00_EMISSION_TIME);
  s.CoolingTime = Text(ZRN00_COOLING_TIME);
  s.FastHeatTime = Text(ZRN00_FAST_HEAT_TIME);
  s.HeatTime = Text(ZRN00_HEAT_TIME);
  for (int i = 0; i < 3; ++i)
    if (ZrnKvButtons[static_cast<size_t>(i)]->isChecked())
      s.KvSelection = i;
  ReadCustomPage2State(s);
}

// ---- Direct commands --------------------------------------------------------------

void TForm1::ZRN00_START_EXPOSUREClick() {
  // The exposure is started only on a drive known to be there.
  if (!CheckConnected())
    return;
  const int32_t start = 1; // bit 0: start; the other bits clear
  // Success is silent; WriteUserLong has by then also put the 1 into the cache for variable 3.
  if (WriteUserLong(3, start))
    MessageBox(LangQText(kTextNotWritten), LangQText(kTextSystemMessage), QMessageBox::Critical);
}

// Runs on the clicked signal, which a setChecked call from code does not emit, so only a user's
// click sends the command.
void TForm1::DISABLE_CKDIRClick() {
  if (FillingControls || !CheckConnected())
    return;
  const bool on = DISABLE_CKDIR->isChecked();
  // The whole of variable 0 is written, as 1 when ticked and 0 when not.
  if (WriteUserLong(0, on ? 1 : 0)) {
    MessageBox(LangQText(kTextNotSent), LangQText(kTextSystemMessage), QMessageBox::Critical);
    return;
  }
  // Reached only after the drive has accepted the value, so the move controls follow a state that
  // was really sent.
  UpdateMoveEnableByCkDir(on);
}

void TForm1::CustomWindow1Click() {
  bool ok = false;
  const QString caption = QStringLiteral("Enter Password");
  const QString prompt = QStringLiteral("Password");
  // A ValueInputHook, when set, supplies the entry in place of the dialog. Both report through ok
  // whether the entry was confirmed.
  const QString typed = ValueInputHook ? ValueInputHook(caption, prompt, QString(), ok)
                                       : MyInputBox(caption, prompt, QString(), 0, ok);
  if (!ok)
    return;
  // A wrong code is ignored without a word.
  if (const auto variant = CustomWindowVariant(typed.toStdString()))
    ShowLabellingPanel(*variant);
}

// The labelling panel, not modal, for the variant the access code named.
void TForm1::ShowLabellingPanel(uint8_t variant) {
  Labelling_Variant = variant;
  MakeLabellingForms();
  if (!FormLabelling)
    return;
  if (FormLabelling->isVisible())
    FormLabelling->ApplyLabellingVariant(); // shown already: no FormShow to run it
  FormLabelling->show();
  FormLabelling->raise();
  FormLabelling->activateWindow();
}

} // namespace tavrin
