// The file writers' one hook for the tests: a write cut short after some bytes, as a full disk
// cuts it, to show that the old file survives and the caller says so. The programs leave the
// hook empty; only the tests' support library fills it (InjectAtomicWriteFailure).
#pragma once

enum class WriteKind { Replace, Append };

// Bytes to write before the next write of `kind` fails, or -1 for none; asked once per call
// of ReplaceFileAtomically or AppendToFile.
using WriteFaultHook = long (*)(WriteKind kind);
extern WriteFaultHook g_writeFaultHook;

// What the hook says for this write: -1 when it is empty.
long TakeWriteFault(WriteKind kind);
