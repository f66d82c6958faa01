#pragma once
// The CAN monitor's two grids as models over copies of the recorder's
// tables: the copies are taken under the recorder lock, the texts are made
// and drawn outside it, on the GUI thread.

#include <QAbstractTableModel>
#include <array>
#include <vector>

#include "link/can_recorder.h"
#include "service/can_monitor.h"

namespace tavrin {

// The trace (MSG_BUFF): grid row r (1-based) is model row r - 1; the grid
// has CanTraceMaxRows - 1 rows below its titles, the rows not yet recorded
// are empty.
class CanTraceModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit CanTraceModel(QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  struct CopyResult {
    int Newest = 0;            // CanTraceNext - 1
    bool Changed = false;      // CanTraceChanged was set (and is now clear, when taken)
    bool Capturing = false;    // CanCaptureRunning
  };
  // Copies the rows recorded since the last copy (CanTraceDrawn + 1 to
  // CanTraceNext - 1) under the recorder lock; takes and clears
  // CanTraceChanged when `takeChanged`.
  CopyResult CopyNewRows(bool takeChanged);
  // Blanks the rows and restarts the trace at row 1 (under the lock).
  void Clear();
  // CanTraceDrawn: the last grid row copied.
  int Drawn() const { return static_cast<int>(rows_.size()); }
  // The six texts of grid row r (1-based); empty texts past Drawn().
  CanTraceCells Cells(int r) const;
  std::vector<CanTraceCells> AllCells() const;
  // The first grid row after `after` whose Id cell is "Error", 0 when none.
  int NextErrorRow(int after) const;

private:
  std::vector<CanTraceRow> rows_;
};

// The summary (MSG_CNTS): the error-frame line first while error frames are
// counted, then one line per identifier in ascending order, then one empty
// row.
class CanSummaryModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit CanSummaryModel(QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Rewrites the lines whose record is marked updated, clearing the marks,
  // under the recorder lock; lines of unchanged records keep their texts.
  void Refresh();
  // Empties the grid and zeroes the recorder's statistics and list.
  void Clear();
  // The lines (without the empty last row).
  std::vector<CanSummaryLine> Lines() const;

private:
  struct Line {
    int Key = 0; // identifier, or CanErrorRecord
    std::array<QString, 7> Cells;
  };
  std::vector<Line> lines_;
};

} // namespace tavrin
