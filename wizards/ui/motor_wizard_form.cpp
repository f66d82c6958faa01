#include "wizards/ui/motor_wizard_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/language.h"
#include "common/motor_lists.h"
#include "common/ui/language_ui.h"
#include "common/ui/message_box.h"
#include "common/ui/named_widgets.h"
#include "link/settings.h"

namespace tavrin {

namespace {

constexpr int kTextCaption = 260;
constexpr int kTextMotorType = 261;
constexpr int kTextOk = 262;
constexpr int kTextCancel = 263;
constexpr int kTextOverwrite = 265;

QLineEdit *Edit(QWidget *parent, const char *name) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  return e;
}

QLineEdit *DigitsEdit(QWidget *parent, const char *name) {
  QLineEdit *e = Edit(parent, name);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
  return e;
}

// A row of a label and a field (with a unit after it) as one widget, so that
// it shows and hides as one.
QWidget *Row(QWidget *parent, const char *label, QWidget *field, const char *unit = nullptr) {
  auto *w = new QWidget(parent);
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  auto *l = new QLabel(QString::fromUtf8(label), w);
  l->setMinimumWidth(150);
  h->addWidget(l);
  field->setParent(w);
  h->addWidget(field, 1);
  if (unit)
    h->addWidget(new QLabel(QString::fromUtf8(unit), w));
  return w;
}

// The part number combo and the search field beside it.
QHBoxLayout *PartNumberRow(QComboBox *partNumber, QLineEdit *search) {
  search->setToolTip(QStringLiteral("Search"));
  search->setPlaceholderText(QStringLiteral("Search"));
  auto *row = new QHBoxLayout;
  row->addWidget(partNumber, 2);
  row->addWidget(search, 1);
  return row;
}

// The BiSS encoder's three fields, shown and hidden as one.
QWidget *BissRows(QWidget *parent, QLineEdit *singleTurn, QLineEdit *multiTurn, QLineEdit *clock) {
  auto *w = new QWidget(parent);
  auto *b = new QVBoxLayout(w);
  b->setContentsMargins(0, 0, 0, 0);
  b->addWidget(Row(w, "Single Turn Resolution:", singleTurn, "# bits"));
  b->addWidget(Row(w, "Multi Turn Resolution:", multiTurn, "# bits"));
  b->addWidget(Row(w, "BiSS Baud Rate:", clock, "KHz"));
  return w;
}

void FillChoices(QComboBox *combo, const ChoiceList *list) {
  combo->clear();
  for (int i = 0; !list[i].Text.empty(); ++i)
    combo->addItem(ToQString(list[i].Text));
}

} // namespace

TFormMotorWizard::TFormMotorWizard(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormMotorWizard"));
  setWindowTitle(QStringLiteral("Motor Wizard"));

  auto *radios = new QHBoxLayout;
  TntLabel4 = Label(this, "TntLabel4", "Motor Type");
  radios->addWidget(TntLabel4);
  RadioButtonStepper = new QRadioButton(QStringLiteral("Stepper"), this);
  RadioButtonBLDC = new QRadioButton(QStringLiteral("Brushless DC"), this);
  RadioButtonBLAC = new QRadioButton(QStringLiteral("Brushless AC"), this);
  RadioButtonStepper->setObjectName(QStringLiteral("RadioButtonStepper"));
  RadioButtonBLDC->setObjectName(QStringLiteral("RadioButtonBLDC"));
  RadioButtonBLAC->setObjectName(QStringLiteral("RadioButtonBLAC"));
  for (QRadioButton *r : {RadioButtonStepper, RadioButtonBLDC, RadioButtonBLAC}) {
    radios->addWidget(r);
    r->setEnabled(false);
  }
  radios->addStretch(1);

  Pages = new QStackedWidget(this);
  Pages->setObjectName(QStringLiteral("PageControl1"));
  TabSheet1 = BuildStepperTab();
  TabSheet2 = BuildBlTab(1);
  TabSheet3 = BuildBlTab(2);
  for (QWidget *t : {TabSheet1, TabSheet2, TabSheet3})
    Pages->addWidget(t);

  QHBoxLayout *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ButtonOK = new QPushButton(QStringLiteral("OK"), this);
  ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
  ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);

  auto *top = new QVBoxLayout(this);
  top->addLayout(radios);
  top->addWidget(Pages, 1);
  top->addLayout(buttons);

  connect(ButtonOK, &QPushButton::clicked, this, &TFormMotorWizard::ButtonOKClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TFormMotorWizard::Timer1Timer);
  Timer1->start();
  FitToContents(this);
}

QWidget *TFormMotorWizard::BuildStepperTab() {
  auto *tab = new QWidget(this);
  tab->setObjectName(QStringLiteral("TabSheet1"));
  auto *v = new QVBoxLayout(tab);
  MOT_STEP_PN = Combo(tab, "MOT_STEP_PN");
  Src_Stepper = Edit(tab, "Src_Stepper");
  v->addLayout(PartNumberRow(MOT_STEP_PN, Src_Stepper));
  MOT_STEP_A = Combo(tab, "MOT_STEP_A");
  FillChoices(MOT_STEP_A, StepResolutionList);
  v->addWidget(Row(tab, "Motor Step Angle:", MOT_STEP_A));
  MSTEPA_DESC = Label(tab, "MSTEPA_DESC", "= 1.8° per step");
  MSTEPA_DESC->setAlignment(Qt::AlignRight);
  v->addWidget(MSTEPA_DESC);
  MOT_STEP_NOM_CURR = DigitsEdit(tab, "MOT_STEP_NOM_CURR");
  v->addWidget(Row(tab, "Nominal Current:", MOT_STEP_NOM_CURR, "mA"));
  MOT_STEP_FDB = new QCheckBox(QStringLiteral("Motor Feedback"), tab);
  MOT_STEP_FDB->setObjectName(QStringLiteral("MOT_STEP_FDB"));
  v->addWidget(MOT_STEP_FDB);
  GroupSTEPFDB = new QGroupBox(tab);
  GroupSTEPFDB->setObjectName(QStringLiteral("GroupSTEPFDB"));
  auto *g = new QVBoxLayout(GroupSTEPFDB);
  MOT_STEP_ENCTYPE = Combo(GroupSTEPFDB, "MOT_STEP_ENCTYPE", StepperEncoderItems);
  g->addWidget(Row(GroupSTEPFDB, "Encoder Type", MOT_STEP_ENCTYPE));
  MOT_STEP_ENC_RES = DigitsEdit(GroupSTEPFDB, "MOT_STEP_ENC_RES");
  Bl[0].ResRow = Row(GroupSTEPFDB, "Resolution PPR:", MOT_STEP_ENC_RES, "PPR");
  g->addWidget(Bl[0].ResRow);
  MOT_STEP_BISS_ST_RES = DigitsEdit(GroupSTEPFDB, "MOT_STEP_BISS_ST_RES");
  MOT_STEP_BISS_MT_RES = DigitsEdit(GroupSTEPFDB, "MOT_STEP_BISS_MT_RES");
  MOT_STEP_BISS_BAUDRATE = DigitsEdit(GroupSTEPFDB, "MOT_STEP_BISS_BAUDRATE");
  Bl[0].BissRow =
      BissRows(GroupSTEPFDB, MOT_STEP_BISS_ST_RES, MOT_STEP_BISS_MT_RES, MOT_STEP_BISS_BAUDRATE);
  g->addWidget(Bl[0].BissRow);
  v->addWidget(GroupSTEPFDB);
  v->addStretch(1);

  connect(Src_Stepper, &QLineEdit::textEdited, this,
          [this](const QString &t) { Step([this, &t] { Wizard.StepperSearch(ToU16(t)); }); });
  connect(MOT_STEP_PN, &QComboBox::activated, this,
          [this](int item) { Step([this, item] { Wizard.TakeStepperRow(item); }); });
  connect(MOT_STEP_A, &QComboBox::activated, this,
          [this](int item) { Step([this, item] { Wizard.StepAngleChanged(item); }); });
  connect(MOT_STEP_FDB, &QCheckBox::clicked, this,
          [this](bool on) { Step([this, on] { Wizard.StepperFeedbackChanged(on); }); });
  connect(MOT_STEP_ENCTYPE, &QComboBox::activated, this,
          [this](int item) { Step([this, item] { Wizard.StepperEncoderChanged(item); }); });
  return tab;
}

QWidget *TFormMotorWizard::BuildBlTab(int kind) {
  BlControls &c = Bl[kind];
  const bool ac = kind == 2;
  auto n = [ac](const char *suffix) {
    return QByteArray(ac ? "MOT_BLAC_" : "MOT_BLDC_") + suffix;
  };
  c.Tab = new QWidget(this);
  c.Tab->setObjectName(ac ? QStringLiteral("TabSheet3") : QStringLiteral("TabSheet2"));
  auto *v = new QVBoxLayout(c.Tab);
  c.PN = Combo(c.Tab, n("PN").constData());
  c.Src = Edit(c.Tab, ac ? "Src_BLAC" : "Src_BLDC");
  v->addLayout(PartNumberRow(c.PN, c.Src));
  c.POLES = Combo(c.Tab, n("POLES").constData());
  FillChoices(c.POLES, PolePairsList);
  v->addWidget(Row(c.Tab, "Motor Pole Pairs:", c.POLES));
  c.NOM_CURR = DigitsEdit(c.Tab, n("NOM_CURR").constData());
  v->addWidget(Row(c.Tab, "Nominal Current:", c.NOM_CURR, "mA"));
  c.PEAK_CURR = DigitsEdit(c.Tab, n("PEAK_CURR").constData());
  v->addWidget(Row(c.Tab, "Motor Peak Current:", c.PEAK_CURR, "mA"));
  if (ac) {
    c.PEAK_TIME = DigitsEdit(c.Tab, "MOT_BLAC_PEAK_TIME");
    v->addWidget(Row(c.Tab, "I²T Peak Current Time:", c.PEAK_TIME, "ms"));
  }
  c.ENCTYPE = Combo(c.Tab, n("ENCTYPE").constData(), BlEncoderItems);
  v->addWidget(Row(c.Tab, "Feedback:", c.ENCTYPE));
  c.ENC_RES = DigitsEdit(c.Tab, n("ENC_RES").constData());
  c.ResRow = Row(c.Tab, "Resolution PPR:", c.ENC_RES, "PPR");
  v->addWidget(c.ResRow);
  c.HALL_SEQ = Edit(c.Tab, n("HALL_SEQ").constData());
  c.HallRow = Row(c.Tab, "Hall Sensor Sequence:", c.HALL_SEQ);
  v->addWidget(c.HallRow);
  c.BISS_ST_RES = DigitsEdit(c.Tab, n("BISS_ST_RES").constData());
  c.BISS_MT_RES = DigitsEdit(c.Tab, n("BISS_MT_RES").constData());
  c.BISS_BAUDRATE = DigitsEdit(c.Tab, n("BISS_BAUDRATE").constData());
  c.BissRow = BissRows(c.Tab, c.BISS_ST_RES, c.BISS_MT_RES, c.BISS_BAUDRATE);
  v->addWidget(c.BissRow);
  v->addStretch(1);

  connect(c.Src, &QLineEdit::textEdited, this, [this, kind](const QString &t) {
    Step([this, kind, &t] { Wizard.BlSearch(kind, ToU16(t)); });
  });
  connect(c.PN, &QComboBox::activated, this,
          [this, kind](int item) { Step([this, kind, item] { Wizard.TakeBlRow(kind, item); }); });
  connect(c.ENCTYPE, &QComboBox::activated, this, [this, kind](int item) {
    Step([this, kind, item] { Wizard.BlEncoderChanged(kind, item); });
  });
  return c.Tab;
}

void TFormMotorWizard::Step(const std::function<void()> &change) {
  ReadEntries();
  change();
  ShowPages();
}

void TFormMotorWizard::ShowList(QComboBox *combo, const std::vector<int> &rows, int kind,
                                int selected) {
  combo->clear();
  for (int r : rows) {
    const char16_t *name = kind == 0   ? StepperCatalogueFor(Wizard.Context().CatalogueDriveCode)[r].Name
                           : kind == 1 ? BldcCatalogue[r].Name
                                       : BlacCatalogue[r].Name;
    combo->addItem(ToQString(name));
  }
  combo->setCurrentIndex(selected);
}

void TFormMotorWizard::ShowPages() {
  const StepperPage &s = Wizard.Stepper;
  ShowList(MOT_STEP_PN, s.Rows, 0, s.PartNumber);
  MOT_STEP_A->setCurrentIndex(s.StepAngle);
  MSTEPA_DESC->setText(QString::fromStdString(s.StepAngleDesc));
  MOT_STEP_FDB->setChecked(s.Feedback);
  GroupSTEPFDB->setVisible(s.Feedback);
  MOT_STEP_ENCTYPE->setCurrentIndex(s.EncoderType);
  MOT_STEP_ENCTYPE->setEnabled(s.EncoderTypeEnabled);
  Bl[0].ResRow->setVisible(s.ResolutionVisible);
  Bl[0].BissRow->setVisible(s.BissVisible);
  for (int kind : {1, 2}) {
    const BlPage &p = Wizard.Bl(kind);
    BlControls &c = Bl[kind];
    ShowList(c.PN, p.Rows, kind, p.PartNumber);
    c.POLES->setCurrentIndex(p.PolePairs);
    c.POLES->setEnabled(p.PolePairsEnabled);
    c.ENCTYPE->setCurrentIndex(p.EncoderType);
    c.ENCTYPE->setEnabled(p.EncoderTypeEnabled);
    c.ResRow->setVisible(p.ResolutionVisible);
    c.HallRow->setVisible(p.HallVisible);
    c.BissRow->setVisible(p.BissVisible);
  }
  for (const auto &[edit, field] : Fields()) {
    edit->setText(QString::fromStdString(field->Text));
    edit->setEnabled(field->Enabled);
  }
  Timer1Timer();
}

void TFormMotorWizard::ReadEntries() {
  for (int kind : {1, 2})
    Wizard.Bl(kind).PolePairs = Bl[kind].POLES->currentIndex();
  for (const auto &[edit, field] : Fields())
    field->Text = edit->text().toStdString();
}

std::vector<std::pair<QLineEdit *, WizardField *>> TFormMotorWizard::Fields() {
  StepperPage &s = Wizard.Stepper;
  std::vector<std::pair<QLineEdit *, WizardField *>> fields = {
      {MOT_STEP_NOM_CURR, &s.NominalCurrent}, {MOT_STEP_ENC_RES, &s.Resolution},
      {MOT_STEP_BISS_ST_RES, &s.BissSt},      {MOT_STEP_BISS_MT_RES, &s.BissMt},
      {MOT_STEP_BISS_BAUDRATE, &s.BissClock}};
  for (int kind : {1, 2}) {
    BlPage &p = Wizard.Bl(kind);
    const BlControls &c = Bl[kind];
    fields.insert(fields.end(), {{c.NOM_CURR, &p.NominalCurrent}, {c.PEAK_CURR, &p.PeakCurrent},
                                 {c.ENC_RES, &p.Resolution},      {c.HALL_SEQ, &p.Hall},
                                 {c.BISS_ST_RES, &p.BissSt},      {c.BISS_MT_RES, &p.BissMt},
                                 {c.BISS_BAUDRATE, &p.BissClock}});
    if (c.PEAK_TIME)
      fields.emplace_back(c.PEAK_TIME, &p.PeakTime);
  }
  return fields;
}

void TFormMotorWizard::Open(const MotorWizardContext &ctx) {
  setWindowTitle(LangQText(kTextCaption));
  ButtonOK->setText(LangQText(kTextOk));
  ButtonCancel->setText(LangQText(kTextCancel));
  TntLabel4->setText(LangQText(kTextMotorType));
  Wizard.Stepper.Search = ToU16(Src_Stepper->text());
  Wizard.Bldc.Search = ToU16(Bl[1].Src->text());
  Wizard.Blac.Search = ToU16(Bl[2].Src->text());
  Wizard.Fill(ctx);
  QRadioButton *radios[3] = {RadioButtonStepper, RadioButtonBLDC, RadioButtonBLAC};
  const int kind = ctx.MotorKind >= 0 && ctx.MotorKind <= 2 ? ctx.MotorKind : 0;
  radios[kind]->setChecked(true);
  Pages->setCurrentIndex(kind);
  ShowPages();
  WizardShown = true;
}

void TFormMotorWizard::Timer1Timer() { ButtonOK->setEnabled(Wizard.CanAccept()); }

QMessageBox::StandardButton TFormMotorWizard::Box(const QString &text, const QString &caption,
                                                  QMessageBox::Icon icon,
                                                  QMessageBox::StandardButtons buttons) {
  return HookedMessageBox(MessageBoxHook, this, text, caption, icon, buttons);
}

void TFormMotorWizard::ButtonOKClick() {
  ReadEntries();
  if (const auto err = Wizard.Compute()) {
    Box(ToQString(*err), LangQText(kTextSystemMessage), QMessageBox::Critical, QMessageBox::Ok);
    return;
  }
  if (!Wizard.Changed() ||
      Box(LangQText(kTextOverwrite), LangQText(kTextSystemRequest), QMessageBox::Warning,
          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
    Wizard.Commit(Config);
  accept();
}

void TFormMotorWizard::done(int result) {
  WizardShown = false;
  QDialog::done(result);
}

} // namespace tavrin
