// The CiA 402 parameter tabs of the "DS 402" page, the DS301 grid, the
// PROFIdrive page (control and status words, sensor selection, factor
// group) and the PLC master's receive-PDO switch. What the controls show and
// how they go back into the cache is app/ds402_pages; this file copies those
// states into the widgets and back and runs the handlers that write at once.
//
// Qt signals: the working-settings combos hang on `activated` and the boxes
// on `clicked`, which only the user's action emits; DISABLE_RXPDO on
// `clicked`, since the poll ticks it in code.

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/ds402_pages.h"
#include "app/filling_controls.h"
#include "common/ui/page_tabs.h"
#include "common/language.h"
#include "common/model_adaptation.h"
#include "app/motor_pages.h"
#include "common/ui/language_ui.h"
#include "common/ui/led.h"
#include "app/ui/main_form.h"
#include "app/ui/value_grid.h"
#include "control/cia402.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"

namespace tavrin {

namespace {

// Shared by the sends, the option codes and the PDO switch when a write fails.
constexpr int kTextUnableToWrite = 191; // "Unable to write data!"
const char *const kSendHint = "Send|Sends the current tab's values only";
const char *const kWriteHint = "Write new selection";

QString Q(const char *s) { return QString::fromUtf8(s); }
QString Q(const std::string &s) { return QString::fromStdString(s); }

// The option-code combos in the order of OptionCodeCombos.
std::array<QComboBox *, kOptionCodeCount> OptionCodeBoxes(const TForm1 &form) {
  // The order must be that of OptQuickStop, OptSensorSelection and the other indices, because
  // WriteOptionCode uses one number both here and in OptionCodeCombos. The pointers stay owned by
  // the form.
  return {form.QSOC, form.SSC, form.FROC, form.ACOC};
}

// Splits a hint at the bar: "Send|Sends the current tab's values only" gives the tooltip "Send"
// and the rest as the status bar text. Without a bar, as in kWriteHint, both get the whole text.
void SetHint(QWidget *w, const char *hint) {
  const QString h = Q(hint);
  const qsizetype bar = h.indexOf(u'|');
  w->setToolTip(bar < 0 ? h : h.left(bar));
  w->setStatusTip(bar < 0 ? h : h.mid(bar + 1));
}

// The object name is more than a label: RefreshDS402LivePage and the touch-probe hints find their
// edits by it.
QLineEdit *Edit(QWidget *parent, const char *name, bool readOnly = false) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(Q(name));
  e->setReadOnly(readOnly);
  return e;
}

QPushButton *SendButton(QWidget *parent, const char *name) {
  auto *b = new QPushButton(QStringLiteral("&Send"), parent);
  b->setObjectName(Q(name));
  SetHint(b, kSendHint);
  return b;
}

// A combo that tells when its list opens and closes (the poll leaves its
// selection alone while the list is open). Only a list that opened is told
// closed: the combo also hides its list when it is hidden itself, as when
// the window closes, and the window is then half gone.
class DropDownCombo : public QComboBox {
public:
  // Called with true before the list opens and with false after it has closed; it may be left
  // empty.
  std::function<void(bool open)> OnPopup;
  using QComboBox::QComboBox;
  void showPopup() override {
    // Set and reported before the base class opens the list, so the poll already leaves the
    // selection alone when the list appears.
    open_ = true;
    if (OnPopup)
      OnPopup(true);
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (!open_)
      return;
    // Cleared before the callback, so a second hidePopup, which Qt may well make, reports nothing.
    open_ = false;
    if (OnPopup)
      OnPopup(false);
  }

private:
  bool open_ = false;
};

// Shows a picture while the mouse is over a field.
class HoverHint : public QObject {
public:
  // The parent, here the watched edit, owns the filter, so the two go together. The picture is
  // only pointed to and must live as long as the filter can receive events.
  HoverHint(QObject *parent, QWidget *picture) : QObject(parent), picture_(picture) {}
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Enter)
      picture_->setVisible(true);
    else if (event->type() == QEvent::Leave)
      picture_->setVisible(false);
    // The event is passed on, so the field still reacts to the mouse as usual.
    return QObject::eventFilter(watched, event);
  }

private:
  QWidget *picture_;
};

// The unit label beside a parameter edit: position, velocity and
// acceleration units of the profile, milliseconds, the torque's share of
// the nominal current, else the number's base.
QString UnitText(const Ds402Field &f) {
  // The case is chosen by the table row, so a new parameter with a physical unit needs its row
  // added here; otherwise the label tells only whether the number is shown as hex or decimal.
  switch (f.Row) {
  case Row::DS402_HomeOffset:
  case Row::DS402_HomingPresetPosition:
  case Row::DS402_TargetPosition:
  case Row::DS402_PositionWindow:
  case Row::DS402_FollowingErrorWindow:
    return QStringLiteral("p.u.");
  case Row::DS402_HomingSpeedSFS:
  case Row::DS402_HomingSpeedSFZ:
  case Row::DS402_TargetVelocity:
  case Row::DS402_VelocityWindow:
  case Row::DS402_vl_TargetVelocity:
  case Row::DS402_VelocityMinAmount:
  case Row::DS402_VelocityMaxAmount:
  case Row::DS402_VelocityAccDeltaSpeed:
  case Row::DS402_VelocityDecDeltaSpeed:
    return QStringLiteral("v.u.");
  case Row::DS402_HomingAcceleration:
  case Row::DS402_QuickStopDeceleration:
    return QStringLiteral("a.u.");
  case Row::DS402_PositionWindowTime:
  case Row::DS402_FollowingErrorTimeout:
  case Row::DS402_VelocityWindowTime:
  case Row::DS402_Torque_Window_Time:
    return QStringLiteral("ms");
  case Row::Target_Torque:
  case Row::DS402_Torque_Window:
    return QStringLiteral("\u2030 Nominal_Current");
  default:
    return f.Fill == FieldFormat::Hex4 || f.Fill == FieldFormat::Hex8 ? QStringLiteral("hex")
                                                                       : QStringLiteral("dec");
  }
}

// A grid of 16 lamps, bit 0 first.
void LampRow(QGridLayout *grid, int row, const char *prefix, std::array<TLed *, 16> &lamps,
             QWidget *parent) {
  for (int b = 0; b < 16; ++b) {
    auto *led = new TLed(parent);
    led->setObjectName(QStringLiteral("%1%2").arg(Q(prefix)).arg(b));
    led->setToolTip(QString::number(b));
    lamps[static_cast<size_t>(b)] = led;
    // Bit 15 lands in column 1 and bit 0 in column 16, so the lamps read like a written binary
    // number. Column 0 is left for the text field of the word.
    grid->addWidget(led, row, 1 + (15 - b));
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Building

void TForm1::BuildDs402ParamPages() {
  // --- DS402 tabs 2-9 (and the hidden Rotating Table) ---
  std::array<QGridLayout *, 10> forms{};
  std::array<int, 10> rows{};
  // Only tabs 2 to 9 get a layout here, so slots 0 and 1 stay null, and every entry of Ds402Fields
  // must name a tab from 2 to 9.
  for (int t = 2; t <= 9; ++t) {
    QWidget *page = PageControlDS402->widget(t);
    forms[static_cast<size_t>(t)] = new QGridLayout(page);
    forms[static_cast<size_t>(t)]->setVerticalSpacing(2);
  }
  for (size_t i = 0; i < Ds402Fields.size(); ++i) {
    const Ds402Field &f = Ds402Fields[i];
    QWidget *page = PageControlDS402->widget(f.Tab);
    QGridLayout *g = forms[static_cast<size_t>(f.Tab)];
    // The digital inputs are the drive's to show; the target torque is the
    // torque send's.
    const bool display = f.Group == Ds402Group::Display && f.Row != Row::Target_Torque;
    QLineEdit *e = Edit(page, f.Name, display);
    // Ds402Edits and Ds402Fields run in parallel: slot i of one belongs to entry i of the other.
    // Ds402PageView and ShowDS402Page depend on that.
    Ds402Edits[i] = e;
    // A reference to the tab's own counter, so each page numbers its rows independently even if
    // the fields of several tabs were mixed in the table.
    int &r = rows[static_cast<size_t>(f.Tab)];
    g->addWidget(new QLabel(Q(DrvObjTable[f.Row].Name), page), r, 0);
    g->addWidget(e, r, 1);
    g->addWidget(new QLabel(UnitText(f), page), r, 2);
    ++r;
  }
  // The live values beside the parameters.
  for (int t = 2; t <= 9; ++t) {
    QWidget *page = PageControlDS402->widget(t);
    QGridLayout *g = forms[static_cast<size_t>(t)];
    int r = 0;
    for (const LiveField &lf : Ds402LiveFields(t)) {
      // Names must be unique on a page, since the live refresh looks an edit up by name. A field
      // that already stands there as a parameter serves for both.
      if (page->findChild<QLineEdit *>(Q(lf.Name)))
        continue; // DS402_DIGITAL_INPUTS is a parameter edit already
      QLineEdit *e = Edit(page, lf.Name, true);
      g->addWidget(new QLabel(Q(DrvObjTable[lf.Row].Name), page), r, 4);
      g->addWidget(e, r, 5);
      ++r;
    }
    // The longer of the two columns decides where the Send button goes: with five parameters and
    // seven live values it stands in row 7, and row 8 takes the spare height.
    rows[static_cast<size_t>(t)] = std::max(rows[static_cast<size_t>(t)], r);
  }
  // Ties each Send button to its tab and its handler, so that one loop can build them all.
  struct SendDef {
    const char *Name;
    int Tab;
    void (TForm1::*Click)();
  };
  const SendDef sends[] = {{"BitBtn29", 2, &TForm1::BitBtn29Click},
                           {"BitBtn31", 3, &TForm1::BitBtn31Click},
                           {"BitBtn32", 4, &TForm1::BitBtn32Click},
                           {"BitBtn9", 5, &TForm1::BitBtn9Click},
                           {"BitBtn34", 6, &TForm1::BitBtn34Click},
                           {"BitBtn37", 7, &TForm1::BitBtn37Click},
                           {"BitBtn39", 8, &TForm1::BitBtn39Click},
                           {"BitBtn43", 9, &TForm1::BitBtn43Click}};
  for (const SendDef &s : sends) {
    QWidget *page = PageControlDS402->widget(s.Tab);
    QPushButton *b = SendButton(page, s.Name);
    QGridLayout *g = forms[static_cast<size_t>(s.Tab)];
    g->addWidget(b, rows[static_cast<size_t>(s.Tab)], 1);
    g->setRowStretch(rows[static_cast<size_t>(s.Tab)] + 1, 1);
    // Column 3 is empty and takes the spare width, which keeps the live values in columns 4 and 5
    // apart from the parameters.
    g->setColumnStretch(3, 1);
    connect(b, &QPushButton::clicked, this, s.Click);
  }
  // Touch-probe hint pictures.
  {
    QWidget *page = PageControlDS402->widget(9);
    ImageTouchProbeFunc = new QLabel(
        QStringLiteral("60B8h: bit 0 enable TP1, 1 continuous, 2-3 trigger, 4 pos. edge, 5 neg. "
                       "edge; bits 8-13 the same for TP2"),
        page);
    ImageTouchProbeFunc->setObjectName(QStringLiteral("ImageTouchProbeFunc"));
    ImageTouchProbeStat = new QLabel(
        QStringLiteral("60B9h: bit 0 TP1 enabled, 1 pos. edge stored, 2 neg. edge stored; bits "
                       "8-10 the same for TP2"),
        page);
    ImageTouchProbeStat->setObjectName(QStringLiteral("ImageTouchProbeStat"));
    for (QLabel *l : {ImageTouchProbeFunc, ImageTouchProbeStat}) {
      l->setWordWrap(true);
      l->setFrameShape(QFrame::Box);
      l->setVisible(false);
      // Both hints share one cell below the Send button and the stretch row. They start hidden,
      // and each appears only while the mouse is over its own edit.
      forms[9]->addWidget(l, rows[9] + 2, 0, 1, 6);
    }
    if (QLineEdit *e = page->findChild<QLineEdit *>(QStringLiteral("DS402_TP_FUNCTION")))
      e->installEventFilter(new HoverHint(e, ImageTouchProbeFunc));
    if (QLineEdit *e = page->findChild<QLineEdit *>(QStringLiteral("DS402_TP_STATUS")))
      e->installEventFilter(new HoverHint(e, ImageTouchProbeStat));
  }
  {
    auto *rotating = new QWidget;
    rotating->setObjectName(QStringLiteral("TabSheet19"));
    // Added after the ten other pages, so hiding it does not shift the indices the refresh and the
    // sends use.
    PageControlDS402->addTab(rotating, QStringLiteral("Rotating Table"));
    SetTabShown(PageControlDS402, PageControlDS402->indexOf(rotating), false);
  }

  // --- Settings tab: the working settings ---
  {
    auto *g = new QGridLayout(TabSheet4);
    g->setVerticalSpacing(2);
    int r = 0;
    DS402_WORKING_SETTINGS = Edit(TabSheet4, "DS402_WORKING_SETTINGS", true);
    // The hex field is output only: its text comes from the cache or from the combos and boxes
    // below, never from typing.
    DS402_WORKING_SETTINGS->setEnabled(false);
    g->addWidget(new QLabel(QStringLiteral("DS402_Working_Settings (hex):"), TabSheet4), r, 0);
    g->addWidget(DS402_WORKING_SETTINGS, r++, 1);
    // Captions of the combos by the bits they stand for. The first combo covers two bits, so five
    // combos cover bits 0 to 5, and the boxes start at bit 6.
    static constexpr const char *kBits[5] = {"0-1:", "2:", "3:", "4:", "5:"};
    for (size_t i = 0; i < Ds402WsCombos.size(); ++i) {
      auto *c = new QComboBox(TabSheet4);
      c->setObjectName(Q(WorkingSettingsComboNames[i]));
      for (const char *item : WorkingSettingsComboItems[i])
        c->addItem(Q(item));
      Ds402WsCombos[i] = c;
      g->addWidget(new QLabel(Q(kBits[i]), TabSheet4), r, 0);
      g->addWidget(c, r++, 1);
      // The combos and the boxes all call one slot, which rebuilds the whole settings word. It
      // therefore does not need to know which control was changed.
      connect(c, &QComboBox::activated, this, &TForm1::DS402_WS_B0_B1Change);
    }
    for (size_t i = 0; i < Ds402WsBoxes.size(); ++i) {
      auto *b = new QCheckBox(Q(WorkingSettingsBoxCaptions[i]), TabSheet4);
      // The first box stands for bit 6, hence the offset: box 0 is named DS402_WS_B6.
      b->setObjectName(QStringLiteral("DS402_WS_B%1").arg(i + 6));
      b->setLayoutDirection(Qt::RightToLeft);
      Ds402WsBoxes[i] = b;
      g->addWidget(b, r++, 0, 1, 2, Qt::AlignLeft);
      connect(b, &QCheckBox::clicked, this, &TForm1::DS402_WS_B0_B1Change);
    }
    BitBtnWriteSet = SendButton(TabSheet4, "BitBtnWriteSet");
    g->addWidget(BitBtnWriteSet, r++, 1, Qt::AlignLeft);
    g->setRowStretch(r, 1);
    g->setColumnStretch(2, 1);
    connect(BitBtnWriteSet, &QPushButton::clicked, this, &TForm1::BitBtnWriteSetClick);
  }

  // --- Option codes: the panel's combos get their items and write buttons ---
  {
    const std::array<QComboBox *, kOptionCodeCount> combos = OptionCodeBoxes(*this);
    static constexpr const char *kButtons[kOptionCodeCount] = {
        "ButtonQuickStopOpt", "ButtonSensorSel", "ButtonFaultReactOpCode",
        "AbortConnectionOpCode"};
    // Buttons, handlers and combos are matched by position only, so the three lists must keep the
    // same order.
    void (TForm1::*clicks[kOptionCodeCount])() = {
        &TForm1::ButtonQuickStopOptClick, &TForm1::ButtonSensorSelClick,
        &TForm1::ButtonFaultReactOpCodeClick, &TForm1::AbortConnectionOpCodeClick};
    for (int c = 0; c < kOptionCodeCount; ++c) {
      QComboBox *combo = combos[static_cast<size_t>(c)];
      // The panel put a first set of items in. They are replaced because StoreOptionCode and
      // OptionCodeItem work with the entries of OptionCodeCombos.
      combo->clear();
      for (const char *item : OptionCodeCombos[static_cast<size_t>(c)].Items)
        combo->addItem(Q(item));
      // Adding the first item selects it, so the selection is taken back; the combo stays empty
      // until the drive's code is known.
      combo->setCurrentIndex(-1);
      auto *b = new QPushButton(QStringLiteral("Write"), combo->parentWidget());
      b->setObjectName(Q(kButtons[c]));
      SetHint(b, kWriteHint);
      OptionCodeButtons[static_cast<size_t>(c)] = b;
      if (auto *g = qobject_cast<QGridLayout *>(combo->parentWidget()->layout())) {
        int row = 0, col = 0, rs = 0, cs = 0;
        // The combo's place is asked from the layout, so the button follows it if rows are added
        // to the panel. The column to its right must be free.
        g->getItemPosition(g->indexOf(combo), &row, &col, &rs, &cs);
        g->addWidget(b, row, col + 1);
      }
      connect(b, &QPushButton::clicked, this, clicks[c]);
    }
  }

  // --- DS301 grid ---
  {
    auto *v = new QVBoxLayout(TabSheet2);
    v->setContentsMargins(2, 2, 2, 2);
    std::vector<QString> keys;
    for (const Ds301Line &l : Ds301Lines)
      keys.push_back(Q(l.Key));
    // One grid line per entry of Ds301Lines, in that order; ShowDS301Grid and ReadDS301Grid move
    // the values by position.
    DS301_Grid = MakeValueGrid(TabSheet2, "DS301_Grid", keys);
    v->addWidget(DS301_Grid);
  }

  // --- PROFIdrive page ---
  {
    auto *tabLayout = new QVBoxLayout(TabProfiDrive);
    tabLayout->setContentsMargins(2, 2, 2, 2);
    PageControlPDrive = new QTabWidget(TabProfiDrive);
    PageControlPDrive->setObjectName(QStringLiteral("PageControlPDrive"));
    tabLayout->addWidget(PageControlPDrive);
    auto *words = new QWidget;
    words->setObjectName(QStringLiteral("TabSheet34"));
    PageControlPDrive->addTab(words, QStringLiteral("Control / Status"));
    TabSheet35 = new QWidget;
    TabSheet35->setObjectName(QStringLiteral("TabSheet35"));
    PageControlPDrive->addTab(TabSheet35, QStringLiteral("Factor Group"));

    auto *g = new QGridLayout(words);
    g->setHorizontalSpacing(2);
    int r = 0;
    // Places one word: the caption in row r, the field and its lamps in the row below. It advances
    // r by two, so the order of the calls is the order on the page. A null lamp pointer, as for
    // the telegram, gives a field alone.
    auto wordRow = [&](const char *caption, const char *name, std::array<TLed *, 16> *lamps) {
      g->addWidget(new QLabel(Q(caption), words), r, 0);
      QLineEdit *e = Edit(words, name, true);
      g->addWidget(e, r + 1, 0);
      if (lamps)
        LampRow(g, r + 1, name == std::string_view("PDRIVE_CONTROL_WORD1")   ? "PD_STW1_B"
                          : name == std::string_view("PDRIVE_CONTROL_WORD2") ? "PD_STW2_B"
                                                                              : "PD_ZSW1_B",
                *lamps, words);
      r += 2;
      return e;
    };
    // The bit numbers stand in row 0, in the same columns as the lamps LampRow sets. That is why r
    // starts again at 1 below.
    for (int b = 0; b < 16; ++b)
      g->addWidget(new QLabel(QString::number(b), words), 0, 1 + (15 - b), Qt::AlignCenter);
    r = 1;
    PDRIVE_CONTROL_WORD1 = wordRow("Control Word 1 (STW1):", "PDRIVE_CONTROL_WORD1", &PdStw1);
    PDRIVE_CONTROL_WORD2 = wordRow("Control Word 2 (STW2):", "PDRIVE_CONTROL_WORD2", &PdStw2);
    PDRIVE_STATUS_WORD1 = wordRow("Status Word 1 (ZSW1):", "PDRIVE_STATUS_WORD1", &PdZsw1);
    PDRIVE_TELEGRAM_SELECTION =
        wordRow("Telegram Selection:", "PDRIVE_TELEGRAM_SELECTION", nullptr);
    auto *sensor = new DropDownCombo(words);
    sensor->setObjectName(QStringLiteral("PDrive_Sensor"));
    for (const char *item : PDriveSensorItems)
      sensor->addItem(Q(item));
    sensor->setCurrentIndex(-1);
    // Opening and closing the list sets and clears PDriveSensorTag. Without it, ShowPDriveWords
    // would move the selection while the user is choosing.
    sensor->OnPopup = [this](bool open) {
      if (open)
        PDrive_SensorDropDown();
      else
        PDrive_SensorCloseUp();
    };
    PDrive_Sensor = sensor;
    g->addWidget(new QLabel(QStringLiteral("Sensor Selection:"), words), r++, 0);
    g->addWidget(PDrive_Sensor, r++, 0, 1, 8);
    LabelPDriveSensor = new QLabel(
        QStringLiteral("Note: -1 selects open loop (no encoder); the closed loop needs the motor "
                       "feedback check enabled."),
        words);
    LabelPDriveSensor->setObjectName(QStringLiteral("LabelPDriveSensor"));
    LabelPDriveSensor->setWordWrap(true);
    LabelPDriveSensorFC = new QLabel(QStringLiteral("Motor Feedback Check"), words);
    LabelPDriveSensorFC->setObjectName(QStringLiteral("LabelPDriveSensorFC"));
    // Both notes stay hidden until ShowPDriveWords reads the sensor selection they refer to.
    LabelPDriveSensor->setVisible(false);
    LabelPDriveSensorFC->setVisible(false);
    g->addWidget(LabelPDriveSensor, r++, 0, 1, 17);
    g->addWidget(LabelPDriveSensorFC, r++, 0, 1, 17);
    g->setRowStretch(r, 1);
    g->setColumnStretch(17, 1);
    connect(PDrive_Sensor, &QComboBox::activated, this, &TForm1::PDrive_SensorChange);

    auto *fg = new QGridLayout(TabSheet35);
    fg->setVerticalSpacing(2);
    for (size_t i = 0; i < PDriveFactorEdits.size(); ++i) {
      QLineEdit *e = Edit(TabSheet35, PDriveFactorEdits[i].Name);
      // Slot i holds the edit for entry i of PDriveFactorEdits; ShowPDrivePage and ReadPDrivePage
      // pair them by index.
      PDriveFactorEditsW[i] = e;
      fg->addWidget(new QLabel(Q(DrvObjTable[PDriveFactorEdits[i].Row].Name), TabSheet35),
                    static_cast<int>(i), 0);
      fg->addWidget(e, static_cast<int>(i), 1);
    }
    BitBtn49 = SendButton(TabSheet35, "BitBtn49");
    fg->addWidget(BitBtn49, static_cast<int>(PDriveFactorEdits.size()), 1);
    fg->setRowStretch(static_cast<int>(PDriveFactorEdits.size()) + 1, 1);
    fg->setColumnStretch(2, 1);
    connect(BitBtn49, &QPushButton::clicked, this, &TForm1::BitBtn49Click);
  }

  connect(DISABLE_RXPDO, &QCheckBox::clicked, this, &TForm1::DISABLE_RXPDOClick);
  // The factor text is worked out again after a drive model is applied, but only where the model's
  // plan includes the DS402 factors.
  connect(this, &TForm1::DriveModelApplied, this, [this] {
    if (ModelPlan.Ds402Factors)
      ShowDS402Factors();
  });

  RefreshPDrivePageHook = [this](int index) { return RefreshPDrivePage(index); };
}

// ---------------------------------------------------------------------------
// Views

Ds402PageState TForm1::Ds402PageView() const {
  Ds402PageState s;
  for (size_t i = 0; i < Ds402Edits.size(); ++i)
    s.Texts[i] = Ds402Edits[i]->text().toStdString();
  const std::array<QComboBox *, kOptionCodeCount> combos = OptionCodeBoxes(*this);
  for (size_t c = 0; c < combos.size(); ++c)
    s.OptionItems[c] = combos[c]->currentIndex();
  for (size_t i = 0; i < Ds402WsCombos.size(); ++i)
    s.WorkingSettings.Combos[i] = Ds402WsCombos[i]->currentIndex();
  for (size_t i = 0; i < Ds402WsBoxes.size(); ++i)
    s.WorkingSettings.Boxes[i] = Ds402WsBoxes[i]->isChecked();
  s.WorkingSettingsText = DS402_WORKING_SETTINGS->text().toStdString();
  return s;
}

// ---------------------------------------------------------------------------
// Fill and read routines

void TForm1::ShowDS402Page() {
  // Held for the whole fill. Handlers that store or send a selection return early while
  // FillingControls is set, so values coming from the cache are not taken for user input.
  const FillingGuard filling;
  const Ds402PageState s = Ds402PageFromCache();
  const std::array<QComboBox *, kOptionCodeCount> combos = OptionCodeBoxes(*this);
  for (size_t c = 0; c < combos.size(); ++c)
    combos[c]->setCurrentIndex(s.OptionItems[c]);
  DS402_WORKING_SETTINGS->setText(Q(s.WorkingSettingsText));
  for (size_t i = 0; i < Ds402WsCombos.size(); ++i)
    Ds402WsCombos[i]->setCurrentIndex(s.WorkingSettings.Combos[i]);
  for (size_t i = 0; i < Ds402WsBoxes.size(); ++i)
    Ds402WsBoxes[i]->setChecked(s.WorkingSettings.Boxes[i]);
  for (size_t i = 0; i < Ds402Edits.size(); ++i) {
    Ds402Edits[i]->setText(Q(s.Texts[i]));
    // The factor label between the factor group and the touch probes.
    if (i + 1 < Ds402Edits.size() && Ds402Fields[i].Group == Ds402Group::Factors &&
        Ds402Fields[i + 1].Group != Ds402Group::Factors && Ds402Mode)
      ShowDS402Factors();
  }
}

// Takes the whole page but stores only the given group, so unsent edits on other tabs do not get
// into the cache. Nothing is sent here.
void TForm1::ReadDS402Group(Ds402Group group) { Ds402GroupToCache(Ds402PageView(), group); }

void TForm1::ReadDS402OptionCodes() { Ds402OptionCodesToCache(Ds402PageView()); }

void TForm1::ReadDS402WorkingSettings() {
  // The stored word comes back as text and is shown at once, so the hex field agrees with the
  // cache.
  DS402_WORKING_SETTINGS->setText(
      Q(Ds402WorkingSettingsToCache(Ds402PageView().WorkingSettings)));
}

void TForm1::ReadDS402Homing() { ReadDS402Group(Ds402Group::Homing); }
void TForm1::ReadDS402Position() { ReadDS402Group(Ds402Group::Position); }
void TForm1::ReadDS402Velocity() { ReadDS402Group(Ds402Group::Velocity); }
void TForm1::ReadDS402TorqueWindow() { ReadDS402Group(Ds402Group::TorqueWindow); }
void TForm1::ReadDS402VlMode() { ReadDS402Group(Ds402Group::VlMode); }
void TForm1::ReadDS402Interpolation() { ReadDS402Group(Ds402Group::Interpolation); }
void TForm1::ReadDS402Factors() { ReadDS402Group(Ds402Group::Factors); }
void TForm1::ReadDS402TouchProbe() { ReadDS402Group(Ds402Group::TouchProbe); }

// Stores everything the user can set on these tabs. The display group is left out, so the target
// torque reaches the cache only through BitBtn9Click.
void TForm1::ReadDS402Page() {
  // One view serves every part: reading a part into the cache leaves the
  // controls as they are.
  const Ds402PageState s = Ds402PageView();
  Ds402OptionCodesToCache(s);
  DS402_WORKING_SETTINGS->setText(Q(Ds402WorkingSettingsToCache(s.WorkingSettings)));
  for (Ds402Group group : {Ds402Group::Homing, Ds402Group::Position, Ds402Group::Velocity,
                           Ds402Group::TorqueWindow, Ds402Group::VlMode, Ds402Group::Interpolation,
                           Ds402Group::Factors, Ds402Group::TouchProbe})
    Ds402GroupToCache(s, group);
}

// Works from the cache, not from the edits. After a change in the edits the group must be stored
// first, or the label shows the old factors.
void TForm1::ShowDS402Factors() { LabelDS402Factors->setText(Q(ShowDs402FactorsFromCache())); }

void TForm1::ShowDS301Grid() {
  const FillingGuard filling;
  const std::array<std::string, kDs301Rows> cells = Ds301FromCache();
  SetValueCells(DS301_Grid, std::vector<std::string>(cells.begin(), cells.end()));
}

void TForm1::ReadDS301Grid() {
  // Text still being typed sits in the cell's editor and not in the cell, so the editor is closed
  // before the cells are read.
  CloseCellEditors(DS301_Grid, true);
  const std::vector<std::string> v = ValueCells(DS301_Grid);
  std::array<std::string, kDs301Rows> cells;
  for (size_t i = 0; i < cells.size() && i < v.size(); ++i)
    cells[i] = v[i];
  // Checked before anything is stored: the missing cells would be empty strings and would reach
  // the cache as if the user had cleared them.
  if (v.size() < cells.size())
    return; // a grid without all its rows reads nothing
  Ds301ToCache(cells);
}

// These edits show rows of the factor group, which has its own tab under DS 402 too. Both pages
// share one cache, and each shows the other's changes only when it is filled again.
void TForm1::ShowPDrivePage() {
  const FillingGuard filling;
  for (size_t i = 0; i < PDriveFactorEdits.size(); ++i)
    PDriveFactorEditsW[i]->setText(
        Q(FieldTextFromCache(PDriveFactorEdits[i].Row, FieldFormat::Dec)));
  if (Ds402Mode)
    ShowDS402Factors();
}

void TForm1::ReadPDrivePage() {
  for (size_t i = 0; i < PDriveFactorEdits.size(); ++i)
    StoreFieldText(PDriveFactorEdits[i].Row, FieldFormat::Dec,
                   PDriveFactorEditsW[i]->text().toStdString());
}

void TForm1::ReadPDrivePages() { ReadPDrivePage(); }

// ---------------------------------------------------------------------------
// Sends

bool TForm1::WriteDs402Rows(std::span<const int> rows) {
  bool failed = false;
  {
    // One operation for the group: the poll stays out of it.
    const DriveOperation op;
    for (int row : rows)
      if (WriteDriveObj(row)) {
        failed = true;
        break;
      }
  }
  if (failed)
    MessageBox(LangQText(kTextUnableToWrite), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
  return failed;
}

// Stores the tab's edits in the cache, then sends the group's rows from there. The connection is
// checked first, so without a drive the cache keeps its values and the edits stay as typed.
void TForm1::SendDs402Group(Ds402Group group) {
  if (!CheckConnected())
    return;
  ReadDS402Group(group);
  // The label is brought up to date before the write, so it shows the entered factors even if the
  // drive then refuses them.
  if (group == Ds402Group::Factors)
    ShowDS402Factors();
  WriteDs402Rows(Ds402SendRows(group));
}

void TForm1::BitBtn29Click() { SendDs402Group(Ds402Group::Homing); }
void TForm1::BitBtn31Click() { SendDs402Group(Ds402Group::Position); }
void TForm1::BitBtn32Click() { SendDs402Group(Ds402Group::Velocity); }
void TForm1::BitBtn34Click() { SendDs402Group(Ds402Group::VlMode); }
void TForm1::BitBtn37Click() { SendDs402Group(Ds402Group::Interpolation); }
void TForm1::BitBtn39Click() { SendDs402Group(Ds402Group::Factors); }
void TForm1::BitBtn43Click() { SendDs402Group(Ds402Group::TouchProbe); }

void TForm1::BitBtnWriteSetClick() {
  if (!CheckConnected())
    return;
  ReadDS402WorkingSettings();
  // A list of one row, so this write gets the same operation scope and failure message as the
  // groups.
  const int rows[] = {Row::DS402_Working_Settings};
  WriteDs402Rows(rows);
}

void TForm1::BitBtn49Click() {
  if (!CheckConnected())
    return;
  // The same rows as BitBtn39Click sends, but the texts come from the PROFIdrive page's own edits.
  // Going through SendDs402Group would store those of the DS 402 tab instead.
  ReadPDrivePage();
  ShowDS402Factors();
  WriteDs402Rows(Ds402SendRows(Ds402Group::Factors));
}

void TForm1::BitBtn9Click() {
  if (!CheckConnected())
    return;
  // The index is looked up by name, so the table may be reordered, but the entry must keep this
  // name.
  const int target = Ds402FieldIndex("DS402_TARGET_TORQUE");
  // Stored by itself because the target torque is in the display group, which
  // ReadDS402TorqueWindow does not cover. It must happen before the write, which takes its values
  // from the cache.
  StoreFieldText(Row::Target_Torque, FieldFormat::Hd,
                 Ds402Edits[static_cast<size_t>(target)]->text().toStdString());
  ReadDS402TorqueWindow();
  if (WriteDs402Rows(Ds402SendRows(Ds402Group::TorqueWindow)))
    return;
  // Only reached when every row was written; after a failure the feedback page is left alone.
  RefreshFeedbackPage();
}

// ---------------------------------------------------------------------------
// Option codes

void TForm1::WriteOptionCode(int combo) {
  if (!CheckConnected())
    return;
  const std::array<QComboBox *, kOptionCodeCount> combos = OptionCodeBoxes(*this);
  const int row = OptionCodeCombos[static_cast<size_t>(combo)].Row;
  // Must be read before StoreOptionCode overwrites the cached value, or there would be nothing to
  // go back to.
  const int32_t before = GetObjValue(row);
  if (!StoreOptionCode(combo, combos[static_cast<size_t>(combo)]->currentText().toStdString()))
    return; // no item chosen: nothing to write
  if (WriteDriveObj(row)) {
    SetObjValue(row, before); // the drive keeps its code
    combos[static_cast<size_t>(combo)]->setCurrentIndex(OptionCodeItem(combo, before));
    MessageBox(LangQText(kTextUnableToWrite), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
  }
}

void TForm1::ButtonQuickStopOptClick() { WriteOptionCode(OptQuickStop); }
void TForm1::ButtonSensorSelClick() { WriteOptionCode(OptSensorSelection); }
void TForm1::ButtonFaultReactOpCodeClick() { WriteOptionCode(OptFaultReaction); }
void TForm1::AbortConnectionOpCodeClick() { WriteOptionCode(OptAbortConnection); }

// ---------------------------------------------------------------------------
// Working settings

void TForm1::DS402_WS_B0_B1Change() {
  if (FillingControls)
    return;
  // Changes the cache and the hex text only; the drive gets the word when BitBtnWriteSetClick
  // sends it.
  ReadDS402WorkingSettings();
}

// ---------------------------------------------------------------------------
// The PLC master's receive PDOs

void TForm1::DISABLE_RXPDOClick() {
  // The click has already turned the box, so this is the wanted state and its opposite is the one
  // before the click. The two early exits below pass that opposite to put the display back.
  const bool disable = DISABLE_RXPDO->isChecked();
  if (!CheckConnected()) {
    // Nothing was sent: the box shows what the drive has.
    UpdateMoveEnableByRxPdo(!disable);
    return;
  }
  bool failed = false;
  {
    // Ends with the block, before a message box can open and wait for the user.
    const DriveOperation op;
    failed = SetPLCMasterRxPDO(disable, PDriveMode != 0, DriveObjPort());
  }
  if (failed) {
    // A switch the drive did not take never looks accepted.
    UpdateMoveEnableByRxPdo(!disable);
    MessageBox(LangQText(kTextUnableToWrite), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
    return;
  }
  UpdateMoveEnableByRxPdo(disable);
}

// ---------------------------------------------------------------------------
// Live pages

bool TForm1::RefreshDS402LivePage(int index) {
  QWidget *page = PageControlDS402->widget(index);
  // An index without a page is not a read failure, so it returns false.
  if (!page)
    return false;
  return RefreshDs402Live(
      index, [](int row) { return ReadDriveObj(row); },
      [page](const char *name, const std::string &text) {
        // A name without an edit on this page is skipped. The text is set only when it differs, so
        // an unchanged value does not disturb the cursor or a selection in the field.
        if (auto *e = page->findChild<QLineEdit *>(Q(name))) {
          const QString t = Q(text);
          if (e->text() != t)
            e->setText(t);
        }
      });
}

bool TForm1::RefreshPDrivePage(int index) {
  const FillingGuard filling;
  // Only the words page has live values. The factor page is left alone, so the poll cannot
  // overwrite what is being typed there.
  if (index != 0)
    return false;
  return ShowPDriveWords();
}

// Reads and shows the words one after another. A failed read returns true and leaves the rest of
// the page as it was, except for control word 2, whose failure is shown in its own field.
bool TForm1::ShowPDriveWords() {
  // Cut to 16 bits through an unsigned type, so a negative cache value does not show up with
  // leading F digits: -1 becomes 0xFFFF.
  auto word = [](int row) { return static_cast<uint32_t>(GetObjValue(row)) & 0xFFFFu; };
  // Lights one lamp per set bit; 0x047F lights bits 0 to 6 and bit 10.
  auto lamps = [this](std::array<TLed *, 16> &leds, uint32_t w) {
    for (int b = 0; b < 16; ++b)
      SetLedState((w >> b) & 1u, leds[static_cast<size_t>(b)]);
  };
  if (ReadDriveObj(Row::DS402_ControlWord))
    return true;
  PDRIVE_CONTROL_WORD1->setText(Q(HexText(word(Row::DS402_ControlWord), 4)));
  lamps(PdStw1, word(Row::DS402_ControlWord));
  if (ReadDriveObj(Row::PDrive_Control_Word2)) {
    // The refresh goes on without this word. The question marks tell that the lamps beside it
    // still show the last word that was read.
    PDRIVE_CONTROL_WORD2->setText(QStringLiteral("????"));
  } else {
    PDRIVE_CONTROL_WORD2->setText(Q(HexText(word(Row::PDrive_Control_Word2), 4)));
    lamps(PdStw2, word(Row::PDrive_Control_Word2));
  }
  if (ReadDriveObj(Row::DS402_StatusWord))
    return true;
  PDRIVE_STATUS_WORD1->setText(Q(HexText(word(Row::DS402_StatusWord), 4)));
  lamps(PdZsw1, word(Row::DS402_StatusWord));
  if (ReadDriveObj(Row::Drive_CANopen_Config))
    return true;
  PDRIVE_TELEGRAM_SELECTION->setText(QString::number(word(Row::Drive_CANopen_Config)));
  // Returns before the sensor is even read, since setting the index would move the selection under
  // the user's mouse. This is a success, not a failure.
  if (PDriveSensorTag == 1)
    return false; // the user has the list open
  if (ReadDriveObj(Row::DS402_SensorSelectionCode))
    return true;
  const int item = cia402::SensorSelectionItem(GetObjValue(Row::DS402_SensorSelectionCode));
  PDrive_Sensor->setCurrentIndex(item);
  // Item 1 is the selection for -1, open loop, which the two notes explain.
  const bool note = item == 1;
  LabelPDriveSensor->setVisible(note);
  LabelPDriveSensorFC->setVisible(note);
  return false;
}

// The flag spans the time the list is open; DropDownCombo reports a closing only after an opening,
// so it goes back to 0 once.
void TForm1::PDrive_SensorDropDown() { PDriveSensorTag = 1; }
void TForm1::PDrive_SensorCloseUp() { PDriveSensorTag = 0; }

void TForm1::PDrive_SensorChange() {
  if (FillingControls)
    return;
  const int row = Row::DS402_SensorSelectionCode;
  // Taken first because both ways back need it: the one without a connection and the one after a
  // failed write.
  const int32_t before = GetObjValue(row);
  if (!CheckConnected()) {
    // Nothing sent: the list shows what the drive was last seen to hold.
    PDrive_Sensor->setCurrentIndex(cia402::SensorSelectionItem(before));
    return;
  }
  // Uses the same cached row and index as the SSC combo of the DS 402 page. A text without a code
  // stores nothing, and nothing is sent.
  if (!StoreOptionCode(OptSensorSelection, PDrive_Sensor->currentText().toStdString()))
    return;
  if (WriteDriveObj(row)) {
    // The cache goes back together with the list; otherwise a later fill from the cache would show
    // a selection the drive never took.
    SetObjValue(row, before);
    PDrive_Sensor->setCurrentIndex(cia402::SensorSelectionItem(before));
    MessageBox(LangQText(kTextUnableToWrite), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
  }
}

} // namespace tavrin
