// Object access over CAN while no adapter answers: every read fails and
// leaves the destination as it was.
#include "link/drv_obj.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tavrin {
namespace {

TEST(ObjAccessCanTest, FailedReadsLeaveTheDestinationUnchanged) {
  const Struct_CONFIG saved = Config;
  Config.Interface = 3;
  const int rows[] = {14 /* Size 2 */, 295 /* Size 1, no register */, 6 /* Size 4 */};
  for (int row : rows) {
    SetObjValue(row, 0x5A5A5A5A);
    EXPECT_TRUE(ReadDriveObj(row)) << row;
    EXPECT_EQ(GetObjValue(row), 0x5A5A5A5A) << row;
  }
  uint8_t block[114];
  std::memset(block, 0xC3, sizeof block);
  EXPECT_TRUE(ReadObj(1, Row::Feedback_Performance_Samples, block));
  for (uint8_t b : block)
    ASSERT_EQ(b, 0xC3);
  EXPECT_NE(ReadObjIndex(1, 0x6060, 0), 0);
  // Rows of more than 4 bytes never go through the cached word.
  EXPECT_TRUE(ReadDriveObj(Row::Feedback_Performance_Samples));
  EXPECT_TRUE(WriteDriveObj(Row::Feedback_Performance_Samples));
  Config = saved;
}

} // namespace
} // namespace tavrin
