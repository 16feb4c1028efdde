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

void Raise(CheckStatus* status, CheckStatus level) {
    *status = std::max(*status, level);
}

// The threshold the balance is below, said as " below X"; `status` raised to its level.
std::string JudgeBalance(int32_t balance, const CheckThresholds& t, CheckStatus* status) {
    if (t.critBalance && balance < *t.critBalance) {
        Raise(status, kCheckCritical);
        return " below " + FormatMoney(*t.critBalance);
    }
    if (t.warnBalance && balance < *t.warnBalance) {
        Raise(status, kCheckWarning);
        return " below " + FormatMoney(*t.warnBalance);
    }
    return "";
}

// The forecast as the status line says it, and the days until the local date it gives
// (none when it gives no date; zero when it has run out already).
std::string ForecastText(const Forecast& f, int64_t now, std::optional<int64_t>* daysLeft) {
    switch (f.kind) {
        case Forecast::Lasts:
            *daysLeft = std::max<int64_t>(0, f.until.DayNumber() - LocalDateOf(now).DayNumber());
            return ", lasts until " + f.until.Iso();
        case Forecast::BelowZero:
            *daysLeft = 0;
            return ", already below zero";
        case Forecast::BeyondCentury:
            return ", lasts more than a hundred years";
        case Forecast::NoSpending:
            return ", no spending seen";
        case Forecast::NotEnoughHistory:
            return ", no forecast yet (less than a day of history)";
    }
    return "";
}

// The days threshold the forecast runs out within, said as " (within N days)".
std::string JudgeDays(int64_t daysLeft, const CheckThresholds& t, CheckStatus* status) {
    if (t.critDays && daysLeft <= *t.critDays) {
        Raise(status, kCheckCritical);
        return " (within " + std::to_string(*t.critDays) + " days)";
    }
    if (t.warnDays && daysLeft <= *t.warnDays) {
        Raise(status, kCheckWarning);
        return " (within " + std::to_string(*t.warnDays) + " days)";
    }
    return "";
}

// The performance data after '|': each value with the thresholds it was judged by.
std::string PerformanceData(const UsageRecord& last, int64_t age,
                            const std::optional<int64_t>& daysLeft, const CheckThresholds& t) {
    std::string perf = "balance=" + FormatMoney(last.balance);
    if (t.warnBalance || t.critBalance)
        perf += ";" + Below(t.warnBalance) + ";" + Below(t.critBalance);
    if (daysLeft) {
        perf += " days_left=" + std::to_string(*daysLeft);
        if (t.warnDays || t.critDays) perf += ";" + Within(t.warnDays) + ";" + Within(t.critDays);
    }
    return perf + " remaining_mb=" + FormatMegabytes(last.remainingBytes) +
           " age=" + std::to_string(age) + "s";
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

    CheckReport report;
    report.status = kCheckOk;
    std::string text =
        "balance " + FormatMoney(last.balance) + JudgeBalance(last.balance, t, &report.status);
    std::optional<int64_t> daysLeft;
    text += ForecastText(MakeForecast(records, now), now, &daysLeft);
    if (daysLeft) text += JudgeDays(*daysLeft, t, &report.status);
    text += ", as of " + AsOf(last.time, now);
    report.line = Report(report.status, text) + " | " + PerformanceData(last, age, daysLeft, t);
    return report;
}
