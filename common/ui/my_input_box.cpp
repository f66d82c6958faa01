/*
 * Asks for one masked text in a modal box that is reused from call to call. MyInputBox takes the
 * registered instance, or makes one, and passes the question to Ask, which sets the texts, runs
 * the dialog and empties the edit again. The constructor and destructor keep the registration in
 * g_instance.
 */
#include "common/ui/my_input_box.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/language.h"
#include "common/ui/language_ui.h"
#include "common/ui/theme.h"

namespace tavrin {

namespace {
TMyInputBox *g_instance = nullptr;
constexpr int kCancelText = 263;
} // namespace

TMyInputBox::TMyInputBox(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MyInputBox"));
  setWindowTitle(QStringLiteral("Update Value"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  TntLabel1 = new QLabel(this);
  TntLabel1->setObjectName(QStringLiteral("TntLabel1"));
  TntEdit1 = new QLineEdit(this);
  TntEdit1->setObjectName(QStringLiteral("TntEdit1"));
  TntEdit1->setEchoMode(QLineEdit::Password);
  // 42 is the character code of "*". It is set here as well because the classic look runs without
  // ThemeStyle, which supplies that mask in the other looks.
  TntEdit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
  TntLabel1->setBuddy(TntEdit1);
  TntBitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  TntBitBtn1->setObjectName(QStringLiteral("TntBitBtn1"));
  TntBitBtn1->setDefault(true);
  TntBitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
  TntBitBtn2->setObjectName(QStringLiteral("TntBitBtn2"));
  // Keeps Cancel from becoming the default button when it gets the focus.
  TntBitBtn2->setAutoDefault(false);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(TntBitBtn1);
  buttons->addWidget(TntBitBtn2);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(TntLabel1);
  layout->addWidget(TntEdit1);
  layout->addLayout(buttons);

  connect(TntBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(TntBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(TntEdit1, &QLineEdit::returnPressed, this, &QDialog::accept);

  resize(360, 130);
  // Must follow the resize, since it narrows the present width: 360 becomes 352 in the classic
  // look.
  NarrowForClassic(this);
  if (!g_instance)
    g_instance = this;
}

TMyInputBox::~TMyInputBox() {
  // A later box that was never registered must not clear the entry of the first one.
  if (g_instance == this)
    g_instance = nullptr;
}

TMyInputBox *TMyInputBox::Instance() { return g_instance; }

// The result starts as the default and is replaced only by a non-empty text confirmed with OK.
// With default "5", OK on an emptied edit returns "5" with ok and emptied both true; Cancel
// returns "5" with both false.
QString TMyInputBox::Ask(const QString &caption, const QString &prompt,
                         const QString &defaultText, int language, bool &ok, bool *emptied) {
  setWindowTitle(caption);
  TntLabel1->setText(prompt);
  TntEdit1->setText(defaultText);
  TntBitBtn1->setText(QStringLiteral("OK"));
  TntBitBtn2->setText(LangQText(kCancelText, language));
  ok = exec() == QDialog::Accepted;
  QString result = defaultText;
  if (ok && !TntEdit1->text().isEmpty())
    result = TntEdit1->text();
  // Has to be read before the edit is cleared below, or every OK would count as emptied.
  if (emptied)
    *emptied = ok && TntEdit1->text().isEmpty();
  // The typed text may be a code: keep no copy of it in the box.
  TntEdit1->clear();
  return result;
}

void TMyInputBox::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Centres on the part of the screen left free by task bars, at each show. With 1920 x 1040 free
  // from (0, 0), a 360 x 130 box moves to (780, 455).
  if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - rect().center());
  TntEdit1->setFocus(Qt::OtherFocusReason);
  // The default text is selected, so the first typed character replaces it.
  TntEdit1->selectAll();
}

QString MyInputBox(const QString &caption, const QString &prompt, const QString &defaultText,
                   int language, bool &ok, bool *emptied) {
  TMyInputBox *box = TMyInputBox::Instance();
  if (!box)
    box = new TMyInputBox; // kept for the rest of the run, like the others
  return box->Ask(caption, prompt, defaultText, language, ok, emptied);
}

} // namespace tavrin
