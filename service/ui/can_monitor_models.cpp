/*
 * Feeds two table views from private copies of the recorder's trace and statistics, so painting
 * does not need the recorder lock. CopyNewRows and Refresh are the calls that bring in new data:
 * each takes CanRecorderLock briefly, copies what changed, and signals the views after releasing
 * it. The trace has a fixed number of rows and only reports changed cells, whereas the summary
 * resets its model when the set of identifiers changes. Marks such as CanTraceChanged and Updated
 * are cleared under the same lock that covers the copy, so a later change sets them anew.
 */
#include "service/ui/can_monitor_models.h"

#include <algorithm>
#include <mutex>

namespace tavrin {

namespace {

const char *const kTraceTitles[6] = {"Nr.", "Time/ms", "Dir", "Id", "Len", "Data"};
const char *const kSummaryTitles[7] = {"Nr.", "Avg T./ms", "Dir", "Id", "Len", "Data",
                                       "Description"};

} // namespace

// --- Trace ----------------------------------------------------------------------

CanTraceModel::CanTraceModel(QObject *parent) : QAbstractTableModel(parent) {}

// The row count is constant, so recording fills blank rows and needs dataChanged only, never row
// insertion. A valid parent has no children in a table.
int CanTraceModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : CanTraceMaxRows - 1;
}

int CanTraceModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 6; }

QVariant CanTraceModel::data(const QModelIndex &index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid())
    return {};
  const int r = index.row();
  if (r < 0 || r >= Drawn())
    return QString();
  const CanTraceCells cells = CanTraceRowTexts(r + 1, rows_[static_cast<size_t>(r)]);
  return QString::fromStdString(cells[static_cast<size_t>(index.column())]);
}

QVariant CanTraceModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole)
    return {};
  if (orientation == Qt::Horizontal && section >= 0 && section < 6)
    return QString::fromLatin1(kTraceTitles[section]);
  if (orientation == Qt::Vertical)
    return section + 1;
  return {};
}

// Brings rows_ up to the recorder's position. With 10 rows held and CanTraceNext at 14, newest is
// 13, so trace rows 11 to 13 are appended and model rows 10 to 12 are reported as changed.
CanTraceModel::CopyResult CanTraceModel::CopyNewRows(bool takeChanged) {
  CopyResult res;
  const int before = Drawn();
  int first = 0, last = -1;
  bool shrunk = false;
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    // The clamp keeps the copy below inside the trace table. A value of 1 means no row is
    // recorded, giving newest 0.
    const int next = std::clamp<int>(CanTraceNext, 1, CanTraceMaxRows);
    const int newest = next - 1;
    if (newest < before) {
      // The trace was restarted elsewhere: drop what it no longer holds.
      rows_.resize(static_cast<size_t>(newest));
      shrunk = true;
    }
    // Drawn() is read again here because the resize above may have lowered it.
    const int from = Drawn() + 1;
    if (newest >= from) {
      rows_.insert(rows_.end(), CanTrace + from, CanTrace + newest + 1);
      first = from - 1;
      last = newest - 1;
    }
    // The flags are read under the same lock as the rows, so the caller gets a state that matches
    // the copied data.
    res.Newest = newest;
    res.Capturing = CanCaptureRunning;
    res.Changed = CanTraceChanged;
    if (takeChanged)
      CanTraceChanged = false;
  }
  // These rows have just become blank and need repainting too. The signals wait until the lock is
  // released, so the recorder does not wait for the views.
  if (shrunk && before > 0)
    emit dataChanged(index(Drawn(), 0), index(before - 1, 5));
  if (last >= first)
    emit dataChanged(index(first, 0), index(last, 5));
  return res;
}

void CanTraceModel::Clear() {
  // The old count is kept because after the clear Drawn() is 0 and the range to repaint would be
  // lost.
  const int before = Drawn();
  rows_.clear();
  CanTraceClear();
  if (before > 0)
    emit dataChanged(index(0, 0), index(before - 1, 5));
}

CanTraceCells CanTraceModel::Cells(int r) const {
  if (r < 1 || r > Drawn())
    return {};
  return CanTraceRowTexts(r, rows_[static_cast<size_t>(r - 1)]);
}

std::vector<CanTraceCells> CanTraceModel::AllCells() const {
  std::vector<CanTraceCells> out;
  out.reserve(rows_.size());
  for (int r = 1; r <= Drawn(); ++r)
    out.push_back(Cells(r));
  return out;
}

// The search does not wrap. Passing 0 starts at the first row, and passing the last result
// continues behind it.
int CanTraceModel::NextErrorRow(int after) const {
  for (int r = std::max(after + 1, 1); r <= Drawn(); ++r)
    if (rows_[static_cast<size_t>(r - 1)].Cob == CanTraceErrorCob)
      return r;
  return 0;
}

// --- Summary --------------------------------------------------------------------

CanSummaryModel::CanSummaryModel(QObject *parent) : QAbstractTableModel(parent) {}

int CanSummaryModel::rowCount(const QModelIndex &parent) const {
  // The extra row is the blank one at the end, for which data() returns an empty text.
  return parent.isValid() ? 0 : static_cast<int>(lines_.size()) + 1;
}

int CanSummaryModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : 7;
}

QVariant CanSummaryModel::data(const QModelIndex &index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid())
    return {};
  const int r = index.row();
  if (r < 0 || r >= static_cast<int>(lines_.size()))
    return QString();
  return lines_[static_cast<size_t>(r)].Cells[static_cast<size_t>(index.column())];
}

QVariant CanSummaryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole)
    return {};
  if (orientation == Qt::Horizontal && section >= 0 && section < 7)
    return QString::fromLatin1(kSummaryTitles[section]);
  if (orientation == Qt::Vertical)
    return section + 1;
  return {};
}

// Works in three steps: collect the keys in display order and the updated records under the lock,
// rebuild the lines if the keys differ, then rewrite the texts of the updated lines.
void CanSummaryModel::Refresh() {
  std::vector<int> keys;
  std::vector<std::pair<int, CanIdStat>> updated;
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    const bool errors = CanIdStats[CanErrorRecord].Count > 0;
    keys.reserve(static_cast<size_t>(CanIdList.Count) + 1);
    if (errors)
      keys.push_back(CanErrorRecord);
    for (int i = 0; i < CanIdList.Count && i < CanIdCount; ++i)
      keys.push_back(CanIdList.Ids[i]);
    for (int key : keys) {
      CanIdStat &s = CanIdStats[key];
      if (s.Updated) {
        // The record is copied and its mark cleared together. An update arriving after the lock is
        // released sets the mark again and is picked up by the next call.
        updated.emplace_back(key, s);
        s.Updated = 0;
      }
    }
  }
  bool sameKeys = keys.size() == lines_.size();
  for (size_t i = 0; sameKeys && i < keys.size(); ++i)
    sameKeys = lines_[i].Key == keys[i];
  if (!sameKeys) {
    // A new identifier or the first error frame: the lines move. Lines of
    // identifiers already shown keep their texts until their record changes.
    beginResetModel();
    // A key with no earlier line starts with blank cells, which are filled below if its record was
    // marked.
    std::vector<Line> moved(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      moved[i].Key = keys[i];
      auto it = std::find_if(lines_.begin(), lines_.end(),
                             [&](const Line &l) { return l.Key == keys[i]; });
      if (it != lines_.end())
        moved[i].Cells = it->Cells;
    }
    lines_.swap(moved);
  }
  int firstRow = -1, lastRow = -1;
  // The position only moves forward. This works because updated was filled in the order of keys,
  // which is also the order of lines_, so one pass finds every line.
  size_t pos = 0;
  for (const auto &[key, stat] : updated) {
    while (pos < lines_.size() && lines_[pos].Key != key)
      ++pos;
    if (pos >= lines_.size())
      break;
    const auto cells =
        key == CanErrorRecord ? CanErrorSummaryCells(stat) : CanSummaryCells(key, stat);
    for (size_t c = 0; c < 7; ++c)
      lines_[pos].Cells[c] = QString::fromStdString(cells[c]);
    if (firstRow < 0)
      firstRow = static_cast<int>(pos);
    lastRow = static_cast<int>(pos);
  }
  // After a reset the views reload everything, so endResetModel must wait until the texts are
  // written. Otherwise one range covers all changes: updated rows 2 and 7 report rows 2 to 7.
  if (!sameKeys)
    endResetModel();
  else if (firstRow >= 0)
    emit dataChanged(index(firstRow, 0), index(lastRow, 6));
}

void CanSummaryModel::Clear() {
  // The lines and the recorder's statistics are emptied within one reset, so the views do not
  // reload between the two.
  beginResetModel();
  lines_.clear();
  CanStatsClear();
  endResetModel();
}

std::vector<CanSummaryLine> CanSummaryModel::Lines() const {
  std::vector<CanSummaryLine> out;
  out.reserve(lines_.size());
  for (const Line &l : lines_) {
    CanSummaryLine cells;
    for (size_t c = 0; c < 7; ++c)
      cells[c] = l.Cells[c].toStdString();
    out.push_back(std::move(cells));
  }
  return out;
}

} // namespace tavrin
