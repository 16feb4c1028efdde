// Whole numbers and sums of money from text: strictly (decimal digits only, no blanks, a sign
// only where one is asked for), or as atoi reads them where a setting is defined that way.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

// True with `*out` when `text` is one or more decimal digits whose value is at most `max`
// (from_chars for an unsigned type takes no sign, blank or prefix).
inline bool ParseDigits(std::string_view text, uint64_t max, uint64_t* out) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || value > max) return false;
    *out = value;
    return true;
}

// A number read the way atoi reads it, for the settings whose meaning is defined that way:
// blanks, an optional sign, digits up to the first other character, 0 without any. A long
// run of digits saturates at the 32-bit limits instead of overflowing, so it never wraps
// round to 0 or to the other sign.
inline int32_t AtoiNumber(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT64_C(2147483648)) value = INT64_C(2147483648);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

// A sum of money as files hold it, "-12.345" or "100": an optional minus, digits, and a point
// with one to three digits after it; into thousandths within the 32-bit balance.
bool ParseMoney(std::string_view text, int32_t* thousandths);

// A sum of money as a user types it: blanks around, a plus sign, a comma for the point and an
// empty side of the point ("99,50", " +.5", "1.") are taken too, and nothing else.
bool ParseTypedMoney(std::string_view text, int32_t* thousandths);
