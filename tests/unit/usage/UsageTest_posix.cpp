// usage.csv's daily rewrite killed at any moment: the file is the old one or the new one, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "usage/UsageLog.h"
#include "tests/support/TempDir.h"
#include "tests/support/UsageHistory.h"

namespace {

TEST(UsageLog, ARewriteKilledAnywhereLeavesTheOldFileOrTheNewWhole) {
    TempDir dir;
    UsageHistoryShape shape;
    shape.days = 60;
    // Sixty days of history make the later Add rewrite the file smaller, as the check after the
    // timed run confirms; the returned newest time dates the new line.
    const int64_t newest = WriteUsageHistory("usage.csv", shape);
    ASSERT_NE(newest, 0);
    const std::string original = ReadFile("usage.csv");
    UsageRecord line;
    // Thirty seconds past the newest stored line, so Add treats it as the next reading.
    line.time = newest + 30;
    line.balance = 1;
    // The old file plus the new line is the state a kill can leave before the rename.
    const std::string appended = original + UsageLine(line) + "\n";
    // How long a whole rewrite takes here: the kills are spread over it and a little after.
    std::chrono::microseconds took{};
    {
        // Run once in the parent, which both times the rewrite and leaves the thinned file every
        // kill is compared against.
        UsageLog log;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(log.Add(line.time, line.balance, line.remainingBytes), UsageLog::Written);
        took = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
    }
    const std::string thinned = ReadFile("usage.csv");
    ASSERT_LT(thinned.size(), original.size());

    int seen[3] = {};
    for (int step = 0; step <= 12; ++step) {
        // Thirteen delays from 0 to 1.2 times the measured rewrite: with 500 us measured, step 7
        // waits 350 us.
        const long delay = static_cast<long>(took.count()) * step / 10;
        // Each round starts from the same old file, since the previous round may have rewritten
        // it.
        WriteFile("usage.csv", original);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            UsageLog log;
            // The byte is sent only after the log is built, so the delay times Add alone.
            if (write(ready[1], "r", 1) != 1) _exit(1);
            log.Add(line.time, line.balance, line.remainingBytes);
            pause();  // the kill comes here at the latest
            _exit(0);
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        usleep(static_cast<useconds_t>(delay));
        kill(child, SIGKILL);
        // Reaped before reading, so the file is read only after the child is dead.
        waitpid(child, nullptr, 0);
        const std::string bytes = ReadFile("usage.csv");
        // 0 is the old file, 1 is the line appended, 2 is the rewrite; any other content, such as
        // a half-written file, fails the test.
        const int which = bytes == original ? 0 : bytes == appended ? 1 : bytes == thinned ? 2 : -1;
        ASSERT_NE(which, -1) << "killed " << delay << " us into the rewrite: " << bytes.size()
                             << " bytes";
        ++seen[which];
    }
    std::printf("killed before the line %d, before the rename %d, after it %d\n", seen[0], seen[1],
                seen[2]);
}

}  // namespace
