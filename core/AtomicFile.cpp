// The platform-independent half of the file writers: the hook a test cuts a write short with.
#include "core/WriteFault.h"

WriteFaultHook g_writeFaultHook = nullptr;

long TakeWriteFault(WriteKind kind) {
    return g_writeFaultHook != nullptr ? g_writeFaultHook(kind) : -1;
}
