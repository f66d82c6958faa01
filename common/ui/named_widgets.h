#pragma once
// Small factories for the widgets of the main window's pages and their
// dialogs: each widget is made with its object name.

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/language.h" // ThemeClassic
#include "link/settings.h"

namespace tavrin {

// A combo with a fixed list (not editable), empty ...
inline QComboBox *Combo(QWidget *parent, const char *name) {
  auto *combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(name));
  combo->setEditable(false);
  return combo;
}

// ... or holding `items` (UTF-8 texts) in their order.
template <class Items> QComboBox *Combo(QWidget *parent, const char *name, const Items &items) {
  QComboBox *combo = Combo(parent, name);
  for (const char *item : items)
    combo->addItem(QString::fromUtf8(item));
  return combo;
}

inline QLabel *Label(QWidget *parent, const char *name, const char *text) {
  auto *label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

inline QLineEdit *ReadOnlyField(QWidget *parent, const char *name) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  return edit;
}

// ... and one of a given greatest width.
inline QLineEdit *ReadOnlyField(QWidget *parent, const char *name, int maxWidth) {
  QLineEdit *edit = ReadOnlyField(parent, name);
  edit->setMaximumWidth(maxWidth);
  return edit;
}

// A button with its caption (UTF-8) and, when given, its hint.
inline QPushButton *HintedButton(QWidget *parent, const char *name, const char *caption,
                                 const char *hint = nullptr) {
  auto *b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QLatin1String(name));
  if (hint && *hint)
    b->setToolTip(QString::fromUtf8(hint));
  return b;
}

// A file dialog for one kind of file: open (an existing file) or save (which
// asks before it replaces one), with its filter and default extension.
inline QFileDialog *FileKindDialog(QWidget *parent, const char *name, const char *title,
                                   const char *filter, const char *suffix, bool save) {
  auto *d = new QFileDialog(parent, QString::fromUtf8(title));
  d->setObjectName(QLatin1String(name));
  d->setNameFilter(QString::fromUtf8(filter));
  d->setDefaultSuffix(QString::fromUtf8(suffix));
  d->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  return d;
}

// A dialog's bottom row, on the right: "&OK" (BitBtn2, the default button)
// then "&Cancel" (BitBtn1).
inline QHBoxLayout *OkCancelRow(QWidget *dialog, QPushButton **ok, QPushButton **cancel) {
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  *ok = new QPushButton(QStringLiteral("&OK"), dialog);
  (*ok)->setObjectName(QStringLiteral("BitBtn2"));
  (*ok)->setDefault(true);
  *cancel = new QPushButton(QStringLiteral("&Cancel"), dialog);
  (*cancel)->setObjectName(QStringLiteral("BitBtn1"));
  buttons->addWidget(*ok);
  buttons->addWidget(*cancel);
  return buttons;
}

// Gives a window the size `width` x `height`, 8 pixels narrower with the
// classic theme setting.
inline void ResizeForTheme(QWidget *window, int width, int height) {
  window->resize(Config.Theme == ThemeClassic ? width - 8 : width, height);
}

// Sizes a dialog to its contents, 8 pixels narrower with the classic theme
// setting.
inline void FitToContents(QWidget *dialog) {
  dialog->adjustSize();
  ResizeForTheme(dialog, dialog->width(), dialog->height());
}

} // namespace tavrin
