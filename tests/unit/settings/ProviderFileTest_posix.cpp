// provider.ini names the server the password goes to: a file or directory others may write is
// refused as a whole, as the working directory's own files are.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "settings/ProviderFile.h"
#include "tests/support/TempDir.h"

namespace {

// A provider.ini that is valid in itself, so any problem reported comes only from the ownership
// and permission checks.
const char kGood[] = "IP = 10.20.30.40\nPort = 6001\nSupport = +7 495 123-45-67\n";

// used tells whether the parsed values are kept; said is the reason expected in the one Unsafe
// problem, with the mode shown in octal.
struct ModeCase {
    const char* what;
    mode_t fileMode;
    mode_t dirMode;
    bool used;
    const char* said;  // in the one problem when refused
};

TEST(ProviderFileSafetyTest, FileOrDirectoryOthersMayWriteIsRefused) {
    const ModeCase cases[] = {
        {"owner-only", 0600, 0755, true, nullptr},
        {"readable by all", 0644, 0755, true, nullptr},
        {"group-writable", 0664, 0755, false, "the file may be written by others (mode 0664)"},
        {"world-writable", 0646, 0755, false, "the file may be written by others (mode 0646)"},
        {"in a directory others may write", 0644, 0777, false,
         "its directory may be written by others (mode 0777)"},
        {"in a sticky shared directory, as /tmp", 0644, 01777, true, nullptr},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // etc is created in the working directory, which must be the TempDir for path to point
        // into it.
        ASSERT_EQ(mkdir("etc", 0755), 0);
        const std::string path = dir.Path() + "/etc/provider.ini";
        WriteFile(path, kGood);
        // Modes are set with chmod after the file is written, so the process umask cannot clear
        // the group and other write bits under test.
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod("etc", c.dirMode), 0);
        const ProviderSettings p = ReadProviderFile(path);
        EXPECT_TRUE(p.found);
        if (c.used) {
            EXPECT_EQ(p.ip, "10.20.30.40");
            EXPECT_TRUE(p.problems.empty());
            continue;
        }
        // A refused file is dropped as a whole: IP and Support are empty and Port is back to 5001,
        // although its text was valid.
        EXPECT_EQ(p.ip, "");
        EXPECT_EQ(p.port, "5001");
        EXPECT_EQ(p.support, "");
        ASSERT_EQ(p.problems.size(), 1u);
        EXPECT_EQ(p.problems[0].kind, ProviderProblem::Unsafe);
        EXPECT_EQ(DescribeProviderProblem(p.file, p.problems[0]),
                  path + ": " + c.said + "; the file is not used");
    }
}

// Only root can give a file away; an ordinary run of the tests has no other user to give it to.
TEST(ProviderFileSafetyTest, AnotherUsersFileIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    TempDir dir;
    const std::string path = dir.Path() + "/provider.ini";
    WriteFile(path, kGood);
    ASSERT_EQ(chown(path.c_str(), 4321, 4321), 0);
    const ProviderSettings p = ReadProviderFile(path);
    EXPECT_EQ(p.ip, "");
    ASSERT_EQ(p.problems.size(), 1u);
    // The message must quote the uid the file was given.
    EXPECT_EQ(p.problems[0].detail, "the file belongs to another user (uid 4321)");
}

TEST(ProviderFileSafetyTest, MissingFileIsNoProblemAndAnUnreadableOneIsNamed) {
    TempDir dir;
    ProviderSettings p = ReadProviderFile(dir.Path() + "/provider.ini");
    EXPECT_FALSE(p.found);
    EXPECT_TRUE(p.problems.empty());
    EXPECT_EQ(p.port, "5001");

    // Something now exists at the path, so found is true, but as a directory it is reported as not
    // a regular file.
    ASSERT_EQ(mkdir("provider.ini", 0755), 0);
    p = ReadProviderFile(dir.Path() + "/provider.ini");
    EXPECT_TRUE(p.found);
    ASSERT_EQ(p.problems.size(), 1u);
    EXPECT_EQ(DescribeProviderProblem(p.file, p.problems[0]),
              dir.Path() +
                  "/provider.ini: cannot be read (not a regular file); the built-in "
                  "defaults are used");

    // A 70000-byte file that is one comment line is still reported Unreadable, so its size alone
    // decides here.
    WriteFile("big.ini", std::string(70000, '#'));
    p = ReadProviderFile(dir.Path() + "/big.ini");
    ASSERT_EQ(p.problems.size(), 1u);
    EXPECT_EQ(p.problems[0].kind, ProviderProblem::Unreadable);
}

}  // namespace
