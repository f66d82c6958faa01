/*
 * Builds three Qt dialogs for a drive's feedback settings and moves values between their controls
 * and the cached drive objects. The encoder dialog leaves the cache alone: its caller fills it
 * with SetFields and takes the result from Fields. The advanced dialog loads the cache when it is
 * shown and stores its controls back in done. The schematic is driven by one table, kRegions, from
 * which its buttons are made, labelled and refreshed; a click on one runs through Ask, a parser
 * and StoreAndSend. Messages go through the main window, Form1.
 */
#include "app/ui/feedback_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/language.h"
#include "app/ui/forms.h"
#include "common/ui/language_ui.h"
#include "app/ui/main_form.h"
#include "common/ui/named_widgets.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"

namespace tavrin {

namespace {

constexpr int kTextUpdateValue = 208; // "Update Value"
constexpr int kTextNewValue = 209;    // "Insert Item New Value"
constexpr int kTextUnableToWrite = 191;
const char kBadNumber[] = "Invalid number!";

// The box has no text of its own; its caption is the label of the form row it is put in.
QCheckBox *Check(QWidget *parent, const char *name) {
  auto *c = new QCheckBox(parent);
  c->setObjectName(QLatin1String(name));
  return c;
}

// Without a main window nothing is shown and the answer is Ok, so the caller goes on as if the
// user had confirmed.
QMessageBox::StandardButton Message(const QString &text, QMessageBox::Icon icon) {
  if (Form1)
    return Form1->MessageBox(text, LangQText(kTextSystemMessage), icon);
  return QMessageBox::Ok;
}

// Returns the typed text and tells through ok whether the box was confirmed, so a caller has to
// test both. A ValueInputHook set on the main window answers in place of the input box.
QString Ask(QWidget *parent, const QString &caption, const QString &prompt,
            const QString &defaultText, bool &ok) {
  if (Form1 && Form1->ValueInputHook)
    return Form1->ValueInputHook(caption, prompt, defaultText, ok);
  return QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, defaultText, &ok);
}

} // namespace

// ---------------------------------------------------------------------------
// Absolute encoder form

TFormBiSSCfg::TFormBiSSCfg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormBiSSCfg"));
  setWindowTitle(QStringLiteral("Absolute Encoder Configuration"));
  setModal(true);
  auto *form = new QFormLayout;
  // Makes one row, an edit with its unit to the right, and returns the edit for the member
  // pointer. The row's layout is handed to the form, which places both widgets.
  auto field = [&](const char *name, const char *label, const char *unit, int maxLength) {
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    // The limit counts characters, not bits: 32 for the two resolutions, 4 for the baud rate.
    edit->setMaxLength(maxLength);
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(new QLabel(QLatin1String(unit), this));
    form->addRow(QLatin1String(label), row);
    return edit;
  };
  BISS_ST_RES = field("BISS_ST_RES", "Single Turn Resolution:", "# bits", 32);
  BISS_MT_RES = field("BISS_MT_RES", "Multi Turn Resolution:", "# bits", 32);
  BISS_SPEED = field("BISS_SPEED", "Baud Rate:", "KHz", 4);
  // Typing is held to at most four digits. The empty text matches too, so Fields can return an
  // empty Speed.
  BISS_SPEED->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), BISS_SPEED));
  form->addRow(QString(), new QLabel(QStringLiteral("Min = 800\nMax = 3000\nDefault = 2000"), this));
  BISS_ENC_TYPE = Combo(this, "BISS_ENC_TYPE");
  for (const std::string &item : AbsEncoderTypeItems())
    BISS_ENC_TYPE->addItem(QString::fromStdString(item));
  // The second type is the preset until SetFields chooses another.
  BISS_ENC_TYPE->setCurrentIndex(1);
  form->addRow(QStringLiteral("Absolute Encoder Type:"), BISS_ENC_TYPE);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  // OkCancelRow receives the addresses of both button pointers, so it has to run before the
  // connects below use them.
  layout->addLayout(OkCancelRow(this, &BitBtn2, &BitBtn1));
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
  FitToContents(this);
}

// setText bypasses the validator, so a Speed with other characters would be shown as given; the
// length limits still cut a text that is too long.
void TFormBiSSCfg::SetFields(const AbsEncoderFields &f) {
  BISS_ST_RES->setText(QString::fromStdString(f.SingleTurn));
  BISS_MT_RES->setText(QString::fromStdString(f.MultiTurn));
  BISS_SPEED->setText(QString::fromStdString(f.Speed));
  BISS_ENC_TYPE->setCurrentIndex(f.Type);
}

// Hands back the raw texts without parsing or range checks; that is left to the caller. Type is
// the list index, -1 when nothing is selected.
AbsEncoderFields TFormBiSSCfg::Fields() const {
  AbsEncoderFields f;
  f.SingleTurn = BISS_ST_RES->text().toStdString();
  f.MultiTurn = BISS_MT_RES->text().toStdString();
  f.Speed = BISS_SPEED->text().toStdString();
  f.Type = BISS_ENC_TYPE->currentIndex();
  return f;
}

// ---------------------------------------------------------------------------
// Advanced feedback settings

TFormAdvFdb::TFormAdvFdb(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAdvFdb"));
  setWindowTitle(QStringLiteral("Feedback Advanced Settings"));
  setModal(true);
  auto *form = new QFormLayout(this);
  FDBSET_TYPE = Combo(this, "FDBSET_TYPE");
  for (const char *item : AdvFdbTypeItems)
    FDBSET_TYPE->addItem(QString::fromUtf8(item));
  FDBSET_SENS = Combo(this, "FDBSET_SENS");
  for (const char *item : FdbSensorItems)
    FDBSET_SENS->addItem(QString::fromUtf8(item));
  FDB_CALIB_MODE = Check(this, "FDB_CALIB_MODE");
  FDB_STRONG_CALIB_TYPE = Check(this, "FDB_STRONG_CALIB_TYPE");
  FDB_TORQUE_LIM_SPEED = Check(this, "FDB_TORQUE_LIM_SPEED");
  FDB_ABS_CALIB = Check(this, "FDB_ABS_CALIB");
  WS_MFEA = Check(this, "WS_MFEA");
  form->addRow(QStringLiteral("Feedback Type:"), FDBSET_TYPE);
  form->addRow(QStringLiteral("Sensor Type:"), FDBSET_SENS);
  form->addRow(QStringLiteral("Feedback Calibration Mode:"), FDB_CALIB_MODE);
  form->addRow(QStringLiteral("Feedback Strong Calibration Type:"), FDB_STRONG_CALIB_TYPE);
  form->addRow(QStringLiteral("Torque Limit Speed Enable:"), FDB_TORQUE_LIM_SPEED);
  form->addRow(QStringLiteral("Absolute Encoder Calibrated:"), FDB_ABS_CALIB);
  form->addRow(QStringLiteral("Motor Feedback Error Action:"), WS_MFEA);
  FitToContents(this);
}

// Reads the controls alone, not the cache, so it also returns edits that are not stored yet.
AdvFdbState TFormAdvFdb::View() const {
  AdvFdbState s;
  s.TypeIndex = FDBSET_TYPE->currentIndex();
  s.SensIndex = FDBSET_SENS->currentIndex();
  s.CalibMode = FDB_CALIB_MODE->isChecked();
  s.StrongCalibType = FDB_STRONG_CALIB_TYPE->isChecked();
  s.TorqueLimitSpeed = FDB_TORQUE_LIM_SPEED->isChecked();
  s.AbsCalibrated = FDB_ABS_CALIB->isChecked();
  s.Mfea = WS_MFEA->isChecked();
  // isHidden tells whether the box itself was hidden. isVisible would also be false whenever the
  // dialog is not on screen, and the state would then lose the flag.
  s.MfeaVisible = !WS_MFEA->isHidden();
  return s;
}

// Overwrites every control from the cache, so edits that were not stored before are gone after it.
void TFormAdvFdb::FormShow() {
  const AdvFdbState s = AdvFdbFromCache();
  FDBSET_TYPE->setCurrentIndex(s.TypeIndex);
  FDBSET_SENS->setCurrentIndex(s.SensIndex);
  FDB_CALIB_MODE->setChecked(s.CalibMode);
  FDB_STRONG_CALIB_TYPE->setChecked(s.StrongCalibType);
  FDB_TORQUE_LIM_SPEED->setChecked(s.TorqueLimitSpeed);
  FDB_ABS_CALIB->setChecked(s.AbsCalibrated);
  WS_MFEA->setChecked(s.Mfea);
  WS_MFEA->setVisible(s.MfeaVisible);
  // The form layout keeps the caption as a separate widget; without this step the caption would
  // stay behind alone when the box is hidden.
  if (auto *form = qobject_cast<QFormLayout *>(layout()))
    if (QWidget *label = form->labelForField(WS_MFEA))
      label->setVisible(s.MfeaVisible);
}

// Stores the full state, changed or not.
void TFormAdvFdb::FormClose() { AdvFdbToCache(View()); }

// Loading before the base class call means the controls hold the cached values by the time the
// base handler runs.
void TFormAdvFdb::showEvent(QShowEvent *event) {
  FormShow();
  QDialog::showEvent(event);
}

// accept, reject, Esc and the window's close button all end here, so there is no way to leave the
// dialog and discard the edits. Storing comes before the base call, which emits finished: whoever
// waits for that signal finds the cache up to date.
void TFormAdvFdb::done(int result) {
  FormClose();
  QDialog::done(result);
}

// ---------------------------------------------------------------------------
// Feedback schematic

namespace {

// One clickable button of the schematic: which object it shows, whether as a whole value or as a
// single bit, and where it sits.
struct RegionSpec {
  const char *Name;
  const char *Caption;
  int Row;
  int Bit; // -1: the value
  int Tab; // 0 position & velocity, 1 torque
  int Line, Column;
};

// Names must be unique over both tabs, because Region looks a button up by name. The same row may
// appear more than once: FDB_KV and FDB_TRQ_KV both edit Feedback_Kv, and Feedback_Settings
// appears with bits 6 and 13.
constexpr RegionSpec kRegions[] = {
    {"FDB_KFFW_ACC", "Kffw Acc", Row::Feedback_Kffw_Acc, -1, 0, 0, 1},
    {"FDB_KFFW_DEC", "Kffw Dec", Row::Feedback_Kffw_Dec, -1, 0, 0, 2},
    {"FDB_KFBW_ACC", "Kfbw Acc", Row::Feedback_Kfbw_Acc, -1, 0, 0, 3},
    {"FDB_KFBW_DEC", "Kfbw Dec", Row::Feedback_Kfbw_Dec, -1, 0, 0, 4},
    {"FDB_SWITCH_KFF", "Switch Kff", Row::Feedback_Settings, 6, 0, 0, 5},
    {"FDB_KP", "Kp", Row::Feedback_Kp, -1, 0, 1, 1},
    {"FDB_LIM_SPEED", "Limit Speed", Row::Feedback_Limit_Speed, -1, 0, 1, 2},
    {"FDB_KV", "Kv", Row::Feedback_Kv, -1, 0, 1, 3},
    {"FDB_KI", "Ki", Row::Feedback_Ki, -1, 0, 1, 4},
    {"FDB_KI_LIMIT", "Ki Limit", Row::Feedback_Ki_Limit, -1, 0, 1, 5},
    {"FDB_CURR_FILT_TIME", "Current Filter", Row::Feedback_Current_Filter_Time, -1, 0, 1, 6},
    {"FDB_BOOST_CURRENT", "Boost Current", Row::Feedback_Boost_Current, -1, 0, 2, 5},
    {"FDB_ENC_FILTER_TIME", "Encoder Filter", Row::Feedback_Encoder_Filter_Time, -1, 0, 2, 2},
    {"FDB_TRQ_LIM_SPEED_EN", "Limit Speed Enable", Row::Feedback_Settings, 13, 1, 0, 1},
    {"FDB_TRQ_LIM_SPEED", "Limit Speed", Row::Feedback_Limit_Speed, -1, 1, 1, 1},
    {"FDB_TRQ_KV", "Kv", Row::Feedback_Kv, -1, 1, 1, 2},
    {"FDB_TRQ_KI", "Ki", Row::Feedback_Ki, -1, 1, 1, 3},
    {"FDB_TRQ_BOOST_CURRENT", "Boost Current", Row::Feedback_Boost_Current, -1, 1, 1, 4},
    {"FDB_TRQ_ENC_FILTER_TIME", "Encoder Filter", Row::Feedback_Encoder_Filter_Time, -1, 1, 2, 2},
};

// Caption above, value below. For a bit region the word is shifted and masked: with 0x2040, bit 6
// gives 0x81 & 1 = 1 and bit 13 gives 1, while bit 5 would give 0.
QString RegionText(const RegionSpec &r) {
  const QString value =
      r.Bit < 0 ? QString::fromStdString(FeedbackValueText(r.Row))
                : QString::number((static_cast<uint32_t>(GetObjValue(r.Row)) >> r.Bit) & 1u);
  return QStringLiteral("%1\n%2").arg(QLatin1String(r.Caption), value);
}

} // namespace

TFormFdbGain::TFormFdbGain(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormFdbGain"));
  setWindowTitle(QStringLiteral("Feedback Schematic"));
  auto *layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  TabSheet1 = new QWidget(PageControl1);
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  TabSheet2 = new QWidget(PageControl1);
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  // The doubled ampersand shows as one; a single one would be taken as a shortcut mark.
  PageControl1->addTab(TabSheet1, QStringLiteral("Position && Velocity Mode"));
  PageControl1->addTab(TabSheet2, QStringLiteral("Torque Mode"));
  std::array<QGridLayout *, 2> grids = {new QGridLayout(TabSheet1), new QGridLayout(TabSheet2)};
  for (size_t t = 0; t < grids.size(); ++t) {
    QWidget *page = t == 0 ? TabSheet1 : TabSheet2;
    auto *in = new QLabel(t == 0 ? QStringLiteral("Position Ref \u2192")
                                 : QStringLiteral("Torque Ref \u2192"),
                          page);
    grids[t]->addWidget(in, 1, 0);
    grids[t]->addWidget(new QLabel(QStringLiteral("\u2192 Motor"), page), 1, 7);
    grids[t]->addWidget(new QLabel(QStringLiteral("Encoder \u2190"), page), 2, 7);
  }
  // Turns each table entry into a button. The buttons get no text here; showEvent fills it in from
  // the cache.
  for (const RegionSpec &r : kRegions) {
    QWidget *page = r.Tab == 0 ? TabSheet1 : TabSheet2;
    auto *region = new QPushButton(page);
    region->setObjectName(QLatin1String(r.Name));
    region->setFlat(true);
    region->setStyleSheet(QStringLiteral("border: 1px solid palette(mid); padding: 4px;"));
    // The tooltip names the drive object behind the region, so Row must be a valid index into
    // DrvObjTable.
    region->setToolTip(QLatin1String(DrvObjTable[r.Row].Name));
    grids[static_cast<size_t>(r.Tab)]->addWidget(region, r.Line, r.Column);
    const int row = r.Row;
    const int bit = r.Bit;
    // The click carries row and bit by value, so what a button edits depends on its table entry
    // and not on its name.
    connect(region, &QPushButton::clicked, this, [this, row, bit] {
      if (bit < 0)
        EditFeedbackValue(row);
      else
        EditFeedbackBit(row, bit);
    });
  }
  layout->addWidget(PageControl1);
  FitToContents(this);
}

// The search is recursive, which is why it finds buttons that are children of the tab pages and
// not of the dialog.
QPushButton *TFormFdbGain::Region(const QString &name) const {
  return findChild<QPushButton *>(name);
}

void TFormFdbGain::showEvent(QShowEvent *event) {
  // The main window's language pass may have renamed the tabs after its own
  // pages of the same names.
  PageControl1->setTabText(0, QStringLiteral("Position && Velocity Mode"));
  PageControl1->setTabText(1, QStringLiteral("Torque Mode"));
  // The low four bits of the settings word choose the tab: 0x2045 & 0xF is 5 and opens the torque
  // tab, other values open the first one.
  PageControl1->setCurrentIndex((GetObjValue(Row::Feedback_Settings) & 0xF) == 5 ? 1 : 0);
  for (const RegionSpec &r : kRegions)
    if (QPushButton *b = Region(QLatin1String(r.Name)))
      b->setText(RegionText(r));
  QDialog::showEvent(event);
}

namespace {

// Redraws the whole table and not just the edited button, since one object can stand on both tabs
// and a settings word feeds several bit regions.
void ShowCached(TFormFdbGain *form) {
  if (Form1)
    Form1->RefreshFeedbackPage();
  for (const RegionSpec &r : kRegions)
    if (QPushButton *b = form->Region(QLatin1String(r.Name)))
      b->setText(RegionText(r));
}

// Off-line the value goes into the cache only. On-line it goes to the drive
// at once, and the cache keeps it only when the drive took it: a refused
// value must not look accepted, nor go out with a later Write.
void StoreAndSend(TFormFdbGain *form, int row, int32_t value) {
  // WriteDriveObj is given the row and no value, so the new value has to be in the cache before
  // the call; the old one is kept here for the way back.
  const int32_t before = GetObjValue(row);
  SetObjValue(row, value);
  bool refused = false;
  // A true result means failure. Off-line the write is not attempted and the new value stays.
  if (Connected.load() && WriteDriveObj(row)) {
    SetObjValue(row, before);
    refused = true;
  }
  // Redrawing before the message means the restored value is already on show while the box is
  // open.
  ShowCached(form);
  if (refused)
    Message(LangQText(kTextUnableToWrite), QMessageBox::Critical);
}

} // namespace

void TFormFdbGain::EditFeedbackValue(int row) {
  const QString def = QString::fromStdString(FeedbackValueText(row));
  bool ok = false;
  const QString answer =
      Ask(this, LangQText(kTextUpdateValue), LangQText(kTextNewValue), def, ok);
  // The comparison is by text: an untouched default ends here without a write, but another
  // spelling of the same number goes on to the parser.
  if (!ok || answer.isEmpty() || answer == def)
    return;
  // The row goes along because the text is read according to the object it belongs to. No result
  // means the cache and the drive stay untouched.
  const std::optional<int32_t> v = ParseFeedbackValue(answer.toStdString(), row);
  if (!v) {
    Message(QLatin1String(kBadNumber), QMessageBox::Critical);
    return;
  }
  StoreAndSend(this, row, *v);
}

// Changes one bit of a word whose other bits belong to other settings, so the full word is read,
// altered and stored again.
void TFormFdbGain::EditFeedbackBit(int row, int bit) {
  const uint32_t word = static_cast<uint32_t>(GetObjValue(row));
  const QString def = QString::number((word >> bit) & 1u);
  bool ok = false;
  const QString answer = Ask(this, LangQText(kTextUpdateValue),
                             QStringLiteral("Insert Item New Value (0-1)"), def, ok);
  if (!ok || answer.isEmpty() || answer == def)
    return;
  const std::optional<bool> on = ParseFeedbackBit(answer.toStdString());
  if (!on) {
    Message(QLatin1String(kBadNumber), QMessageBox::Critical);
    return;
  }
  // With word 0x2045 and bit 6 the mask is 0x40; the answer 0 gives 0x2005, leaving bit 13 and the
  // low bits as they were.
  const uint32_t mask = 1u << bit;
  StoreAndSend(this, row, static_cast<int32_t>(*on ? word | mask : word & ~mask));
}

} // namespace tavrin
