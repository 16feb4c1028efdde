// A clock the tests set by hand, for the engine, the session, the server and the histories.
#pragma once

#include <cstdint>

#include "core/Clock.h"

class FakeClock : public Clock {
public:
    explicit FakeClock(int32_t start = 1000000000) : now_(start) {}
    int32_t Now() const override { return now_; }
    int64_t SleptSeconds() const override { return slept_; }
    void Set(int32_t t) { now_ = t; }
    // The machine sleeps `seconds`: the wall clock moves on, and so does the time slept.
    void Sleep(int32_t seconds) {
        Advance(seconds);
        slept_ += seconds;
    }
    // Wraps as the 32-bit reading of the real clock does in 2038.
    void Advance(int32_t seconds) {
        now_ = static_cast<int32_t>(static_cast<uint32_t>(now_) + static_cast<uint32_t>(seconds));
    }

private:
    int32_t now_;
    int64_t slept_ = 0;
};
