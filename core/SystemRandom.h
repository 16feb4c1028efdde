// Random bytes from the operating system's own generator, for the key pairs: no library's
// generator to start (OpenSSL's touches about 2 MB of its pages on first use, in every client).
#pragma once

#include <cstddef>
#include <cstdint>

// Fills `out` with `length` bytes; false when the system gives none.
bool SystemRandomBytes(uint8_t* out, size_t length);
