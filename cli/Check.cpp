// The status, the status line and the performance data of brin-cli --check.
#include "cli/Check.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/DisplayFormat.h"

namespace {

const char* const kStatusWord[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

std::string Report(CheckStatus status, const std::string& text) {
    return std::string("BRIN ") + kStatusWord[status] + " - " + text;
}

// The local time of the last line: the time alone on the day of `now`, else with its date.
std::string AsOf(int64_t time, int64_t now) {
    const LocalDate day = LocalDateOf(time);
    std::time_t t = static_cast<std::time_t>(time);
    // One thread reads the calendar, as LocalDateOf does.
    const std::tm* local = std::localtime(&t);
    char clock[8] = "--:--";
    if (local != nullptr) std::strftime(clock, sizeof clock, "%H:%M", local);
    return day == LocalDateOf(now) ? clock : day.Iso() + " " + clock;
}

// Range forms of the plugin guidelines: "X:" alerts below X, "@0:N" alerts from 0 to N.
std::string Below(const std::optional<int32_t>& v) {
    return v ? FormatMoney(*v) + ":" : "";
}
std::string Within(const std::optional<long>& v) {
    return v ? "@0:" + std::to_string(*v) : "";
}

}  // namespace

std::string CheckThresholdsProblem(const CheckThresholds& t) {
    if (t.warnBalance && t.critBalance && *t.critBalance > *t.warnBalance)
        return "--crit-balance must not be above --warn-balance";
    if (t.warnDays && t.critDays && *t.critDays > *t.warnDays)
        return "--crit-days must not be above --warn-days";
    return "";
}

CheckReport UnknownCheck(const std::string& reason) {
    CheckReport report;
    report.line = Report(kCheckUnknown, reason);
    return report;
}

CheckReport EvaluateCheck(const std::vector<UsageRecord>& records, int64_t now,
                          const CheckThresholds& t) {
    if (records.empty()) return UnknownCheck("usage.csv holds no line yet");
    const UsageRecord& last = records.back();
    // A clock set back puts the line ahead of now: it is as new as can be.
    const int64_t age = std::max<int64_t>(0, now - last.time);
    if (t.maxAgeMinutes && age > *t.maxAgeMinutes * 60)
        return UnknownCheck("usage.csv last changed " + std::to_string(age / 60) +
                            " min ago (" + AsOf(last.time, now) + "), more than --max-age " +
                            std::to_string(*t.maxAgeMinutes));

    CheckStatus status = kCheckOk;
    const auto raise = [&status](CheckStatus s) { status = std::max(status, s); };
    std::string text = "balance " + FormatMoney(last.balance);
    if (t.critBalance && last.balance < *t.critBalance) {
        raise(kCheckCritical);
        text += " below " + FormatMoney(*t.critBalance);
    } else if (t.warnBalance && last.balance < *t.warnBalance) {
        raise(kCheckWarning);
        text += " below " + FormatMoney(*t.warnBalance);
    }

    // The days until the local date the forecast gives; below zero it has run out already.
    const Forecast f = MakeForecast(records, now);
    std::optional<int64_t> daysLeft;
    switch (f.kind) {
        case Forecast::Lasts:
            daysLeft = std::max<int64_t>(0, f.until.DayNumber() - LocalDateOf(now).DayNumber());
            text += ", lasts until " + f.until.Iso();
            break;
        case Forecast::BelowZero:
            daysLeft = 0;
            text += ", already below zero";
            break;
        case Forecast::BeyondCentury:
            text += ", lasts more than a hundred years";
            break;
        case Forecast::NoSpending:
            text += ", no spending seen";
            break;
        case Forecast::NotEnoughHistory:
            text += ", no forecast yet (less than a day of history)";
            break;
    }
    if (daysLeft && t.critDays && *daysLeft <= *t.critDays) {
        raise(kCheckCritical);
        text += " (within " + std::to_string(*t.critDays) + " days)";
    } else if (daysLeft && t.warnDays && *daysLeft <= *t.warnDays) {
        raise(kCheckWarning);
        text += " (within " + std::to_string(*t.warnDays) + " days)";
    }
    text += ", as of " + AsOf(last.time, now);

    std::string perf = "balance=" + FormatMoney(last.balance);
    if (t.warnBalance || t.critBalance) perf += ";" + Below(t.warnBalance) + ";" + Below(t.critBalance);
    if (daysLeft) {
        perf += " days_left=" + std::to_string(*daysLeft);
        if (t.warnDays || t.critDays) perf += ";" + Within(t.warnDays) + ";" + Within(t.critDays);
    }
    perf += " remaining_mb=" + FormatMegabytes(last.remainingBytes) +
            " age=" + std::to_string(age) + "s";

    CheckReport report;
    report.status = status;
    report.line = Report(status, text) + " | " + perf;
    return report;
}
