// Sums of money from text: one grammar, and the user's typing brought to it.
#include "core/NumberText.h"

#include <algorithm>
#include <climits>
#include <string>

// ParseDigits reads no sign, so the minus is taken off first; units are capped at INT32_MAX and
// decimals at three digits. Example: "-12.5" gives 12 and 5, the 5 is scaled to 500, and the
// result is -12500.
bool ParseMoney(std::string_view text, int32_t* thousandths) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    const size_t point = text.find('.');
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    uint64_t units = 0, fraction = 0;
    if (!ParseDigits(text.substr(0, point), INT32_MAX, &units)) return false;
    if (point != std::string_view::npos &&
        (decimals.size() > 3 || !ParseDigits(decimals, 999, &fraction)))
        return false;
    for (size_t i = decimals.size(); i < 3; ++i) fraction *= 10;
    // The INT32_MAX cap keeps units * 1000 + 999 within 64 bits; the range check below then
    // rejects 2147483.648 but keeps -2147483.648.
    const int64_t magnitude = static_cast<int64_t>(units * 1000 + fraction);
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    *thousandths = static_cast<int32_t>(value);
    return true;
}

// Trims blanks, drops one sign and turns a comma into a point, then fills in empty sides for
// ParseMoney: " +.5" becomes "0.5", or 500; "1." becomes "1", or 1000.
bool ParseTypedMoney(std::string_view text, int32_t* thousandths) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    const bool negative = text[0] == '-';
    if (negative || text[0] == '+') text.remove_prefix(1);
    std::string body(text);
    std::replace(body.begin(), body.end(), ',', '.');
    // A second sign or point, or no digit at all, is no sum; the rest the strict form judges.
    if (body.find_first_of("+-") != std::string::npos ||
        std::count(body.begin(), body.end(), '.') > 1 ||
        body.find_first_of("0123456789") == std::string::npos)
        return false;
    std::string strict = negative ? "-" : "";
    // body holds at least one digit by now, so it is not empty.
    if (body.front() == '.') strict += '0';
    strict += body;
    if (strict.back() == '.') strict.pop_back();
    return ParseMoney(strict, thousandths);
}
