// "Now" for the engine, the tick and the reconnect logic: whole seconds since 1970, signed 32-bit.
#pragma once

#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    virtual int32_t Now() const = 0;
    // Seconds the machine has spent suspended since it started; 0 where that is not
    // known. A rise between two ticks means the machine slept in between.
    virtual int64_t SleptSeconds() const { return 0; }
};

// The wall clock in whole seconds, read precisely (POSIX) or with time() (Windows).
class SystemClock : public Clock {
public:
    int32_t Now() const override;
    int64_t SleptSeconds() const override;
};

// The process-wide system clock; the default wherever no clock is given.
Clock& DefaultClock();

// `to` minus `from` in seconds, taken as the wrap-safe 32-bit difference of the two
// readings, so the January 2038 wrap of the signed reading changes nothing; negative
// when `to` is the earlier reading.
int32_t SecondsBetween(int32_t from, int32_t to);

// The seconds a wait that began at `start` has lasted at `now`, taken as the
// wrap-safe 32-bit difference of the two readings, so the January 2038 wrap of the
// signed reading changes nothing. A `now` earlier than `start` (the clock was set
// back) counts as zero and moves `start` to `now`, restarting the wait: a clock change
// may delay a time-out by the time already waited, never freeze it.
int32_t ElapsedOrRestart(int32_t& start, int32_t now);
