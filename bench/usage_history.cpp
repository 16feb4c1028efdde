// usage-history: writes a usage.csv of many days as a per-traffic account makes it (a line at
// every poll), for bench/history.sh.
//   usage-history FILE [DAYS] [POLL_SECONDS]
// It prints the time of the last line (seconds since 1970).
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tests/support/UsageHistory.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: usage-history FILE [DAYS] [POLL_SECONDS]\n");
        return 64;
    }
    UsageHistoryShape shape;
    shape.days = argc > 2 ? std::atol(argv[2]) : 400;
    shape.poll = argc > 3 ? std::atol(argv[3]) : 30;
    if (shape.days <= 0 || shape.poll <= 0) return 64;
    // Ending now: the history of a client used every day until today.
    shape.start = static_cast<int64_t>(std::time(nullptr)) - shape.days * 86400;
    shape.start -= shape.start % shape.poll;
    const int64_t last = WriteUsageHistory(argv[1], shape);
    if (last == 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(last));
    return 0;
}
