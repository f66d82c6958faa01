// The texts typed into the DS402 parameter edits, the DS301 grid and the
// option-code combos, and any values of the factor objects.
//
// Checks: a group read changes only the objects of its own fields, and only
// within each object's bytes (a decimal field's whole 32-bit value); a field that gives no number leaves its
// object as it was; the unit factors come out for any factor values (the
// undefined-behaviour check catches a division or a conversion that is not
// guarded).
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_objects.h"

#include "app/ds402_pages.h"
#include "link/drv_obj.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

using namespace tavrin;

namespace {

constexpr Ds402Group kGroups[] = {Ds402Group::Homing,        Ds402Group::Position,
                                  Ds402Group::Velocity,      Ds402Group::TorqueWindow,
                                  Ds402Group::VlMode,        Ds402Group::Interpolation,
                                  Ds402Group::Factors,       Ds402Group::TouchProbe};

int32_t Word(fuzz::Input &in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v = v << 8 | in.Byte();
  return static_cast<int32_t>(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  const std::vector<int32_t> before = fuzz::DirtyObjects();

  // One group's edits.
  const Ds402Group group = kGroups[in.Byte() % std::size(kGroups)];
  Ds402PageState s = Ds402PageFromCache();
  for (auto &text : s.Texts) {
    const std::vector<uint8_t> bytes = in.Take(in.Byte() % 16);
    text.assign(bytes.begin(), bytes.end());
  }
  Ds402GroupToCache(s, group);
  std::vector<bool> own(kDrvObjRows, false);
  std::vector<bool> whole(kDrvObjRows, false); // decimal fields store 32 bits
  for (size_t i = 0; i < Ds402Fields.size(); ++i) {
    const Ds402Field &f = Ds402Fields[i];
    if (f.Group != group)
      continue;
    own[static_cast<size_t>(f.Row)] = true;
    if (f.Fill == FieldFormat::Dec)
      whole[static_cast<size_t>(f.Row)] = true;
  }
  fuzz::CheckOwnBytes(before, own, whole);
  // A field without a number kept its object.
  for (size_t i = 0; i < Ds402Fields.size(); ++i) {
    const Ds402Field &f = Ds402Fields[i];
    if (f.Group != group)
      continue;
    const int32_t now = GetObjValue(f.Row);
    SetObjValue(f.Row, before[static_cast<size_t>(f.Row)]);
    if (!StoreFieldText(f.Row, f.Fill, s.Texts[i]))
      FUZZ_CHECK(now == before[static_cast<size_t>(f.Row)]);
  }

  // The DS301 grid.
  for (int r = 0; r < kDrvObjRows; ++r)
    SetObjValue(r, before[static_cast<size_t>(r)]);
  std::array<std::string, kDs301Rows> cells;
  for (auto &cell : cells) {
    const std::vector<uint8_t> bytes = in.Take(in.Byte() % 12);
    cell.assign(bytes.begin(), bytes.end());
  }
  Ds301ToCache(cells);
  std::fill(own.begin(), own.end(), false);
  std::fill(whole.begin(), whole.end(), false);
  for (const Ds301Line &l : Ds301Lines) {
    own[static_cast<size_t>(l.Row)] = true;
    whole[static_cast<size_t>(l.Row)] = !l.Hex;
  }
  fuzz::CheckOwnBytes(before, own, whole);

  // An option code from any text.
  const int combo = in.Byte() % kOptionCodeCount;
  const std::vector<uint8_t> item = in.Take(in.Byte() % 12);
  const int row = OptionCodeCombos[static_cast<size_t>(combo)].Row;
  const int32_t was = GetObjValue(row);
  if (!StoreOptionCode(combo, std::string(item.begin(), item.end())))
    FUZZ_CHECK(GetObjValue(row) == was);
  (void)OptionCodeItem(combo, Word(in));

  // The factors for any values.
  Ds402FactorInputs f;
  f.ActualResolution = Word(in);
  f.Spr = Word(in);
  f.VelNum = Word(in);
  f.VelDen = Word(in);
  f.Feed = Word(in);
  f.ShaftRevs = Word(in);
  f.GearMR = Word(in);
  f.GearSR = Word(in);
  const Ds402Factors out = ComputeDs402Factors(f);
  FUZZ_CHECK(out.Label.rfind("1 motor turn = ", 0) == 0);
  if (f.ShaftRevs == 0 || f.GearMR == 0 || f.GearSR == 0)
    FUZZ_CHECK(out.PosUnitsPerTurn == 0);
  if (f.VelDen == 0 || f.VelNum == 0)
    FUZZ_CHECK(out.VelUnitsPerRpm == 0);
  return 0;
}
