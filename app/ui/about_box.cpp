/*
 * Builds the About dialog in code and fills its changeable texts late: the constructor leaves the
 * version and system labels empty, and the show handler writes them before the base class sees the
 * event. The version travels from the build macros through a small struct into one formatted line,
 * so RefreshVersion can also display values other than this build's. The second logo is a plain
 * label that becomes clickable through an event filter installed on it by the dialog.
 */
#include "app/ui/about_box.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>

#include "app/access_codes.h"
#include "common/ui/theme.h"
#include "app/version.h"

namespace tavrin {

namespace {

// Paints the logo at the requested size, so no image file is needed. The transparent fill comes
// first because a new pixmap starts with undefined contents, which would show outside the rounded
// corners. The letters are half the height: 20 pixels for h = 40, 15 for h = 30.
QPixmap MakerLogo(int w, int h) {
  QPixmap pm(w, h);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 84, 150));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0, 0, w, h), 6, 6);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(h / 2);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QStringLiteral("VORN"));
  return pm;
}

} // namespace

QString AboutVersionText(const AboutVersionInfo &info) {
  return (info.experimental ? QStringLiteral("Experimental: ") : QStringLiteral("Release: ")) +
         info.version + QStringLiteral("  (Build: ") + info.build + QStringLiteral(")");
}

// Both text macros must be string literals, because QStringLiteral works on nothing else; the
// experimental macro must be a number.
AboutVersionInfo CurrentAboutVersionInfo() {
  return {QStringLiteral(TAVRIN_VERSION_TEXT), QStringLiteral(TAVRIN_BUILD_NUMBER),
          TAVRIN_EXPERIMENTAL != 0};
}

QString OsTypeText() {
  return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() +
         QLatin1Char(' ') + QSysInfo::kernelVersion() + QLatin1Char(')');
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  ProductName = new QLabel(QStringLiteral("Tavrin"), this);
  ProductName->setObjectName(QStringLiteral("ProductName"));
  QFont big = ProductName->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  ProductName->setFont(big);
  Version = new QLabel(this);
  Version->setObjectName(QStringLiteral("Version"));
  Comments = new QLabel(QStringLiteral("The configuration tool for Vorn Drives"), this);
  Comments->setObjectName(QStringLiteral("Comments"));
  Comments->setWordWrap(true);
  OS_TYPE = new QLabel(this);
  OS_TYPE->setObjectName(QStringLiteral("OS_TYPE"));
  OS_TYPE->setWordWrap(true);
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(MakerLogo(96, 40));
  Image2 = new QLabel(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setPixmap(MakerLogo(72, 30));
  Image2->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so the dialog watches the label's events in eventFilter.
  Image2->installEventFilter(this);
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  auto *texts = new QVBoxLayout;
  texts->addWidget(ProductName);
  texts->addWidget(Version);
  texts->addWidget(Comments);
  texts->addWidget(OS_TYPE);
  texts->addStretch(1);
  auto *top = new QHBoxLayout;
  top->addWidget(Image1, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(Image2);
  bottom->addStretch(1);
  bottom->addWidget(OKButton);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);

  resize(440, 230);
  NarrowForClassic(this);
}

// The normal colour is read from the dialog's palette and not from the label's, which may still
// hold the red of an earlier call.
void TAboutBox::RefreshVersion(const AboutVersionInfo &info) {
  Version->setText(AboutVersionText(info));
  QPalette pal = Version->palette();
  pal.setColor(QPalette::WindowText,
               info.experimental ? QColor(Qt::red) : palette().color(QPalette::WindowText));
  Version->setPalette(pal);
}

void TAboutBox::showEvent(QShowEvent *event) {
  RefreshVersion(CurrentAboutVersionInfo());
  OS_TYPE->setText(OsTypeText());
  QDialog::showEvent(event);
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event) {
  if (watched == Image2 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    // The address is a setting; only a web address is opened.
    const QUrl url(QString::fromStdString(GetAccessCodes().MakerWebSite));
    // QUrl stores the scheme in lower case, so capitals in the setting still match. A text without
    // a scheme opens nothing.
    if (url.isValid() && (url.scheme() == QLatin1String("https") ||
                          url.scheme() == QLatin1String("http")))
      QDesktopServices::openUrl(url);
    // The click counts as handled even when no address was opened, so the label does not get it.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

} // namespace tavrin
