// The electric gear & impact page (TabSheet7) and the I/O page (TabSheet8)
// of the main window, with the polarity dialog behind "Polarities". What
// the controls show and how they go back into the cache is
// app/gear_io_pages; this file copies those states into the widgets and
// back.
//
// Qt signals: the input and level combos' handler hangs on `activated`,
// which only the user's choice emits (the fill's clear and refill of their
// items never runs it); it still returns while a fill runs.

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/filling_controls.h"
#include "app/gear_io_pages.h"
#include "app/ui/drive_io_cfg.h"
#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "common/ui/named_widgets.h"
#include "app/ui/value_grid.h"

namespace tavrin {

namespace {

std::vector<QString> Keys(const GridRowSpec *rows, int count) {
  std::vector<QString> keys;
  for (int i = 0; i < count; ++i)
    keys.push_back(QString::fromUtf8(rows[i].Key));
  return keys;
}

void PickLists(QTableWidget *grid, const GridRowSpec *rows, int count) {
  for (int i = 0; i < count; ++i)
    if (rows[i].List)
      SetPickListRow(grid, i + 1, ChoiceTexts(rows[i].List));
}

void Refill(QComboBox *combo, const std::vector<std::string> &items) {
  combo->clear();
  for (const std::string &item : items)
    combo->addItem(QString::fromStdString(item));
}

constexpr std::array<const char *, kInputFunctionCount> kInputLabels = {
    "Forward Limit Switch:", "Backward Limit Switch:", "Fast Stop:", "Trigger Start:",
    "Trigger Stop:"};

} // namespace

void TForm1::BuildGearIoPages() {
  // Electric gear & impact.
  auto *gear = new QVBoxLayout(TabSheet7);
  gear->setContentsMargins(2, 2, 2, 2);
  EG_Grid = MakeValueGrid(TabSheet7, "EG_Grid", Keys(GearGridRows.data(), kGearGridRows));
  PickLists(EG_Grid, GearGridRows.data(), kGearGridRows);
  gear->addWidget(EG_Grid);

  // I/O.
  auto *io = new QGridLayout(TabSheet8);
  io->setContentsMargins(2, 2, 2, 2);
  for (int f = 0; f < kInputFunctionCount; ++f) {
    const size_t k = static_cast<size_t>(f);
    auto *label = new QLabel(QString::fromUtf8(kInputLabels[k]), TabSheet8);
    InputCombos[k] = Combo(TabSheet8, InputFunctionCombos[k]);
    LevelCombos[k] = Combo(TabSheet8, InputLevelCombos[k]);
    Refill(InputCombos[k], InputFunctionItems(f));
    Refill(LevelCombos[k], InputLevelItems(f));
    io->addWidget(label, f, 0);
    io->addWidget(InputCombos[k], f, 1);
    io->addWidget(LevelCombos[k], f, 2);
    connect(InputCombos[k], &QComboBox::activated, this, &TForm1::DIFLSChange);
    connect(LevelCombos[k], &QComboBox::activated, this, &TForm1::DIFLSChange);
  }
  auto summary = [&](int at, const char *caption, const char *name) {
    QLineEdit *edit = ReadOnlyField(TabSheet8, name);
    io->addWidget(new QLabel(QString::fromUtf8(caption), TabSheet8), at, 0);
    io->addWidget(edit, at, 1, 1, 2);
    return edit;
  };
  DIS_VALUE = summary(kInputFunctionCount, "Drive_Inputs_Setting: ", "DIS_VALUE");
  DIL_VALUE = summary(kInputFunctionCount + 1, "Drive_Inputs_Level: ", "DIL_VALUE");
  IO_Grid = MakeValueGrid(TabSheet8, "IO_Grid", Keys(IoGridRows.data(), kIoGridRows));
  PickLists(IO_Grid, IoGridRows.data(), kIoGridRows);
  io->addWidget(IO_Grid, kInputFunctionCount + 2, 0, 1, 3);
  io->setRowStretch(kInputFunctionCount + 2, 1);
  BitBtn26 = new QPushButton(QStringLiteral("Polarities"), TabSheet8);
  BitBtn26->setObjectName(QStringLiteral("BitBtn26"));
  BitBtn27 = new QPushButton(QStringLiteral("Abs Encoder"), TabSheet8);
  BitBtn27->setObjectName(QStringLiteral("BitBtn27"));
  io->addWidget(BitBtn26, kInputFunctionCount + 3, 1);
  io->addWidget(BitBtn27, kInputFunctionCount + 3, 2);
  io->setColumnStretch(1, 1);
  io->setColumnStretch(2, 1);
  connect(BitBtn26, &QPushButton::clicked, this, &TForm1::BitBtn26Click);
  connect(BitBtn27, &QPushButton::clicked, this, &TForm1::BitBtn27Click);
}

// ---------------------------------------------------------------------------
// Views

ValueGridState TForm1::GearGridView() const {
  ValueGridState s;
  s.Cells = ValueCells(EG_Grid);
  s.Filled = gearGridFilled_;
  return s;
}

IoPageState TForm1::IoPageView() const {
  IoPageState s;
  for (size_t k = 0; k < InputCombos.size(); ++k) {
    s.InputIndex[k] = InputCombos[k]->currentIndex();
    s.LevelIndex[k] = LevelCombos[k]->currentIndex();
  }
  s.Grid.Cells = ValueCells(IO_Grid);
  s.Grid.Filled = ioGridFilled_;
  s.Polarity = Drive_IO_Cfg ? Drive_IO_Cfg->Boxes() : PolarityFromCache();
  return s;
}

// ---------------------------------------------------------------------------
// Fill and read routines

void TForm1::ShowGearGrid() {
  const FillingGuard filling;
  const ValueGridState s = GearGridFromCache();
  SetValueCells(EG_Grid, s.Cells);
  gearGridFilled_ = s.Filled;
}

void TForm1::ReadGearGrid() {
  CloseCellEditors(EG_Grid, true);
  ValueGridState s = GearGridView();
  GearGridToCache(s);
  // The impact factor's cell shows its corrected text.
  SetValueCells(EG_Grid, s.Cells);
}

void TForm1::ShowIOPage() {
  const FillingGuard filling;
  const IoPageState s = IoPageFromCache();
  for (int f = 0; f < kInputFunctionCount; ++f) {
    const size_t k = static_cast<size_t>(f);
    Refill(InputCombos[k], InputFunctionItems(f));
    InputCombos[k]->setCurrentIndex(s.InputIndex[k]);
    LevelCombos[k]->setCurrentIndex(s.LevelIndex[k]);
  }
  DIS_VALUE->setText(QString::fromStdString(s.DisValue));
  DIL_VALUE->setText(QString::fromStdString(s.DilValue));
  SetValueCells(IO_Grid, s.Grid.Cells);
  ioGridFilled_ = s.Grid.Filled;
  IoPolarityToForm();
}

void TForm1::ReadIOPage() {
  CloseCellEditors(IO_Grid, true);
  IoPageState s = IoPageView();
  IoPageToCache(s);
}

void TForm1::IoPolarityToForm() {
  if (Drive_IO_Cfg)
    Drive_IO_Cfg->IoPolarityToForm();
}

void TForm1::IoPolarityFromForm() {
  if (Drive_IO_Cfg)
    Drive_IO_Cfg->IoPolarityFromForm();
}

// ---------------------------------------------------------------------------
// Handlers

void TForm1::DIFLSChange() {
  if (FillingControls)
    return;
  ReadIOPage();
  ShowIOPage();
}

void TForm1::BitBtn26Click() {
  if (!Drive_IO_Cfg)
    return;
  // The page's edits go into the cache first: the refill after the dialog
  // would drop them otherwise.
  ReadIOPage();
  ExecDialog(Drive_IO_Cfg);
  ShowIOPage();
}

} // namespace tavrin
