// The kernel's generator: getrandom(), which waits only until the pool was first seeded, or
// /dev/urandom on a kernel without it.
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "core/SystemRandom.h"

namespace {

bool FromUrandom(uint8_t* out, size_t length) {
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t got = 0;
    while (got < length) {
        const ssize_t n = read(fd, out + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return got == length;
}

}  // namespace

bool SystemRandomBytes(uint8_t* out, size_t length) {
    size_t got = 0;
    while (got < length) {
        const ssize_t n = getrandom(out + got, length - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ENOSYS) return FromUrandom(out, length);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}
