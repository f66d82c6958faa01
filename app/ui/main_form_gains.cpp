// The "Gains" page of the scope tab: the speed-loop gains, edited by value
// (double-click on a field) or by steps (the up-downs, with the step each
// row's button sets), while the scope runs beside them.

#include <QAbstractSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <limits>

#include "app/ui/main_form.h"
#include "control/direct_commands.h"
#include "link/drv_obj.h"
#include "link/link_state.h"

namespace tavrin {

namespace {

// An up-down without a value of its own: it only tells which way it was
// turned; the caller decides whether the change happens.
class GainUpDown : public QAbstractSpinBox {
public:
  GainUpDown(QWidget *parent, std::function<void(int)> onStep)
      : QAbstractSpinBox(parent), onStep_(std::move(onStep)) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setFocusPolicy(Qt::StrongFocus);
    // Makes the inner edit read-only so that nothing can be typed into it; the arrows and keys
    // still reach stepBy.
    lineEdit()->setReadOnly(true);
    setFixedWidth(22);
  }
  // Qt may ask for several steps at once, for example 10 for Page Up. They are reduced to the
  // direction, so one action moves the gain by one step of its row. The base method is not called,
  // as there is no value to change.
  void stepBy(int steps) override {
    if (steps != 0)
      onStep_(steps > 0 ? 1 : -1);
  }

protected:
  // Both arrows stay active because no value or range is held here that could end the stepping;
  // GainUpDownChanging decides whether a step is carried out.
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
  std::function<void(int)> onStep_;
};

// Calls fn on a double-click of the watched widget, and onShow when it is
// shown.
class GainsEventFilter : public QObject {
public:
  GainsEventFilter(QObject *parent, std::function<void(QObject *)> onDoubleClick,
                   std::function<void()> onShow)
      : QObject(parent), onDoubleClick_(std::move(onDoubleClick)), onShow_(std::move(onShow)) {}

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // The double-click is consumed, so the field does not also treat it as a text selection.
    // Either callback may be empty, hence the tests before the calls.
    if (event->type() == QEvent::MouseButtonDblClick && onDoubleClick_) {
      onDoubleClick_(watched);
      return true;
    }
    // Runs for whichever watched widget is shown, and the gain fields carry this filter as well as
    // the page. The callback must therefore bear being called several times in a row.
    if (event->type() == QEvent::Show && onShow_)
      onShow_();
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void(QObject *)> onDoubleClick_;
  std::function<void()> onShow_;
};

// The controls of one row of the gain-step table.
struct GainRowNames {
  // The slot shared by GainFields, GainUpDowns, GainStepButtons, GainSteps and kGainStepStart. It
  // is independent of the place on the screen.
  int index;
  const char *caption;
  const char *field;
  const char *upDown;
  const char *button;
};

// Listed in display order, not slot order: Kp comes first but uses slot 1. Slot 2 has no row here
// and gets no widgets, which is why ShowGainsPage and GainUpDownChanging test the pointers.
constexpr GainRowNames kGainRows[] = {
    {1, "Kp", "FDB_KP", "UpDown2", "BitBtn4"},
    {3, "Kv", "FDB_KV", "UpDown4", "BitBtn10"},
    {0, "Ki", "FDB_KI", "UpDown1", "BitBtn3"},
    {4, "Kffw Acc", "FDB_KFFW_ACC", "UpDown5", "BitBtn11"},
    {5, "Kffw Dec", "FDB_KFFW_DEC", "UpDown6", "BitBtn12"},
    {6, "Kfbw Acc", "FDB_KFBW_ACC", "UpDown7", "BitBtn13"},
    {7, "Kfbw Dec", "FDB_KFBW_DEC", "UpDown8", "BitBtn14"},
};

QString StepCaption(int32_t step) { return QStringLiteral("\u00B1%1").arg(step); }

} // namespace

void TForm1::BuildGainsPage() {
  // The scope tab: the chart area (filled by the oscilloscope) and, on the
  // right, the feedback box with its pages.
  auto *scope = new QHBoxLayout(TabScope);
  scope->setContentsMargins(4, 4, 4, 4);
  scope->addStretch(1);
  GroupBoxFdb = new QGroupBox(QStringLiteral("Feedback "), TabScope);
  GroupBoxFdb->setObjectName(QStringLiteral("GroupBoxFdb"));
  scope->addWidget(GroupBoxFdb, 0);
  auto *box = new QVBoxLayout(GroupBoxFdb);
  PageControlFdb = new QTabWidget(GroupBoxFdb);
  PageControlFdb->setObjectName(QStringLiteral("PageControlFdb"));
  // Created without a parent; addTab takes the page over. TabSheet23 below stays empty here and is
  // filled by BuildFeedbackPages, which has to run later.
  TabSheet9 = new QWidget;
  TabSheet9->setObjectName(QStringLiteral("TabSheet9"));
  PageControlFdb->addTab(TabSheet9, QStringLiteral("Gains"));
  TabSheet23 = new QWidget;
  TabSheet23->setObjectName(QStringLiteral("TabSheet23"));
  PageControlFdb->addTab(TabSheet23, QStringLiteral("Parameters"));
  box->addWidget(PageControlFdb, 1);
  ButtonFdbSch = new QPushButton(QStringLiteral("Feedback Schematic"), GroupBoxFdb);
  ButtonFdbSch->setObjectName(QStringLiteral("ButtonFdbSch"));
  ButtonFdbSch->setToolTip(QStringLiteral("Feedback Schematic"));
  ButtonFdbSch->setStatusTip(QStringLiteral("Open Feedback Gains Schematic Window"));
  box->addWidget(ButtonFdbSch);
  connect(ButtonFdbSch, &QPushButton::clicked, this, &TForm1::ButtonFdbSchClick);

  auto *filter = new GainsEventFilter(
      this,
      [this](QObject *watched) {
        // The position of the field found is also its position in kGainStepStart, which gives the
        // object row to edit. A double-click on the page itself matches no field and does nothing.
        for (int i = 0; i < kGainStepCount; ++i)
          if (GainFields[static_cast<size_t>(i)] == watched)
            EditFeedbackGain(GainFields[static_cast<size_t>(i)], kGainStepStart[i].row);
      },
      [this] { ShowGainsPage(); });
  // Watching the page for its show event brings the fields up to date when it is opened, as the
  // cached gains may have changed in the meantime.
  TabSheet9->installEventFilter(filter);

  auto *grid = new QGridLayout(TabSheet9);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setVerticalSpacing(2);
  int line = 0;
  for (const GainRowNames &r : kGainRows) {
    const auto i = static_cast<size_t>(r.index);
    auto *label = new QLabel(QLatin1String(r.caption), TabSheet9);
    auto *field = new QLineEdit(TabSheet9);
    field->setObjectName(QLatin1String(r.field));
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignRight);
    // Room for seven digits in the current font plus 12 pixels for the frame and margins.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    field->installEventFilter(filter);
    label->setBuddy(field);
    // The row is captured by value, because the callback runs long after the loop has ended.
    auto *upDown = new GainUpDown(TabSheet9, [this, r](int direction) {
      GainUpDownChanging(r.index, direction);
    });
    upDown->setObjectName(QLatin1String(r.upDown));
    auto *button = new QPushButton(TabSheet9);
    button->setObjectName(QLatin1String(r.button));
    button->setToolTip(QStringLiteral("Change"));
    button->setStatusTip(QStringLiteral("Change increment/decrement value"));
    connect(button, &QPushButton::clicked, this, [this, r] {
      EditGainStep(r.index);
      ShowGainsPage();
    });
    GainFields[i] = field;
    GainUpDowns[i] = upDown;
    GainStepButtons[i] = button;
    grid->addWidget(label, line, 0);
    grid->addWidget(field, line, 1);
    grid->addWidget(upDown, line, 2);
    grid->addWidget(button, line, 3);
    ++line;
  }
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(line, 1);
  ShowGainsPage();
}

void TForm1::ShowGainsPage() {
  for (int i = 0; i < kGainStepCount; ++i) {
    const auto k = static_cast<size_t>(i);
    if (GainFields[k])
      GainFields[k]->setText(QString::number(ObjValueAsInt(kGainStepStart[i].row)));
    if (GainStepButtons[k])
      GainStepButtons[k]->setText(StepCaption(GainSteps[k]));
  }
}

// Turns a direction into a signed change: a step of 5 turned down becomes -5. Without a field for
// the slot or without a link nothing happens, so the display cannot run ahead of the drive.
void TForm1::GainUpDownChanging(int index, int direction) {
  if (index < 0 || index >= kGainStepCount)
    return;
  const auto k = static_cast<size_t>(index);
  if (!GainFields[k] || !CheckConnected())
    return;
  // Computed in 64 bits because the negation can leave the 32-bit range: a step of -2147483648
  // turned down gives 2147483648, which does not fit and is dropped by the test below.
  const int64_t step = static_cast<int64_t>(GainSteps[k]) * (direction > 0 ? 1 : -1);
  if (step < std::numeric_limits<int32_t>::min() || step > std::numeric_limits<int32_t>::max())
    return;
  StepFeedbackGain(GainFields[k], kGainStepStart[index].row, static_cast<int32_t>(step));
}

void TForm1::ButtonFdbSchClick() { ShowFdbGainWindow(); }

} // namespace tavrin
