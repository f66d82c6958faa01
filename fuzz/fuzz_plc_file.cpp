// The compiled user-application file: any bytes as a file's contents.
//
// Checks: a refused file leaves the result as it was; a taken one has its
// header line within the first 100 bytes, fewer than 512 records before the
// end record, each record's fields and the image at their places in the
// bytes, the user variables counted; every record the download would write
// names a writable parameter, the emergency handler or (group 6) a user
// variable, never a command or the program memory.
#include "fuzz/fuzz_check.h"

#include "link/drv_obj.h"
#include "link/le_bytes.h"
#include "link/obj_rows.h"
#include "service/plc_update.h"

#include <algorithm>
#include <cstring>

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PlcCompiledApp app;
  app.AppSize = 0xA5A5A5A5u;
  app.UserVarCount = -3;
  const PlcFileError e = ParsePlcCompiledFile(std::span<const uint8_t>(data, size), app);
  if (e != PlcFileError::None) {
    FUZZ_CHECK(app.AppSize == 0xA5A5A5A5u && app.UserVarCount == -3 && app.Records.empty());
    return 0;
  }
  const uint8_t *eol = static_cast<const uint8_t *>(std::memchr(data, '\n', std::min<size_t>(size, 100)));
  FUZZ_CHECK(eol != nullptr);
  const size_t first = static_cast<size_t>(eol - data) + 1;
  FUZZ_CHECK(app.RecordCount() < kPlcMaxRecords);
  const size_t imageAt = first + static_cast<size_t>(app.RecordCount() + 1) * kPlcRecordSize;
  FUZZ_CHECK(imageAt + kPlcImageSize <= size);
  FUZZ_CHECK(GetLe<int32_t>(data + imageAt - kPlcRecordSize + 4) == kPlcEndMark);
  FUZZ_CHECK(std::equal(app.Image.begin(), app.Image.end(), data + imageAt));
  int vars = 0;
  for (int i = 0; i < app.RecordCount(); ++i) {
    const uint8_t *r = data + first + static_cast<size_t>(i) * kPlcRecordSize;
    const Struct_PLC_OBJ &rec = app.Records[static_cast<size_t>(i)];
    FUZZ_CHECK(rec.Group == GetLe<int32_t>(r) && rec.End == GetLe<int32_t>(r + 4));
    FUZZ_CHECK(rec.Register == GetLe<int32_t>(r + 20) && rec.Value == GetLe<int32_t>(r + 28));
    FUZZ_CHECK(rec.End != kPlcEndMark);
    vars += rec.Group == kPlcUserVarGroup;
    const int row = PlcRecordRow(rec);
    if (row < 0)
      continue;
    FUZZ_CHECK(IsValidRow(row) && DrvObjTable[row].ModbusReg == rec.Register);
    const DRV_OBJ &o = DrvObjTable[row];
    if (rec.Group == kPlcUserVarGroup)
      FUZZ_CHECK(o.Group == kGroupVariables);
    else
      FUZZ_CHECK(rec.Register == kPlcEmergencyHandlerReg ||
                 (o.IsParam == 1 && o.ReadOnly == 0 && o.Size <= 4));
    FUZZ_CHECK(row != Row::System_Reset && row != Row::Store_Parameters &&
               row != Row::Restore_Parameters && rec.Register != kNoRegister);
  }
  FUZZ_CHECK(vars == app.UserVarCount);
  return 0;
}
