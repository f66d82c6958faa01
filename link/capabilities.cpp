/*
 * Defines the one process-wide PlcApplication flag, which starts out false.
 */
#include "link/capabilities.h"

namespace tavrin {

std::atomic<bool> PlcApplication{false};

} // namespace tavrin
