/*
 * Builds the window that edits the labelling drive's parameters, with the shared record
 * Labelling_Params between the controls, the drive and the configuration files. Reading fills the
 * record and then the controls; writing and saving first take the controls back into the record.
 * Bulk transfers first check the link, a running acquisition and the firmware, then run as a drive
 * operation that has ended before an error box opens. On-line editors and debug commands send
 * single objects at once, while the two bits dialogs change just one word of the record, which
 * waits for Write All. A single-shot timer polls the live values while the Debug tab is in view.
 */
#include "labelling/ui/form_labelling.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "common/ui/double_click_filter.h"
#include "common/ui/named_widgets.h"
#include "labelling/ui/lab_graph.h"
#include "link/can_interface.h"
#include "link/drive_operation.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/sdo.h"
#include "link/settings.h"

namespace tavrin {

TFormLabelling *FormLabelling = nullptr;

namespace {

QString U(const char *s) { return QString::fromUtf8(s); }
QString U(const std::string &s) { return QString::fromStdString(s); }

// Refills a list without signals and keeps its selection when the index still exists. With index 3
// selected and three new items the result is -1, no selection; an index of -1 stays -1. The index
// is set explicitly because Qt selects the first item by itself when items enter an empty list.
template <class Items> void FillItems(QComboBox *c, const Items &items) {
  QSignalBlocker block(c);
  const int was = c->currentIndex();
  c->clear();
  for (const auto &i : items)
    c->addItem(U(i));
  c->setCurrentIndex(was < c->count() ? was : -1);
}

// The list starts with no selection, which PanelToLabellingParams passes on as -1, so the record
// keeps its value until something is chosen or shown.
QComboBox *ListOf(QWidget *parent, const char *name, const std::vector<std::string> &items) {
  auto *c = Combo(parent, name);
  FillItems(c, items);
  c->setCurrentIndex(-1);
  return c;
}

// The folder of `path` as the settings keep it: with its trailing separator,
// cut at a character boundary to fit the field.
void StoreFolder(char (&field)[256], const QString &path) {
  // absolutePath gives no trailing separator except for the root folder, so the separator is added
  // only when it is not there yet.
  std::string dir = QFile::encodeName(QFileInfo(path).absolutePath()).toStdString();
  if (dir.empty() || dir.back() != '/')
    dir += '/';
  // At most 255 bytes are kept, which leaves room for the terminating zero in the 256-byte field.
  size_t n = std::min(dir.size(), sizeof field - 1);
  // When the path is cut, steps back while the first dropped byte is a UTF-8 continuation byte
  // (binary 10xxxxxx). If a two-byte character lies at bytes 254 and 255, n goes from 255 to 254
  // and the whole character is dropped, not half of it. An uncut path has n equal to its size and
  // skips the loop.
  while (n < dir.size() && n > 0 && (static_cast<unsigned char>(dir[n]) & 0xC0) == 0x80)
    --n;
  dir.resize(n);
  SetFieldText(field, dir);
}

// Rows of caption, control and unit in columns of `perColumn` rows.
struct RowGrid {
  QGridLayout *grid;
  int perColumn;
  // Rows added so far; it alone decides where the next one goes, so the order of the Add calls is
  // the order on screen.
  int n = 0;
  void Add(QWidget *parent, const char *caption, QWidget *w, const char *unit = "") {
    // Each column of rows takes three grid columns: caption, control, unit. With perColumn 8 the
    // tenth row (n = 9) lands in grid row 1, with its caption in column 3, its control in 4 and
    // its unit in 5.
    const int row = n % perColumn, col = (n / perColumn) * 3;
    ++n;
    auto *label = new QLabel(U(caption), parent);
    label->setBuddy(w);
    grid->addWidget(label, row, col, Qt::AlignRight);
    grid->addWidget(w, row, col + 1);
    // The unit is dereferenced here, so a row without one must pass an empty string, not a null
    // pointer.
    if (*unit)
      grid->addWidget(new QLabel(U(unit), parent), row, col + 2);
  }
};

// The position in the table is the bit number in the status word. Bits 9 and 10 have no caption,
// and BuildTabs makes no box for them.
constexpr const char *kStatusCaptions[13] = {"#0: Rottura carta sens. stop",
                                             "#1: Lungh. etich. fuori range",
                                             "#2: Sensore Stop non funzionante",
                                             "#3: Segnale buono stampa ON",
                                             "#4: Segnale buono codice ON",
                                             "#5: Segnale di start non accettabile",
                                             "#6: Pos. sensore di stop non valida",
                                             "#7: Allarme drive WUZ",
                                             "#8: Feedback Error",
                                             nullptr,
                                             nullptr,
                                             "#11: WUZ Recovery",
                                             "#12: WUZ Busy"};

// In the order of the first ten entries of LabDebugValues: BuildTabs pairs caption and value by
// position, so a change in one table needs the same change in the other.
constexpr const char *kDebugCaptions[10] = {
    "Actual_Label_Speed:", "Lab After Ftc:",         "Lab Err After Ftc:",
    "Label Adj Pos:",      "Position_Actual_Value:", "Current_Actual_Value:",
    "N Labels from Ftc:",  "Labels Total Counter:",  "Visual Position (dmm):",
    "Label Len Detected:"};

} // namespace

// ============================================================================
// The bits dialogs

void TLabBitsDialog::AddButtons(QWidget *content) {
  // The derived constructors call this last, once their controls exist, because it sets the
  // dialog's layout and then fits its size to the contents. OK runs BitBtn1Click, which stores the
  // choices and must call accept itself; Cancel rejects without touching the record.
  auto *v = new QVBoxLayout(this);
  v->addWidget(content);
  v->addLayout(OkCancelRow(this, &BitBtn1, &BitBtn2));
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  FitToContents(this);
}

// The controls are loaded from the record before the dialog appears, so choices dropped with
// Cancel do not come back at the next opening.
void TLabBitsDialog::showEvent(QShowEvent *e) {
  FormShow();
  QDialog::showEvent(e);
}

// ============================================================================
// Special functions

TADV_OPTS::TADV_OPTS(QWidget *parent) : TLabBitsDialog(parent) {
  setObjectName(QStringLiteral("ADV_OPTS"));
  setWindowTitle(QStringLiteral("Special Functions"));
  auto *group = new QGroupBox(QStringLiteral("Special Functions"), this);
  auto *g = new QGridLayout(group);
  g->addWidget(new QLabel(QStringLiteral("Bit #:"), group), 0, 0);
  int row = 1;
  // Adds one row: the bit number, an optional label and the control. Without a label the control
  // spans columns 1 and 2. The number's label is returned so that a caller can hide it together
  // with its control.
  auto add = [&](const char *bit, QWidget *w, const char *label = nullptr) {
    auto *n = new QLabel(U(bit), group);
    g->addWidget(n, row, 0);
    if (label)
      g->addWidget(new QLabel(U(label), group), row, 1);
    g->addWidget(w, row, label ? 2 : 1, 1, label ? 1 : 2);
    ++row;
    return n;
  };
  SF_Bit0 = Combo(group, "SF_Bit0", std::array{"4 Etich.", "2 Etich."});
  add("0", SF_Bit0, "Get LL");
  SF_Bit4 = new QCheckBox(U("Skippa agg. Start_Delay in funzione della velocità"), group);
  SF_Bit4->setObjectName(QStringLiteral("SF_Bit4"));
  add("4", SF_Bit4);
  SF_Bit5_6 = Combo(group, "SF_Bit5_6", std::array{">3 mm", ">6 mm", ">9 mm", "OFF"});
  add("5-6", SF_Bit5_6, "Allarme etichetta non coerente");
  SF_Bit7 = new QCheckBox(QStringLiteral("Abilitazione Loop Chiuso"), group);
  SF_Bit7->setObjectName(QStringLiteral("SF_Bit7"));
  // Kept because FormShow hides the bit number along with the check box.
  Label1 = add("7", SF_Bit7);
  Label1->setObjectName(QStringLiteral("Label1"));
  SF_Bit8 = Combo(group, "SF_Bit8", std::array{"Carta", "Acetato"});
  add("8", SF_Bit8, "Tipo Prodotto");
  // In bit order from 10 to 14; the loop derives the object name and the bit number from the
  // position, so text 0 belongs to bit 10.
  const char *texts[5] = {"Abilitazione Rallentamento Macchina", "Abilitazione Controllo Codice",
                          "Abilitazione Controllo Stampa", "Abilitazione Stampante Tipo2",
                          "Abilitazione Stampante Tipo1"};
  for (int i = 0; i < 5; ++i) {
    SF_Bit10_14[static_cast<size_t>(i)] = new QCheckBox(U(texts[i]), group);
    SF_Bit10_14[static_cast<size_t>(i)]->setObjectName(QStringLiteral("SF_Bit%1").arg(10 + i));
    add(std::to_string(10 + i).c_str(), SF_Bit10_14[static_cast<size_t>(i)]);
  }
  AddButtons(group);
}

void TADV_OPTS::FormShow() {
  // The dialog reads the record, not the drive, so it shows what the last read, file load or OK
  // left there.
  const LabSpecialFunctions f = SpecialFunctionsFromWord(SpecialFunctionsWord(Labelling_Params));
  SF_Bit0->setCurrentIndex(f.bit0);
  SF_Bit4->setChecked(f.bit4);
  SF_Bit5_6->setCurrentIndex(f.bits5_6);
  SF_Bit7->setChecked(f.bit7);
  SF_Bit8->setCurrentIndex(f.bit8);
  for (size_t i = 0; i < 5; ++i)
    SF_Bit10_14[i]->setChecked(f.bits10_14[i]);
  // Variant 1, application code 0x42, does not show the closed loop row.
  const bool row7 = Labelling_Variant != 1;
  Label1->setVisible(row7);
  SF_Bit7->setVisible(row7);
}

// Puts the choices into the record only. The drive receives the word with the next Write All.
void TADV_OPTS::BitBtn1Click() {
  LabSpecialFunctions f;
  f.bit0 = SF_Bit0->currentIndex();
  f.bit4 = SF_Bit4->isChecked();
  f.bits5_6 = SF_Bit5_6->currentIndex();
  // Also read when the row is hidden: the box then still holds what FormShow loaded, so that value
  // goes back into the word.
  f.bit7 = SF_Bit7->isChecked();
  f.bit8 = SF_Bit8->currentIndex();
  for (size_t i = 0; i < 5; ++i)
    f.bits10_14[i] = SF_Bit10_14[i]->isChecked();
  // The present word goes in as the base because it is shared: output polarity and the enable
  // switch live in the same object, so the bits must be merged into it and not built from zero.
  SetSpecialFunctionsWord(Labelling_Params,
                          SpecialFunctionsToWord(SpecialFunctionsWord(Labelling_Params), f));
  accept();
}

// ============================================================================
// Output polarity

TOUT_POL1::TOUT_POL1(QWidget *parent) : TLabBitsDialog(parent) {
  setObjectName(QStringLiteral("OUT_POL1"));
  setWindowTitle(QStringLiteral("Digital Inputs/Outputs Polarity"));
  auto *group = new QGroupBox(QStringLiteral("Select Digital Outputs Polarity"), this);
  auto *g = new QGridLayout(group);
  g->addWidget(new QLabel(QStringLiteral("Digital Output"), group), 0, 0);
  g->addWidget(new QLabel(QStringLiteral("Negative Pol."), group), 0, 1);
  for (int i = 0; i < 8; ++i) {
    g->addWidget(new QLabel(QStringLiteral("B0_OUT%1:").arg(i), group), i + 1, 0);
    auto *c = new QCheckBox(group);
    // Object names count from 1 while the outputs count from 0: CheckBox1 belongs to B0_OUT0.
    c->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
    c->setToolTip(QStringLiteral("Checked for negative polarity, unchecked for positive polarity"));
    CheckBox[static_cast<size_t>(i)] = c;
    g->addWidget(c, i + 1, 1, Qt::AlignCenter);
  }
  AddButtons(group);
}

void TOUT_POL1::FormShow() {
  // Polarity is a part of the special functions word, the same one that TADV_OPTS edits.
  const auto bits = OutputPolarityFromWord(SpecialFunctionsWord(Labelling_Params));
  for (size_t i = 0; i < 8; ++i)
    CheckBox[i]->setChecked(bits[i]);
}

void TOUT_POL1::BitBtn1Click() {
  std::array<bool, 8> negative{};
  for (size_t i = 0; i < 8; ++i)
    negative[i] = CheckBox[i]->isChecked();
  // Read and merged at the moment of OK, so the other bits of the word are taken as they are now.
  SetSpecialFunctionsWord(Labelling_Params,
                          OutputPolarityToWord(SpecialFunctionsWord(Labelling_Params), negative));
  accept();
}

// ============================================================================
// Label buffer

TBuffer_Label::TBuffer_Label(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("Buffer_Label"));
  setWindowTitle(QStringLiteral("Labels Length Buffer"));
  // 35 rows are one heading row, two pointer rows and 32 label rows; the 64 labels fill two groups
  // of three columns.
  StringGrid1 = new QTableWidget(35, 6, this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->verticalHeader()->setVisible(false);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(StringGrid1);
  StringGrid1->horizontalHeader()->setVisible(false);
  // The cells are created up front because item() returns null for an empty cell, and FormShow and
  // RefreshLabelBuffer use its result unchecked.
  for (int r = 0; r < 35; ++r)
    for (int c = 0; c < 6; ++c)
      StringGrid1->setItem(r, c, new QTableWidgetItem);
  StringGrid1->setWordWrap(false);
  StringGrid1->verticalHeader()->setDefaultSectionSize(StringGrid1->fontMetrics().height() + 6);
  resize(560, 620);
}

// Places the window beside the panel and writes the fixed texts; the numbers come from
// RefreshLabelBuffer. It has to be called before show, as Button8Click does.
void TBuffer_Label::FormShow(const QWidget *panel) {
  if (panel) {
    // The window goes to the left of the panel if it fits there, otherwise to the screen's left
    // edge. At a width of 560, a panel at x = 700 gives 140 and a panel at x = 300 gives 0.
    const int left = width() < panel->x() ? panel->x() - width() : 0;
    move(left, panel->y());
  }
  const char *heads[6] = {"Parameter", "Motor Posit.", "Length (dmm)",
                          "Parameter", "Motor Posit.", "Length (dmm)"};
  for (int c = 0; c < 6; ++c)
    StringGrid1->item(0, c)->setText(U(heads[c]));
  StringGrid1->item(1, 0)->setText(QStringLiteral("Ptr In"));
  StringGrid1->item(2, 0)->setText(QStringLiteral("Ptr Out"));
  for (int i = 0; i < 32; ++i) {
    // The first 32 labels start in row 3, under the heading and the two pointer rows, and label i
    // + 32 stands beside label i.
    StringGrid1->item(i + 3, 0)->setText(QStringLiteral("Label %1").arg(i));
    StringGrid1->item(i + 3, 3)->setText(QStringLiteral("Label %1").arg(i + 32));
  }
  QFont bold = StringGrid1->font();
  bold.setBold(true);
  for (int c = 0; c < 6; ++c)
    StringGrid1->item(0, c)->setFont(bold);
  StringGrid1->resizeColumnsToContents();
  // Columns 1 and 4 take the motor positions, which are still missing when the columns are first
  // sized, so they get at least 90 pixels.
  for (int c = 1; c < 6; c += 3)
    StringGrid1->setColumnWidth(c, std::max(StringGrid1->columnWidth(c), 90));
}

// ============================================================================
// The panel

TFormLabelling::TFormLabelling(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FormLabelling"));
  setWindowTitle(U(LabellingCaption(Labelling_Variant, Config.Interface)));

  auto button = [this](QPushButton *&b, const char *name, const char *text) {
    b = new QPushButton(U(text), this);
    b->setObjectName(QLatin1String(name));
    return b;
  };
  auto *top = new QHBoxLayout;
  top->addWidget(button(BitBtn3, "BitBtn3", "O&pen Config"));
  top->addWidget(button(BitBtn6, "BitBtn6", "&Save Config"));
  top->addSpacing(12);
  top->addWidget(button(BitBtn1, "BitBtn1", " &Read All"));
  top->addWidget(button(BitBtn2, "BitBtn2", " &Write All"));
  top->addWidget(button(BitBtn4, "BitBtn4", "S&tore in NVRAM"));
  top->addWidget(button(BitBtn5, "BitBtn5", "&Restore Defaults"));
  top->addStretch(1);
  top->addWidget(button(ButtonGraphTuning, "ButtonGraphTuning", "Graph Tuning"));
  BitBtn4->setToolTip(QStringLiteral("Store current drive parameters to non volatile RAM"));
  BitBtn5->setToolTip(QStringLiteral("Restore drive's default parameters"));

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  // The tabs are built before currentChanged is connected below: adding the first tab already
  // emits that signal, and its handler stops Timer1, which does not exist yet at this point.
  BuildTabs();

  auto *v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addWidget(PageControl1, 1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  Timer1->setSingleShot(true); // re-armed at the end of each tick
  connect(Timer1, &QTimer::timeout, this, &TFormLabelling::Timer1Timer);

  Open1 = FileKindDialog(this, "Open1", "Open Configuration File", "Configuration Files (*.cfg)",
                         "cfg", false);
  Save1 = FileKindDialog(this, "Save1", "Save Configuration File", "Configuration Files (*.cfg)",
                         "cfg", true);
  ADV_OPTS = new TADV_OPTS(this);
  OUT_POL1 = new TOUT_POL1(this);
  Buffer_Label = new TBuffer_Label(this);

  connect(BitBtn1, &QPushButton::clicked, this, &TFormLabelling::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TFormLabelling::BitBtn2Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TFormLabelling::BitBtn3Click);
  connect(BitBtn6, &QPushButton::clicked, this, &TFormLabelling::BitBtn6Click);
  connect(BitBtn4, &QPushButton::clicked, this, &TFormLabelling::BitBtn4Click);
  connect(BitBtn5, &QPushButton::clicked, this, &TFormLabelling::BitBtn5Click);
  connect(ButtonGraphTuning, &QPushButton::clicked, this, &TFormLabelling::ButtonGraphTuningClick);
  // Entering the Debug tab starts the poll and a change to another tab stops it, so the drive is
  // not polled for values out of view.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    if (PageControl1->currentWidget() == TabSheet7)
      TabSheet7Show();
    else
      TabSheet7Hide();
  });
  ResizeForTheme(this, 1000, 620);
}

TFormLabelling::~TFormLabelling() = default;

// Returns null for an unknown name and also for a field shown by another kind of control, as only
// fields of the Edit kind get an entry in Edits.
QLineEdit *TFormLabelling::FieldEdit(const char *name) const {
  const LabDriveField *f = FindLabFieldByName(name);
  return f ? Edits[static_cast<size_t>(LabMapPosition(f->offset))] : nullptr;
}

// Works in three steps: the pages with their grids, then the controls of the drive map in map
// order, then the parts the map does not describe. The later steps rely on the grids already
// sitting in their pages.
void TFormLabelling::BuildTabs() {
  std::array<QWidget *, TabCount> tabs{};
  std::array<RowGrid, TabCount> grids{};
  // Rows per column for each tab, in the order of LabTab. The two compensation tabs must keep 4,
  // because their check boxes are placed by hand in grid row 4.
  const int perColumn[TabCount] = {8, 8, 4, 10, 6, 4, 4, 12};
  for (int t = 0; t < TabCount; ++t) {
    tabs[static_cast<size_t>(t)] = new QWidget(PageControl1);
    tabs[static_cast<size_t>(t)]->setObjectName(QStringLiteral("TabSheet%1").arg(t + 1));
    auto *outer = new QVBoxLayout(tabs[static_cast<size_t>(t)]);
    QWidget *host = tabs[static_cast<size_t>(t)];
    if (t == TabOnLine || t == TabCompProd || t == TabCompBlade) {
      const char *titles[3] = {"On-Line Parameters (double click to change parameter immediately) ",
                               "Labels Compensation on product Parameters",
                               "Labels Compensation on the blade Parameters"};
      auto *group = new QGroupBox(U(titles[t == TabOnLine ? 0 : t == TabCompProd ? 1 : 2]), host);
      outer->addWidget(group);
      host = group;
    }
    auto *grid = new QGridLayout;
    // A grid becomes either a nested layout of the page or the own layout of the group box, which
    // is why the two cases attach it differently.
    if (host == tabs[static_cast<size_t>(t)])
      outer->addLayout(grid);
    else
      static_cast<QGroupBox *>(host)->setLayout(grid);
    outer->addStretch(1);
    grids[static_cast<size_t>(t)] = RowGrid{grid, perColumn[t]};
    grid->setColumnStretch(9, 1); // the rows keep their width on a wide window
    PageControl1->addTab(tabs[static_cast<size_t>(t)], U(LabTabNames[t]));
  }
  TabSheet7 = tabs[TabDebug];
  // Gives the widget a control must have as parent: the group box on the tabs that have one,
  // otherwise the page. It works because each grid was attached to a layout or box above.
  auto hostOf = [&](LabTab t) { return grids[t].grid->parentWidget(); };

  // The lists are created before the walk over the map, which only places them in their rows.
  ELEC_GEAR_CONF = ListOf(hostOf(TabOnLine), "ELEC_GEAR_CONF", kElecGearItems);
  PRINT_CHECK_TYPE = ListOf(hostOf(TabPrintCode), "PRINT_CHECK_TYPE", kCheckTypeItems);
  CODE_CHECK_TYPE = ListOf(hostOf(TabPrintCode), "CODE_CHECK_TYPE", kCheckTypeItems);
  LAYOUT_CONFIG = ListOf(hostOf(TabConf), "LAYOUT_CONFIG", kLayoutItems);
  INPUT_CONF = ListOf(hostOf(TabConf), "INPUT_CONF", kInputConfItems);
  INPUT_CONF->setEnabled(false);
  IN_EDGE_CONF = ListOf(hostOf(TabConf), "IN_EDGE_CONF", kInEdgeItems);
  ADJ_LAB_FACTOR = new QSpinBox(hostOf(TabOnLine));
  ADJ_LAB_FACTOR->setObjectName(QStringLiteral("ADJ_LAB_FACTOR"));
  ADJ_LAB_FACTOR->setRange(1, 10);

  auto *dbl = new DoubleClickFilter(this, [this](QObject *o) {
    if (auto *e = qobject_cast<QLineEdit *>(o))
      EditDblClick(e);
  });
  // Input and edge configuration share one map entry, and the walk places the edge list for it.
  // The input list therefore gets its row by hand, ahead of the mapped ones.
  grids[TabConf].Add(hostOf(TabConf), "Input Configuration:", INPUT_CONF);
  for (size_t i = 0; i < LabDriveMap.size(); ++i) {
    const LabDriveField &f = LabDriveMap[i];
    QWidget *host = hostOf(f.tab);
    RowGrid &g = grids[f.tab];
    switch (f.control) {
    case LabControl::Edit: {
      auto *e = new QLineEdit(host);
      e->setObjectName(QLatin1String(f.name));
      e->setAlignment(Qt::AlignRight);
      e->setMinimumWidth(70);
      // A write size of 0 marks a field the drive only reports, so its edit shows the value but
      // takes no input.
      if (f.writeSize == 0)
        e->setEnabled(false);
      // These edits cannot be typed into; a double click opens EditDblClick, which writes the new
      // value to the drive at once. The other edits wait for Write All.
      if (f.tab == TabOnLine && FindLabOnlineEditor(f.name)) {
        e->setReadOnly(true);
        e->installEventFilter(dbl);
      }
      Edits[i] = e;
      g.Add(host, f.caption, e, f.unit);
      break;
    }
    case LabControl::List:
      // Lists are told apart by record offset, and anything other than 44 and 192 becomes the code
      // check list. A further List entry in the map needs its own case here.
      g.Add(host, f.caption,
            f.offset == 44    ? ELEC_GEAR_CONF
            : f.offset == 192 ? PRINT_CHECK_TYPE
                              : CODE_CHECK_TYPE);
      break;
    case LabControl::Layout:
      g.Add(host, f.caption, LAYOUT_CONFIG);
      break;
    case LabControl::InputConfig:
      g.Add(host, f.caption, IN_EDGE_CONF);
      break;
    case LabControl::Spin:
      g.Add(host, f.caption, ADJ_LAB_FACTOR);
      break;
    // The special word gets no row of its own: its bits appear in the two lists added after this
    // loop and in the two dialogs.
    case LabControl::SpecialWord:
      break;
    }
  }
  SW_ENABLE = ListOf(hostOf(TabOnLine), "SW_ENABLE", kOffOnItems);
  grids[TabOnLine].Add(hostOf(TabOnLine), "Enable:", SW_ENABLE);
  ML_FUNCT = ListOf(hostOf(TabOnLine), "ML_FUNCT", kMlFunctItems);
  grids[TabOnLine].Add(hostOf(TabOnLine), "Mislabel Function:", ML_FUNCT);
  AUTO_LEARN = ListOf(hostOf(TabOnLine), "AUTO_LEARN", kOffOnItems);
  // A fixed display: the list is disabled, and its index is not taken back into the record.
  AUTO_LEARN->setCurrentIndex(1);
  AUTO_LEARN->setEnabled(false);
  grids[TabOnLine].Add(hostOf(TabOnLine), "Autolearning Label:", AUTO_LEARN);
  ENABLE_LAB_COMP =
      new QCheckBox(QStringLiteral("Enable Labels Compensation on product"), hostOf(TabCompProd));
  ENABLE_LAB_COMP->setObjectName(QStringLiteral("ENABLE_LAB_COMP"));
  // Row 4 lies just below the four rows (0 to 3) these tabs use per column, and the box spans the
  // caption, control and unit columns.
  grids[TabCompProd].grid->addWidget(ENABLE_LAB_COMP, 4, 0, 1, 3);
  ENABLE_LAB_COMP_EXT = new QCheckBox(QStringLiteral("Enable Labels Compensation on the blade"),
                                      hostOf(TabCompBlade));
  ENABLE_LAB_COMP_EXT->setObjectName(QStringLiteral("ENABLE_LAB_COMP_EXT"));
  grids[TabCompBlade].grid->addWidget(ENABLE_LAB_COMP_EXT, 4, 0, 1, 3);

  // The I/O configuration table, the radio buttons and the dialogs' buttons.
  QWidget *conf = tabs[TabConf];
  auto *ioBox = new QGroupBox(QStringLiteral("I/O Configuration"), conf);
  auto *io = new QGridLayout(ioBox);
  Label68 = Label(ioBox, "Label68", "Input");
  io->addWidget(Label68, 0, 0);
  io->addWidget(Label(ioBox, "Label69", "Function"), 0, 1);
  for (int i = 0; i < 12; ++i) {
    IoNames[static_cast<size_t>(i)] = new QLabel(ioBox);
    IoFunctions[static_cast<size_t>(i)] = new QLabel(ioBox);
    IoNames[static_cast<size_t>(i)]->setObjectName(QStringLiteral("IoName%1").arg(i + 1));
    IoFunctions[static_cast<size_t>(i)]->setObjectName(QStringLiteral("IoFunction%1").arg(i + 1));
    io->addWidget(IoNames[static_cast<size_t>(i)], i + 1, 0);
    io->addWidget(IoFunctions[static_cast<size_t>(i)], i + 1, 1);
  }
  io->setColumnStretch(1, 1);
  RadioButton1 = new QRadioButton(QStringLiteral("Inputs"), conf);
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton1->setChecked(true);
  RadioButton2 = new QRadioButton(QStringLiteral("Outputs"), conf);
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  Button9 = new QPushButton(QStringLiteral("Polarity"), conf);
  Button9->setObjectName(QStringLiteral("Button9"));
  Button16 = new QPushButton(QStringLiteral("Advanced Options"), conf);
  Button16->setObjectName(QStringLiteral("Button16"));
  auto *side = new QVBoxLayout;
  side->addWidget(RadioButton1);
  side->addWidget(RadioButton2);
  side->addSpacing(12);
  side->addWidget(Button9);
  side->addWidget(Button16);
  side->addStretch(1);
  auto *ioRow = new QHBoxLayout;
  ioRow->addWidget(ioBox, 1);
  ioRow->addLayout(side);
  // The page's layout holds the parameter grid at 0 and the stretch at 1, so inserting at 1 puts
  // the table between them.
  static_cast<QVBoxLayout *>(conf->layout())->insertLayout(1, ioRow);
  connect(RadioButton1, &QRadioButton::clicked, this, &TFormLabelling::INPUT_CONFChange);
  connect(RadioButton2, &QRadioButton::clicked, this, &TFormLabelling::INPUT_CONFChange);
  // Both lists also signal changes made by code, so LabellingParamsToPanel blocks them while it
  // fills the panel and refreshes the table once at the end.
  connect(INPUT_CONF, &QComboBox::currentIndexChanged, this, &TFormLabelling::INPUT_CONFChange);
  connect(IN_EDGE_CONF, &QComboBox::currentIndexChanged, this, &TFormLabelling::INPUT_CONFChange);
  connect(Button9, &QPushButton::clicked, this, &TFormLabelling::Button9Click);
  connect(Button16, &QPushButton::clicked, this, &TFormLabelling::Button16Click);
  // The on-line editors that write on change: the user's picks only.
  connect(ELEC_GEAR_CONF, &QComboBox::activated, this, &TFormLabelling::ELEC_GEAR_CONFChange);
  connect(SW_ENABLE, &QComboBox::activated, this, &TFormLabelling::SW_ENABLEChange);
  // Unlike activated, valueChanged also fires when code sets the value. The flag keeps showing a
  // record from being sent to the drive as a write.
  connect(ADJ_LAB_FACTOR, &QSpinBox::valueChanged, this, [this] {
    if (!filling_)
      ADJ_LAB_FACTORChange();
  });

  // ---- Debug ----
  auto *debug =
      new QGroupBox(QStringLiteral("Application Debug (For Vorn technicians)"), TabSheet7);
  static_cast<QVBoxLayout *>(TabSheet7->layout())->insertWidget(0, debug, 1);
  auto *dh = new QHBoxLayout(debug);
  auto *values = new QGridLayout;
  // The edits take the first ten entries of LabDebugValues; Timer1Timer shows the entries after
  // them as check boxes.
  for (size_t i = 0; i < DebugEdits.size(); ++i) {
    DebugEdits[i] = ReadOnlyField(debug, LabDebugValues[i].control);
    DebugEdits[i]->setAlignment(Qt::AlignRight);
    values->addWidget(new QLabel(U(kDebugCaptions[i]), debug), static_cast<int>(i), 0);
    values->addWidget(DebugEdits[i], static_cast<int>(i), 1);
  }
  GADJ_DEBUG = ReadOnlyField(debug, "GADJ_DEBUG");
  GADJ_DEBUG->setAlignment(Qt::AlignRight);
  values->addWidget(new QLabel(QStringLiteral("Gear Ratio Adjust (%):"), debug), 10, 0);
  values->addWidget(GADJ_DEBUG, 10, 1);
  auto *buttons = new QGridLayout;
  int b = 0;
  for (const LabCommand &c : LabCommands) {
    auto *pb = new QPushButton(U(c.caption), debug);
    pb->setObjectName(QLatin1String(c.button));
    // The counter reset button goes into row 7 of the values, beside the total counter it resets,
    // and so does not use up a cell in the button grid.
    if (std::string(c.button) == "Button5") {
      values->addWidget(pb, 7, 2);
    } else {
      buttons->addWidget(pb, b / 2, b % 2);
      ++b;
    }
    // Captures a reference to the table entry, not a copy, so LabCommands has to outlive the
    // button.
    connect(pb, &QPushButton::clicked, this, [this, &c] { CommandClick(c); });
  }
  Button8 = new QPushButton(QStringLiteral("Labels Buffer"), debug);
  Button8->setObjectName(QStringLiteral("Button8"));
  // b has counted the placed command buttons, so this one takes the next free cell of the
  // two-column grid.
  buttons->addWidget(Button8, b / 2, b % 2);
  connect(Button8, &QPushButton::clicked, this, &TFormLabelling::Button8Click);
  auto *left = new QVBoxLayout;
  left->addLayout(values);
  left->addLayout(buttons);
  left->addStretch(1);
  dh->addLayout(left);

  // Makes 32 boxes in four rows of eight, with the box index equal to the bit number. The group is
  // disabled against clicks, while setChecked from the poll still works.
  auto bitsGroup = [&](const char *title, const char *prefix, std::array<QCheckBox *, 32> &boxes) {
    auto *g = new QGroupBox(U(title), debug);
    auto *grid = new QGridLayout(g);
    grid->setSpacing(2);
    for (int i = 0; i < 32; ++i) {
      auto *c = new QCheckBox(QString::number(i), g);
      c->setObjectName(QStringLiteral("%1_Bit%2").arg(QLatin1String(prefix)).arg(i));
      boxes[static_cast<size_t>(i)] = c;
      grid->addWidget(c, i / 8, i % 8);
    }
    g->setEnabled(false);
    return g;
  };
  auto *status = new QGroupBox(QStringLiteral("Labelling Status"), debug);
  auto *sg = new QGridLayout(status);
  int s = 0;
  for (int i = 0; i < 13; ++i) {
    // Bits without a caption get no box, and the poll checks for that. s counts the boxes placed,
    // six to a column: bit 11 is the tenth box (s = 9) and lands in row 3 of column 1.
    if (!kStatusCaptions[i])
      continue;
    auto *c = new QCheckBox(U(kStatusCaptions[i]), status);
    c->setObjectName(QStringLiteral("LS_Bit%1").arg(i));
    LS_Bit[static_cast<size_t>(i)] = c;
    sg->addWidget(c, s % 6, s / 6);
    ++s;
  }
  status->setEnabled(false);
  auto *right = new QVBoxLayout;
  right->addWidget(status);
  right->addWidget(bitsGroup("Buffer Print Check", "BPC", BPC_Bit));
  right->addWidget(bitsGroup("Buffer Code Check", "BCC", BCC_Bit));
  right->addStretch(1);
  dh->addLayout(right, 1);
}

// ---------------------------------------------------------------------------
// Boxes, dialogs and the guards

QMessageBox::StandardButton TFormLabelling::Box(const char *text, const char *caption,
                                                QMessageBox::Icon icon,
                                                QMessageBox::StandardButtons buttons) {
  // With a hook set, its return value stands for the user's answer and no modal box opens; callers
  // cannot tell the difference.
  if (MessageBoxHook)
    return MessageBoxHook(U(text), U(caption), icon, buttons);
  QMessageBox box(icon, U(caption), U(text), buttons, this);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

// Returns when the dialog is closed, or when the hook returns. Callers get no result, because the
// dialogs store their choices themselves on OK.
void TFormLabelling::RunDialog(QDialog *d) {
  if (DialogHook)
    DialogHook(d);
  else
    d->exec();
}

// Returns an empty string when the user cancels, which callers take as nothing to do. An empty
// start folder leaves the dialog where it was, and the folder is set before the hook so that the
// hook sees it too.
QString TFormLabelling::AskFile(QFileDialog *d, const char *startDir) {
  if (*startDir)
    d->setDirectory(QString::fromLocal8Bit(startDir));
  if (FileDialogHook)
    return FileDialogHook(d);
  if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty())
    return {};
  return d->selectedFiles().first();
}

// Returns true, after telling the user, when a graph acquisition has reserved CAN reception. A
// caller then just returns, without a message of its own.
bool TFormLabelling::LinkHeldByAcquisition() {
  if (!CanReceiveReserved())
    return false;
  Error(kMsgLabAcquiring);
  return true;
}

// The link is checked first, so the acquisition message appears only when a drive is connected.
bool TFormLabelling::Ready() { return CheckConnected() && !LinkHeldByAcquisition(); }

// Runs steps on the active node and returns true on success. steps follows the transfer functions:
// 0 is success, anything else a failure, which is reported with the given text.
bool TFormLabelling::OnDrive(const std::function<int(int node)> &steps, const char *error) {
  int failed = 0;
  {
    // The inner block ends the drive operation before the error box opens; otherwise the operation
    // would last until the user closed the box.
    DriveOperation op;
    failed = steps(ActiveNodeId.load());
  }
  if (failed)
    Error(error);
  return !failed;
}

// Checks the firmware as a drive operation and returns true, after the message, when the panel
// must not go on. The title and lists are refreshed in both cases, so callers must expect the
// lists to be refilled.
bool TFormLabelling::FirmwareRefused() {
  bool refused = false;
  {
    DriveOperation op;
    refused = CheckLabellingFirmware(ActiveNodeId.load());
  }
  ApplyLabellingVariant();
  if (refused)
    Error(kMsgLabFirmware);
  return refused;
}

// ---------------------------------------------------------------------------
// Showing

void TFormLabelling::showEvent(QShowEvent *e) {
  // Spontaneous show events come from the window system, for example when a minimized window is
  // restored. Running FormShow for them would overwrite typed values with the record and jump back
  // to the first tab.
  if (!e->spontaneous())
    FormShow();
  QWidget::showEvent(e);
}

void TFormLabelling::closeEvent(QCloseEvent *e) {
  // Without this the poll would go on until its next tick found the window hidden.
  Timer1->stop();
  QWidget::closeEvent(e);
}

// The lists are refilled first and the record shown afterwards, so the indexes are set on the
// final items. Returning to the first tab also means that polling resumes only when the Debug tab
// is opened again.
void TFormLabelling::FormShow() {
  ButtonGraphTuning->setVisible(Config.Interface == 3);
  ApplyLabellingVariant();
  LabellingParamsToPanel();
  PageControl1->setCurrentIndex(0);
}

void TFormLabelling::ApplyLabellingVariant() {
  setWindowTitle(U(LabellingCaption(Labelling_Variant, Config.Interface)));
  for (int i = 0; i < PageControl1->count(); ++i)
    PageControl1->setTabVisible(i, true);
  BitBtn5->setText(QStringLiteral("&Restore Defaults"));
  // FillItems keeps the selection. Write All depends on this, as its firmware check runs this
  // method before the controls are taken into the record.
  FillItems(LAYOUT_CONFIG, kLayoutItems);
  FillItems(INPUT_CONF, kInputConfItems);
}

// Shows the record in two steps: the free function turns it into plain texts and indexes, and
// these are then set on the widgets. Used after a read, a file load and when the form is shown.
void TFormLabelling::LabellingParamsToPanel() {
  LabPanelState p;
  // The namespace is written out because this method has the same name and hides the free
  // function.
  tavrin::LabellingParamsToPanel(Labelling_Params, p);
  // Marks the values as coming from code, not from the user, so the spin box handler sends nothing
  // to the drive.
  filling_ = true;
  {
    const QSignalBlocker b1(ELEC_GEAR_CONF), b2(PRINT_CHECK_TYPE), b3(CODE_CHECK_TYPE),
        b4(LAYOUT_CONFIG), b5(INPUT_CONF), b6(IN_EDGE_CONF), b7(ML_FUNCT), b8(SW_ENABLE),
        b9(ADJ_LAB_FACTOR);
    for (size_t i = 0; i < Edits.size(); ++i)
      if (Edits[i])
        Edits[i]->setText(U(p.text[i]));
    ELEC_GEAR_CONF->setCurrentIndex(p.elecGear);
    PRINT_CHECK_TYPE->setCurrentIndex(p.printCheckType);
    CODE_CHECK_TYPE->setCurrentIndex(p.codeCheckType);
    LAYOUT_CONFIG->setCurrentIndex(p.layout);
    INPUT_CONF->setCurrentIndex(p.inputConf);
    IN_EDGE_CONF->setCurrentIndex(p.inEdge);
    ML_FUNCT->setEnabled(true);
    ML_FUNCT->setCurrentIndex(p.mlFunct);
    SW_ENABLE->setCurrentIndex(p.swEnable);
    ENABLE_LAB_COMP->setChecked(p.enableLabComp);
    ENABLE_LAB_COMP_EXT->setChecked(p.enableLabCompExt);
    ADJ_LAB_FACTOR->setValue(p.adjLabFactor);
    AUTO_LEARN->setCurrentIndex(1);
  }
  filling_ = false;
  // The lists were blocked above, so the I/O table has to be brought up to date by hand.
  INPUT_CONFChange();
}

// The counterpart of LabellingParamsToPanel. It merges into the record and does not replace it: an
// edit without a number or a list at -1 leaves its field as it was, and positions without an edit
// pass an empty text.
void TFormLabelling::PanelToLabellingParams() {
  LabPanelState p;
  for (size_t i = 0; i < Edits.size(); ++i)
    if (Edits[i])
      p.text[i] = Edits[i]->text().toStdString();
  p.elecGear = ELEC_GEAR_CONF->currentIndex();
  p.printCheckType = PRINT_CHECK_TYPE->currentIndex();
  p.codeCheckType = CODE_CHECK_TYPE->currentIndex();
  p.layout = LAYOUT_CONFIG->currentIndex();
  p.inputConf = INPUT_CONF->currentIndex();
  p.inEdge = IN_EDGE_CONF->currentIndex();
  p.mlFunct = ML_FUNCT->currentIndex();
  p.swEnable = SW_ENABLE->currentIndex();
  p.enableLabComp = ENABLE_LAB_COMP->isChecked();
  p.enableLabCompExt = ENABLE_LAB_COMP_EXT->isChecked();
  p.adjLabFactor = ADJ_LAB_FACTOR->value();
  tavrin::PanelToLabellingParams(p, Labelling_Params);
}

// Rebuilds the twelve rows of the I/O table for the chosen input configuration, for inputs or
// outputs by the radio buttons. The edge list triggers it too, although its index is not an
// argument here.
void TFormLabelling::INPUT_CONFChange() {
  FillLabIoTable(io_, INPUT_CONF->currentIndex(), RadioButton2->isChecked());
  Label68->setText(U(io_.heading));
  for (size_t i = 0; i < 12; ++i) {
    IoNames[i]->setText(U(io_.names[i]));
    IoFunctions[i]->setText(U(io_.functions[i]));
  }
  // A false flag leaves the list in whatever state it had.
  if (io_.elecGearEnabled)
    ELEC_GEAR_CONF->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Transfers and files

void TFormLabelling::ReadAllFromDrive() {
  // Other actions also call this after a successful write, so the panel ends up showing what the
  // drive holds and not what was sent.
  if (!Ready())
    return;
  // With a refused firmware the record is cleared and shown, so no values from an earlier drive
  // stay on the panel.
  if (FirmwareRefused()) {
    Labelling_Params = LabellingParamsRecord{};
    LabellingParamsToPanel();
    return;
  }
  // The controls change only after a complete read. If it fails midway, the record holds the
  // fields read so far and zeros for the rest, while the controls keep their earlier contents.
  if (OnDrive([](int node) { return ReadLabellingParams(node); }, kMsgLabRead))
    LabellingParamsToPanel();
}

void TFormLabelling::BitBtn1Click() { ReadAllFromDrive(); }

// The checks come first, so a refused firmware leaves the record untouched. After them the
// controls go into the record, the record to the drive, and a full read brings the result back.
void TFormLabelling::BitBtn2Click() {
  if (!Ready() || FirmwareRefused())
    return;
  PanelToLabellingParams();
  // One box per warning; they inform only, and the write goes ahead afterwards.
  for (const std::string &w : LabellingZeroWarnings(Labelling_Params))
    Box(w.c_str(), "Warning", QMessageBox::Warning);
  if (OnDrive([](int node) { return WriteLabellingParams(node); }, kMsgLabWrite))
    ReadAllFromDrive();
}

// Loads a file into the record and shows it; nothing is sent to the drive until Write All. The
// panel is refilled even when loading fails, from a record the failed load left unchanged.
void TFormLabelling::BitBtn3Click() {
  const QString path = AskFile(Open1, Config.LoadDir);
  if (path.isEmpty())
    return;
  std::string error;
  if (!LoadLabellingConfig(QFile::encodeName(path).toStdString(), Labelling_Params, error))
    Error(error.c_str());
  // The folder is remembered even if the file was not accepted, so the next dialog opens where the
  // user was last looking.
  StoreFolder(Config.LoadDir, path);
  LabellingParamsToPanel();
}

void TFormLabelling::BitBtn6Click() {
  const QString path = AskFile(Save1, Config.SaveDir);
  if (path.isEmpty())
    return;
  // Taken only after a file has been chosen, so cancelling the dialog leaves the record alone. The
  // file gets what the controls show, including values not yet written to the drive.
  PanelToLabellingParams();
  std::string error;
  if (!SaveLabellingConfig(QFile::encodeName(path).toStdString(), Labelling_Params, error))
    Error(error.c_str());
  StoreFolder(Config.SaveDir, path);
}

// Stores the parameters the drive holds now; values changed on the panel but not yet written are
// not included. CommandClick also uses it to keep a counter reset.
void TFormLabelling::BitBtn4Click() {
  if (!Ready() || FirmwareRefused())
    return;
  if (OnDrive([](int node) { return int(StoreParameters(node)); }, kMsgLabStoreFailed))
    Box(kMsgLabStored, "System Message", QMessageBox::Information);
}

// Acts on the drive only: record and controls keep their values until the next Read All.
void TFormLabelling::BitBtn5Click() {
  if (!Ready() || FirmwareRefused())
    return;
  if (OnDrive([](int node) { return int(RestoreParameters(node)); }, kMsgLabRestoreFailed))
    Box(kMsgLabRestored, "System Message", QMessageBox::Information);
}

void TFormLabelling::Button9Click() { RunDialog(OUT_POL1); }

void TFormLabelling::Button16Click() {
  RunDialog(ADV_OPTS);
  INPUT_CONFChange();
}

void TFormLabelling::ButtonGraphTuningClick() {
  // The graph window is optional, and without one the button does nothing.
  if (!Graph)
    return;
  Graph->show();
  Graph->raise();
}

// ---------------------------------------------------------------------------
// On-line editors

void TFormLabelling::EditDblClick(QLineEdit *edit) {
  // The entry supplies the object index for the write. Null means the edit has no on-line editor,
  // and the double click is ignored.
  const LabDriveField *editor = FindLabOnlineEditor(edit->objectName().toStdString());
  if (!editor || !CheckConnected())
    return;
  bool ok = false;
  const QString caption = QStringLiteral("Update Value"),
                prompt = QStringLiteral("Insert Item New Value");
  const QString text = InputHook ? InputHook(caption, prompt, edit->text(), ok)
                                 : QInputDialog::getText(this, caption, prompt, QLineEdit::Normal,
                                                         edit->text(), &ok);
  // Cancelling or leaving the text as it was writes nothing to the drive.
  if (!ok || text == edit->text())
    return;
  int32_t value = 0;
  // Text after the digits is ignored and large values saturate: "12abc" gives 12 and "99999999999"
  // gives 2147483647. A text that does not start with a number is rejected here.
  if (!ScanLabNumber(text.toStdString(), value)) {
    Error(kMsgLabNoNumber);
    return;
  }
  // Checked directly before the write and not at the start, since the input box can stay open for
  // any length of time.
  if (LinkHeldByAcquisition())
    return;
  if (OnDrive([&](int node) { return WriteObjIndex(node, editor->index, 0, value, 4); },
              kMsgLabWrite))
    ReadAllFromDrive();
}

void TFormLabelling::ELEC_GEAR_CONFChange() {
  if (!Ready())
    return;
  const int item = ELEC_GEAR_CONF->currentIndex();
  if (item < 0)
    return;
  // The record is updated before the write; after a successful write the full read replaces it
  // with the drive's values.
  Labelling_Params.at(44) = item;
  if (OnDrive([item](int node) { return WriteObjIndex(node, 0x211F, 0, item, 4); }, kMsgLabWrite))
    ReadAllFromDrive();
}

// Runs on each change of the spin box, so stepping from 3 to 6 sends three writes. No read
// follows, and the record takes the new factor when the controls are next collected.
void TFormLabelling::ADJ_LAB_FACTORChange() {
  if (!Ready())
    return;
  const int factor = ADJ_LAB_FACTOR->value();
  OnDrive([factor](int node) { return WriteObjIndex(node, 0x210A, 0, factor, 4); }, kMsgLabWrite);
}

void TFormLabelling::SW_ENABLEChange() {
  if (!Ready())
    return;
  const int item = SW_ENABLE->currentIndex();
  if (item < 0)
    return;
  OnDrive(
      [item](int node) {
        // Reads the word from the drive and changes the enable setting in that, not in the record,
        // so special functions edited but not yet written are not sent along. The read leaves its
        // result in SdoValue, which must be used before another transfer. If the read fails, the
        // || skips the write.
        return ReadObjIndex(node, 0x210E, 0) != 0 ||
               WriteObjIndex(
                   node, 0x210E, 0,
                   static_cast<int>(SwitchEnableWord(static_cast<uint32_t>(SdoValue), item)),
                   4) != 0;
      },
      kMsgLabWrite);
}

// ---------------------------------------------------------------------------
// Debug tab

void TFormLabelling::TabSheet7Show() {
  // Without a link the poll does not start, and the tab has to be entered again after connecting.
  // Otherwise the first values come one timer interval later.
  if (!CheckConnected())
    return;
  Timer1->start();
}

void TFormLabelling::TabSheet7Hide() { Timer1->stop(); }

// Reads object 0x3010 into the buffer window: sub-index 0 is the in pointer, 1 the out pointer and
// 2 to 65 the 64 positions, so label 5 is sub-index 7. It opens no drive operation and relies on
// the caller's. The first failed read sets failed and returns, leaving the cells already written.
void TFormLabelling::RefreshLabelBuffer(bool &failed) {
  const int node = ActiveNodeId.load();
  QTableWidget *g = Buffer_Label->StringGrid1;
  std::array<uint16_t, 64> pos{};
  if (ReadObjIndex(node, 0x3010, 0) != 0)
    return void(failed = true);
  const uint16_t ptrIn = static_cast<uint16_t>(SdoValue);
  g->item(1, 1)->setText(QString::number(ptrIn));
  if (ReadObjIndex(node, 0x3010, 1) != 0)
    return void(failed = true);
  g->item(2, 1)->setText(QString::number(static_cast<uint16_t>(SdoValue)));
  for (int i = 0; i < 64; ++i) {
    if (ReadObjIndex(node, 0x3010, i + 2) != 0)
      return void(failed = true);
    pos[static_cast<size_t>(i)] = static_cast<uint16_t>(SdoValue);
    const LabBufferCell c = LabBufferPositionCell(i);
    g->item(c.row, c.column)->setText(QString::number(pos[static_cast<size_t>(i)]));
  }
  // A second pass, because LabelLength works on the whole array of positions, which is complete
  // only now. The entry at the in pointer gets an empty length cell.
  for (int i = 0; i < 64; ++i) {
    const LabBufferCell c = LabBufferPositionCell(i);
    const int32_t len = LabelLength(Labelling_Params, pos, i);
    g->item(c.row, c.column + 1)->setText(i == ptrIn ? QString() : QString::number(len));
  }
}

// One tick of the poll: reads the debug values in table order, then the label buffer if its window
// is open, then the gear adjustment. The timer fires once per start, so each path out of here
// decides whether polling goes on.
void TFormLabelling::Timer1Timer() {
  // The graph acquisition owns the CAN queue: the poll waits for its end.
  if (CanReceiveReserved()) {
    Timer1->start();
    return;
  }
  const int node = ActiveNodeId.load();
  bool failed = false;
  {
    DriveOperation op;
    for (size_t i = 0; i < LabDebugValues.size() && !failed; ++i) {
      const LabDebugValue &d = LabDebugValues[i];
      int32_t v = 0;
      // Entries with an object index are read as objects; an index of 0 means the value is
      // addressed by its row and arrives as four raw bytes.
      if (d.index) {
        failed = ReadObjIndex(node, d.index, 0) != 0;
        v = SdoValue;
      } else {
        uint8_t buf[4] = {};
        failed = ReadObj(node, d.row, buf);
        // The bytes come lowest first: 10 27 00 00 in hex is 0x2710, or 10000. The top byte is
        // widened to unsigned before the shift, as shifting it as an int could reach the sign bit.
        v = static_cast<int32_t>(buf[0] | buf[1] << 8 | buf[2] << 16 | uint32_t(buf[3]) << 24);
      }
      if (failed)
        break;
      // Only the low 16 bits count for these values, and they are signed: 0xFFFF is shown as -1,
      // not 65535.
      if (d.low16)
        v = static_cast<int16_t>(v);
      if (i < DebugEdits.size()) {
        DebugEdits[i]->setText(QString::number(v));
        continue;
      }
      // The entries after the edits are bit words: 10 is the labelling status, 11 the print check
      // buffer and the next one the code check buffer. The order of LabDebugValues must match.
      auto &boxes = i == 10 ? LS_Bit : i == 11 ? BPC_Bit : BCC_Bit;
      // The status word has boxes for only some of its bits, hence the null check before each one
      // is set.
      for (size_t bit = 0; bit < 32; ++bit)
        if (boxes[bit])
          boxes[bit]->setChecked((static_cast<uint32_t>(v) >> bit) & 1);
    }
    // The buffer takes 66 more reads, so it is refreshed only while its window is open.
    if (!failed && Buffer_Label->isVisible())
      RefreshLabelBuffer(failed);
    if (!failed) {
      failed = ReadObjIndex(node, 0x2118, 0) != 0;
      if (!failed)
        GADJ_DEBUG->setText(QString::number(SdoValue));
    }
  }
  if (failed) {
    Error(kMsgLabNoLink); // the poll stays stopped until the tab is shown again
    return;
  }
  // Tested again at the end of the tick, so that restarting does not undo a stop made by leaving
  // the tab or hiding the window.
  if (isVisible() && PageControl1->currentWidget() == TabSheet7)
    Timer1->start();
}

void TFormLabelling::CommandClick(const LabCommand &c) {
  if (!Ready())
    return;
  // The counter reset is recognised by its button name. It alone asks for confirmation, with
  // anything but Yes cancelling it, and it alone is followed by a store.
  const bool reset = std::string(c.button) == "Button5";
  if (reset && Box(kMsgLabResetCounter, "Warning", QMessageBox::Warning,
                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // The order of the conditions matters: the write runs for every command, and the store to
  // non-volatile memory follows only if the write succeeded and the command was the reset.
  if (OnDrive([&c](int node) { return WriteObjIndex(node, c.index, 0, c.value, c.size); },
              kMsgLabWrite) &&
      reset)
    BitBtn4Click();
}

void TFormLabelling::Button8Click() {
  // Positions the window and rewrites its fixed texts at each opening. The numbers follow with the
  // next tick of the poll, which checks whether this window is visible.
  Buffer_Label->FormShow(this);
  Buffer_Label->show();
}

} // namespace tavrin
