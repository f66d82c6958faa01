#pragma once
// What a user would find cut or overlapping in a window as it stands: texts
// wider than the widget that shows them, widgets squeezed below the size
// their contents need, and siblings of one layout on top of each other.
// Each fault is one line naming the widget, for test messages.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QWidget>

#include <string>
#include <vector>

namespace tavrin::test {

namespace detail {

inline std::string Name(const QWidget *w) {
  std::string s = w->objectName().toStdString();
  if (s.empty())
    s = std::string(w->metaObject()->className());
  for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
    if (!p->objectName().isEmpty()) {
      s = p->objectName().toStdString() + "/" + s;
      break;
    }
  return s;
}

inline QString Plain(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

// Parts of compound widgets (a combo's list, a spin box's edit, a tab bar's
// arrows, a scroll area's bars) are the compound's own business.
inline bool InsideCompound(const QWidget *w, const QWidget *root) {
  for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
    if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p) ||
        qobject_cast<const QTabBar *>(p) || qobject_cast<const QScrollBar *>(p) ||
        p->inherits("QCustomPlot") || p->inherits("QAbstractItemView"))
      return true;
  return false;
}

// Whether the layout or one of its nested layouts holds the widget.
inline bool Holds(const QLayout *layout, const QWidget *w) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem *item = layout->itemAt(i);
    if (item->widget() == w)
      return true;
    if (item->layout() && Holds(item->layout(), w))
      return true;
  }
  return false;
}

inline int TextWidth(const QWidget *w, const QString &text) {
  int widest = 0;
  for (const QString &line : text.split(QLatin1Char('\n')))
    widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
  return widest;
}

} // namespace detail

inline std::vector<std::string> LayoutFaults(QWidget *root) {
  using namespace detail;
  std::vector<std::string> faults;
  auto fault = [&](const QWidget *w, const std::string &what) {
    faults.push_back(Name(w) + ": " + what);
  };
  // A text that needs more room than it has: `what` "text" needs N px, has M.
  auto tooNarrow = [&](const QWidget *w, const char *what, const QString &text, int need,
                       int has) {
    if (need > has)
      fault(w, std::string(what) + " \"" + text.toStdString() + "\" needs " +
                   std::to_string(need) + " px, has " + std::to_string(has));
  };
  // A field that shows its text in less room than it needs.
  auto cutShort = [&](const QWidget *w, const QString &text, int room, int need) {
    if (need > room)
      fault(w, "shows \"" + text.toStdString() + "\" in " + std::to_string(room) +
                   " px, needs " + std::to_string(need));
  };
  const QList<QWidget *> all = root->findChildren<QWidget *>();
  for (QWidget *w : all) {
    if (!w->isVisible() || w->isWindow() || InsideCompound(w, root))
      continue;
    const int width = w->width();
    // Texts.
    if (auto *label = qobject_cast<QLabel *>(w)) {
      if (!label->wordWrap() && label->pixmap().isNull() && !label->text().isEmpty() &&
          label->textFormat() != Qt::RichText && !Qt::mightBeRichText(label->text())) {
        const int need = TextWidth(label, label->buddy() ? Plain(label->text()) : label->text()) +
                         2 * label->frameWidth() + 2 * label->margin();
        tooNarrow(w, "text", label->text(), need, width);
      }
    } else if (auto *button = qobject_cast<QPushButton *>(w)) {
      if (!button->text().isEmpty()) {
        const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
                           2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
        const int need = TextWidth(w, Plain(button->text())) + margin +
                         (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
        tooNarrow(w, "text", button->text(), need, width);
      }
    } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
      auto *b = static_cast<QAbstractButton *>(w);
      if (!b->text().isEmpty())
        tooNarrow(w, "text", b->text(), b->sizeHint().width(), width);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
      if (!combo->isEditable() && !combo->currentText().isEmpty()) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = false;
        opt.currentText = combo->currentText();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                           QStyle::SC_ComboBoxEditField, combo);
        cutShort(w, combo->currentText(), field.width(), TextWidth(combo, combo->currentText()));
      }
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
      if (edit->isReadOnly() && !edit->text().isEmpty() &&
          edit->echoMode() == QLineEdit::Normal) {
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(
                                               QStyle::PM_DefaultFrameWidth, &opt, edit)
                                         : 0;
        const QRect r =
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
        const int room = r.width() - 4 - edit->textMargins().left() - edit->textMargins().right();
        cutShort(w, edit->text(), room, TextWidth(edit, edit->text()));
      }
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
      if (!group->title().isEmpty())
        tooNarrow(w, "title", group->title(), TextWidth(w, Plain(group->title())) + 16, width);
    }
    // A scroll area that shows a horizontal bar for want of width.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
      if (area->horizontalScrollBar()->isVisible() && !area->inherits("QAbstractItemView") &&
          !area->inherits("QTextEdit") && !area->inherits("QPlainTextEdit") &&
          area->objectName() != QLatin1String("CentralScroll"))
        fault(w, "scrolls sideways");
    // Squeezed below what the layout said it needs.
    if (QWidget *parent = w->parentWidget(); parent && parent->layout() &&
                                              Holds(parent->layout(), w)) {
      // (A push button's hint holds a least width of the style's: its text
      // is what must fit.)
      const QSize min =
          w->minimumSizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
      const QSizePolicy sp = w->sizePolicy();
      if (min.isValid() && sp.horizontalPolicy() != QSizePolicy::Ignored && min.width() > width &&
          !qobject_cast<QPushButton *>(w))
        fault(w, "squeezed to " + std::to_string(width) + " px wide, needs " +
                     std::to_string(min.width()));
      if (min.isValid() && sp.verticalPolicy() != QSizePolicy::Ignored &&
          min.height() > w->height())
        fault(w, "squeezed to " + std::to_string(w->height()) + " px high, needs " +
                     std::to_string(min.height()));
    }
    // Siblings in one layout on top of each other.
    if (QLayout *layout = w->layout()) {
      std::vector<QWidget *> kids;
      for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (c->isVisible() && !c->isWindow() && c->width() > 0 && c->height() > 0 &&
            Holds(layout, c))
          kids.push_back(c);
      for (size_t i = 0; i < kids.size(); ++i)
        for (size_t j = i + 1; j < kids.size(); ++j)
          if (kids[i]->geometry().intersects(kids[j]->geometry()))
            fault(kids[i], "overlaps " + Name(kids[j]));
    }
  }
  return faults;
}

} // namespace tavrin::test
