// Symbol-only stand-in for the IXXAT VCI 2 library: every entry point exists
// and fails (there is no board). Built with TAVRIN_STUB_OMIT_REQUEST_OBJ it
// lacks VCI_RequestObj, one of the entry points that the link requires.
#include "link/can_abi.h"
#include "tests/canstubs/stub_bus.h"

using namespace tavrin::canabi;

TAVRIN_STUB_EXPORT int32_t VCI_PrepareBoard(int32_t, uint16_t, char *, uint8_t, void *, void *,
                                            void *) {
  return -1; // no board of that type
}
TAVRIN_STUB_EXPORT int32_t VCI_ResetBoard(uint16_t) { return -1; }
TAVRIN_STUB_EXPORT int32_t VCI_ResetTimeStamp(uint16_t) { return -1; }
TAVRIN_STUB_EXPORT int32_t VCI_CancelBoard(uint16_t) { return -1; }
TAVRIN_STUB_EXPORT int32_t VCI_ResetCan(uint16_t, uint8_t) { return -1; }
TAVRIN_STUB_EXPORT int32_t VCI_StartCan(uint16_t, uint8_t) { return -1; }
TAVRIN_STUB_EXPORT int32_t VCI_InitCan(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t) { return -1; }
TAVRIN_STUB_EXPORT int32_t VCI_ConfigQueue(uint16_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t,
                                           uint16_t, uint16_t *) {
  return -1;
}
TAVRIN_STUB_EXPORT int32_t VCI_AssignRxQueObj(uint16_t, uint16_t, uint8_t, uint32_t, uint32_t) {
  return -1;
}
TAVRIN_STUB_EXPORT int32_t VCI_TransmitObj(uint16_t, uint16_t, uint32_t, uint8_t, uint8_t *) {
  return -1;
}
TAVRIN_STUB_EXPORT int32_t VCI_ReadQueObj(uint16_t, uint16_t, uint16_t, Vci2CanObj *) { return -1; }
TAVRIN_STUB_EXPORT int32_t VCI_ReadCanStatus(uint16_t, uint8_t, Vci2CanSts *) { return -1; }
#ifndef TAVRIN_STUB_OMIT_REQUEST_OBJ
TAVRIN_STUB_EXPORT int32_t VCI_RequestObj() { return -1; }
#endif
