// What the front ends watch in each poll reply: usage.csv's line, the LowBalance warning and the
// warning days ahead of the forecast's date.
#pragma once

#include <cstdint>
#include <string>

#include "usage/UsageForecast.h"
#include "usage/UsageLog.h"

struct SessionView;
struct TickEvents;

// The LowBalance warning: once when a reply brings the balance from at or above the
// threshold to below it, and again only after it has been back at or above it.
class LowBalanceAlarm {
public:
    void SetThreshold(bool enabled, int32_t threshold) {
        enabled_ = enabled;
        threshold_ = threshold;
    }
    bool Enabled() const { return enabled_; }
    int32_t Threshold() const { return threshold_; }
    // The balance before the first reply of this run (usage.csv's last line).
    void SetPrevious(int32_t balance) {
        previous_ = balance;
        havePrevious_ = true;
    }
    // A reply's balance: true when it is the crossing.
    bool Observe(int32_t balance);

private:
    bool enabled_ = false;
    int32_t threshold_ = 0;
    bool havePrevious_ = false;
    int32_t previous_ = 0;
};

// The warning days ahead: once when the forecast's date first comes within `days` days of today,
// and again only after a forecast further out (a top-up, slower spending) has been seen. Whether
// it was given is remembered across runs by the front end, so a start inside the window is
// quiet.
class DaysAheadAlarm {
public:
    static constexpr int kDefaultDays = 3;
    static constexpr int kMaxDays = 365;
    void SetDays(int days) { days_ = days; }  // 0: never
    int Days() const { return days_; }
    void SetWarned(bool warned) { warned_ = warned; }
    bool Warned() const { return warned_; }
    // A forecast made on the local day `today`: true when it is the crossing. A forecast that
    // tells no date either way (too little history, the balance below zero) changes nothing.
    bool Observe(const Forecast& forecast, const LocalDate& today);

private:
    int days_ = kDefaultDays;
    bool warned_ = false;
};

// The days text of brin.ini: absent means the default; "0" (what an empty field stores)
// means never; a whole number of days up to kMaxDays otherwise. False when the text is none.
bool ReadLowDays(const char* text, int* days);

// The LowBalance text of brin.ini: absent or empty means no warning; a sum of money
// otherwise. False when the text is neither.
bool ReadLowBalance(const char* text, bool* enabled, int32_t* threshold);

// What both front ends do with each tick's reply: record it in usage.csv and watch the
// balance. The remaining traffic a Connect cleared is not taken for a reply's value: it
// stays what the last counter record said until one comes.
class UsageWatch {
public:
    explicit UsageWatch(std::string path = UsageLog::kFileName,
                        int64_t now = UsageLog::kNewestLine);

    struct Outcome {
        bool applied = false;  // a reply was taken in
        UsageLog::Result written = UsageLog::Unchanged;
        bool failingChanged = false;  // writing usage.csv started to fail or works again
        bool lowBalance = false;      // this reply brought the balance below LowBalance
        bool daysAhead = false;       // the forecast came within the days of the warning
        bool daysWarnedChanged = false;  // the remembered state of that warning changed
    };
    Outcome OnTick(const TickEvents& events, const SessionView& snapshot, int32_t now);

    UsageLog& Log() { return log_; }
    const UsageLog& Log() const { return log_; }
    LowBalanceAlarm& Alarm() { return alarm_; }
    DaysAheadAlarm& DaysAlarm() { return daysAlarm_; }
    Forecast CurrentForecast(int32_t now) const;
    // The forecast as of the last reply taken in, made again at most every few minutes (it
    // reads the whole history); false before the first reply of the run.
    bool HasForecast() const { return forecastAt_ != kNever; }
    const Forecast& LastForecast() const { return forecast_; }

    // The clock's 32-bit reading as seconds since 1970: it is read as unsigned, so the
    // 2038 wrap keeps counting up (until 2106).
    static int64_t Seconds(int32_t now) { return static_cast<int64_t>(static_cast<uint32_t>(now)); }

private:
    UsageLog log_;
    static constexpr int64_t kNever = INT64_MIN;
    LowBalanceAlarm alarm_;
    DaysAheadAlarm daysAlarm_;
    Forecast forecast_;
    int64_t forecastAt_ = kNever;
    bool haveRemaining_ = false;
    int64_t remaining_ = 0;
};
