/*
 * Keeps the names of the user variables in a table indexed by a variable's position among the
 * group-6 rows of DrvObjTable. A rebuild has to run before lookups: VarAlias and FindUserVarSlot
 * stop at the VarAliasCount it sets, which is 0 until then.
 */
#include "common/var_alias.h"

#include "link/drv_obj.h"

#include <algorithm>

namespace tavrin {

VAR_ALIAS VarAliasTable[kVarAliasRecords];
int32_t VarAliasCount = 0;

void RebuildVarAliasTable() {
  for (VAR_ALIAS &r : VarAliasTable)
    r = VAR_ALIAS{};
  int n = 0;
  for (int row = 0; !IsEndRow(row); ++row) {
    SetObjValue(row, DrvObjTable[row].Default);
    // A group row beyond the table's 256 records still gets its default value above, but no
    // record.
    if (DrvObjTable[row].Group == kGroupVariables && n < kVarAliasRecords)
      VarAliasTable[n++].Id = DrvObjTable[row].Id;
  }
  VarAliasCount = n;
}

void ResetObjDefaults() {
  SetAllObjValuesToDefault();
  RebuildVarAliasTable();
}

std::u16string VarAlias(int n) {
  if (n < 0 || n >= VarAliasCount || n >= kVarAliasRecords)
    return {};
  return std::u16string(VarAliasTable[n].Alias);
}

void SetVarAlias(int n, const std::u16string &text, int keep) {
  if (n < 0 || n >= kVarAliasRecords)
    return;
  VAR_ALIAS &r = VarAliasTable[n];
  std::fill(std::begin(r.Alias), std::end(r.Alias), u'\0');
  // Limiting keep to 33 leaves the last of the 34 elements zero, so the alias stays terminated.
  const size_t len = std::min(text.size(), static_cast<size_t>(std::clamp(keep, 0, kVarAliasChars)));
  std::copy_n(text.begin(), len, r.Alias);
}

int FindUserVarSlot(int id) {
  for (int n = 0; n < VarAliasCount && n < kVarAliasRecords; ++n)
    if (VarAliasTable[n].Id == id)
      return n;
  return 0xFFFF;
}

int UserVarOrdinal(int row) {
  if (!IsValidRow(row) || IsEndRow(row) || DrvObjTable[row].Group != kGroupVariables)
    return -1;
  int n = 0;
  // With group rows at 4, 7 and 9, row 9 gives 2, the record the rebuild gave it.
  for (int r = 0; r < row; ++r)
    if (DrvObjTable[r].Group == kGroupVariables)
      ++n;
  return n;
}

} // namespace tavrin
