/*
 * Builds the two-column parameter grids and moves the value column's texts in and out, one cell at
 * a time or as a whole column of std::string. MakeValueGrid comes first, since it creates the cell
 * items that the setters write to. A pick list is plain data on its value cell: SetPickListRow
 * stores it, and the column's delegate reads it when an editor opens, so the list can be set or
 * replaced at any time between edits.
 */
#include "app/ui/value_grid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace tavrin {

namespace {

constexpr int kValueColumn = 1;
// The header writes the role as a bare number; the build stops here should it differ from Qt's own
// constant.
static_assert(kPickListRole == Qt::UserRole + 1);

class PickDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override {
    const QStringList items = index.data(kPickListRole).toStringList();
    if (items.isEmpty())
      return QStyledItemDelegate::createEditor(parent, option, index);
    auto *box = new QComboBox(parent);
    box->setEditable(false);
    box->addItems(items);
    return box;
  }
  void setEditorData(QWidget *editor, const QModelIndex &index) const override {
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
      // findText gives -1 for a text that is no item, which leaves the box without a selection;
      // setModelData then writes nothing, so closing the editor keeps the cell's old text.
      box->setCurrentIndex(box->findText(index.data().toString()));
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget *editor, QAbstractItemModel *model,
                    const QModelIndex &index) const override {
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
      if (box->currentIndex() >= 0)
        model->setData(index, box->currentText());
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }
};

} // namespace

QStyledItemDelegate *MakePickListDelegate(QObject *parent) { return new PickDelegate(parent); }

QTableWidget *MakeValueGrid(QWidget *parent, const char *name, const std::vector<QString> &keys) {
  auto *grid = new QTableWidget(static_cast<int>(keys.size()), 2, parent);
  grid->setObjectName(QLatin1String(name));
  grid->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value")});
  grid->verticalHeader()->setVisible(false);
  grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  // The view does not take ownership of a delegate, so the grid is passed as its parent to delete
  // it.
  grid->setItemDelegateForColumn(kValueColumn, MakePickListDelegate(grid));
  for (int r = 0; r < static_cast<int>(keys.size()); ++r) {
    auto *key = new QTableWidgetItem(keys[static_cast<size_t>(r)]);
    // Without the editable flag a key cell opens no editor, even though all edit triggers are on.
    key->setFlags(Qt::ItemIsEnabled);
    grid->setItem(r, 0, key);
    // The setters use item() without a null test, so each value cell needs its item from the
    // start.
    grid->setItem(r, kValueColumn, new QTableWidgetItem);
  }
  return grid;
}

void SetPickListRow(QTableWidget *grid, int row, const QStringList &items) {
  grid->item(row - 1, kValueColumn)->setData(kPickListRole, items);
}

QStringList ChoiceTexts(const ChoiceList *list) {
  QStringList texts;
  for (int i = 0; !list[i].Text.empty(); ++i)
    texts << QString::fromStdU16String(list[i].Text);
  return texts;
}

std::vector<std::string> ValueCells(const QTableWidget *grid) {
  std::vector<std::string> cells;
  for (int r = 0; r < grid->rowCount(); ++r) {
    const QTableWidgetItem *item = grid->item(r, kValueColumn);
    cells.push_back(item ? item->text().toStdString() : std::string());
  }
  return cells;
}

void SetValueCells(QTableWidget *grid, const std::vector<std::string> &cells) {
  // The shorter side sets the end: with 5 rows and 3 cells, table rows 3 and 4 keep their texts.
  for (int r = 0; r < grid->rowCount() && static_cast<size_t>(r) < cells.size(); ++r)
    grid->item(r, kValueColumn)->setText(QString::fromStdString(cells[static_cast<size_t>(r)]));
}

QString ValueCell(const QTableWidget *grid, int row) {
  const QTableWidgetItem *item = grid->item(row - 1, kValueColumn);
  return item ? item->text() : QString();
}

void SetValueCell(QTableWidget *grid, int row, const QString &text) {
  grid->item(row - 1, kValueColumn)->setText(text);
}

} // namespace tavrin
