// provider.ini: its lines and their checks, and the construction sequence with and without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/ProviderFile.h"
#include "settings/SettingsStore.h"
#include "tests/support/TempDir.h"

namespace {

// The volume serial given to every store here; kPassEmpty below holds only for this serial,
// because the scrambled empty password depends on it.
constexpr uint32_t kSerial = 0x12345678;
// The Pass line the store writes for an empty password under kSerial; every expected brin.ini in
// kStartCases contains it.
const std::string kPassEmpty = "Pass = A9F4ED983A43125D";  // as SettingsStoreTest derives it

// Builds the exact bytes expected from the store's writer: every line ends with CR LF, the last
// one too, and an empty list gives an empty string.
std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

using Kind = ProviderProblem::Kind;

// Concatenates piece the given number of times; zero or a negative count gives an empty string.
// With the two-byte UTF-8 letter "я", 60 characters are 120 bytes, so these cases tell a character
// limit from a byte limit.
std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// One expected entry of ProviderSettings::problems: its kind, the 1-based line it was found on,
// and the key of that line, empty when the line has no key.
struct Expected {
    Kind kind;
    int line;
    std::string key;
};

// One ParseProviderText input and the fields expected after it; an empty string means the field
// stays unset, while port falls back to 5001 when no usable Port is given.
struct ParseCase {
    const char* what;
    std::string text;
    std::string ip, port, url, name, support;
    std::vector<Expected> problems;
};

// Name holds non-ASCII UTF-8 that must come back byte for byte, and the Port line ends in trailing
// blanks and a CR that must not reach the value.
const std::string kWhole =
    "# Сорвель-А for the subscribers of ExampleNet\n"
    "\n"
    "IP = 10.20.30.40\n"
    "  Port\t=\t6001  \r\n"
    "StatisticsUrl = https://stat.example.net/\n"
    "Name = ООО «Пример-Нет»\n"
    "Support = +7 495 123-45-67\n";

const std::vector<ParseCase> kParseCases = {
    {"every key, a comment, a blank line, blanks, tabs and a CR", kWhole, "10.20.30.40", "6001",
     "https://stat.example.net/", "ООО «Пример-Нет»", "+7 495 123-45-67", {}},
    {"a byte order mark before the first key", "\xEF\xBB\xBFIP = 10.0.0.1\n", "10.0.0.1", "5001",
     "", "", "", {}},
    {"an empty file", "", "", "5001", "", "", "", {}},
    // "IP = 1.2.3.4", "Name = Ж" and a lone surrogate as Support, in UTF-16LE.
    {"UTF-16LE with its byte order mark",
     std::string("\xFF\xFEI\0P\0 \0=\0 \0" "1\0.\0" "2\0.\0" "3\0.\0" "4\0\r\0\n\0"
                 "N\0a\0m\0e\0=\0\x16\x04\n\0S\0u\0p\0p\0o\0r\0t\0=\0\x00\xD8\n\0",
                 64),
     "1.2.3.4", "5001", "", "Ж", "", {{Kind::BadText, 3, "Support"}}},
    {"a URL with a port; a web address as the support",
     "StatisticsUrl=https://stat.example.net:8443/\nSupport=https://help.example.net/\n",
     "", "5001", "https://stat.example.net:8443/", "", "https://help.example.net/", {}},
    {"three parts; a repeated key, even when the first was bad", "IP = 10.0.0\nIP = 10.0.0.1\n",
     "", "5001", "", "", "", {{Kind::BadAddress, 1, "IP"}, {Kind::Repeated, 2, "IP"}}},
    {"a part over 255", "IP = 10.0.0.256\n", "", "5001", "", "", "", {{Kind::BadAddress, 1, "IP"}}},
    {"addresses the socket layer would read otherwise", "IP = 010.0.0.1\n", "", "5001", "", "", "",
     {{Kind::BadAddress, 1, "IP"}}},
    {"address with a name", "IP = vpn.example.net\n", "", "5001", "", "", "",
     {{Kind::BadAddress, 1, "IP"}}},
    {"port 0", "Port = 0\n", "", "5001", "", "", "", {{Kind::BadPort, 1, "Port"}}},
    {"port 65536", "Port = 65536\n", "", "5001", "", "", "", {{Kind::BadPort, 1, "Port"}}},
    {"port with a sign", "Port = +6001\n", "", "5001", "", "", "", {{Kind::BadPort, 1, "Port"}}},
    {"plain http", "StatisticsUrl = http://stat.example.net/\n", "", "5001", "", "", "",
     {{Kind::BadUrl, 1, "StatisticsUrl"}}},
    {"a path other than /", "StatisticsUrl = https://stat.example.net/stat\n", "", "5001", "", "",
     "", {{Kind::BadUrl, 1, "StatisticsUrl"}}},
    {"no path", "StatisticsUrl = https://stat.example.net\n", "", "5001", "", "", "",
     {{Kind::BadUrl, 1, "StatisticsUrl"}}},
    {"a query", "StatisticsUrl = https://stat.example.net/?u=1\n", "", "5001", "", "", "",
     {{Kind::BadUrl, 1, "StatisticsUrl"}}},
    {"user in the URL", "StatisticsUrl = https://a@stat.example.net/\n", "", "5001", "", "", "",
     {{Kind::BadUrl, 1, "StatisticsUrl"}}},
    {"unknown key, a key in other case, a line without =, no key, no value",
     "Server = 10.0.0.1\nip = 10.0.0.1\nSupport 123\n= 5\nPort =\n", "", "5001", "", "", "",
     {{Kind::UnknownKey, 1, "Server"},
      {Kind::UnknownKey, 2, "ip"},
      {Kind::NotAssignment, 3, ""},
      {Kind::NotAssignment, 4, ""},
      {Kind::NoValue, 5, "Port"}}},
    {"a name over 32 characters; 60 Cyrillic letters of support fit",
     "Name = " + std::string(33, 'n') + "\nSupport = " + Repeat("я", 60) + "\n", "", "5001", "",
     "", Repeat("я", 60), {{Kind::BadText, 1, "Name"}}},
    {"support over 60 characters", "Support = " + Repeat("я", 61) + "\n", "", "5001", "", "", "",
     {{Kind::BadText, 1, "Support"}}},
    {"broken UTF-8 and a control character", "Name = \xC3\x28\nSupport = a\x01" "b\n", "", "5001",
     "", "", "", {{Kind::BadText, 1, "Name"}, {Kind::BadText, 2, "Support"}}},
    {"a good value next to bad ones stays", "IP = 1.2.3\nPort = 7000\nName = X\n", "", "7000", "",
     "X", "", {{Kind::BadAddress, 1, "IP"}}},
};

TEST(ProviderFileTest, ReadsKeysAndNamesEveryBadLine) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.what);
        // The path given here is the one DescribeProviderProblem prints later, through p.file.
        const ProviderSettings p = ParseProviderText(c.text, "/etc/brin2/provider.ini");
        EXPECT_EQ(p.ip, c.ip);
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.statisticsUrl, c.url);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.support, c.support);
        // A count mismatch ends the whole test here, not just this case, because ASSERT returns
        // from the test body; this keeps the indexing below inside both lists.
        ASSERT_EQ(p.problems.size(), c.problems.size());
        for (size_t i = 0; i < c.problems.size(); ++i) {
            EXPECT_EQ(p.problems[i].kind, c.problems[i].kind) << i;
            EXPECT_EQ(p.problems[i].line, c.problems[i].line) << i;
            EXPECT_EQ(p.problems[i].key, c.problems[i].key) << i;
            // The line a subscriber or provider reads names the file, the line and the key.
            const std::string said = DescribeProviderProblem(p.file, p.problems[i]);
            // A find result of 0 requires the prefix at the very start, e.g.
            // "/etc/brin2/provider.ini:3: Support" for the UTF-16 case; for a line without a key
            // the prefix ends in ": " with nothing after it.
            EXPECT_EQ(said.find("/etc/brin2/provider.ini:" + std::to_string(c.problems[i].line) +
                                ": " + c.problems[i].key),
                      0u)
                << said;
            // No newline anywhere, so each problem prints as exactly one line.
            EXPECT_EQ(said.find('\n'), std::string::npos) << said;
        }
    }
}

// The steps change one object in turn: ", " appears only when both name and support are set,
// either one alone comes back as it is, and neither gives an empty string.
TEST(ProviderFileTest, SupportLineJoinsNameAndSupport) {
    ProviderSettings p;
    EXPECT_EQ(p.SupportLine(), "");
    p.support = "+7 495 123-45-67";
    EXPECT_EQ(p.SupportLine(), "+7 495 123-45-67");
    p.name = "ExampleNet";
    EXPECT_EQ(p.SupportLine(), "ExampleNet, +7 495 123-45-67");
    p.support.clear();
    EXPECT_EQ(p.SupportLine(), "ExampleNet");
}

TEST(ProviderFileTest, MessagesShowNoControlCharacters) {
    // An unknown key whose value carries an ESC byte that starts a terminal escape sequence; the
    // message may quote the value but must not pass the ESC byte through.
    const ProviderSettings p = ParseProviderText("Bogus = a\x1b[2Jb\n", "provider.ini");
    ASSERT_EQ(p.problems.size(), 1u);
    const std::string said = DescribeProviderProblem(p.file, p.problems[0]);
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
}

// The construction sequence over provider.ini and brin.ini as they lie in the directory.
struct StartCase {
    const char* what;
    const char* provider;  // nullptr: no provider.ini
    const char* brinIni;   // nullptr: no brin.ini
    // The lines of brin.ini expected after construction, in file order.
    std::vector<std::string> written;
    std::string ipText, portText;
    // How many ProviderProblem entries ReadProviderFile reports for the provider text.
    size_t problems;
};

// brin.ini as written when provider.ini adds nothing: the seven default keys in the store's own
// order, with IP empty and Port 5001.
const std::vector<std::string> kFirstStart = {"SavePassword = 1", "AutoConnect = 0", "KeepConn = 0",
                                              "IP = ",            "Port = 5001",     "Login = ",
                                              kPassEmpty};

const std::vector<StartCase> kStartCases = {
    {"no provider.ini: the first start as ever", nullptr, nullptr, kFirstStart, "", "5001", 0},
    {"provider's IP and Port, no brin.ini: written at the first start",
     "IP = 10.20.30.40\nPort = 6001\n", nullptr,
     {"SavePassword = 1", "AutoConnect = 0", "KeepConn = 0", "IP = 10.20.30.40", "Port = 6001",
      "Login = ", kPassEmpty},
     "10.20.30.40", "6001", 0},
    {"brin.ini's own IP and Port are kept", "IP = 10.20.30.40\nPort = 6001\n",
     "IP = 192.168.1.5\nPort = 7000\n",
     {"IP = 192.168.1.5", "Port = 7000", "SavePassword = 1", "Login = ", kPassEmpty,
      "AutoConnect = 0", "KeepConn = 0"},
     "192.168.1.5", "7000", 0},
    {"brin.ini's own IP is kept; its missing Port comes from the provider",
     "IP = 10.20.30.40\nPort = 6001\n", "IP = 192.168.1.5\n",
     {"IP = 192.168.1.5", "SavePassword = 1", "Port = 6001", "Login = ", kPassEmpty,
      "AutoConnect = 0", "KeepConn = 0"},
     "192.168.1.5", "6001", 0},
    {"an empty IP of an older start is missing: the provider's fills it",
     "IP = 10.20.30.40\n", "IP = \r\nPort = 5001\r\n",
     {"Port = 5001", "SavePassword = 1", "IP = 10.20.30.40", "Login = ", kPassEmpty,
      "AutoConnect = 0", "KeepConn = 0"},
     "10.20.30.40", "5001", 0},
    {"bad IP: nothing written from it", "IP = 10.20.30\nPort = 6001\n", nullptr,
     {"SavePassword = 1", "AutoConnect = 0", "KeepConn = 0", "IP = ", "Port = 6001", "Login = ",
      kPassEmpty},
     "", "6001", 1},
    {"bad Port: nothing written from it", "IP = 10.20.30.40\nPort = 99999\n", nullptr,
     {"SavePassword = 1", "AutoConnect = 0", "KeepConn = 0", "IP = 10.20.30.40", "Port = 5001",
      "Login = ", kPassEmpty},
     "10.20.30.40", "5001", 1},
    {"bad URL, unknown key: brin.ini as without provider.ini",
     "StatisticsUrl = http://stat.example.net/\nLogin = bob\n", nullptr, kFirstStart, "", "5001",
     2},
};

// brin.ini is written and read by its bare name, relative to the working directory, while
// provider.ini gets the full path from dir.Path().
TEST(ProviderFileTest, ConstructionTakesProviderDefaultsForMissingKeysOnly) {
    for (const StartCase& c : kStartCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.Path() + "/provider.ini";
        if (c.provider != nullptr) WriteFile(path, c.provider);
        if (c.brinIni != nullptr) WriteFile("brin.ini", c.brinIni);
        // The provider file is read first and its result is passed to the store constructor, which
        // writes brin.ini completed from it.
        const ProviderSettings provider = ReadProviderFile(path);
        // found is true whenever the file exists, even when its problems leave every value unused,
        // as in the bad-URL case.
        EXPECT_EQ(provider.found, c.provider != nullptr);
        EXPECT_EQ(provider.problems.size(), c.problems);
        SettingsStore store(kSerial, provider);
        EXPECT_EQ(ReadFile("brin.ini"), CrLfLines(c.written));
        EXPECT_EQ(store.IpText(), c.ipText);
        EXPECT_EQ(store.PortText(), c.portText);
    }
}

}  // namespace
