// brin-cli --check as a monitor calls it: each status with its line and performance data, the age
// of usage.csv's last line, a file that is missing or cannot be read, bad thresholds, and a look
// that writes nothing and takes no lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliApp.h"
#include "core/Clock.h"
#include "core/DirectoryLock.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/support/FakeClock.h"
#include "usage/UsageForecast.h"

namespace {

// 2023-11-14T22:13:20Z; the tests read local times in UTC.
constexpr int32_t kNow = 1700000000;

class CliCheckTest : public TempDirTest {
protected:
    CliCheckTest() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~CliCheckTest() override {
        unsetenv("TZ");
        tzset();
    }
    // Eight days at 1.000 a day, a line every six hours, the last `age` seconds before now
    // with `balance` and 5120.00 MB left.
    static void History(int32_t balance, int64_t age = 0) {
        std::string csv = "time,balance_milli,remaining_bytes\n";
        for (int k = 32; k >= 0; --k)
            csv += UsageLine(UsageRecord{kNow - age - k * 6 * 3600, balance + k * 250,
                                         int64_t{5368709120}}) +
                   "\n";
        WriteFile("usage.csv", csv);
    }
    int Check(std::vector<std::string> args) {
        args.insert(args.begin(), "--check");
        out_.str("");
        err_.str("");
        std::istringstream in;
        CliApp app(in, out_, err_);
        app.SetClock(&clock_);
        return app.Run(args);
    }
    std::string Out() const {
        std::string s = out_.str();
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }

    FakeClock clock_{kNow};
    std::ostringstream out_, err_;
};

const std::vector<std::string> kAll = {"--warn-balance", "20",  "--crit-balance", "10",
                                       "--warn-days",    "7",   "--crit-days",    "2"};

TEST_F(CliCheckTest, EachStatusWithItsLineAndPerformanceData) {
    const std::vector<std::string> daysOnly = {"--warn-days", "7", "--crit-days", "2"};
    const struct {
        int32_t balance;
        std::vector<std::string> args;
        int status;
        std::string line;
    } cases[] = {
        {60000, kAll, 0,
         "BRIN OK - balance 60.000, lasts until 2024-01-13, as of 22:13 | "
         "balance=60.000;20.000:;10.000: days_left=60;@0:7;@0:2 remaining_mb=5120.00 age=0s"},
        {15000, kAll, 1,
         "BRIN WARNING - balance 15.000 below 20.000, lasts until 2023-11-29, as of 22:13 | "
         "balance=15.000;20.000:;10.000: days_left=15;@0:7;@0:2 remaining_mb=5120.00 age=0s"},
        {9000, kAll, 2,
         "BRIN CRITICAL - balance 9.000 below 10.000, lasts until 2023-11-23, as of 22:13 | "
         "balance=9.000;20.000:;10.000: days_left=9;@0:7;@0:2 remaining_mb=5120.00 age=0s"},
        {5000, daysOnly, 1,
         "BRIN WARNING - balance 5.000, lasts until 2023-11-19 (within 7 days), as of 22:13 | "
         "balance=5.000 days_left=5;@0:7;@0:2 remaining_mb=5120.00 age=0s"},
        // 1.5 days from 22:13 is the 16th: two days by the calendar.
        {1500, daysOnly, 2,
         "BRIN CRITICAL - balance 1.500, lasts until 2023-11-16 (within 2 days), as of 22:13 | "
         "balance=1.500 days_left=2;@0:7;@0:2 remaining_mb=5120.00 age=0s"},
        {-500, kAll, 2,
         "BRIN CRITICAL - balance -0.500 below 10.000, already below zero (within 2 days), as "
         "of 22:13 | balance=-0.500;20.000:;10.000: days_left=0;@0:7;@0:2 "
         "remaining_mb=5120.00 age=0s"},
        // Without thresholds it only reports.
        {1500, {}, 0,
         "BRIN OK - balance 1.500, lasts until 2023-11-16, as of 22:13 | balance=1.500 "
         "days_left=2 remaining_mb=5120.00 age=0s"},
    };
    for (const auto& c : cases) {
        History(c.balance);
        EXPECT_EQ(Check(c.args), c.status) << c.line << err_.str();
        EXPECT_EQ(Out(), c.line);
        EXPECT_EQ(err_.str(), "");
    }

    // A history of a few hours gives no forecast: the days are not judged, nor reported.
    WriteFile("usage.csv", "time,balance_milli,remaining_bytes\n" +
                               UsageLine(UsageRecord{kNow - 3600, 50000, 0}) + "\n");
    EXPECT_EQ(Check(kAll), 0);
    EXPECT_EQ(Out(),
              "BRIN OK - balance 50.000, no forecast yet (less than a day of history), as of "
              "21:13 | balance=50.000;20.000:;10.000: remaining_mb=0.00 age=3600s");
}

TEST_F(CliCheckTest, TheLastLineAgeIsSaidAndMaxAgeMakesAnOldOneUnknown) {
    History(60000, 2 * 3600);  // the values have not changed for two hours
    EXPECT_EQ(Check({}), 0) << Out();
    EXPECT_NE(Out().find(", as of 20:13 | "), std::string::npos) << Out();
    EXPECT_NE(Out().find(" age=7200s"), std::string::npos) << Out();
    EXPECT_EQ(Check({"--max-age", "180"}), 0) << Out();
    EXPECT_EQ(Check({"--max-age", "120"}), 0) << "exactly as old is not older";
    EXPECT_EQ(Check({"--max-age", "119"}), 3) << Out();
    EXPECT_EQ(Out(),
              "BRIN UNKNOWN - usage.csv last changed 120 min ago (20:13), more than --max-age 119");

    History(60000, 23 * 3600);  // yesterday: the date with the time
    EXPECT_EQ(Check({}), 0);
    EXPECT_NE(Out().find(", as of 2023-11-13 23:13 | "), std::string::npos) << Out();
}

TEST_F(CliCheckTest, AMissingOrUnreadableFileIsUnknownWithTheReason) {
    EXPECT_EQ(Check(kAll), 3);
    EXPECT_EQ(Out(), "BRIN UNKNOWN - usage.csv: No such file or directory");
    // Something there that is no file (root reads any file, so a mode would prove nothing).
    std::filesystem::create_directory("usage.csv");
    EXPECT_EQ(Check(kAll), 3);
    EXPECT_EQ(Out(), "BRIN UNKNOWN - usage.csv: Is a directory");
    std::filesystem::remove("usage.csv");
    WriteFile("usage.csv", "time,balance_milli,remaining_bytes\nnot a line\n");
    EXPECT_EQ(Check(kAll), 3);
    EXPECT_EQ(Out(), "BRIN UNKNOWN - usage.csv holds no line yet");

    // --dir to a place that is not there: UNKNOWN, and nothing is made.
    EXPECT_EQ(Check({"--dir", "absent"}), 3);
    EXPECT_EQ(Out(), "BRIN UNKNOWN - absent does not exist");
    EXPECT_FALSE(FileExists("absent"));
}

TEST_F(CliCheckTest, BadThresholdsAreUsageErrors) {
    History(60000);
    const std::vector<std::vector<std::string>> bad = {
        {"--warn-balance", "lots"},
        {"--crit-balance", "1.2345"},
        {"--warn-days", "-1"},
        {"--crit-days", "x"},
        {"--max-age", "0"},
        {"--warn-balance", "10", "--crit-balance", "20"},  // critical before the warning
        {"--warn-days", "2", "--crit-days", "7"},
        {"--usage"},
    };
    for (const auto& args : bad) {
        EXPECT_EQ(Check(args), 64) << args[0];
        EXPECT_EQ(out_.str(), "") << args[0];
        EXPECT_NE(err_.str().find("brin-cli: "), std::string::npos) << args[0];
    }
    // Thresholds without --check.
    std::istringstream in;
    CliApp app(in, out_, err_);
    EXPECT_EQ(app.Run({"--warn-days", "3"}), 64);
    EXPECT_NE(err_.str().find("go with --check"), std::string::npos) << err_.str();
    // A threshold below zero is a sum like any other.
    EXPECT_EQ(Check({"--crit-balance=-5"}), 0) << err_.str();
}

TEST_F(CliCheckTest, WritesNothingAndTakesNoLock) {
    History(15000);
    const std::string before = ReadFile("usage.csv");
    DirectoryLock lock;  // a running client holds the directory
    std::string holder;
    ASSERT_EQ(lock.Acquire(&holder), DirectoryLock::Acquired) << holder;
    const auto names = [this] {
        std::vector<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    };
    const std::vector<std::string> listed = names();
    EXPECT_EQ(Check(kAll), 1) << Out();
    EXPECT_EQ(names(), listed) << "no brin.ini, no other file";
    EXPECT_EQ(ReadFile("usage.csv"), before);
}

}  // namespace
