// The feedback parameter page (TabSheet3), the Parameters page of the scope
// tab's feedback box, the feedback status tab (TabFeedback) with the
// calibration, and the absolute-encoder tools (the "Abs Encoder" button of
// the I/O page, the commands of GroupBoxBiSS). What the controls show and
// how they go back into the cache is app/feedback_pages; this file copies
// those states into the widgets and back and runs the handlers.
//
// Qt signals: the settings combos and FDB_TYPE hang on `activated`, the
// torque-limit box on `clicked`: only the user's action runs them, never a
// fill. No box is shown while a drive operation runs.

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/access_codes.h"
#include "app/feedback_pages.h"
#include "app/filling_controls.h"
#include "common/language.h"
#include "common/model_adaptation.h"
#include "app/ui/feedback_dialogs.h"
#include "app/ui/forms.h"
#include "common/ui/language_ui.h"
#include "common/ui/led.h"
#include "common/ui/double_click_filter.h"
#include "app/ui/main_form.h"
#include "common/ui/my_input_box.h"
#include "common/ui/named_widgets.h"
#include "app/ui/value_grid.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"

namespace tavrin {

namespace {

// These numbers are passed to LangQText to fetch the message texts, so they have to agree with the
// numbering of the text table. kTextSystemMessage and kTextSystemRequest, used beside them, are
// defined elsewhere.
constexpr int kTextUnableToRead = 186;
constexpr int kTextUnableToWrite = 191;
constexpr int kTextUnableToSend = 192;
constexpr int kTextCalibWarning = 256;
constexpr int kTextCalibCode = 257;
constexpr int kTextWrongCalibCode = 258;
constexpr int kTextCalibFailed = 259;
constexpr int kTextCalibPdoWarning = 365;
// The combo is filled with this many items, and its count is handed to FdbTypeIndex as the bound.
// Changing the number here therefore moves both the list and the range of modes that can be shown.
constexpr int kFdbTypeItems = 7; // "MODE 0" ... "MODE 6"

// The lamps' off colour while the status word could not be read.
const QColor kUnknownLampColor(0x80, 0x80, 0x80);

// Matched by position with FeedbackParamEdits: caption i labels the field made from edit i. A
// surplus caption does not compile, but a missing one does and leaves a null pointer, which shows
// as an empty label.
constexpr std::array<const char *, kFeedbackParamEditCount> kParamCaptions = {
    "Position Error Limit", "Velocity Error Limit", "Calibration Speed",
    "Calibration Current",  "Limit Speed",          "Ki Limit",
    "Iq Min",               "Boost Current",        "Encoder Filter Time"};

} // namespace

// Needs TabSheet3, TabFeedback, TabSheet23 and GroupBoxBiSS to exist already. The last two are
// made by BuildGainsPage and BuildIoPanel, so both must have run before this method.
void TForm1::BuildFeedbackPages() {
  // The parameter page.
  auto *page = new QVBoxLayout(TabSheet3);
  page->setContentsMargins(2, 2, 2, 2);
  // The keys keep the order of FeedbackGridRows because the table is addressed by position later:
  // grid row r belongs to entry r - 1, so row 1 shows entry 0.
  std::vector<QString> keys;
  for (const GridRowSpec &r : FeedbackGridRows)
    keys.push_back(QString::fromUtf8(r.Key));
  FDB_Grid = MakeValueGrid(TabSheet3, "FDB_Grid", keys);
  page->addWidget(FDB_Grid, 1);
  FDBSET_VALUE = new QGroupBox(QStringLiteral("Feedback Settings (0000h)"), TabSheet3);
  FDBSET_VALUE->setObjectName(QStringLiteral("FDBSET_VALUE"));
  auto *set = new QGridLayout(FDBSET_VALUE);
  FDB_CTRL = Combo(FDBSET_VALUE, "FDB_CTRL", FdbCtrlItems);
  FDB_SET_ERR = Combo(FDBSET_VALUE, "FDB_SET_ERR", FdbSetErrItems);
  FDBSET_SENS = Combo(FDBSET_VALUE, "FDBSET_SENS", FdbSensorItems);
  FDB_SET_OPT1 = Combo(FDBSET_VALUE, "FDB_SET_OPT1", FdbSetOpt1Items);
  FDB_SET_OPT2 = Combo(FDBSET_VALUE, "FDB_SET_OPT2", FdbSetOpt2Items);
  FDB_ABS_CALIB = Combo(FDBSET_VALUE, "FDB_ABS_CALIB", FdbAbsCalibItems);
  FDB_SET_T_SPEED_EN = new QCheckBox(QStringLiteral("Torque Limit Speed Enable:"), FDBSET_VALUE);
  FDB_SET_T_SPEED_EN->setObjectName(QStringLiteral("FDB_SET_T_SPEED_EN"));
  FDB_SET_T_SPEED_EN->setLayoutDirection(Qt::RightToLeft);
  // Starts hidden; RefreshFeedbackPage shows or hides it according to TorqueLimitVisible in the
  // cached state.
  FDB_SET_T_SPEED_EN->setVisible(false);
  Label274 = Label(FDBSET_VALUE, "Label274", "Feedback Error:");
  ButtonFdbAdv = new QPushButton(QStringLiteral("Advanced"), FDBSET_VALUE);
  ButtonFdbAdv->setObjectName(QStringLiteral("ButtonFdbAdv"));
  set->addWidget(Label(FDBSET_VALUE, "Label267", "Feedback Type:"), 0, 0);
  set->addWidget(FDB_CTRL, 0, 1);
  set->addWidget(Label274, 1, 0);
  set->addWidget(FDB_SET_ERR, 1, 1);
  set->addWidget(FDB_SET_T_SPEED_EN, 2, 0, 1, 2, Qt::AlignLeft);
  set->addWidget(Label(FDBSET_VALUE, "Label269", "Feedback Sensor:"), 3, 0);
  set->addWidget(FDBSET_SENS, 3, 1);
  set->addWidget(Label(FDBSET_VALUE, "Label271", "Calibration Options:"), 4, 0);
  set->addWidget(FDB_SET_OPT1, 4, 1);
  set->addWidget(FDB_SET_OPT2, 5, 1);
  set->addWidget(Label(FDBSET_VALUE, "LabelFdbAbsCalib", "Abs Enc. Calibrated:"), 6, 0);
  set->addWidget(FDB_ABS_CALIB, 6, 1);
  set->addWidget(ButtonFdbAdv, 7, 1, Qt::AlignRight);
  set->setColumnStretch(1, 1);
  page->addWidget(FDBSET_VALUE);
  // One handler serves the whole group because it reads the complete page back and refills it, so
  // it does not need to know which box was changed.
  for (QComboBox *c : {FDB_CTRL, FDB_SET_ERR, FDBSET_SENS, FDB_SET_OPT1, FDB_SET_OPT2, FDB_ABS_CALIB})
    connect(c, &QComboBox::activated, this, &TForm1::FeedbackSettingsChange);
  connect(FDB_SET_T_SPEED_EN, &QCheckBox::clicked, this, &TForm1::FeedbackSettingsChange);
  connect(ButtonFdbAdv, &QPushButton::clicked, this, &TForm1::ButtonFdbAdvClick);

  // The Parameters page of the scope tab's feedback box.
  auto *params = new QGridLayout(TabSheet23);
  params->addWidget(Label(TabSheet23, "LabelFdbType", "Loop Type:"), 0, 0);
  FDB_TYPE = new QComboBox(TabSheet23);
  FDB_TYPE->setObjectName(QStringLiteral("FDB_TYPE"));
  // Item i stands for mode i. FDB_TYPEChange relies on this and passes the current index to
  // WriteFeedbackMode as the mode.
  for (int i = 0; i < kFdbTypeItems; ++i)
    FDB_TYPE->addItem(QStringLiteral("MODE %1").arg(i));
  params->addWidget(FDB_TYPE, 0, 1);
  connect(FDB_TYPE, &QComboBox::activated, this, &TForm1::FDB_TYPEChange);
  // One filter object serves the parameter fields and the Rx error field, telling them apart by
  // pointer. The fields are stored in FeedbackParamFields after this lambda is made; that works
  // because the array is read through this at the time of the double-click.
  auto *dbl = new DoubleClickFilter(this, [this](QObject *watched) {
    for (size_t i = 0; i < FeedbackParamFields.size(); ++i)
      if (watched == FeedbackParamFields[i])
        EditFeedbackGain(FeedbackParamFields[i], FeedbackParamEdits[i].Row);
    if (watched == ABS_ENC_RXERR)
      ABS_ENC_RXERRDblClick();
  });
  // Grid row 0 holds the loop type, so edit i goes to row i + 1. With nine edits they fill rows 1
  // to 9 and the stretch below goes to row 10.
  for (size_t i = 0; i < FeedbackParamFields.size(); ++i) {
    QLineEdit *e = ReadOnlyField(TabSheet23, FeedbackParamEdits[i].Name);
    e->installEventFilter(dbl);
    FeedbackParamFields[i] = e;
    params->addWidget(new QLabel(QString::fromUtf8(kParamCaptions[i]), TabSheet23),
                      static_cast<int>(i) + 1, 0);
    params->addWidget(e, static_cast<int>(i) + 1, 1);
  }
  params->setRowStretch(kFeedbackParamEditCount + 1, 1);

  // The status tab.
  auto *status = new QGridLayout(TabFeedback);
  // Two blocks of eight: bits 0 to 7 on the left, 8 to 15 on the right, each lamp followed by its
  // label. Bit 11 gives row 11 % 8 = 3 and column (11 / 8) * 2 = 2, with the label in column 3.
  for (int b = 0; b < 16; ++b) {
    auto *lamp = new TLed(TabFeedback);
    lamp->setObjectName(QStringLiteral("FDB_STS_B%1").arg(b));
    FdbStatusLeds[static_cast<size_t>(b)] = lamp;
    const int col = (b / 8) * 2;
    status->addWidget(lamp, b % 8, col);
    status->addWidget(new QLabel(QString::fromUtf8(FeedbackStatusLabels[static_cast<size_t>(b)]),
                                 TabFeedback),
                      b % 8, col + 1);
  }
  FDB_CALIB_PHASE = ReadOnlyField(TabFeedback, "FDB_CALIB_PHASE");
  FDB_ACT_POS_ERR = ReadOnlyField(TabFeedback, "FDB_ACT_POS_ERR");
  FDB_ACT_VEL_ERR = ReadOnlyField(TabFeedback, "FDB_ACT_VEL_ERR");
  // The lamps occupy rows 0 to 7, so the value fields start at row 8. After the three fields r is
  // 11, which is the row of the calibration button, and the stretch follows in row 12.
  int r = 8;
  for (auto [text, field] : {std::pair{"Calibration Phase:", FDB_CALIB_PHASE},
                             std::pair{"Actual Position Error:", FDB_ACT_POS_ERR},
                             std::pair{"Actual Velocity Error:", FDB_ACT_VEL_ERR}}) {
    status->addWidget(new QLabel(QString::fromUtf8(text), TabFeedback), r, 0, 1, 2);
    status->addWidget(field, r, 2, 1, 2);
    ++r;
  }
  ButtonFdbCalib = new QPushButton(QStringLiteral("Calibration"), TabFeedback);
  ButtonFdbCalib->setObjectName(QStringLiteral("ButtonFdbCalib"));
  status->addWidget(ButtonFdbCalib, r, 2, 1, 2);
  status->setRowStretch(r + 1, 1);
  status->setColumnStretch(3, 1);
  connect(ButtonFdbCalib, &QPushButton::clicked, this, &TForm1::ButtonFdbCalibClick);
  // Lets the status be refreshed through the hook without a call on the form itself. The result is
  // passed on unchanged: true means the read failed.
  RefreshFeedbackStatusHook = [this] { return RefreshFeedbackStatus(); };

  // The absolute-encoder commands.
  if (auto *g = qobject_cast<QGridLayout *>(GroupBoxBiSS->layout())) {
    // Reached when the group box has a grid layout, as BuildIoPanel gives it. With another layout
    // these three widgets are not created at all.
    ABS_ENC_GET_POS = new QPushButton(QStringLiteral("Get Position from Abs Enc"), GroupBoxBiSS);
    ABS_ENC_GET_POS->setObjectName(QStringLiteral("ABS_ENC_GET_POS"));
    ABS_ENC_SET_POS = new QPushButton(QStringLiteral("Set New Position"), GroupBoxBiSS);
    ABS_ENC_SET_POS->setObjectName(QStringLiteral("ABS_ENC_SET_POS"));
    ABS_SET_POSITION = new QLineEdit(GroupBoxBiSS);
    ABS_SET_POSITION->setObjectName(QStringLiteral("ABS_SET_POSITION"));
    // Eleven characters are just enough for the longest 32-bit decimal number, -2147483648: a sign
    // and ten digits.
    ABS_SET_POSITION->setMaxLength(11);
    // Appends below what is already there. BuildIoPanel fills rows 0 to 6, so the count is 7: the
    // Get button lands in row 7, the edit and the Set button in row 8.
    const int row = g->rowCount();
    g->addWidget(ABS_ENC_GET_POS, row, 0, 1, 2);
    g->addWidget(ABS_SET_POSITION, row + 1, 0);
    g->addWidget(ABS_ENC_SET_POS, row + 1, 1);
    connect(ABS_ENC_GET_POS, &QPushButton::clicked, this, &TForm1::ABS_ENC_GET_POSClick);
    connect(ABS_ENC_SET_POS, &QPushButton::clicked, this, &TForm1::ABS_ENC_SET_POSClick);
  }
  if (ABS_ENC_RXERR)
    ABS_ENC_RXERR->installEventFilter(dbl);
}

// When ModalDialogHook is set it stands in for the dialog's own event loop, and its return value
// counts as the dialog's result. BitBtn27Click compares that result with QDialog::Accepted, so a
// hook must return the same codes.
int TForm1::ExecDialog(QDialog *dialog) {
  if (ModalDialogHook)
    return ModalDialogHook(dialog);
  return dialog->exec();
}

// ---------------------------------------------------------------------------
// Views

ValueGridState TForm1::FeedbackGridView() const {
  // Pairs the texts the table shows now with those the last fill put there. ReadFeedbackGrid hands
  // both to FeedbackGridToCache, so Filled must not be rebuilt from the current cells here.
  ValueGridState s;
  s.Cells = ValueCells(FDB_Grid);
  s.Filled = fdbGridFilled_;
  return s;
}

// Collects just what the user can set. The caption and the visibility flags of the state keep
// their defaults, since they are results of a fill. A combo without a selection reports -1.
FeedbackSettingsState TForm1::FeedbackSettingsView() const {
  FeedbackSettingsState s;
  s.CtrlIndex = FDB_CTRL->currentIndex();
  s.ErrIndex = FDB_SET_ERR->currentIndex();
  s.SensIndex = FDBSET_SENS->currentIndex();
  s.Opt1Index = FDB_SET_OPT1->currentIndex();
  s.Opt2Index = FDB_SET_OPT2->currentIndex();
  s.AbsCalibIndex = FDB_ABS_CALIB->currentIndex();
  s.TorqueLimitSpeed = FDB_SET_T_SPEED_EN->isChecked();
  return s;
}

// ---------------------------------------------------------------------------
// Fill and read routines

void TForm1::RefreshFeedbackPage() {
  // Held until the routine ends, so that a handler testing FillingControls, such as
  // FeedbackSettingsChange, returns at once instead of reading a half-filled page back into the
  // cache.
  const FillingGuard filling;
  const ValueGridState g = FeedbackGridFromCache();
  SetValueCells(FDB_Grid, g.Cells);
  // Keeps the texts just shown as the reference that FeedbackGridView later returns beside the
  // current cells. It has to be updated together with the cells.
  fdbGridFilled_ = g.Filled;
  const FeedbackSettingsState s = FeedbackSettingsFromCache();
  FDBSET_VALUE->setTitle(QString::fromStdString(s.Caption));
  FDB_CTRL->setCurrentIndex(s.CtrlIndex);
  FDB_SET_ERR->setCurrentIndex(s.ErrIndex);
  FDB_SET_ERR->setVisible(s.ErrVisible);
  Label274->setVisible(s.ErrVisible);
  FDB_SET_T_SPEED_EN->setVisible(s.TorqueLimitVisible);
  FDB_SET_T_SPEED_EN->setChecked(s.TorqueLimitSpeed);
  FDB_SET_OPT1->setCurrentIndex(s.Opt1Index);
  FDB_SET_OPT2->setCurrentIndex(s.Opt2Index);
  FDB_ABS_CALIB->setCurrentIndex(s.AbsCalibIndex);
  // The cached index can lie beyond the list. With four items an index of 5 becomes -1 and the box
  // shows nothing, rather than a sensor the drive is not set to.
  FDBSET_SENS->setCurrentIndex(s.SensIndex < FDBSET_SENS->count() ? s.SensIndex : -1);
  ShowFeedbackEdits();
}

// Takes the whole page into the cache. The open cell editor is closed before the view is taken,
// because the view reads the cells and not the editor. The edits outside the table are shown again
// at the end, since they display cached values that may just have changed.
void TForm1::ReadFeedbackGrid() {
  CloseCellEditors(FDB_Grid, true);
  ValueGridState g = FeedbackGridView();
  FeedbackGridToCache(g);
  FeedbackSettingsToCache(FeedbackSettingsView());
  ShowFeedbackEdits();
}

// A partial refill for the gain rows. Unlike RefreshFeedbackPage it leaves the other rows alone,
// so text typed there but not yet read into the cache survives. It returns quietly when the table
// has not been built.
void TForm1::ShowFeedbackGrid() {
  if (!FDB_Grid)
    return;
  const FillingGuard filling;
  for (int r = 1; r <= kFeedbackGridRows; ++r) {
    if (!FeedbackGridGainRow(r))
      continue;
    const std::string cell = GridCellFromCache(FeedbackGridRows[static_cast<size_t>(r - 1)]);
    SetValueCell(FDB_Grid, r, QString::fromStdString(cell));
    // The reference text moves with the cell, otherwise the new value would later differ from
    // Filled as if it had been typed. The size test covers a call made before RefreshFeedbackPage
    // has filled the list.
    if (static_cast<size_t>(r - 1) < fdbGridFilled_.size())
      fdbGridFilled_[static_cast<size_t>(r - 1)] = cell;
  }
}

void TForm1::ShowFeedbackEdits() {
  for (const FeedbackEdit &e : FeedbackEdits)
    if (auto *field = findChild<QLineEdit *>(QLatin1String(e.Name)))
      field->setText(QString::fromStdString(FeedbackEditText(e)));
  FDB_TYPE->setCurrentIndex(FdbTypeIndex(GetObjValue(Row::Feedback_Settings), FDB_TYPE->count()));
}

// ---------------------------------------------------------------------------
// Status

bool TForm1::RefreshFeedbackStatus() {
  FeedbackStatusView v;
  // The result and StatusKnown are separate: the read can fail as a whole although the status word
  // arrived. The lamps and the phase are therefore updated before the failure is looked at.
  const bool failed = ReadFeedbackStatus(&v);
  for (size_t b = 0; b < FdbStatusLeds.size(); ++b) {
    TLed *lamp = FdbStatusLeds[b];
    if (v.StatusKnown) {
      // The grey state is remembered in a property on the lamp itself. A lamp that was never grey
      // has no such property, which reads as false, so its colour is left alone.
      if (lamp->property("unknown").toBool()) {
        lamp->SetOffColor(lamp->property("offColor").value<QColor>());
        lamp->setProperty("unknown", false);
        lamp->setToolTip(QString());
      }
      // Lamp b shows bit b: a status of 0x0005 lights lamps 0 and 2.
      SetLedState((v.Status >> b) & 1u, lamp);
    } else if (!lamp->property("unknown").toBool()) {
      // Not an all-clear: the lamps go grey until the word reads again.
      lamp->setProperty("offColor", lamp->OffColor());
      // Set once on the way into the grey state. While it stays true this branch is skipped, so a
      // second failed read cannot save the grey as the colour to return to.
      lamp->setProperty("unknown", true);
      lamp->SetOffColor(kUnknownLampColor);
      SetLedState(false, lamp);
      lamp->setToolTip(QStringLiteral("????"));
    }
  }
  FDB_CALIB_PHASE->setText(QString::fromStdString(v.CalibrationPhase));
  // After a failed read the two error fields keep their old texts. PositionError is dereferenced
  // below without a test of its own, so ReadFeedbackStatus has to have filled it whenever it
  // returns false.
  if (failed)
    return true;
  FDB_ACT_POS_ERR->setText(QString::fromStdString(*v.PositionError));
  FDB_ACT_VEL_ERR->setText(QString::fromStdString(v.VelocityError));
  return false;
}

// ---------------------------------------------------------------------------
// Handlers

void TForm1::FeedbackSettingsChange() {
  if (FillingControls)
    return;
  // Cache first, then refill: the caption, the visible boxes and the grid texts are derived from
  // the cache, so the new choice has to be in it before they are worked out.
  ReadFeedbackGrid();
  RefreshFeedbackPage();
}

void TForm1::FDB_TYPEChange() {
  const int mode = FDB_TYPE->currentIndex();
  auto restore = [this](int32_t settings) {
    FDB_TYPE->setCurrentIndex(FdbTypeIndex(settings, FDB_TYPE->count()));
  };
  if (mode < 0 || !CheckConnected()) {
    restore(GetObjValue(Row::Feedback_Settings));
    return;
  }
  // The page's edits go into the cache first, so that the refill after the
  // write keeps them.
  ReadFeedbackGrid();
  int32_t held = GetObjValue(Row::Feedback_Settings);
  const ModeWriteResult r = WriteFeedbackMode(mode, &held);
  if (r != ModeWriteResult::Ok) {
    // Back to the mode the drive holds (the cache's when it did not read).
    restore(held);
    MessageBox(LangQText(r == ModeWriteResult::ReadFailed ? kTextUnableToRead : kTextUnableToWrite),
               LangQText(kTextSystemMessage), QMessageBox::Critical);
    return;
  }
  RefreshFeedbackPage();
}

void TForm1::ButtonFdbCalibClick() {
  if (!CheckConnected())
    return;
  if (PDriveMode) {
    if (!DISABLE_RXPDO || !DISABLE_RXPDO->isChecked()) {
      MessageBox(LangQText(kTextCalibPdoWarning), LangQText(kTextSystemMessage),
                 QMessageBox::Warning);
      return;
    }
  } else if (!calibWarningAccepted_) {
    if (MessageBox(LangQText(kTextCalibWarning), LangQText(kTextSystemMessage),
                   QMessageBox::Warning,
                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
      return;
    calibWarningAccepted_ = true;
  }
  bool ok = false;
  const QString caption = LangQText(kTextSystemRequest);
  const QString prompt = LangQText(kTextCalibCode);
  // The masked box: the code typed last is offered, never shown. An emptied
  // edit does nothing (the box would answer it with that last code).
  bool emptied = false;
  const QString answer =
      MaskedInputHook ? MaskedInputHook(caption, prompt, lastCalibCode_, ok)
                      : MyInputBox(caption, prompt, lastCalibCode_, Config.Language, ok, &emptied);
  if (!ok || emptied || answer.isEmpty())
    return;
  lastCalibCode_ = answer;
  if (!AccessCodeMatches(answer.toStdString(), GetAccessCodes().CalibrationCode)) {
    MessageBox(LangQText(kTextWrongCalibCode), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
    return;
  }
  bool failed = false;
  {
    const DriveOperation op;
    failed = StartFeedbackCalibration();
  }
  if (failed)
    MessageBox(LangQText(kTextCalibFailed), LangQText(kTextSystemMessage), QMessageBox::Critical);
}

void TForm1::ButtonFdbAdvClick() {
  if (FormAdvFdb)
    ExecDialog(FormAdvFdb);
  RefreshFeedbackPage();
}

void TForm1::BitBtn27Click() {
  ReadIOPage();
  if (!FormBiSSCfg)
    return;
  const uint32_t old = static_cast<uint32_t>(GetObjValue(Row::Abs_Encoder_Config));
  FormBiSSCfg->SetFields(AbsEncoderFieldsFrom(old));
  if (ExecDialog(FormBiSSCfg) != QDialog::Accepted)
    return;
  SetObjValue(Row::Abs_Encoder_Config,
              static_cast<int32_t>(AbsEncoderConfigFrom(FormBiSSCfg->Fields(), old)));
  ShowIOPage();
}

namespace {

// Shared by the three encoder commands below, whose link functions return true on failure.
void CommandFailed(TForm1 *form) {
  form->MessageBox(LangQText(kTextUnableToSend), LangQText(kTextSystemMessage),
                   QMessageBox::Critical);
}

} // namespace

void TForm1::ABS_ENC_GET_POSClick() {
  if (!CheckConnected())
    return;
  if (AbsEncoderGetPosition())
    CommandFailed(this);
}

void TForm1::ABS_ENC_SET_POSClick() {
  if (!CheckConnected())
    return;
  // Parsed before anything is sent: text that gives no position ends in the message, and the drive
  // keeps its position.
  const std::optional<int32_t> position = ParseNewPosition(ABS_SET_POSITION->text().toStdString());
  if (!position) {
    MessageBox(QStringLiteral("Invalid number!"), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
    return;
  }
  if (AbsEncoderSetPosition(*position))
    CommandFailed(this);
}

void TForm1::ABS_ENC_RXERRDblClick() {
  if (!CheckConnected())
    return;
  if (ClearAbsEncoderRxErr())
    CommandFailed(this);
}

// The feedback gain schematic, without waiting for it.
void TForm1::ShowFdbGainWindow() {
  if (!FormFdbGain)
    return;
  FormFdbGain->show();
  // show() does nothing for a window that is already visible, so raise() is what brings an open
  // but covered window to the front.
  FormFdbGain->raise();
}

} // namespace tavrin
