// Placeholder until the CANopen client lands: every transfer fails as a
// frame that could not be sent.
#include "link/sdo.h"

namespace tavrin {

std::atomic<int32_t> SdoTimeout{2000};
thread_local int32_t SdoValue = 0;
thread_local int32_t SdoSize = 0;
thread_local uint8_t SdoBlock[256] = {};

int SdoUpload(int, int, int) { return 2; }
int SdoDownload(int, int, int, int, int) { return 2; }
int SdoUploadSegmented(int, int, int, int) { return 2; }
int SdoDownloadSegmented(int, int, int, const void *, int) { return 2; }
void SdoAbort(int, int, int) {}
void NmtCommand(int, int) {}

} // namespace tavrin
