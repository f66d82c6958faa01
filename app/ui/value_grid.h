#pragma once
// The value-list grids of the parameter pages: two columns ("Parameter",
// "Value"), a read-only key column, data row r at table row r - 1. A
// pick-list cell is edited with a read-only drop-down of its texts; it may
// still hold a text that is no item (an empty text, a number) until the
// user picks one.

#include <QStringList>

#include <string>
#include <vector>

#include "link/drive_ident.h"

class QObject;
class QStyledItemDelegate;
class QTableWidget;
class QWidget;

namespace tavrin {

// The item role that holds a value cell's pick-list texts (a QStringList); a
// cell without them is edited as text.
constexpr int kPickListRole = 0x0100 + 1; // Qt::UserRole + 1
// The delegate of a value column: pick-list cells get a read-only drop-down.
QStyledItemDelegate *MakePickListDelegate(QObject *parent);

// A grid with `keys.size()` data rows.
QTableWidget *MakeValueGrid(QWidget *parent, const char *name, const std::vector<QString> &keys);
// Makes data row `row` a pick list of `items`.
void SetPickListRow(QTableWidget *grid, int row, const QStringList &items);
// The texts of a choice list (up to its empty row).
QStringList ChoiceTexts(const ChoiceList *list);
// The value column's texts, and back.
std::vector<std::string> ValueCells(const QTableWidget *grid);
void SetValueCells(QTableWidget *grid, const std::vector<std::string> &cells);
// Data row `row`'s value text (1-based), and back.
QString ValueCell(const QTableWidget *grid, int row);
void SetValueCell(QTableWidget *grid, int row, const QString &text);

} // namespace tavrin
