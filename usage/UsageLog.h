// usage.csv in the client's directory: one line per poll reply that changed the balance or the
// remaining traffic, appended.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "usage/UsageForecast.h"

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
    // What the rewrite leaves: the file's first line and its newest, and the views' state.
    void AfterRewrite(int64_t time, int64_t first, const UsageRecord& newest);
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
