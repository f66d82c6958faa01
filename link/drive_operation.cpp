/*
 * Keeps a per-thread nesting count, so nested scopes stay active until the outermost ends.
 */
#include "link/drive_operation.h"

namespace tavrin {

namespace {
thread_local int tDepth = 0;
} // namespace

DriveOperation::DriveOperation() { ++tDepth; }
DriveOperation::~DriveOperation() { --tDepth; }
bool DriveOperation::Active() { return tDepth > 0; }

} // namespace tavrin
