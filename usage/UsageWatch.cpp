// The two warnings and what each poll reply brings to usage.csv and to them.
#include "usage/UsageWatch.h"

#include "core/ClientSession.h"
#include "core/NumberText.h"

namespace {

// The forecast moves by days: made again at a reply once this long has passed, not at each.
constexpr int64_t kForecastRefresh = 300;

}  // namespace

// A crossing needs a previous balance, so the first reply of a run with an empty usage.csv only
// records its balance. Example: threshold 500, previous 520, reply 480 gives true; a next reply of
// 470 sees previous 480 and gives false.
bool LowBalanceAlarm::Observe(int32_t balance) {
    const bool crossed =
        enabled_ && havePrevious_ && previous_ >= threshold_ && balance < threshold_;
    previous_ = balance;
    havePrevious_ = true;
    return crossed;
}

bool DaysAheadAlarm::Observe(const Forecast& forecast, const LocalDate& today) {
    if (days_ <= 0) return false;
    switch (forecast.kind) {
        case Forecast::NotEnoughHistory:
        case Forecast::BelowZero:
            return false;
        case Forecast::NoSpending:
        case Forecast::BeyondCentury:
            // No spending, or a date beyond a century, counts as outside the window, so it re-arms
            // the warning just as a top-up would.
            warned_ = false;
            return false;
        case Forecast::Lasts:
            break;
    }
    // Example: the forecast date is day 103, today is day 100 and days is 3. The difference of 3
    // is not above 3, so the date is inside the window and the warning fires once.
    if (forecast.until.DayNumber() - today.DayNumber() > days_) {
        warned_ = false;
        return false;
    }
    if (warned_) return false;
    warned_ = true;
    return true;
}

bool ReadLowDays(const char* text, int* days) {
    *days = DaysAheadAlarm::kDefaultDays;
    // Absent or empty text keeps the default set above and counts as success.
    if (text == nullptr || text[0] == '\0') return true;
    uint64_t value = 0;
    // On failure, *days keeps the default.
    if (!ParseDigits(text, DaysAheadAlarm::kMaxDays, &value)) return false;
    *days = static_cast<int>(value);
    return true;
}

bool ReadLowBalance(const char* text, bool* enabled, int32_t* threshold) {
    *enabled = false;
    if (text == nullptr || text[0] == '\0') return true;
    int32_t value = 0;
    // On failure, the warning stays off and *threshold is left untouched.
    if (!ParseTypedMoney(text, &value)) return false;
    *enabled = true;
    *threshold = value;
    return true;
}

UsageWatch::UsageWatch(std::string path, int64_t now) : log_(std::move(path), now) {
    // Seeding from usage.csv's last line lets this run's first reply count as a crossing, and
    // keeps the last reported remaining traffic.
    if (log_.HasLast()) {
        alarm_.SetPrevious(log_.Last().balance);
        haveRemaining_ = true;
        remaining_ = log_.Last().remainingBytes;
    }
}

UsageWatch::Outcome UsageWatch::OnTick(const TickEvents& events, const SessionView& snapshot,
                                       int32_t now) {
    Outcome outcome;
    if (!events.replyApplied) return outcome;
    outcome.applied = true;
    // Connect sets remainingBytes to 0 without a counter record: until one comes, the
    // last value reported stands.
    if (events.countersChanged || snapshot.remainingBytes != 0 || !haveRemaining_) {
        remaining_ = snapshot.remainingBytes;
        haveRemaining_ = true;
    }
    // Comparing the failing state before and after Add reports only a change, not each failed
    // write.
    const bool wasFailing = log_.WriteFailing();
    outcome.written = log_.Add(Seconds(now), snapshot.balance, remaining_);
    outcome.failingChanged = wasFailing != log_.WriteFailing();
    outcome.lowBalance = alarm_.Observe(snapshot.balance);
    const int64_t seconds = Seconds(now);
    // Example: with forecastAt_ at 1000, a reply at 1299 keeps the old forecast and one at 1300
    // makes a new one. A clock that went back also forces a new forecast.
    if (forecastAt_ == kNever || seconds - forecastAt_ >= kForecastRefresh ||
        seconds < forecastAt_) {
        forecast_ = MakeForecast(log_.Records(), seconds);
        forecastAt_ = seconds;
        const bool warned = daysAlarm_.Warned();
        outcome.daysAhead = daysAlarm_.Observe(forecast_, LocalDateOf(seconds));
        outcome.daysWarnedChanged = warned != daysAlarm_.Warned();
    }
    return outcome;
}

// Each call reads the whole history, ignores the refresh interval and leaves both alarms
// untouched.
Forecast UsageWatch::CurrentForecast(int32_t now) const {
    return MakeForecast(log_.Records(), Seconds(now));
}
