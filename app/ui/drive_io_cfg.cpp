/*
 * Edits the polarity of the digital inputs and outputs as four tabs of eight check boxes. Showing
 * the dialog loads the cached bits into the boxes; OK packs the boxes into bytes, hands them to
 * the cache and accepts, while Cancel rejects without touching the cache. One tab index runs
 * through the tab table, the box array and the four bytes exchanged with the cache functions, so
 * their orders must agree.
 */
#include "app/ui/drive_io_cfg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/gear_io_pages.h"
#include "common/ui/named_widgets.h"

namespace tavrin {

namespace {

struct TabSpec {
  const char *Title;
  const char *Prefix; // box n is <Prefix><n>_POL
  // Chooses only the wording of labels and tooltips; the bits are handled alike for both kinds.
  bool Inputs;
};
// The position here is also the byte index in Boxes and SetBoxes. B0 and B1 entries must
// alternate, because the tooltip takes the bank from the index: even is B0, odd is B1.
constexpr std::array<TabSpec, 4> kTabs = {{
    {"B0 Digital Inputs", "DI_", true},
    {"B1 Digital Inputs", "DI1_", true},
    {"B0 Digital Outputs", "DO_", false},
    {"B1 Digital Outputs", "DO1_", false},
}};

} // namespace

TDrive_IO_Cfg::TDrive_IO_Cfg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Drive_IO_Cfg"));
  setWindowTitle(QStringLiteral("Drive I/O Configuration"));
  setModal(true);
  auto *layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  for (size_t t = 0; t < kTabs.size(); ++t) {
    auto *page = new QWidget(PageControl1);
    auto *pageLayout = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("Polarity:"), page);
    auto *grid = new QGridLayout(group);
    for (int n = 0; n < 8; ++n) {
      const QString number = QString::number(n);
      auto *label = new QLabel(QStringLiteral("%1 %2").arg(
                                   QLatin1String(kTabs[t].Inputs ? "Input" : "Output"), number),
                               group);
      label->setToolTip(QStringLiteral("%1 %2 of bank %3")
                            .arg(QLatin1String(kTabs[t].Inputs ? "Digital input" : "Digital output"),
                                 number, QLatin1String(t % 2 ? "B1" : "B0")));
      auto *box = new QCheckBox(QStringLiteral("Negative"), group);
      // For t = 1 and n = 3 the name is "DI1_3_POL".
      box->setObjectName(QLatin1String(kTabs[t].Prefix) + number + QStringLiteral("_POL"));
      PolarityBoxes[t][static_cast<size_t>(n)] = box;
      grid->addWidget(label, n, 0);
      grid->addWidget(box, n, 1);
    }
    pageLayout->addWidget(group);
    PageControl1->addTab(page, QLatin1String(kTabs[t].Title));
  }
  layout->addWidget(PageControl1);
  auto *note =
      new QLabel(QStringLiteral("<< Move the mouse over the input # to see the input description >>"),
                 this);
  note->setObjectName(QStringLiteral("LabelPolarityHint"));
  layout->addWidget(note);
  // Must run before the connects below, since it sets both button pointers.
  layout->addLayout(OkCancelRow(this, &BitBtn2, &BitBtn1));
  connect(BitBtn2, &QPushButton::clicked, this, &TDrive_IO_Cfg::BitBtn2Click);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
  FitToContents(this);
}

// Box n becomes bit n of its tab's byte: with only boxes 0 and 3 ticked, the byte is 1 + 8 = 9.
std::array<uint8_t, 4> TDrive_IO_Cfg::Boxes() const {
  std::array<uint8_t, 4> bits{};
  for (size_t t = 0; t < bits.size(); ++t)
    for (size_t n = 0; n < 8; ++n)
      if (PolarityBoxes[t][n]->isChecked())
        bits[t] = static_cast<uint8_t>(bits[t] | (1u << n));
  return bits;
}

// The reverse of Boxes. It sets or clears every box, so no earlier tick survives: 9 ticks boxes 0
// and 3 and clears the other six.
void TDrive_IO_Cfg::SetBoxes(const std::array<uint8_t, 4> &bits) {
  for (size_t t = 0; t < bits.size(); ++t)
    for (size_t n = 0; n < 8; ++n)
      PolarityBoxes[t][n]->setChecked((bits[t] >> n) & 1u);
}

void TDrive_IO_Cfg::IoPolarityToForm() { SetBoxes(PolarityFromCache()); }
void TDrive_IO_Cfg::IoPolarityFromForm() { PolarityToCache(Boxes()); }

// Loading on show, not in the constructor, drops edits left by an earlier Cancel when the same
// dialog object is shown again.
void TDrive_IO_Cfg::showEvent(QShowEvent *event) {
  IoPolarityToForm();
  QDialog::showEvent(event);
}

// The cache is written before accept closes the dialog, so a caller that sees it accepted finds
// the new polarity there.
void TDrive_IO_Cfg::BitBtn2Click() {
  IoPolarityFromForm();
  accept();
}

} // namespace tavrin
