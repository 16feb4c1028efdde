// usage.csv in the client's directory: one line per poll reply that changed the balance or the
// remaining traffic, appended; and the LowBalance warning that watches the same replies.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/UsageForecast.h"

struct SessionView;
struct TickEvents;

class UsageLog {
public:
    static constexpr const char kFileName[] = "usage.csv";
    static constexpr const char kHeader[] = "time,balance_milli,remaining_bytes";
    static constexpr int64_t kKeptDays = 400;
    // What the daily table, the chart and the forecast read: the lines of this many days
    // before now and the one line before them. Older lines that change only the traffic left
    // are thinned to one an hour by the daily rewrite.
    static constexpr int64_t kHeldDays = 31;
    static constexpr int64_t kNewestLine = INT64_MAX;

    // Reads the file's last line. At the first need of them (a view, or a reply to record)
    // the held days before `now` (or before the newest line) are read, from the end back, so
    // a long history costs no more than a month of it; damaged lines are skipped and a missing
    // file is an empty history.
    explicit UsageLog(std::string path = kFileName, int64_t now = kNewestLine);

    enum Result { Unchanged, Written, Failed };
    // One poll reply's values at `time`: a line when they differ from the last line. A line
    // that cannot be written (a full disk) is dropped and the next reply tries again; it
    // never stops the session. About once a day an atomic rewrite drops the lines older than
    // the kept days and thins the older traffic-only lines.
    Result Add(int64_t time, int32_t balance, int64_t remainingBytes);

    // In time order: the held days and the line before them (the whole history when shorter).
    const std::vector<UsageRecord>& Records() const {
        Load();
        return records_;
    }
    bool HasLast() const { return haveLast_; }
    const UsageRecord& Last() const { return last_; }
    // Writing started to fail, or works again: for one warning each way.
    bool WriteFailing() const { return failing_; }
    // The bytes of the file read so far (the start and the rewrites): the cost of its age.
    uint64_t BytesRead() const { return bytesRead_; }

private:
    void Load() const;
    bool RewriteDue(int64_t time) const;
    void Rewrite(int64_t time);
    void Forget(int64_t time);
    void NoteThinnable(size_t at);

    std::string path_;
    int64_t now_;
    UsageRecord last_;                  // the last line written (or read), for the comparison
    bool haveLast_ = false;
    bool exists_ = false;       // the file was there at the start or has been written since
    bool empty_ = true;         // no file, or an empty one: the header comes first
    bool needLineEnd_ = false;  // the file does not end in a line end (a cut-off last line)
    bool failing_ = false;
    int64_t trimTried_ = INT64_MIN;  // a rewrite that failed is tried again an hour later
    // Read at the first need, so that a start reads no more than the file's last line.
    mutable bool loaded_ = false;
    mutable std::vector<UsageRecord> records_;  // in time order
    mutable int64_t oldest_ = INT64_MAX;        // the file's first line, for the kept days
    mutable int64_t thinnable_ = INT64_MAX;  // the oldest line a rewrite would thin, once old
    mutable bool unordered_ = false;  // lines out of time order were read: a rewrite sorts them
    mutable uint64_t bytesRead_ = 0;
};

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
    std::vector<UsageDay> Days(int32_t now, int count = 30) const;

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
