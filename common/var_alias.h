#pragma once
// User variables: the names (aliases) the user gives the drive's 256 user
// variables (User_Long_Var[0..127], User_Float_Var[0..127]; the rows of group
// 6). Record n belongs to the user variable whose DRV_OBJ.Id is n. The table
// travels in parameter files and names the variables in the watch list.
// GUI thread only.

#include <cstdint>
#include <string>

namespace tavrin {

constexpr int kVarAliasRecords = 256;
constexpr int kVarAliasChars = 33; // room for 33 characters and the terminator
constexpr int kVarAliasKeep = 32;  // what the grid and the file load keep

struct VAR_ALIAS {
  int32_t Id = 0;
  char16_t Alias[kVarAliasChars + 1] = {}; // empty: the variable has no name
};

extern VAR_ALIAS VarAliasTable[kVarAliasRecords];
extern int32_t VarAliasCount; // records filled by the last rebuild

// Clears the table; every row's value to its default; the k-th group-6 row in
// table order gives record k its Id. VarAliasCount := the number of such rows.
void RebuildVarAliasTable();
// Every row's value to its default, then RebuildVarAliasTable: all aliases
// are lost.
void ResetObjDefaults();

// Record n's alias (empty outside 0..VarAliasCount-1).
std::u16string VarAlias(int n);
// Sets record n's alias, keeping at most `keep` characters; an empty text
// clears it. Nothing happens outside 0..kVarAliasRecords-1.
void SetVarAlias(int n, const std::u16string &text, int keep = kVarAliasKeep);
// The record whose Id is `id` among the first VarAliasCount, or 0xFFFF.
int FindUserVarSlot(int id);
// The position of `row` among the group-6 rows in table order (its alias
// record), or -1 when the row is not a user variable.
int UserVarOrdinal(int row);

} // namespace tavrin
