// The command-line parser and usage lines the three programs build from their option tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/OptionTable.h"
#include "core/WorkDir.h"

namespace {

// Fields the table's handlers write into; each test case starts from a default-built Args, so an
// option that is never given leaves its field at the value set here.
struct Args {
    std::string name;
    long count = 0;
    bool quiet = false, loud = false;
    std::string dir;
    bool userDir = false;
    bool help = false, version = false;
};

// Each entry is name, argument name, help text and a handler that returns "" on success or the
// error text to report. The table's order sets the order of the usage lines and the order in which
// both options of a conflict are named.
const OptionSpec<Args> kTable[] = {
    {"--name", "NAME", "who",
     [](Args& a, const std::string& v) -> std::string {
         // The value is stored as given, so "--name=" leaves an empty name without an error.
         a.name = v;
         return "";
     }},
    {"--count", "N", "how many",
     [](Args& a, const std::string& v) -> std::string {
         // The returned text is reported word for word: "--count 0" fails with "--count wants 1 to
         // 99", and count keeps its old value.
         return ParseNumber(v, 1, 99, &a.count) ? "" : "--count wants 1 to 99";
     }},
    Switch("--quiet", &Args::quiet, "say little"),
    Switch("--loud", &Args::loud, "say much"),
    DirOption<Args>(),
    UserDirOption<Args>("the user's"),
    HelpOption<Args>(),
    VersionOption<Args>(),
};

// The two pairs are the options that may not be given together: --quiet with --loud, and
// kDirConflict, which makes --dir with --user-dir an error.
bool Parse(const std::vector<std::string>& words, Args* args, std::string* error) {
    return ParseOptions(kTable, words, args, error, {{"--quiet", "--loud"}, kDirConflict});
}

// Builds the trace label for a case, each word followed by a blank: {"--name", "a"} gives "--name
// a ".
std::string Words(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += w + " ";
    return text;
}

TEST(OptionTableTest, ReadsValuesAndSwitches) {
    struct Case {
        std::vector<std::string> words;
        std::string name;
        long count;
        bool quiet, help;
    } cases[] = {
        {{}, "", 0, false, false},
        {{"--name", "a", "--count", "5"}, "a", 5, false, false},
        {{"--name=a=b", "--count=7"}, "a=b", 7, false, false},
        {{"--name="}, "", 0, false, false},
        // A value is the next word whatever it looks like.
        {{"--name", "--quiet"}, "--quiet", 0, false, false},
        {{"--quiet", "--help"}, "", 0, true, true},
        // Given twice, the last value counts; a switch twice is no error.
        {{"--count", "2", "--count", "3", "--quiet", "--quiet"}, "", 3, true, false},
    };
    // No case gives --loud or --version, so both fields must stay false whatever else is parsed.
    for (const Case& c : cases) {
        SCOPED_TRACE(Words(c.words));
        Args args;
        std::string error;
        ASSERT_TRUE(Parse(c.words, &args, &error)) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(args.name, c.name);
        EXPECT_EQ(args.count, c.count);
        EXPECT_EQ(args.quiet, c.quiet);
        EXPECT_FALSE(args.loud);
        EXPECT_EQ(args.help, c.help);
        EXPECT_FALSE(args.version);
    }
}

TEST(OptionTableTest, NamesTheFirstBadWordOrBothOptionsOfAConflict) {
    struct Case {
        std::vector<std::string> words;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-q"}, "unknown option '-q'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"word"}, "unexpected argument 'word'"},
        {{"--name", "a", "word"}, "unexpected argument 'word'"},
        {{"--name"}, "--name needs NAME"},
        {{"--quiet=1"}, "--quiet takes no value"},
        {{"--help="}, "--help takes no value"},
        {{"--count", "0"}, "--count wants 1 to 99"},
        {{"--count", "100", "--bogus"}, "--count wants 1 to 99"},
        {{"--dir="}, "--dir wants a directory"},
        // Named in the table's order, whichever came first.
        {{"--loud", "--quiet"}, "--quiet and --loud cannot be given together"},
        {{"--user-dir", "--dir=d"}, "--dir and --user-dir cannot be given together"},
    };
    // Only the result and the error text are checked, because a failed parse may have filled part
    // of Args already.
    for (const Case& c : cases) {
        SCOPED_TRACE(Words(c.words));
        Args args;
        std::string error;
        EXPECT_FALSE(Parse(c.words, &args, &error));
        EXPECT_EQ(error, c.error);
    }
}

// Numbers are digits only, ten at most, and within range: "1e3" or "+5" are refused rather
// than read as something else.
TEST(OptionTableTest, NumbersAreDigitsWithinTheirRange) {
    struct Case {
        const char* text;
        bool good;
        long value;
    } cases[] = {
        {"0", true, 0},   {"65535", true, 65535}, {"007", true, 7},   {"65536", false, 0},
        {"", false, 0},   {"-1", false, 0},       {"+5", false, 0},   {" 5", false, 0},
        {"5 ", false, 0}, {"1e3", false, 0},      {"0x10", false, 0}, {"00000000001", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting at -1, a value outside the accepted range, shows whether a refused number wrote
        // anything.
        long value = -1;
        EXPECT_EQ(ParseNumber(c.text, 0, 65535, &value), c.good);
        EXPECT_EQ(value, c.good ? c.value : -1) << "a refused number leaves the value alone";
    }
    long value = 0;
    // The same text is accepted or refused by the range: "0" passes with 0 to 65535 but fails here
    // with 1 to 5.
    EXPECT_FALSE(ParseNumber("0", 1, 5, &value)) << "below the minimum";
}

TEST(OptionTableTest, DirAndUserDirEachNameTheDirectoryAndTheLastOneCounts) {
    const std::string userDir = UserConfigDir();
    ASSERT_NE(userDir, "") << "the tests run with a home directory";
    Args args;
    std::string error;
    ASSERT_TRUE(Parse({"--dir", "a", "--dir=b"}, &args, &error)) << error;
    EXPECT_EQ(args.dir, "b");
    EXPECT_FALSE(args.userDir);
    // The second parse starts from fresh Args, so its dir and userDir come only from --user-dir.
    args = Args();
    ASSERT_TRUE(Parse({"--user-dir", "--user-dir"}, &args, &error)) << error;
    EXPECT_EQ(args.dir, userDir);
    EXPECT_TRUE(args.userDir);
}

#ifndef _WIN32
// Without a home the per-user directory is no directory at all: an empty one would have the
// client work wherever it was started.
TEST(OptionTableTest, UserDirWithoutAHomeIsRefused) {
    // Each variable is saved only if it was set, and put back before the expectations so that
    // later tests still have a home.
    std::optional<std::string> saved[2];
    const char* const names[2] = {"HOME", "XDG_CONFIG_HOME"};
    for (int i = 0; i < 2; ++i) {
        if (const char* value = std::getenv(names[i])) saved[i] = value;
        unsetenv(names[i]);
    }
    Args args;
    std::string error;
    const bool parsed = Parse({"--user-dir"}, &args, &error);
    for (int i = 0; i < 2; ++i)
        if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
    EXPECT_FALSE(parsed);
    EXPECT_EQ(error, "--user-dir: neither XDG_CONFIG_HOME nor HOME is set");
}
#endif

// The usage's option lines: name and argument in a column, a name too long for it keeps two
// blanks before its help.
TEST(OptionTableTest, UsageLinesAlignTheHelpInAColumn) {
    // The width counts the two leading blanks: "  --name NAME" is 13 characters, so it is padded
    // with 3 blanks and the help starts at column 16.
    EXPECT_EQ(OptionLines(kTable, 16),
              "  --name NAME   who\n"
              "  --count N     how many\n"
              "  --quiet       say little\n"
              "  --loud        say much\n"
              "  --dir DIR     work in DIR (made owner-only when missing) instead of the current "
              "directory\n"
              "  --user-dir    the user's\n"
              "  --help        show this help and exit\n"
              "  --version     show the version and exit\n");
    // At width 12 "  --name NAME" (13 characters) is too long and gets two blanks, while "
    // --count N" (11 characters) gets one blank to reach 12. Only the text before the --quiet line
    // is compared.
    const std::string narrow = OptionLines(kTable, 12);
    EXPECT_EQ(narrow.substr(0, narrow.find("  --quiet")),
              "  --name NAME  who\n  --count N how many\n");
}

}  // namespace
