// brin-cli's event lines in their two forms: readable text, or one JSON object per line.
#include "cli/EventWriter.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/Cp1251.h"
#include "core/DisplayFormat.h"
#include "core/StatusText.h"

namespace {

// The text of a fixed-size field padded with zero bytes, which fills it without an end
// when the text is as long as the field.
std::string FromZeroPaddedField(const char* bytes, size_t size) {
    // strnlen stops at the first zero byte or at `size`, whichever comes first: a 4-byte field
    // "ab\0\0" gives "ab", and "abcd" with no zero gives all four bytes.
    return std::string(bytes, strnlen(bytes, size));
}

// Escapes only the quote, the backslash and control bytes. Bytes from 0x80 up pass through
// unchanged, so the input must already be UTF-8; callers convert Windows-1251 text before passing
// it.
std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// A message's local time as people write it, "2026-12-13 13:46:26"; history.ini keeps its own,
// older order, which reads as a broken clock on a terminal.
std::string ReadableTime(int32_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    // brin-cli has one thread, so the shared result of localtime is safe here.
    const std::tm* local = std::localtime(&t);
    char text[32];
    const size_t n =
        local != nullptr ? std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local) : 0;
    // strftime returns 0 when the text does not fit, and n is also 0 when localtime gave null;
    // either way the raw seconds are printed instead, such as "123".
    return n != 0 ? std::string(text, n) : std::to_string(time);
}

// One JSON object, its fields in the order they are added.
class JsonObject {
public:
    // Every event object starts with its "event" field, because Event adds it first.
    static JsonObject Event(const char* name) { return JsonObject().Text("event", name); }
    JsonObject& Text(const char* key, const std::string& utf8) {
        return Raw(key, JsonString(utf8));
    }
    template <typename Integer>
    JsonObject& Number(const char* key, Integer value) {
        return Raw(key, std::to_string(value));
    }
    JsonObject& Null(const char* key) { return Raw(key, "null"); }
    // Keys are inserted unescaped and values as given, so keys must be plain literals and `json`
    // must already be valid JSON.
    JsonObject& Raw(const char* key, const std::string& json) {
        // text_ holds just "{" until the first field, so a size above 1 means a comma is needed:
        // the first call gives {"event":"x" and the next appends ,"key":value.
        text_ += text_.size() > 1 ? ",\"" : "\"";
        text_ += key;
        text_ += "\":" + json;
        return *this;
    }
    // Const, and it leaves text_ untouched; each call returns the whole object with its closing
    // brace.
    std::string Close() const { return text_ + "}"; }

private:
    std::string text_ = "{";
};

// The forecast's fields: the date the money runs out (null when it tells none), the spending
// a day and, without a date, why.
void AddForecast(JsonObject& event, const Forecast& f) {
    // NotEnoughHistory breaks out to the shared final line, which also serves any kind value the
    // switch does not list.
    switch (f.kind) {
        case Forecast::Lasts:
            event.Text("until", f.until.Iso()).Text("per_day", FormatMoney(f.perDay));
            return;
        case Forecast::BeyondCentury:
            event.Null("until")
                .Text("per_day", FormatMoney(f.perDay))
                .Text("reason", "beyond_century");
            return;
        case Forecast::NoSpending:
            event.Null("until").Text("per_day", FormatMoney(0)).Text("reason", "no_spending");
            return;
        case Forecast::BelowZero:
            event.Null("until").Null("per_day").Text("reason", "below_zero");
            return;
        case Forecast::NotEnoughHistory:
            break;
    }
    event.Null("until").Null("per_day").Text("reason", "not_enough_history");
}

// "forecast: balance lasts until YYYY-MM-DD (spending D.DDD a day)" and the others.
std::string ForecastLine(const Forecast& f) {
    // As in AddForecast, NotEnoughHistory and any unlisted kind end at the final return.
    switch (f.kind) {
        case Forecast::Lasts:
            return "forecast: balance lasts until " + f.until.Iso() + " (spending " +
                   FormatMoney(f.perDay) + " a day)";
        case Forecast::BeyondCentury:
            return "forecast: balance lasts more than a hundred years (spending " +
                   FormatMoney(f.perDay) + " a day)";
        case Forecast::NoSpending:
            return "forecast: no spending seen, the balance does not fall";
        case Forecast::BelowZero:
            return "forecast: the balance is already below zero";
        case Forecast::NotEnoughHistory:
            break;
    }
    return "forecast: not enough history yet (less than a day)";
}

}  // namespace

// Only the login is converted from Windows-1251; the server text and port are written as given.
void EventWriter::Connected(const std::string& login, const std::string& server, int32_t port) {
    if (json_)
        Emit(JsonObject::Event("connected")
                 .Text("login", Cp1251ToUtf8(login))
                 .Text("server", server)
                 .Number("port", port)
                 .Close());
    else
        Emit("connected: " + Cp1251ToUtf8(login) + " @ " + server + ":" + std::to_string(port));
}

void EventWriter::Snapshot(const SessionView& view) {
    if (json_) {
        // The counters array is built by hand and inserted with Raw. A comma goes before every
        // element except the first, because counters is longer than "[" from then on.
        std::string counters = "[";
        for (const TrafficCounter& c : view.counters) {
            // The identifier is rebuilt from its two 32-bit halves, high half in the upper bits:
            // idHigh 1 and idLow 2 give 4294967298.
            const uint64_t id = static_cast<uint64_t>(c.idHigh) << 32 | c.idLow;
            if (counters.size() > 1) counters += ",";
            counters += JsonObject()
                            .Number("id", id)
                            .Text("name", Cp1251ToUtf8(FromZeroPaddedField(c.name, sizeof c.name)))
                            .Number("bytes", c.byteCount)
                            .Close();
        }
        // The balance appears twice: as FormatMoney text and as the raw integer under
        // balance_milli.
        Emit(JsonObject::Event("snapshot")
                 .Text("balance", FormatMoney(view.balance))
                 .Number("balance_milli", view.balance)
                 .Number("remaining_bytes", view.remainingBytes)
                 .Raw("counters", counters + "]")
                 .Close());
        return;
    }
    // The window's rows.
    std::string text = "balance: " + FormatMoney(view.balance) + "\n" +
                       "remaining: " + FormatRemaining(view.remainingBytes);
    // The readable form lists the rows CounterRows derives, each with its label and megabytes
    // text, rather than the raw counters.
    for (const CounterRow& row : CounterRows(view.counters))
        text += "\n  " + Cp1251ToUtf8(row.label) + ": " + row.megabytes;
    Emit(text);
}

void EventWriter::Message(int32_t time, const std::string& text) {
    if (json_)
        Emit(JsonObject::Event("message")
                 .Number("time", time)
                 .Text("text", Cp1251ToUtf8(text))
                 .Close());
    else
        Emit("message " + ReadableTime(time) + ": " + Cp1251ToUtf8(text));
}

void EventWriter::Day(const UsageDay& day, bool first) {
    const std::string date = day.date.Iso();
    if (json_) {
        JsonObject event = JsonObject::Event("day");
        event.Text("date", date);
        // An unknown day keeps the "balance" key with a JSON null, but "spent" and "used_bytes"
        // are still written.
        if (day.known)
            event.Text("balance", FormatMoney(day.balance));
        else
            event.Null("balance");
        Emit(event.Text("spent", FormatMoney(day.spent))
                 .Number("used_bytes", day.usedBytes)
                 .Close());
        return;
    }
    // snprintf truncates anything past 127 characters, so a row longer than that is cut, not
    // overflowed.
    char line[128];
    if (first) {
        std::snprintf(line, sizeof line, "%-10s %14s %12s %12s", "date", "balance", "spent",
                      "used (M)");
        Emit(line);
    }
    // The c_str pointers of FormatMoney's temporaries stay valid until this full expression ends,
    // which covers the snprintf call. An unknown day shows "-" in all three columns.
    std::snprintf(line, sizeof line, "%-10s %14s %12s %12s", date.c_str(),
                  day.known ? FormatMoney(day.balance).c_str() : "-",
                  day.known ? FormatMoney(day.spent).c_str() : "-",
                  day.known ? FormatMegabytes(day.usedBytes).c_str() : "-");
    Emit(line);
}

void EventWriter::ForecastEvent(const Forecast& forecast) {
    // Returning Emit's void result is allowed in a void function; the readable form is just the
    // forecast line.
    if (!json_) return Emit(ForecastLine(forecast));
    JsonObject event = JsonObject::Event("forecast");
    AddForecast(event, forecast);
    Emit(event.Close());
}

void EventWriter::LowBalance(int32_t balance, int32_t threshold, const Forecast& forecast) {
    if (!json_)
        return Emit("low balance: " + FormatMoney(balance) + ", below " + FormatMoney(threshold) +
                    "; " + ForecastLine(forecast));
    JsonObject event = JsonObject::Event("low_balance");
    event.Text("balance", FormatMoney(balance))
        .Number("balance_milli", balance)
        .Text("threshold", FormatMoney(threshold));
    AddForecast(event, forecast);
    Emit(event.Close());
}

void EventWriter::DaysAhead(int32_t balance, int days, const Forecast& forecast) {
    if (!json_)
        return Emit("runs out soon: within " + std::to_string(days) + " days; " +
                    ForecastLine(forecast));
    JsonObject event = JsonObject::Event("runs_out_soon");
    event.Number("days", days)
        .Text("balance", FormatMoney(balance))
        .Number("balance_milli", balance);
    AddForecast(event, forecast);
    Emit(event.Close());
}

bool EventWriter::AttemptFailed(PollResult result) {
    // A null from ResultStatusWords means the result is not one the status line reports as failed,
    // so nothing is written. Any other non-null result than NoAnswer counts as rejected.
    const char* words = ResultStatusWords(result);
    if (!words) return false;
    const bool noAnswer = result == NoAnswer;
    const std::string text = std::string(noAnswer ? "no answer: " : "rejected: ") + words;
    // In JSON form, the text built above is dropped; only the event name is written.
    BareEvent(noAnswer ? "no_answer" : "rejected", text.c_str());
    return true;
}

void EventWriter::BareEvent(const char* event, const char* text) {
    // `text` is used only in the readable form, so JSON callers may pass any text.
    Emit(json_ ? JsonObject::Event(event).Close() : std::string(text));
}

void EventWriter::Emit(const std::string& line) {
    // Flushing after every line lets a reader on a pipe see each event when it happens, not when a
    // buffer fills.
    out_ << line << '\n' << std::flush;
}
