// usage.csv appended line by line and kept to its last 400 days.
#include "usage/UsageLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/AtomicFile.h"

namespace {

// The balance is the subscriber's own business: a new file is for the owner alone.
constexpr int kNewFileMode = 0600;
constexpr int64_t kDay = 86400;
constexpr int64_t kHour = 3600;
constexpr int64_t kTrimRetry = 3600;
constexpr size_t kBlock = 65536;
// A good line is at most 55 bytes: one longer is damaged whatever it holds, and only this
// much of it is kept (a run of zero bytes left by a power cut has no line end for long).
constexpr size_t kLongestLine = 64;
// While looking for where the held days begin, one line in about this many bytes is parsed.
constexpr uint64_t kSampleBytes = 16384;

int64_t HourOf(int64_t time) {
    return (time >= 0 ? time : time - (kHour - 1)) / kHour;
}

// A line that only moves the traffic left, followed by another in the same hour: once old,
// the later one tells all that is kept of it (the state at the hour's end).
bool Thinnable(const UsageRecord& before, const UsageRecord& line, const UsageRecord& after) {
    return before.balance == line.balance && HourOf(line.time) == HourOf(after.time);
}

class FileReader {
public:
    FileReader(const std::string& path, uint64_t* bytesRead)
        : in_(path, std::ios::binary), bytesRead_(bytesRead) {}
    bool IsOpen() const { return in_.is_open(); }
    void Close() { in_.close(); }
    uint64_t Size() {
        in_.seekg(0, std::ios::end);
        const std::streamoff size = in_.tellg();
        return size > 0 ? static_cast<uint64_t>(size) : 0;
    }
    size_t Read(uint64_t at, char* buffer, size_t size) {
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(at));
        in_.read(buffer, static_cast<std::streamsize>(size));
        const size_t got = in_.gcount() > 0 ? static_cast<size_t>(in_.gcount()) : 0;
        *bytesRead_ += got;
        return got;
    }

private:
    std::ifstream in_;
    uint64_t* bytesRead_;
};

void AppendCapped(std::string* line, const char* begin, const char* end) {
    const size_t room = kLongestLine + 1 - std::min(line->size(), kLongestLine + 1);
    line->append(begin, std::min(room, static_cast<size_t>(end - begin)));
}

// Each line from byte `from` on (`from` starts a line), without its line end, to
// take(data, size) until that returns false.
template <typename Take>
void ForEachLine(FileReader& file, uint64_t from, Take&& take) {
    std::vector<char> block(kBlock);
    std::string carry;  // a line begun in the block before
    for (uint64_t at = from;;) {
        const size_t n = file.Read(at, block.data(), block.size());
        if (n == 0) break;
        at += n;
        const char* p = block.data();
        const char* const end = p + n;
        while (p < end) {
            const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (lineEnd == nullptr) {
                AppendCapped(&carry, p, end);
                break;
            }
            bool more;
            if (carry.empty()) {
                more = take(p, static_cast<size_t>(lineEnd - p));
            } else {
                AppendCapped(&carry, p, lineEnd);
                more = take(carry.data(), carry.size());
                carry.clear();
            }
            if (!more) return;
            p = lineEnd + 1;
        }
    }
    if (!carry.empty()) take(carry.data(), carry.size());
}

// The same from the end of the file backwards, with each line's offset:
// take(data, size, offset) until it returns false.
template <typename Take>
void ForEachLineBackwards(FileReader& file, uint64_t size, Take&& take) {
    std::vector<char> block(kBlock);
    std::vector<size_t> ends;
    std::string carry;  // the start of a line that goes on into the block read before
    bool atEnd = true;  // nothing after the file's last line end is a line
    for (uint64_t pos = size; pos > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(pos, block.size()));
        pos -= n;
        if (file.Read(pos, block.data(), n) != n) return;  // cut short under us
        ends.clear();
        for (const char* p = block.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', block.data() + n - p))) != nullptr;
             ++p)
            ends.push_back(static_cast<size_t>(p - block.data()));
        if (ends.empty()) {
            std::string joined(block.data(), n);
            AppendCapped(&joined, carry.data(), carry.data() + carry.size());
            carry.assign(joined, 0, std::min(joined.size(), kLongestLine + 1));
            continue;
        }
        // The piece after the last line end, with what followed it in the later block.
        std::string last(block.data() + ends.back() + 1, n - ends.back() - 1);
        AppendCapped(&last, carry.data(), carry.data() + carry.size());
        if (!(atEnd && last.empty()) && !take(last.data(), last.size(), pos + ends.back() + 1))
            return;
        atEnd = false;
        for (size_t k = ends.size() - 1; k > 0; --k) {
            const size_t begin = ends[k - 1] + 1;
            if (!take(block.data() + begin, ends[k] - begin, pos + begin)) return;
        }
        carry.assign(block.data(), std::min(ends.front(), kLongestLine + 1));
    }
    if (!(atEnd && carry.empty())) take(carry.data(), carry.size(), uint64_t{0});
}

// The daily rewrite's rule over lines given in time order: the ones older than the kept
// days go; of those older than the held days, a line that only moves the traffic left goes
// when another follows in the same hour. A balance change, the first line and the last stay.
template <typename Emit>
class Thinner {
public:
    Thinner(int64_t keepFrom, int64_t thinBefore, Emit emit)
        : keepFrom_(keepFrom), thinBefore_(thinBefore), emit_(emit) {}
    void Push(const UsageRecord& record) {
        if (record.time < keepFrom_) {
            ++dropped_;
            return;
        }
        if (havePending_) {
            if (havePrevious_ && pending_.time < thinBefore_ &&
                Thinnable(previous_, pending_, record)) {
                ++dropped_;
            } else {
                emit_(pending_);
            }
            previous_ = pending_;
            havePrevious_ = true;
        }
        pending_ = record;
        havePending_ = true;
    }
    void Finish() {
        if (havePending_) emit_(pending_);
        havePending_ = false;
    }
    size_t Dropped() const { return dropped_; }

private:
    int64_t keepFrom_, thinBefore_;
    Emit emit_;
    UsageRecord previous_, pending_;
    bool havePrevious_ = false, havePending_ = false;
    size_t dropped_ = 0;
};

// A clock set back leaves lines out of order; the table and the rate want them in time.
void SortByTime(std::vector<UsageRecord>* records) {
    std::stable_sort(records->begin(), records->end(),
                     [](const UsageRecord& a, const UsageRecord& b) { return a.time < b.time; });
}

// Where reading the held days starts: a line a day older than the held days (that day is
// looked at for lines the daily rewrite has still to thin).
struct HeldStart {
    bool found = false;            // the file has a good line
    uint64_t from = 0;             // the offset of that line
    uint64_t lines = 0;            // the lines from there to the end
    int64_t heldFrom = INT64_MIN;  // the time the held days begin
};

// Back from the end, parsing a line now and then, to that line. The held days end at `now`,
// or at the newest line for UsageLog::kNewestLine.
HeldStart FindHeldStart(FileReader& file, uint64_t size, int64_t now) {
    HeldStart start;
    uint64_t sinceParsed = 0;
    int64_t stopBefore = INT64_MIN;
    ForEachLineBackwards(file, size, [&](const char* data, size_t n, uint64_t offset) {
        ++start.lines;
        sinceParsed += n + 1;
        UsageRecord record;
        if (!start.found) {
            if (!ParseUsageLine(data, n, &record)) return true;
            start.found = true;
            const int64_t anchor = now == UsageLog::kNewestLine ? record.time : now;
            start.heldFrom = anchor - UsageLog::kHeldDays * kDay;
            stopBefore = std::min(anchor, record.time) - (UsageLog::kHeldDays + 1) * kDay;
        } else if (sinceParsed < kSampleBytes || !ParseUsageLine(data, n, &record)) {
            return true;
        }
        sinceParsed = 0;
        if (record.time >= stopBefore) return true;
        start.from = offset;
        return false;
    });
    return start;
}

// What reading forward from the start finds in every line.
struct HeldLines {
    std::vector<UsageRecord> records;  // the held ones and the one before them, in time order
    int64_t first = INT64_MAX;         // the first good line's time
    int64_t thinnable = INT64_MAX;     // the oldest line the daily rewrite would thin
    bool unordered = false;            // lines out of time order: a rewrite sorts them
};

HeldLines ReadHeld(FileReader& file, const HeldStart& start) {
    HeldLines held;
    // Room for the day that comes before the oldest held one is let go.
    held.records.reserve(static_cast<size_t>(start.lines + start.lines / 16) + 64);
    UsageRecord edge, before, previous;
    bool haveEdge = false;
    int count = 0;  // of good lines so far, up to 2
    ForEachLine(file, start.from, [&](const char* data, size_t n) {
        UsageRecord record;
        if (!ParseUsageLine(data, n, &record)) return true;
        if (count == 0) held.first = record.time;
        if (count > 0 && record.time < previous.time) held.unordered = true;
        if (count > 1 && Thinnable(before, previous, record))
            held.thinnable = std::min(held.thinnable, previous.time);
        if (record.time >= start.heldFrom) {
            held.records.push_back(record);
        } else if (!haveEdge || record.time >= edge.time) {
            edge = record;
            haveEdge = true;
        }
        before = previous;
        previous = record;
        count = std::min(count + 1, 2);
        return true;
    });
    if (held.unordered) SortByTime(&held.records);
    if (haveEdge) held.records.insert(held.records.begin(), edge);
    if (held.records.capacity() > 2 * held.records.size() + 1024) held.records.shrink_to_fit();
    return held;
}

// The time of the file's first good line (INT64_MAX when it has none).
int64_t FirstLineTime(FileReader& file) {
    int64_t first = INT64_MAX;
    ForEachLine(file, 0, [&](const char* data, size_t n) {
        UsageRecord record;
        if (!ParseUsageLine(data, n, &record)) return true;
        first = record.time;
        return false;
    });
    return first;
}

// The daily rewrite's new file: the header and the lines its rule keeps.
struct RewrittenFile {
    std::string text;
    int64_t first = INT64_MAX;  // the first line's time
    UsageRecord newest;         // the last line, the newest
    size_t dropped = 0;         // lines the rule let go
};

// The rule over the lines `feed` pushes in time order.
template <typename Feed>
RewrittenFile Thin(int64_t time, Feed&& feed) {
    RewrittenFile out;
    out.text = std::string(UsageLog::kHeader) + '\n';
    const auto emit = [&out](const UsageRecord& r) {
        if (out.first == INT64_MAX) out.first = r.time;
        out.newest = r;
        out.text += UsageLine(r);
        out.text += '\n';
    };
    Thinner<decltype(emit)> thinner(time - UsageLog::kKeptDays * kDay,
                                    time - UsageLog::kHeldDays * kDay, emit);
    feed([&](const UsageRecord& r) { thinner.Push(r); });
    thinner.Finish();
    out.dropped = thinner.Dropped();
    return out;
}

// The file as it stands, thinned as it is read while its lines are in time order: `ordered`
// false at the first line older than the one before it (the text is then cut short there), and
// the damaged lines counted (a header is none).
RewrittenFile ThinInFileOrder(FileReader& file, int64_t time, bool* ordered, size_t* damaged) {
    return Thin(time, [&](auto&& push) {
        int64_t previous = INT64_MIN;
        size_t lineNumber = 0;
        ForEachLine(file, 0, [&](const char* data, size_t n) {
            UsageRecord record;
            ++lineNumber;
            if (!ParseUsageLine(data, n, &record)) {
                if (lineNumber > 1 || std::string(data, n) != UsageLog::kHeader) ++*damaged;
                return true;
            }
            if (record.time < previous) {
                *ordered = false;
                return false;
            }
            previous = record.time;
            push(record);
            return true;
        });
    });
}

// Only after a clock was set back: all of it, sorted as the reader sorts it.
RewrittenFile ThinSorted(FileReader& file, int64_t time) {
    return Thin(time, [&](auto&& push) {
        std::vector<UsageRecord> all;
        ForEachLine(file, 0, [&](const char* data, size_t n) {
            UsageRecord record;
            if (ParseUsageLine(data, n, &record)) all.push_back(record);
            return true;
        });
        SortByTime(&all);
        for (const UsageRecord& r : all) push(r);
    });
}

}  // namespace

UsageLog::UsageLog(std::string path, int64_t now) : path_(std::move(path)), now_(now) {
    FileReader file(path_, &bytesRead_);
    if (!file.IsOpen()) {
        loaded_ = true;  // nothing to read later either
        return;
    }
    exists_ = true;
    const uint64_t size = file.Size();
    empty_ = size == 0;
    if (size > 0) {
        char lastByte = '\n';
        file.Read(size - 1, &lastByte, 1);
        needLineEnd_ = lastByte != '\n';
    }
    // The comparison is with the file's last line as it stands, whatever its time.
    ForEachLineBackwards(file, size, [&](const char* data, size_t n, uint64_t) {
        haveLast_ = ParseUsageLine(data, n, &last_);
        return !haveLast_;
    });
    loaded_ = !haveLast_;
}

void UsageLog::Load() const {
    if (loaded_) return;
    loaded_ = true;
    FileReader file(path_, &bytesRead_);
    if (!file.IsOpen()) return;
    const HeldStart start = FindHeldStart(file, file.Size(), now_);
    if (!start.found) return;
    HeldLines held = ReadHeld(file, start);
    records_ = std::move(held.records);
    thinnable_ = held.thinnable;
    unordered_ = held.unordered;
    oldest_ = start.from == 0 ? held.first : FirstLineTime(file);
}

UsageLog::Result UsageLog::Add(int64_t time, int32_t balance, int64_t remainingBytes) {
    if (haveLast_ && last_.balance == balance && last_.remainingBytes == remainingBytes)
        return Unchanged;
    Load();  // before the line is in the file: it is taken in below
    UsageRecord record;
    record.time = time;
    record.balance = balance;
    record.remainingBytes = remainingBytes;
    std::string text;
    if (needLineEnd_) text += '\n';  // a cut-off line stays a damaged line of its own
    if (empty_) text += std::string(kHeader) + '\n';
    text += UsageLine(record) + '\n';
    if (AppendToFile(path_, text, kNewFileMode) != 0) {
        // A file this call made holds nothing but the failed bytes: it goes, and the
        // next line starts it again. In an older one part of the line may stand: the
        // next line starts on a line of its own.
        if (!exists_) std::remove(path_.c_str());
        needLineEnd_ = exists_;
        failing_ = true;
        return Failed;
    }
    failing_ = false;
    needLineEnd_ = false;
    empty_ = false;
    exists_ = true;
    last_ = record;
    haveLast_ = true;
    oldest_ = std::min(oldest_, time);
    const auto at = std::upper_bound(records_.begin(), records_.end(), time,
                                     [](int64_t t, const UsageRecord& r) { return t < r.time; });
    const bool newest = at == records_.end();
    records_.insert(at, record);
    if (newest && records_.size() >= 3) NoteThinnable(records_.size() - 2);
    Forget(time);
    if (RewriteDue(time) &&
        (trimTried_ == INT64_MIN || time - trimTried_ >= kTrimRetry || time < trimTried_)) {
        trimTried_ = time;
        Rewrite(time);
    }
    return Written;
}

void UsageLog::NoteThinnable(size_t at) {
    if (Thinnable(records_[at - 1], records_[at], records_[at + 1]))
        thinnable_ = std::min(thinnable_, records_[at].time);
}

bool UsageLog::RewriteDue(int64_t time) const {
    // A day of slack each: the file is rewritten about once a day, not at every line.
    return unordered_ || oldest_ < time - (kKeptDays + 1) * kDay ||
           thinnable_ < time - (kHeldDays + 1) * kDay;
}

void UsageLog::Forget(int64_t time) {
    // Once a day's worth is past the held days: all of it but the line before them.
    const int64_t heldFrom = time - kHeldDays * kDay;
    if (records_.size() < 2 || records_[1].time >= heldFrom - kDay) return;
    const auto held = std::lower_bound(records_.begin(), records_.end(), heldFrom,
                                       [](const UsageRecord& r, int64_t t) { return r.time < t; });
    records_.erase(records_.begin(), held - 1);
}

void UsageLog::Rewrite(int64_t time) {
    FileReader file(path_, &bytesRead_);
    if (!file.IsOpen()) return;
    bool ordered = true;
    size_t damaged = 0;
    RewrittenFile rewritten = ThinInFileOrder(file, time, &ordered, &damaged);
    if (!ordered) rewritten = ThinSorted(file, time);
    file.Close();  // Windows replaces no file that is open
    // A full disk keeps the old file whole; the next try comes an hour later.
    if ((!ordered || damaged > 0 || rewritten.dropped > 0) &&
        ReplaceFileAtomically(path_, rewritten.text, kNewFileMode) != 0)
        return;
    AfterRewrite(time, rewritten.first, rewritten.newest);
}

void UsageLog::AfterRewrite(int64_t time, int64_t first, const UsageRecord& newest) {
    unordered_ = false;
    oldest_ = first;
    if (first != INT64_MAX) {
        // The rewrite is in time order: its last line is the newest record.
        last_ = newest;
        needLineEnd_ = false;
    }
    Forget(time);
    thinnable_ = INT64_MAX;
    const int64_t thinned = time - kHeldDays * kDay;
    for (size_t i = 1; i + 1 < records_.size(); ++i) {
        if (records_[i].time >= thinned &&
            Thinnable(records_[i - 1], records_[i], records_[i + 1])) {
            thinnable_ = records_[i].time;
            break;
        }
    }
}
