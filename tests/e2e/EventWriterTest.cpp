// brin-cli's forecast in its two forms, alone and after the two warnings' own fields, and the
// attempts that failed: byte for byte, as scripts that read the output rely on.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "cli/EventWriter.h"

namespace {

// Only kind and perDay vary between cases; until is always 2027-02-14, so the kinds whose expected
// JSON has "until":null show that the date is left out for them even though one is set.
Forecast Make(Forecast::Kind kind, int64_t perDay = 0) {
    Forecast f;
    f.kind = kind;
    f.perDay = perDay;
    f.until = LocalDate{2027, 2, 14};
    return f;
}

// Runs one writer call against a fresh stream and returns exactly what it wrote, so each
// expectation compares the whole output, trailing newline included.
std::string Written(bool json, const std::function<void(EventWriter&)>& write) {
    std::ostringstream out;
    EventWriter writer(out, json);
    write(writer);
    return out.str();
}

TEST(EventWriter, TheForecastAloneAndAfterEachWarning) {
    const struct {
        Forecast forecast;
        const char* line;    // the readable form's forecast
        const char* fields;  // the JSON fields it brings to each event
    } cases[] = {
        {Make(Forecast::Lasts, 2000),
         "forecast: balance lasts until 2027-02-14 (spending 2.000 a day)",
         R"("until":"2027-02-14","per_day":"2.000")"},
        {Make(Forecast::BeyondCentury, 1),
         "forecast: balance lasts more than a hundred years (spending 0.001 a day)",
         R"("until":null,"per_day":"0.001","reason":"beyond_century")"},
        {Make(Forecast::NoSpending), "forecast: no spending seen, the balance does not fall",
         R"("until":null,"per_day":"0.000","reason":"no_spending")"},
        {Make(Forecast::BelowZero), "forecast: the balance is already below zero",
         R"("until":null,"per_day":null,"reason":"below_zero")"},
        {Make(Forecast::NotEnoughHistory), "forecast: not enough history yet (less than a day)",
         R"("until":null,"per_day":null,"reason":"not_enough_history")"},
    };
    // Each forecast is checked six ways: alone, after LowBalance and after DaysAhead, each in both
    // forms. The readable form puts the forecast line after "; " and the JSON form puts the same
    // fields after the event's own, so one table row serves all six.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Forecast& f = c.forecast;
        const auto forecast = [&f](EventWriter& w) { w.ForecastEvent(f); };
        // Milli values print with three decimals: -1500 becomes -1.500 and 100000 becomes 100.000,
        // while balance_milli keeps the raw integer.
        const auto low = [&f](EventWriter& w) { w.LowBalance(-1500, 100000, f); };
        const auto soon = [&f](EventWriter& w) { w.DaysAhead(2500, 3, f); };
        const std::string line = c.line, fields = c.fields;
        EXPECT_EQ(Written(false, forecast), line + "\n");
        EXPECT_EQ(Written(true, forecast), R"({"event":"forecast",)" + fields + "}\n");
        EXPECT_EQ(Written(false, low), "low balance: -1.500, below 100.000; " + line + "\n");
        EXPECT_EQ(Written(true, low),
                  R"({"event":"low_balance","balance":"-1.500","balance_milli":-1500,)"
                  R"("threshold":"100.000",)" +
                      fields + "}\n");
        EXPECT_EQ(Written(false, soon), "runs out soon: within 3 days; " + line + "\n");
        EXPECT_EQ(Written(true, soon),
                  R"({"event":"runs_out_soon","days":3,"balance":"2.500","balance_milli":2500,)" +
                      fields + "}\n");
    }
}

// The two results the window shows in its status line, in the window's Russian words.
TEST(EventWriter, TheAttemptsThatFailed) {
    // failed is what AttemptFailed must return; line and json are its exact output in each form,
    // empty where nothing may be written.
    const struct {
        PollResult result;
        bool failed;
        const char* line;
        const char* json;
    } cases[] = {
        {NoAnswer, true, "no answer: Сервер не отвечает, проверьте настройки сети\n",
         "{\"event\":\"no_answer\"}\n"},
        {Rejected, true, "rejected: Неверный логин или пароль...\n", "{\"event\":\"rejected\"}\n"},
        {NoEvent, false, "", ""},
        {Lost, false, "", ""},
    };
    // Each result is tried in both forms on a new stream, so the output check sees only what that
    // one call wrote.
    for (const auto& c : cases) {
        for (const bool json : {false, true}) {
            std::ostringstream out;
            EventWriter writer(out, json);
            EXPECT_EQ(writer.AttemptFailed(c.result), c.failed) << c.result;
            EXPECT_EQ(out.str(), json ? c.json : c.line) << c.result;
        }
    }
}

}  // namespace
