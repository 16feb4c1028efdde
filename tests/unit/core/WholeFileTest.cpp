// Whole files read as bytes: exactly what is on the disk, past the read buffer, in binary mode.
#include <gtest/gtest.h>

#include <string>

#include "core/WholeFile.h"
#include "tests/support/TempDir.h"

namespace {

TEST(WholeFileTest, ReadsEveryByteOrSaysTheFileCannotBeOpened) {
    TempDir dir;
    std::string bytes = "left over";
    EXPECT_FALSE(ReadWholeFile("missing.ini", &bytes));
    EXPECT_EQ(bytes, "");

    // Line ends of both kinds, a zero byte and Ctrl-Z (the end of a text-mode file on
    // Windows) come back as they are, in a file longer than one read.
    std::string written = "IP = 10.0.0.1\r\nLogin = a\n";
    written += std::string(1, '\0') + "\x1A" + "\r";
    for (int i = 0; written.size() < 40000; ++i) written += "line " + std::to_string(i) + "\r\n";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"empty", ""}, {"one byte", "x"}, {"long, every kind of byte", written}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("file.ini", c.bytes);
        ASSERT_TRUE(ReadWholeFile("file.ini", &bytes));
        EXPECT_EQ(bytes, c.bytes);
    }
}

}  // namespace
