#pragma once
// The parameter coherence check: looks at the cached object values for
// combinations that leave the drive unable to run its motor (missing motor
// data, missing feedback data with the motor feedback check on, zero CiA 402
// factors, a motor type the motor family does not support) and lists them as
// error and warning lines. It changes no value and sends nothing; showing
// the lines is the caller's.

#include <string>
#include <vector>

namespace tavrin {

// Caption of the message list while it shows the check's lines.
inline constexpr const char *kCoherenceCaption = "Coherence problems found";

// Colour codes of the lines (the message list's codes).
inline constexpr int kCoherenceError = 1;
inline constexpr int kCoherenceWarning = 3;

// The flags of the selected model and configuration that the rules read.
struct CoherenceFlags {
  bool PlcOnlyDrive = false;
  bool Ds402Mode = false;
  bool StepperDrive = false;
  bool BldcDrive = false;
  bool BlacDrive = false;
};
// The flags in force (the capability flags of the model adaptation).
CoherenceFlags CurrentCoherenceFlags();

struct CoherenceLine {
  int Entry = 0;      // language entry of the text
  std::u16string Text; // the entry in the current language
  int Code = 0;        // kCoherenceError or kCoherenceWarning
};

// The lines of every rule that holds, in rule order; empty when nothing was
// found and always for a drive that only runs the user application.
std::vector<CoherenceLine> CheckParametersCoherence(const CoherenceFlags &flags);

} // namespace tavrin
