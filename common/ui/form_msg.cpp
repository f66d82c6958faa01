/*
 * Fills a list window with one message per line and paints each line in the colour of its code.
 * AddLine puts the text in Lista and the code in MessageColours under the same row number; the
 * delegate asks LineColour for that row at every paint, so a line takes the colour of the look in
 * force at that moment.
 */
#include "common/ui/form_msg.h"

#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "common/ui/theme.h"

namespace tavrin {

namespace {

// Draws each line in its code's colour, 2 pixels in from the left edge.
class MessageLineDelegate : public QStyledItemDelegate {
public:
  MessageLineDelegate(const TFormMsg *form, QObject *parent)
      : QStyledItemDelegate(parent), form_(form) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    painter->save();
    if (option.state & QStyle::State_Selected)
      painter->fillRect(option.rect, option.palette.highlight());
    else
      painter->fillRect(option.rect, option.palette.base());
    painter->setFont(option.font);
    painter->setPen(option.state & QStyle::State_Selected
                        ? option.palette.color(QPalette::HighlightedText)
                        : form_->LineColour(index.row()));
    const QRect r = option.rect.adjusted(2, 0, 0, 0);
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
  }

private:
  const TFormMsg *form_;
};

} // namespace

TFormMsg::TFormMsg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormMsg"));
  setWindowTitle(QStringLiteral("Coherence problems found"));
  Lista = new QListWidget(this);
  Lista->setObjectName(QStringLiteral("Lista"));
  Lista->setItemDelegate(new MessageLineDelegate(this, Lista));
  // One measured row height serves for the whole list, which suits texts drawn on a single line.
  Lista->setUniformItemSizes(true);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Lista);
  // Keeps its width in the classic look.
  resize(640, 400);
}

void TFormMsg::Clear() {
  Lista->clear();
  MessageColours.clear();
}

// The count before the insert is the new line's row. If Lista holds 5 lines but MessageColours
// only 2 codes, row is 5: the vector grows to 6, rows 2 to 4 become plain and row 5 gets `code`.
void TFormMsg::AddLine(const QString &text, int code) {
  const int row = Lista->count();
  Lista->addItem(text);
  if (MessageColours.size() <= static_cast<size_t>(row))
    MessageColours.resize(static_cast<size_t>(row) + 1, MsgPlain);
  MessageColours[static_cast<size_t>(row)] = code;
  // The code is stored after the item was inserted and outside the list's model, so the view must
  // be told to repaint.
  Lista->viewport()->update();
}

QColor TFormMsg::LineColour(int row) const {
  const int code = row >= 0 && static_cast<size_t>(row) < MessageColours.size()
                       ? MessageColours[static_cast<size_t>(row)]
                       : MsgPlain;
  return MessageColour(code, CurrentTheme());
}

} // namespace tavrin
