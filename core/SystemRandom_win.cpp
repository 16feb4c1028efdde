// The system's preferred generator through CNG.
#include <windows.h>
#include <bcrypt.h>

#include "core/SystemRandom.h"

// BCryptGenRandom takes a ULONG length, so the buffer goes in pieces of at most 0x10000000 bytes;
// a failed piece returns false.
bool SystemRandomBytes(uint8_t* out, size_t length) {
    while (length > 0) {
        const ULONG chunk = length > 0x10000000 ? 0x10000000 : static_cast<ULONG>(length);
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        out += chunk;
        length -= chunk;
    }
    return true;
}
