#include "wizards/ui/drive_select_form.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

#include "common/ui/named_widgets.h"
#include "link/drive_ident.h"

namespace tavrin {

namespace {

QCheckBox *Box(QWidget *parent, QLayout *layout, const char *name, const char *text) {
  auto *b = new QCheckBox(QString::fromUtf8(text), parent);
  b->setObjectName(QLatin1String(name));
  layout->addWidget(b);
  return b;
}

} // namespace

TFormDrvSel::TFormDrvSel(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormDrvSel"));
  setWindowTitle(QStringLiteral("Select Drive Model"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto *bus = new QGroupBox(QStringLiteral("FieldBus Filter:"), this);
  auto *busGrid = new QVBoxLayout(bus);
  CheckNoFieldBus = Box(bus, busGrid, "CheckNoFieldBus", "No Fieldbus");
  CheckCANopen = Box(bus, busGrid, "CheckCANopen", "CANopen");
  CheckRTU = Box(bus, busGrid, "CheckRTU", "Modbus RTU");
  CheckTCP = Box(bus, busGrid, "CheckTCP", "Modbus TCP");
  CheckECAT = Box(bus, busGrid, "CheckECAT", "EtherCAT");
  CheckPNET = Box(bus, busGrid, "CheckPNET", "ProfiNET");
  CheckCANMOD = Box(bus, busGrid, "CheckCANMOD", "CANopen && Modbus RTU");
  CheckPLINK = Box(bus, busGrid, "CheckPLINK", "Powerlink");

  auto *motor = new QGroupBox(QStringLiteral("Motor Filter:"), this);
  auto *motorBox = new QVBoxLayout(motor);
  CheckMotStepper = Box(motor, motorBox, "CheckMotStepper", "Stepper");
  CheckMotBLDC = Box(motor, motorBox, "CheckMotBLDC", "Brushless DC");
  CheckMotBLAC = Box(motor, motorBox, "CheckMotBLAC", "Brushless AC");
  motorBox->addStretch(1);

  DriveModel = new QListWidget(this);
  DriveModel->setObjectName(QStringLiteral("DriveModel"));
  DriveModel->setMinimumWidth(180);

  auto *filters = new QVBoxLayout;
  filters->addWidget(bus);
  filters->addWidget(motor);
  auto *top = new QHBoxLayout(this);
  top->addLayout(filters);
  top->addWidget(DriveModel, 1);

  for (QCheckBox *b : {CheckNoFieldBus, CheckCANopen, CheckRTU, CheckTCP, CheckECAT, CheckPNET,
                       CheckCANMOD, CheckPLINK, CheckMotStepper, CheckMotBLDC, CheckMotBLAC})
    connect(b, &QCheckBox::clicked, this, &TFormDrvSel::FilterDriveModels);
  connect(DriveModel, &QListWidget::itemDoubleClicked, this, [this] {
    if (DriveModel->currentRow() >= 0)
      accept();
  });
  adjustSize(); // keeps its width in every theme
}

DriveSelectFilter TFormDrvSel::Filter() const {
  DriveSelectFilter f;
  f.NoFieldBus = CheckNoFieldBus->isChecked();
  f.CANopen = CheckCANopen->isChecked();
  f.RTU = CheckRTU->isChecked();
  f.TCP = CheckTCP->isChecked();
  f.ECAT = CheckECAT->isChecked();
  f.PNET = CheckPNET->isChecked();
  f.CANMOD = CheckCANMOD->isChecked();
  f.PLINK = CheckPLINK->isChecked();
  f.Stepper = CheckMotStepper->isChecked();
  f.BLDC = CheckMotBLDC->isChecked();
  f.BLAC = CheckMotBLAC->isChecked();
  return f;
}

void TFormDrvSel::FilterDriveModels() {
  DriveModel->clear();
  for (int row : tavrin::FilterDriveModels(Filter()))
    DriveModel->addItem(QString::fromStdU16String(DriveModelTable[row].Name));
  DriveModel->setCurrentRow(DriveModel->count() > 0 ? 0 : -1);
}

QString TFormDrvSel::SelectedName() const {
  const QListWidgetItem *item = DriveModel->currentItem();
  return item ? item->text() : QString();
}

void TFormDrvSel::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FilterDriveModels();
}

} // namespace tavrin
