// A long usage.csv as a per-traffic account writes it: the traffic left falls at every poll, the
// balance every two hours, a top-up of both every thirty days. For the tests and the benchmark of
// what a year of history costs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "usage/UsageForecast.h"
#include "usage/UsageLog.h"

struct UsageHistoryShape {
    int64_t start = 1764547200;  // 2025-12-01T00:00:00Z
    int64_t days = 90;
    int64_t poll = 30;
    bool nightsOff = false;  // the client off from 01:00 to 07:00 UTC six nights a week
};

// Writes the history to `path` line by line; returns the time of its last line (0 when it
// could not write).
inline int64_t WriteUsageHistory(const std::string& path, const UsageHistoryShape& shape) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fputs(UsageLog::kHeader, file);
    std::fputc('\n', file);
    uint32_t random = 12345;
    const auto next = [&random] { return random = random * 1103515245u + 12345u; };
    UsageRecord r;
    r.balance = 500000;
    r.remainingBytes = int64_t{5} << 30;
    int64_t last = 0;
    for (int64_t t = shape.start; t < shape.start + shape.days * 86400; t += shape.poll) {
        const int64_t day = (t - shape.start) / 86400;
        const int64_t hour = t / 3600 % 24;
        if (shape.nightsOff && day % 7 != 6 && hour >= 1 && hour < 7) continue;
        r.time = t;
        if (t % 7200 < shape.poll) r.balance -= 1000 + static_cast<int32_t>(next() % 500);
        if (day % 30 == 29 && t % 86400 < shape.poll) {
            r.balance += 600000;
            r.remainingBytes = int64_t{5} << 30;
        }
        r.remainingBytes -= 1000 + (next() >> 8) % 50000;
        std::fputs((UsageLine(r) + "\n").c_str(), file);
        last = t;
    }
    return std::fclose(file) == 0 ? last : 0;
}
