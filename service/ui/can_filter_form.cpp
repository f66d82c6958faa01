#include "service/ui/can_filter_form.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <mutex>

#include "link/can_recorder.h"
#include "link/settings.h"
#include "service/can_monitor.h"

namespace tavrin {

// Both pointers start null, and the dialogs test them before use, so either one can work without
// the other.
TCANFilter *CANFilter = nullptr;
TCAN_HLP *CAN_HLP = nullptr;

namespace {

// Falls back from the widget's own screen to the primary one, then to a fixed rectangle, so
// callers get a usable area even with no screen.
QRect ScreenArea(QWidget *w) {
  QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The classic look makes both dialogs a little narrower.
int ThemeWidth(int width) { return Config.Theme == 2 ? width - 8 : width; }

} // namespace

// --- Memo -------------------------------------------------------------------------

TCAN_HLP::TCAN_HLP(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CAN_HLP"));
  setWindowTitle(QStringLiteral("CAN Id Memo"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto *layout = new QVBoxLayout(this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QStringList lines;
  for (const char *line : CanIdMemoLines)
    lines << QLatin1String(line);
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  layout->addWidget(Memo1);
  resize(ThemeWidth(240), 300);
}

void TCAN_HLP::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. They must not move a memo the user has placed elsewhere.
  if (!event->spontaneous())
    FormShow();
}

void TCAN_HLP::FormShow() {
  const QRect area = ScreenArea(this);
  const int filterWidth = CANFilter ? CANFilter->width() : 0;
  // The filter is centred on its screen, so half its width to the right of the centre is its right
  // edge. With a 220 pixel filter the memo starts 110 pixels right of the centre; without a filter
  // it starts at the centre itself.
  move(area.center().x() + filterWidth / 2, area.center().y() - height() / 2);
}

// --- Filter -----------------------------------------------------------------------

namespace {
// One line per identifier, made the first time the list is needed.
void FillIdList(QListWidget *list) {
  for (int id = list->count(); id < CanIdCount; ++id) {
    auto *item = new QListWidgetItem(QString::fromStdString(CanFilterItemText(id)), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Checked);
  }
}
} // namespace

TCANFilter::TCANFilter(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CANFilter"));
  setWindowTitle(QStringLiteral("CAN Filter"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto *layout = new QVBoxLayout(this);
  auto *title = new QLabel(QStringLiteral("CAN Identifiers (Hex)"), this);
  layout->addWidget(title);
  List1 = new QListWidget(this);
  List1->setObjectName(QStringLiteral("List1"));
  List1->setToolTip(QStringLiteral("Only Identifiers checked are showed in CAN Network Monitor."));
  List1->setUniformItemSizes(true); // its 2048 lines are made when it first shows
  layout->addWidget(List1, 1);

  auto *range = new QGroupBox(QStringLiteral("Range (Hex)"), this);
  auto *grid = new QGridLayout(range);
  Edit1 = new QLineEdit(QStringLiteral("0"), range);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setMaxLength(4);
  Edit2 = new QLineEdit(QStringLiteral("7FF"), range);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setMaxLength(4);
  BitBtn2 = new QPushButton(QStringLiteral("&Set"), range);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn3 = new QPushButton(QStringLiteral("&Unset"), range);
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  grid->addWidget(new QLabel(QStringLiteral("From:"), range), 0, 0);
  grid->addWidget(Edit1, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("To:"), range), 1, 0);
  grid->addWidget(Edit2, 1, 1);
  grid->addWidget(BitBtn2, 0, 2);
  grid->addWidget(BitBtn3, 1, 2);
  layout->addWidget(range);

  auto *buttons = new QHBoxLayout;
  BitBtn1 = new QPushButton(this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
  BitBtn1->setToolTip(QStringLiteral("CAN Identifiers Memo"));
  BitBtn4 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
  buttons->addWidget(BitBtn1);
  buttons->addStretch(1);
  buttons->addWidget(BitBtn4);
  layout->addLayout(buttons);

  connect(BitBtn1, &QPushButton::clicked, this, &TCANFilter::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TCANFilter::BitBtn2Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TCANFilter::BitBtn3Click);
  connect(BitBtn4, &QPushButton::clicked, this, &TCANFilter::BitBtn4Click);
  resize(ThemeWidth(220), 480);
}

void TCANFilter::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // FormShow reloads the list from CanIdFilter, so running it on a spontaneous event would discard
  // marks the user has set but not yet stored by closing.
  if (!event->spontaneous())
    FormShow();
}

void TCANFilter::FormShow() {
  const QRect area = ScreenArea(this);
  move(area.center() - QPoint(width() / 2, height() / 2));
  uint8_t filter[CanIdCount];
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    std::copy(std::begin(CanIdFilter), std::end(CanIdFilter), filter);
  }
  List1->setUpdatesEnabled(false);
  FillIdList(List1);
  for (int id = 0; id < CanIdCount; ++id)
    List1->item(id)->setCheckState(filter[id] == 1 ? Qt::Checked : Qt::Unchecked);
  List1->setUpdatesEnabled(true);
}

void TCANFilter::ApplyRange(bool check) {
  FillIdList(List1);
  CanFilterChecks checks{};
  for (int id = 0; id < CanIdCount; ++id)
    checks[static_cast<size_t>(id)] = List1->item(id)->checkState() == Qt::Checked;
  if (!ApplyCanFilterRange(checks, Edit1->text().toStdString(), Edit2->text().toStdString(), check))
    return;
  List1->setUpdatesEnabled(false);
  for (int id = 0; id < CanIdCount; ++id)
    List1->item(id)->setCheckState(checks[static_cast<size_t>(id)] ? Qt::Checked : Qt::Unchecked);
  List1->setUpdatesEnabled(true);
}

void TCANFilter::BitBtn2Click() { ApplyRange(true); }
void TCANFilter::BitBtn3Click() { ApplyRange(false); }

void TCANFilter::BitBtn1Click() {
  if (CAN_HLP)
    CAN_HLP->show();
}

// Storing the filter is left to closeEvent, so OK and the window's close button have the same
// effect; there is no way to cancel the edits.
void TCANFilter::BitBtn4Click() { close(); }

void TCANFilter::FormClose() {
  if (List1->count() != CanIdCount) { // never shown: the filter stays as it is
    if (CAN_HLP)
      CAN_HLP->close();
    return;
  }
  uint8_t filter[CanIdCount];
  for (int id = 0; id < CanIdCount; ++id)
    filter[id] = List1->item(id)->checkState() == Qt::Checked ? 1 : 0;
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    std::copy(filter, filter + CanIdCount, CanIdFilter);
  }
  if (CAN_HLP)
    CAN_HLP->close();
}

// QDialog::closeEvent rejects a visible dialog, which leads into done(). The closing_ flag marks
// the outer call, so FormClose runs once per closing whichever of the two is entered first.
void TCANFilter::closeEvent(QCloseEvent *event) {
  const bool outer = !closing_;
  if (outer) {
    closing_ = true;
    FormClose();
  }
  QDialog::closeEvent(event);
  if (outer)
    closing_ = false;
}

// Escape and accept/reject end the dialog without a close event.
void TCANFilter::done(int result) {
  // A dialog that is already hidden must not store its list, which may be older than the current
  // CanIdFilter.
  const bool outer = !closing_ && isVisible();
  if (outer) {
    closing_ = true;
    FormClose();
  }
  QDialog::done(result);
  // Only the call that set the flag clears it, which makes the next closing store the filter
  // again.
  if (outer)
    closing_ = false;
}

} // namespace tavrin
