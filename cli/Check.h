// brin-cli --check: usage.csv's last line judged against thresholds, as a monitor's plugin
// answers: one status line, performance data after '|', the exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "usage/UsageForecast.h"

// The plugin exit statuses monitors read.
enum CheckStatus : int { kCheckOk = 0, kCheckWarning = 1, kCheckCritical = 2, kCheckUnknown = 3 };

struct CheckThresholds {
    std::optional<int32_t> warnBalance, critBalance;  // thousandths: alert below
    std::optional<long> warnDays, critDays;           // alert when it runs out within
    std::optional<long> maxAgeMinutes;                // the last line older: UNKNOWN
};

// Thresholds that contradict each other (a critical level the warning level would never
// reach first): a one-line error, or "".
std::string CheckThresholdsProblem(const CheckThresholds& t);

struct CheckReport {
    CheckStatus status = kCheckUnknown;
    std::string line;  // the status line, with its performance data
};

// The records of usage.csv in time order, at `now` (seconds since 1970).
CheckReport EvaluateCheck(const std::vector<UsageRecord>& records, int64_t now,
                          const CheckThresholds& t);
// A check that could not look: UNKNOWN and why.
CheckReport UnknownCheck(const std::string& reason);
