#pragma once
// The motor choice lists and unit factors that the parameter pages and the
// commissioning wizards share.

#include <array>
#include <cstdint>

#include "link/drive_ident.h"

namespace tavrin {

// Each list ends with a row whose Text is empty.
// Microstep resolutions: "1  - 1/1" (1) ... "250 - 1/250" (250),
// "16384 - 16384", "65535 - 65536". 17 rows.
extern const ChoiceList StepResolutionList[];
// Pole-pair counts, texts the plain decimal count. 18 rows.
extern const ChoiceList PolePairsList[];

// The sensor selection codes 0-10 of Feedback_Settings bits 8-11, as the
// feedback pages and the wiring check's read-back list them.
extern const std::array<const char *, 11> FdbSensorItems;

// Drive velocity units per motor rpm and position units per motor turn,
// truncated toward zero; set by the motor page from the cache, read by the
// wiring check. VelUnitsPerRpm is 0 when a turn has fewer than 60 steps (or
// the CiA 402 factors make it so): who divides by it must test for 0 first.
extern int32_t VelUnitsPerRpm;
extern int32_t PosUnitsPerTurn;

} // namespace tavrin
