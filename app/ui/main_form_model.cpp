// The drive model and configuration the main window works for: the model
// and configuration combos, the model detection at connect, and the
// adaptation of the window (flags, units, pages, lamps, switches) to the
// choice. The decisions are made in app/model_adaptation; this file applies
// them to the window's controls by their names.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <iterator>

#include "common/language.h"
#include "common/ui/page_tabs.h"
#include "common/ui/language_ui.h"
#include "common/ui/led.h"
#include "app/ui/main_form.h"
#include "link/drive_ident.h"
#include "link/link_state.h"
#include "link/settings.h"

namespace tavrin {

namespace {

// The model's name into Config.DriveModel, NUL-filled, cut at 48 characters.
void SetConfigDriveModel(std::u16string_view name) {
  SetFieldText(Config.DriveModel, std::u16string(name));
}

// The page control that holds `page` as one of its tabs, if any.
QTabWidget *TabsOfPage(QWidget *page) {
  // A QTabWidget keeps its pages in an inner QStackedWidget, so the page control is the page's
  // grandparent. A null page, or a widget with other parents, gives null, and ApplyViewPlan then
  // treats it as a plain control.
  auto *stack = page ? qobject_cast<QStackedWidget *>(page->parentWidget()) : nullptr;
  return stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
}

void SetCaptionOf(QWidget *w, const QString &text) {
  if (auto *l = qobject_cast<QLabel *>(w))
    l->setText(text);
  else if (auto *b = qobject_cast<QAbstractButton *>(w))
    b->setText(text);
  else if (auto *g = qobject_cast<QGroupBox *>(w))
    g->setTitle(text);
}

// The row of a value-list grid whose key cell shows `object` (bare or
// followed by its unit).
int GridRowOf(QTableWidget *grid, const QString &object) {
  for (int r = 0; r < grid->rowCount(); ++r) {
    const QTableWidgetItem *key = grid->item(r, 0);
    // The " (" keeps a longer name from matching: "Speed" finds "Speed" and "Speed (rpm)" but not
    // "Speed Max". It also lets a key that already carries a unit be found again when the unit
    // changes.
    if (key && (key->text() == object || key->text().startsWith(object + QStringLiteral(" ("))))
      return r;
  }
  return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// The model choice

void TForm1::BuildDriveModelChoice() {
  {
    // Items go in by table order, so the combo's index is the row in DriveModelTable. The other
    // methods index the table with it directly; sorting or filtering the combo would break them.
    const QSignalBlocker block(DriveModel);
    DriveModel->clear();
    for (int i = 0; i < DriveModelCount(); ++i)
      DriveModel->addItem(ToQString(DriveModelTable[i].Name));
  }
  DriveSelect->setToolTip(QStringLiteral("Select"));
  DriveSelect->setStatusTip(QStringLiteral("Select Drive Model "));

  // The model's fieldbus, beside the configuration.
  DriveBus = new QLabel(Panel8);
  DriveBus->setObjectName(QStringLiteral("DriveBus"));
  if (auto *grid = qobject_cast<QGridLayout *>(Panel8->layout()))
    grid->addWidget(DriveBus, 1, 2);

  // Only the user's own picks run the handlers, never code setting them.
  connect(DriveModel, &QComboBox::activated, this, [this](int) { DriveModelChange(); });
  connect(DriveConfig, &QComboBox::activated, this, [this](int) { DriveConfigChange(); });
  connect(DriveSelect, &QPushButton::clicked, this, &TForm1::DriveSelectClick);
}

// Offers the configurations of the model now selected in DriveModel and selects the first, or
// nothing when there are none. Config.ConfigCode is left alone: the callers set it afterwards,
// from the list or from the drive.
void TForm1::FillDriveConfigList() {
  const QSignalBlocker block(DriveConfig);
  DriveConfig->clear();
  const int models = DriveModelCount();
  if (models > 0) {
    const int row = DriveModel->currentIndex();
    const Struct_DRIVE_MODEL &m = DriveModelTable[row < 0 || row >= models ? 0 : row];
    // k is a row of DriveConfigTable, not a position in the combo, so a combo index must not be
    // used on that table. SelectedConfigCode goes by the item's text instead.
    for (int k : OfferedConfigRows(m))
      DriveConfig->addItem(ToQString(DriveConfigTable[k].Text));
  }
  DriveConfig->setCurrentIndex(DriveConfig->count() > 0 ? 0 : -1);
}

void TForm1::SelectDriveConfigFromDrive() { SelectDriveConfigFromDrive(DriveConfigCode); }

// Takes over the code the drive reports, even one the list does not offer. In that case the combo
// falls back to its first entry while Config.ConfigCode keeps the reported code. The list must
// already be filled for the right model.
void TForm1::SelectDriveConfigFromDrive(int32_t driveConfigCode) {
  Config.ConfigCode = driveConfigCode;
  const int item = DriveConfig->findText(
      QString::fromStdString(ConfigCodeText(driveConfigCode)), Qt::MatchExactly);
  const QSignalBlocker block(DriveConfig);
  DriveConfig->setCurrentIndex(item >= 0 ? item : (DriveConfig->count() > 0 ? 0 : -1));
}

bool TForm1::SelectedConfigCode(int32_t *code) const {
  bool ok = false;
  // The item's text is read as hexadecimal, so "10" gives 16. An empty combo or a text that is no
  // number leaves *code as it was and returns false.
  const int value = DriveConfig->currentText().toInt(&ok, 16);
  if (ok)
    *code = value;
  return ok;
}

void TForm1::DriveModelChange() {
  // Offline, picking a model drops the two application flags; while connected they are kept. This
  // comes before ApplyDriveModel, which feeds CkDirApplication into the plan.
  if (!Connected) {
    CkDirApplication = 0;
    InvertedIoApplication = 0;
  }
  const int row = DriveModel->currentIndex();
  if (row < 0 || row >= DriveModelCount())
    return;
  SetConfigDriveModel(DriveModelTable[row].Name);
  // The order matters: filling the list selects its first entry, SelectedConfigCode then reads
  // that entry, and ApplyDriveModel plans from the stored code. Reading the code before the fill
  // would take it from the previous model's list.
  FillDriveConfigList();
  // A model without configurations keeps the code it had.
  SelectedConfigCode(&Config.ConfigCode);
  ApplyDriveModel();
}

void TForm1::DriveConfigChange() {
  SelectedConfigCode(&Config.ConfigCode);
  ApplyDriveModel();
}

void TForm1::DriveSelectClick() {
  QString name;
  if (DriveSelectDialogHook ? !DriveSelectDialogHook(&name) : !ShowDriveSelectDialog(&name))
    return;
  SetConfigDriveModel(name.toStdU16String());
  const int row = FindSelectedModel();
  {
    const QSignalBlocker block(DriveModel);
    DriveModel->setCurrentIndex(row < 0 || row >= DriveModel->count() ? 0 : row);
  }
  DriveModelChange();
}

// ---------------------------------------------------------------------------
// Detection at connect

bool TForm1::DetectDriveModel(const DriveIdentityValues &drive) {
  if (ReadDriveIdentity(ActiveNodeId.load()) != 0)
    MessageBox(QLatin1String(kTextSimulatedIoNotRestored), LangQText(kTextSystemMessage),
               QMessageBox::Warning);
  DriveIdentityValues read = drive;
  read.ProductCode = DriveIdentity.ProductCode;
  return ChooseDriveModel(read);
}

// Returns true on failure. A failed detection leaves the combos, Config and the window as they
// were, but ModelDrive already holds the new values and the next adaptation uses them.
bool TForm1::ChooseDriveModel(const DriveIdentityValues &drive) {
  // What the drive reports holds from now on, whatever the outcome.
  ModelDrive = {drive.MotorLetter, drive.MotorType, drive.DriveCode};
  const DetectionResult found = DetectModelFromIdentity(drive);
  if (found.Failed)
    return true;
  // An empty name keeps the model already stored in Config.DriveModel.
  if (!found.Name.empty())
    SetConfigDriveModel(found.Name);
  const int row = FindSelectedModel();
  {
    const QSignalBlocker block(DriveModel);
    DriveModel->setCurrentIndex(row < 0 || row >= DriveModel->count() ? 0 : row);
  }
  FillDriveConfigList();
  // This has to follow FillDriveConfigList, which selects the first entry and would undo the
  // drive's choice. ApplyDriveModel comes last because it reads Config.ConfigCode.
  SelectDriveConfigFromDrive(drive.ConfigCode);
  ApplyDriveModel();
  return false;
}

// ---------------------------------------------------------------------------
// Adaptation

bool TForm1::SpeedRpmTicked() const {
  // The button is looked up by name; if the window has none, the speed unit counts as not rpm.
  auto *rpm = findChild<QAbstractButton *>(QStringLiteral("SPEED_MU_RPM"));
  return rpm && rpm->isChecked();
}

void TForm1::ApplyDriveModel() {
  AdaptationInputs in;
  in.ModelRow = DriveModel->currentIndex();
  in.ConfigCode = Config.ConfigCode;
  in.Drive = ModelDrive;
  in.CkDirApplication = CkDirApplication != 0;
  in.SpeedRpmTicked = SpeedRpmTicked();
  ModelViewPlan plan = PlanDriveModel(in);
  // A negative row means there is nothing to apply: flags, units, labels and ModelPlan stay, and
  // DriveModelApplied is not emitted.
  if (plan.ModelRow < 0)
    return;
  StoreCapabilityFlags(plan.Flags);
  ModelUnits = plan.Units;
  DriveBus->setText(ToQString(plan.BusText));
  // The plan is moved from here, so its flags, units and bus text are used above. ModelPlan must
  // be set before the signal, since ApplyMotorPagesModel reads ModelPlan.Ds402Factors.
  ModelPlan = std::move(plan);
  ApplyViewPlan(ModelPlan);
  emit DriveModelApplied();
}

// Replans just the units, for a change of the speed unit without a new model. The units and grid
// keys are merged into ModelPlan, whose other parts stay from the last full plan.
void TForm1::UpdateUnitLabels() {
  ModelViewPlan plan;
  const int models = DriveModelCount();
  const int row = SelectedModel < 0 || SelectedModel >= models ? 0 : SelectedModel;
  const int code = models > 0 ? DriveModelTable[row].DriveCode : 0;
  PlanUnitLabels(plan, DeriveUnits(Ds402Mode, BldcDrive, ModelDrive.MotorType, SpeedRpmTicked(),
                                   code));
  ModelUnits = plan.Units;
  ModelPlan.Units = plan.Units;
  ModelPlan.GridKeys = plan.GridKeys;
  ApplyViewPlan(plan);
}

void TForm1::SPEED_MU_HZClick() { UpdateUnitLabels(); }
void TForm1::SPEED_MU_RPMClick() { UpdateUnitLabels(); }

void TForm1::UpdateIOLayout() {
  const int models = DriveModelCount();
  if (models == 0)
    return;
  ModelViewPlan plan;
  PlanIoLayout(plan, DriveModelTable[SelectedModel < 0 || SelectedModel >= models ? 0
                                                                                 : SelectedModel]);
  // Of the flags in this partial plan, just this one is taken over; ModelPlan is not changed.
  SwapRotarySwitches = plan.Flags.SwapRotarySwitches;
  ApplyViewPlan(plan);
}

void TForm1::UpdateSwitchesLayout(int dipType, int rotaryCount, bool reversed) {
  const int models = DriveModelCount();
  const int row = SelectedModel < 0 || SelectedModel >= models ? 0 : SelectedModel;
  ModelViewPlan plan;
  PlanSwitchesLayout(plan, dipType, rotaryCount, reversed,
                     models > 0 ? DriveModelTable[row].DriveCode : 0);
  ApplyViewPlan(plan);
}

void TForm1::ApplyViewPlan(const ModelViewPlan &plan) {
  for (const ControlSetting &c : plan.Controls) {
    if (c.Name == kDriveInfoScrollBar) {
      if (auto *box = findChild<QAbstractScrollArea *>(QStringLiteral("ScrollBox1")))
        box->setHorizontalScrollBarPolicy(c.On ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      continue;
    }
    QWidget *w = findChild<QWidget *>(QString::fromStdString(c.Name));
    if (!w)
      continue; // a control of a page not built into this window
    switch (c.Prop) {
    case ControlProp::Visible:
      if (QTabWidget *tabs = TabsOfPage(w))
        SetTabShown(tabs, tabs->indexOf(w), c.On);
      else
        w->setVisible(c.On);
      break;
    case ControlProp::Enabled:
      w->setEnabled(c.On);
      break;
    case ControlProp::Checked:
      if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setChecked(c.On);
      break;
    }
  }
  for (const CaptionSetting &c : plan.Captions)
    if (QWidget *w = findChild<QWidget *>(QString::fromStdString(c.Name)))
      SetCaptionOf(w, QString::fromStdString(c.Text));
  for (const GridKeySetting &k : plan.GridKeys) {
    auto *grid = findChild<QTableWidget *>(QString::fromStdString(k.Grid));
    if (!grid)
      continue;
    const int r = GridRowOf(grid, QString::fromStdString(k.Object));
    if (r >= 0)
      grid->item(r, 0)->setText(QString::fromStdString(k.Key));
  }
  if (plan.IoLayout) {
    auto show = [](auto &leds, auto &labels, int count) {
      for (size_t i = 0; i < leds.size(); ++i) {
        const bool on = static_cast<int>(i) < count;
        if (leds[i])
          leds[i]->setVisible(on);
        if (labels[i])
          labels[i]->setVisible(on);
      }
    };
    show(InputLeds, InputLabels, plan.Lamps.Inputs0);
    show(Bank1InputLeds, Bank1InputLabels, plan.Lamps.Inputs1);
    show(OutputLeds, OutputLabels, plan.Lamps.Outputs0);
    show(Bank1OutputLeds, Bank1OutputLabels, plan.Lamps.Outputs1);
  }
}

} // namespace tavrin
