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
        for (const char* p = block.data(); (p = static_cast<const char*>(std::memchr(
                                                 p, '\n', block.data() + n - p))) != nullptr;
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
    const uint64_t size = file.Size();

    // Back from the end, parsing a line now and then, to a line a day older than the held
    // days (that day is looked at for lines the daily rewrite has still to thin).
    uint64_t from = 0, lines = 0, sinceParsed = 0;
    int64_t heldFrom = INT64_MIN, stopBefore = INT64_MIN;
    bool anchored = false;
    ForEachLineBackwards(file, size, [&](const char* data, size_t n, uint64_t offset) {
        ++lines;
        sinceParsed += n + 1;
        UsageRecord record;
        if (!anchored) {
            if (!ParseUsageLine(data, n, &record)) return true;
            anchored = true;
            const int64_t anchor = now_ == kNewestLine ? record.time : now_;
            heldFrom = anchor - kHeldDays * kDay;
            stopBefore = std::min(anchor, record.time) - (kHeldDays + 1) * kDay;
        } else if (sinceParsed < kSampleBytes || !ParseUsageLine(data, n, &record)) {
            return true;
        }
        sinceParsed = 0;
        if (record.time >= stopBefore) return true;
        from = offset;
        return false;
    });
    if (!anchored) return;

    // Forward from there, every line: the held ones kept, the one before them, the lines
    // the rewrite would thin and whether they are in time order.
    // Room for the day that comes before the oldest held one is let go.
    records_.reserve(static_cast<size_t>(lines + lines / 16) + 64);
    UsageRecord edge, before, previous;
    bool haveEdge = false;
    int count = 0;  // of good lines so far, up to 2
    ForEachLine(file, from, [&](const char* data, size_t n) {
        UsageRecord record;
        if (!ParseUsageLine(data, n, &record)) return true;
        if (from == 0 && oldest_ == INT64_MAX) oldest_ = record.time;
        if (count > 0 && record.time < previous.time) unordered_ = true;
        if (count > 1 && Thinnable(before, previous, record))
            thinnable_ = std::min(thinnable_, previous.time);
        if (record.time >= heldFrom) {
            records_.push_back(record);
        } else if (!haveEdge || record.time >= edge.time) {
            edge = record;
            haveEdge = true;
        }
        before = previous;
        previous = record;
        count = std::min(count + 1, 2);
        return true;
    });
    // A clock set back leaves lines out of order; the table and the rate want them in time.
    if (unordered_)
        std::stable_sort(records_.begin(), records_.end(),
                         [](const UsageRecord& a, const UsageRecord& b) { return a.time < b.time; });
    if (haveEdge) records_.insert(records_.begin(), edge);
    if (records_.capacity() > 2 * records_.size() + 1024) records_.shrink_to_fit();
    if (from > 0) {
        ForEachLine(file, 0, [&](const char* data, size_t n) {
            UsageRecord record;
            if (!ParseUsageLine(data, n, &record)) return true;
            oldest_ = record.time;
            return false;
        });
    }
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
    std::string text = std::string(kHeader) + '\n';
    UsageRecord newest;
    int64_t first = INT64_MAX;
    const auto emit = [&](const UsageRecord& r) {
        if (first == INT64_MAX) first = r.time;
        newest = r;
        text += UsageLine(r);
        text += '\n';
    };
    // The rule over a source of lines in time order: the new file's text, and how many go.
    const auto thin = [&](auto&& feed) {
        text.resize(std::strlen(kHeader) + 1);
        first = INT64_MAX;
        Thinner<decltype(emit)> thinner(time - kKeptDays * kDay, time - kHeldDays * kDay, emit);
        feed([&](const UsageRecord& r) { thinner.Push(r); });
        thinner.Finish();
        return thinner.Dropped();
    };
    FileReader file(path_, &bytesRead_);
    if (!file.IsOpen()) return;
    size_t damaged = 0, lineNumber = 0;
    bool ordered = true;
    // The file as it stands, thinned as it is read while its lines are in time order.
    size_t dropped = thin([&](auto&& push) {
        int64_t previous = INT64_MIN;
        ForEachLine(file, 0, [&](const char* data, size_t n) {
            UsageRecord record;
            ++lineNumber;
            if (!ParseUsageLine(data, n, &record)) {
                if (lineNumber > 1 || std::string(data, n) != kHeader) ++damaged;
                return true;
            }
            if (record.time < previous) {
                ordered = false;
                return false;
            }
            previous = record.time;
            push(record);
            return true;
        });
    });
    if (!ordered) {
        // Only after a clock was set back: all of it, sorted as the reader sorts it.
        dropped = thin([&](auto&& push) {
            std::vector<UsageRecord> all;
            ForEachLine(file, 0, [&](const char* data, size_t n) {
                UsageRecord record;
                if (ParseUsageLine(data, n, &record)) all.push_back(record);
                return true;
            });
            std::stable_sort(all.begin(), all.end(),
                             [](const UsageRecord& a, const UsageRecord& b) { return a.time < b.time; });
            for (const UsageRecord& r : all) push(r);
        });
    }
    file.Close();  // Windows replaces no file that is open
    // A full disk keeps the old file whole; the next try comes an hour later.
    if ((!ordered || damaged > 0 || dropped > 0) &&
        ReplaceFileAtomically(path_, text, kNewFileMode) != 0)
        return;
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
        if (records_[i].time >= thinned && Thinnable(records_[i - 1], records_[i], records_[i + 1])) {
            thinnable_ = records_[i].time;
            break;
        }
    }
}
