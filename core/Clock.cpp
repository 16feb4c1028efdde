// The process-wide clock and the wrap-safe measure of a wait.
#include "core/Clock.h"

Clock& DefaultClock() {
    static SystemClock clock;
    return clock;
}

int32_t SecondsBetween(int32_t from, int32_t to) {
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

int32_t ElapsedOrRestart(int32_t& start, int32_t now) {
    const int32_t difference = SecondsBetween(start, now);
    if (difference >= 0) return difference;
    start = now;
    return 0;
}
