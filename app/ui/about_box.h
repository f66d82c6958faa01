#pragma once
// The About box: product name, version, comments, system and the maker's
// logo, which opens the maker's web site when clicked.

#include <QDialog>

class QLabel;
class QPushButton;

namespace tavrin {

struct AboutVersionInfo {
  QString version; // "a.b.c"
  QString build;   // "d"
  bool experimental = false;
};

// "Release: <v>  (Build: <b>)", or "Experimental: ..." for an experimental build.
QString AboutVersionText(const AboutVersionInfo &info);
// The version of this build.
AboutVersionInfo CurrentAboutVersionInfo();
// The operating system line.
QString OsTypeText();

class TAboutBox : public QDialog {
  Q_OBJECT
public:
  explicit TAboutBox(QWidget *parent = nullptr);

  // Puts the version into `Version`: red for an experimental build, else in
  // the window-text colour. Done on every show with this build's version.
  void RefreshVersion(const AboutVersionInfo &info);

  QLabel *ProductName;
  QLabel *Version;
  QLabel *Comments;
  QLabel *OS_TYPE;
  QLabel *Image1;
  QLabel *Image2;
  QPushButton *OKButton;

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace tavrin
