// The parameter pages as a whole: every page's fill routine after the cache
// changed (a read, a load, the defaults), every page's read routine before
// the cache is written to the drive or saved.

#include "app/model_adaptation.h"
#include "app/ui/main_form.h"

namespace tavrin {

void TForm1::RefreshParameterPages() {
  if (PlcOnlyDrive) {
    // The customer pages (ShowCustomPage1, ShowCustomPage2) join here.
    return;
  }
  ShowWorkingSettings();
  ShowMotorGrid();
  // RefreshFeedbackPage, ShowGearGrid, ShowIOPage, ShowDS402Page,
  // ShowDS301Grid and ShowVarAliasGrid join here, in that order.
  ShowMotorOptions();
  // ShowPDrivePage joins here.
}

void TForm1::CollectParameterPages() {
  if (PlcOnlyDrive) {
    // The customer pages (ReadCustomPage1, ReadCustomPage2) join here.
    return;
  }
  if (CkDirApplication)
    ReadMotorOptions();
  else
    ReadWorkingSettings();
  ReadMotorGrid();
  // ReadFeedbackGrid; ReadGearGrid and ReadIOPage (not on clock/direction
  // applications); ReadPDrivePages or ReadDS402Page; ReadDS301Grid;
  // ReadVarAliasGrid join here, in that order.
}

} // namespace tavrin
