// Whole numbers read from text strictly: decimal digits only, no sign, no blanks.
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
