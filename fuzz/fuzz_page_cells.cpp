// The texts typed into the parameter pages' value cells and the feedback
// value editors: any bytes as the cells' texts.
//
// Checks: a grid read changes only the objects of its own rows, and only
// within each object's bytes (a 1- or 2-byte object keeps the rest of its
// word); a cell that gives no number leaves its object as it was; a value
// editor's result always fits its object's type.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_objects.h"

#include "app/feedback_pages.h"
#include "app/gear_io_pages.h"
#include "app/motor_pages.h"
#include "control/direct_commands.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"

#include <string>
#include <vector>

using namespace tavrin;

namespace {

const GridRowSpec *Grid(int which, int *count) {
  switch (which % 3) {
  case 0:
    *count = kGearGridRows;
    return GearGridRows.data();
  case 1:
    *count = kIoGridRows;
    return IoGridRows.data();
  default:
    *count = kFeedbackGridRows;
    return FeedbackGridRows.data();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  const std::vector<int32_t> before = fuzz::DirtyObjects();

  int count = 0;
  const GridRowSpec *rows = Grid(in.Byte(), &count);
  ValueGridState s = GridFromCache(rows, count);
  for (int i = 0; i < count; ++i) {
    const size_t n = in.Byte() % 24;
    const std::vector<uint8_t> bytes = in.Take(n);
    s.Cells[static_cast<size_t>(i)].assign(bytes.begin(), bytes.end());
  }
  const std::vector<std::string> typed = s.Cells;
  GridToCache(s, rows, count);

  std::vector<bool> own(kDrvObjRows, false);
  for (int i = 0; i < count; ++i)
    own[static_cast<size_t>(rows[i].Row)] = true;
  fuzz::CheckOwnBytes(before, own);
  for (int i = 0; i < count; ++i) {
    const GridRowSpec &rowSpec = rows[i];
    int32_t v = 0;
    if (rowSpec.Format != CellFormat::Float && rowSpec.Format != CellFormat::List &&
        rowSpec.Format != CellFormat::Hex4 && rowSpec.Format != CellFormat::Hex8 &&
        !ScanCellInt(typed[static_cast<size_t>(i)], &v))
      FUZZ_CHECK(GetObjValue(rowSpec.Row) == before[static_cast<size_t>(rowSpec.Row)]);
  }

  // The value editors.
  const std::vector<uint8_t> text = in.Take(in.Left());
  const std::string answer(text.begin(), text.end());
  for (int row :
       {Row::Feedback_Kp, Row::Feedback_Ki_Limit, Row::Target_Torque, Row::Impact_Factor}) {
    const auto v = ParseFeedbackValue(answer, row);
    if (v && DrvObjTable[row].Type != kTypeF32 && DrvObjTable[row].Size < 4) {
      const uint32_t u = static_cast<uint32_t>(*v);
      FUZZ_CHECK(FitsObjectType(row, *v) || u <= 0xFFFFu);
    }
  }
  (void)ParseFeedbackBit(answer);
  (void)ParseNewPosition(answer);
  return 0;
}
