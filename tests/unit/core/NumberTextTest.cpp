// Sums of money to text and back: the files' strict form, what a user types, and the shown form
// read back as the same sum.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "core/DisplayFormat.h"
#include "core/NumberText.h"

namespace {

TEST(Money, FromTextAsFilesHoldItAndAsUsersTypeIt) {
    const struct {
        const char* text;
        bool typed;   // ParseTypedMoney takes it
        bool strict;  // ParseMoney takes it
        int32_t value;
    } cases[] = {
        {"100", true, true, 100000},
        {"99.5", true, true, 99500},
        {"-3.250", true, true, -3250},
        {"0.001", true, true, 1},
        {"007.5", true, true, 7500},
        {"2147483.647", true, true, INT32_MAX},
        {"-2147483.648", true, true, INT32_MIN},
        {"-0", true, true, 0},
        // What only a user's typing may hold.
        {"99,50", true, false, 99500},
        {" 0.001 ", true, false, 1},
        {"\t+5\t", true, false, 5000},
        {".5", true, false, 500},
        {"-.5", true, false, -500},
        {"1.", true, false, 1000},
        // Neither.
        {"2147483.648", false, false, 0},
        {"-2147483.649", false, false, 0},
        {"99999999999", false, false, 0},
        {"1.2345", false, false, 0},
        {"", false, false, 0},
        {"  ", false, false, 0},
        {"-", false, false, 0},
        {".", false, false, 0},
        {"abc", false, false, 0},
        {"1 000", false, false, 0},
        {"+-5", false, false, 0},
        {"--5", false, false, 0},
        {"5..", false, false, 0},
        {"..5", false, false, 0},
        {"1,2,3", false, false, 0},
        {"1,5.", false, false, 0},
        {"1.-5", false, false, 0},
        {"0x10", false, false, 0},
        {"1e3", false, false, 0},
    };
    for (const auto& c : cases) {
        int32_t typed = -7, strict = -7;
        EXPECT_EQ(ParseTypedMoney(c.text, &typed), c.typed) << '"' << c.text << '"';
        EXPECT_EQ(ParseMoney(c.text, &strict), c.strict) << '"' << c.text << '"';
        EXPECT_EQ(typed, c.typed ? c.value : -7) << '"' << c.text << '"';
        EXPECT_EQ(strict, c.strict ? c.value : -7) << '"' << c.text << '"';
    }
}

TEST(Money, AsTextOverTheWholeRangeAndReadBack) {
    const struct {
        int64_t thousandths;
        const char* text;
    } cases[] = {
        {1234567, "1234.567"},
        {5, "0.005"},
        {-1, "-0.001"},
        {-1500, "-1.500"},
        {0, "0.000"},
        {12500, "12.500"},
        {INT32_MIN, "-2147483.648"},
        {INT32_MAX, "2147483.647"},
        // Sums of balances (a day's spending) go past 32 bits.
        {int64_t{INT32_MAX} * 3, "6442450.941"},
        {INT64_MAX, "9223372036854775.807"},
        {INT64_MIN, "-9223372036854775.808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatMoney(c.thousandths), c.text) << c.thousandths;
        if (c.thousandths < INT32_MIN || c.thousandths > INT32_MAX) continue;
        // What the window stores in brin.ini and brin-server's file holds reads back the same.
        int32_t back = 0;
        EXPECT_TRUE(ParseMoney(c.text, &back)) << c.text;
        EXPECT_EQ(back, c.thousandths) << c.text;
    }
}

}  // namespace
