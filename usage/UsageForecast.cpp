// The lines of usage.csv, the daily table and the forecast.
#include "usage/UsageForecast.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "core/NumberText.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (the civil-calendar
// arithmetic needs no time zone and works for any year).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

LocalDate CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    LocalDate date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2));
    return date;
}

// A field of `n` digits at `at`: a part of the line's date and time.
bool Digits(const char* s, size_t at, size_t n, int* out) {
    uint64_t value = 0;
    if (!ParseDigits(std::string_view(s + at, n), UINT64_MAX, &value)) return false;
    *out = static_cast<int>(value);
    return true;
}

// A decimal integer within [min, max] of at most 19 digits, with an optional minus; nothing else.
bool Integer(std::string_view text, int64_t min, int64_t max, int64_t* out) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.size() > 19) return false;
    // The magnitude of the lowest value is one more than the highest's.
    const uint64_t limit =
        negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
    uint64_t magnitude = 0;
    if (!ParseDigits(text, limit, &magnitude)) return false;
    *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// The falls of the balance and of the remaining traffic from record i-1 to record i.
int64_t BalanceFall(const UsageRecord& before, const UsageRecord& after) {
    const int64_t fall = static_cast<int64_t>(before.balance) - after.balance;
    return fall > 0 ? fall : 0;
}
int64_t TrafficFall(const UsageRecord& before, const UsageRecord& after) {
    // Both are signed 64-bit: a difference of two extremes would overflow.
    if (after.remainingBytes >= before.remainingBytes) return 0;
    const uint64_t fall =
        static_cast<uint64_t>(before.remainingBytes) - static_cast<uint64_t>(after.remainingBytes);
    return fall > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(fall);
}
int64_t SaturatedAdd(int64_t a, int64_t b) {
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

constexpr int64_t kCentury = 36525LL * 86400;

}  // namespace

std::string UsageLine(const UsageRecord& record) {
    const int64_t days = (record.time >= 0 ? record.time : record.time - 86399) / 86400;
    const int64_t second = record.time - days * 86400;
    const LocalDate date = CivilFromDays(days);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ,", date.year, date.month,
                  date.day, static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                  static_cast<int>(second % 60));
    return text + std::to_string(record.balance) + "," + std::to_string(record.remainingBytes);
}

bool ParseUsageLine(const char* line, size_t size, UsageRecord* record) {
    if (size > 0 && line[size - 1] == '\r') --size;
    // YYYY-MM-DDTHH:MM:SSZ
    int year, month, day, hour, minute, second;
    if (size < 21 || !Digits(line, 0, 4, &year) || line[4] != '-' ||
        !Digits(line, 5, 2, &month) || line[7] != '-' || !Digits(line, 8, 2, &day) ||
        line[10] != 'T' || !Digits(line, 11, 2, &hour) || line[13] != ':' ||
        !Digits(line, 14, 2, &minute) || line[16] != ':' || !Digits(line, 17, 2, &second) ||
        line[19] != 'Z' || line[20] != ',')
        return false;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
    const int64_t days = DaysFromCivil(year, month, day);
    if (!(CivilFromDays(days) == LocalDate{year, month, day})) return false;  // 31 April and the like
    const char* comma = static_cast<const char*>(std::memchr(line + 21, ',', size - 21));
    if (comma == nullptr) return false;
    const size_t balanceSize = static_cast<size_t>(comma - line) - 21;
    int64_t balance = 0, remaining = 0;
    if (!Integer(std::string_view(line + 21, balanceSize), INT32_MIN, INT32_MAX, &balance) ||
        !Integer(std::string_view(comma + 1, size - 22 - balanceSize), INT64_MIN, INT64_MAX,
                 &remaining))
        return false;
    record->time = days * 86400 + hour * 3600 + minute * 60 + second;
    record->balance = static_cast<int32_t>(balance);
    record->remainingBytes = remaining;
    return true;
}

bool ParseUsageLine(const std::string& line, UsageRecord* record) {
    return ParseUsageLine(line.data(), line.size(), record);
}

std::vector<UsageRecord> ParseUsageFile(const std::string& bytes) {
    std::vector<UsageRecord> records;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        UsageRecord record;
        if (ParseUsageLine(bytes.data() + start, end - start, &record)) records.push_back(record);
        start = end + 1;
    }
    // A clock set back leaves lines out of order; the table and the rate want them in time.
    std::stable_sort(records.begin(), records.end(),
                     [](const UsageRecord& a, const UsageRecord& b) { return a.time < b.time; });
    return records;
}

std::string LocalDate::Iso() const {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

LocalDate LocalDate::AddDays(int64_t days) const {
    return CivilFromDays(DayNumber() + days);
}

int64_t LocalDate::DayNumber() const {
    return DaysFromCivil(year, month, day);
}

int64_t LocalDate::Start() const {
    std::tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;  // the zone's own rule for that day
    const std::time_t t = std::mktime(&local);
    return t == static_cast<std::time_t>(-1) ? DayNumber() * 86400 : static_cast<int64_t>(t);
}

LocalDate LocalDateOf(int64_t time) {
    std::time_t t = static_cast<std::time_t>(time);
    // One thread reads the calendar, so the shared result of localtime is safe here.
    const std::tm* local = std::localtime(&t);
    if (local == nullptr) {
        const int64_t days = (time >= 0 ? time : time - 86399) / 86400;
        return CivilFromDays(days);  // beyond what the C library converts: the UTC date
    }
    return LocalDate{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

namespace {

// The local day of times that mostly come in order, asking the C library once a day rather
// than once a line (it looks at the zone's file on every call): a day's bounds, once known,
// answer for every time between them.
class LocalDays {
public:
    int64_t Of(int64_t time) {
        if (time >= from_ && time < to_) return day_;
        const LocalDate date = LocalDateOf(time);
        day_ = date.DayNumber();
        from_ = date.Start();
        to_ = date.AddDays(1).Start();
        if (!(from_ <= time && time < to_)) from_ = to_ = 0;  // a day the zone bends: no bounds
        return day_;
    }

private:
    int64_t day_ = 0, from_ = 0, to_ = 0;
};

}  // namespace

std::vector<UsageDay> UsageDays(const std::vector<UsageRecord>& records, int64_t now, int count) {
    const int64_t today = LocalDateOf(now).DayNumber();
    const int64_t firstDay = today - count + 1;
    std::vector<UsageDay> days(static_cast<size_t>(count > 0 ? count : 0));
    for (size_t k = 0; k < days.size(); ++k)
        days[k].date = CivilFromDays(firstDay + static_cast<int64_t>(k));

    size_t next = 0;  // the first record not yet taken
    bool known = false;
    LocalDays local;
    int32_t balance = 0;
    for (UsageDay& row : days) {
        const int64_t number = row.date.DayNumber();
        while (next < records.size()) {
            const int64_t day = local.Of(records[next].time);
            if (day > number) break;
            if (next > 0 && day == number) {
                row.spent = SaturatedAdd(row.spent, BalanceFall(records[next - 1], records[next]));
                row.usedBytes =
                    SaturatedAdd(row.usedBytes, TrafficFall(records[next - 1], records[next]));
            }
            known = true;
            balance = records[next].balance;
            ++next;
        }
        row.known = known;
        row.balance = balance;
    }
    return days;
}

Forecast MakeForecast(const std::vector<UsageRecord>& records, int64_t now) {
    Forecast forecast;
    if (records.empty()) return forecast;
    forecast.balance = records.back().balance;
    if (forecast.balance < 0) {
        forecast.kind = Forecast::BelowZero;
        return forecast;
    }
    // A clock set back puts "now" before the newest line: the history ends there.
    const int64_t end = std::max(now, records.back().time);
    const int64_t span = end - records.front().time;
    if (span < kForecastMinimum) return forecast;
    const int64_t window = std::min(span, kForecastWindow);
    const int64_t start = end - window;
    int64_t spent = 0;
    for (size_t i = 1; i < records.size(); ++i)
        if (records[i].time > start)
            spent = SaturatedAdd(spent, BalanceFall(records[i - 1], records[i]));
    if (spent == 0) {
        forecast.kind = Forecast::NoSpending;
        return forecast;
    }
    forecast.perDay =
        std::llround(static_cast<double>(spent) * 86400.0 / static_cast<double>(window));
    // balance < 2^31 and window <= 7 days: the product fits.
    const int64_t seconds = static_cast<int64_t>(forecast.balance) * window / spent;
    if (seconds > kCentury) {
        forecast.kind = Forecast::BeyondCentury;
        return forecast;
    }
    forecast.kind = Forecast::Lasts;
    forecast.until = LocalDateOf(end + seconds);
    return forecast;
}
