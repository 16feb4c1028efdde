// The display formats of the window, shared with brin-cli.
#include "core/DisplayFormat.h"

#include <cstdio>
#include <cstring>

std::string FormatMoney(int64_t thousandths) {
    // The magnitude as unsigned: that of the lowest value has no signed form.
    const uint64_t magnitude = thousandths < 0 ? static_cast<uint64_t>(-(thousandths + 1)) + 1
                                               : static_cast<uint64_t>(thousandths);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%03u", thousandths < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 1000),
                  static_cast<unsigned>(magnitude % 1000));
    return text;
}

std::string FormatMegabytes(int64_t bytes) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(bytes) / 1024 / 1024);
    // The window's toolkit takes the user's locale for the C library too, whose decimal point
    // may be a comma (or several bytes): the point stays a point, as on Windows and in brin-cli.
    std::string digits(text);
    const std::string decimals = digits.substr(digits.size() - 2);
    digits.resize(digits.size() - 2);
    while (!digits.empty() && (digits.back() < '0' || digits.back() > '9')) digits.pop_back();
    return digits + "." + decimals;
}

std::string CounterLabel(const TrafficCounter& counter) {
    std::string label(counter.name, strnlen(counter.name, sizeof counter.name));
    if (label.empty()) label = "traffic " + std::to_string(static_cast<int32_t>(counter.idLow));
    return label;
}

std::string FormatRemaining(int64_t bytes) {
    return FormatMegabytes(bytes) + " (M)";
}

std::vector<CounterRow> CounterRows(const std::vector<TrafficCounter>& counters) {
    std::vector<CounterRow> rows;
    for (const TrafficCounter& counter : counters) {
        if (counter.byteCount == 0) continue;
        rows.push_back({CounterLabel(counter), FormatMegabytes(counter.byteCount)});
    }
    return rows;
}
