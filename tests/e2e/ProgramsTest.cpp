// brin-cli against brin-server, both as real programs on a free loopback port.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Cipher.h"
#include "core/UdpSocket.h"
#include "messages/MessageHistory.h"
#include "settings/SettingsStore.h"
#include "settings/VolumeSerial.h"
#include "tests/e2e/E2eSupport.h"

namespace {

// Both paths come from compile definitions, so these tests start the built programs as separate
// processes.
const std::string kServer = BRIN_SERVER_PATH;
const std::string kCli = BRIN_CLI_PATH;

// The account of these tests, written into the accounts file from these values.
const char kLogin[] = "абонент";
// Seven characters, each one byte in Windows-1251, so the password stays within the 8-byte limit
// that the bad-usage test enforces.
const char kPassword[] = "пароль1";
// One counter line of the accounts file, compared field by field with the snapshot event's
// counters, in the same order.
struct CounterRow {
    uint64_t id;
    const char* name;
    int64_t bytes;
};
// 4294967301 is 2^32 + 5, so an id cut to 32 bits anywhere on the way would come back as 5.
const CounterRow kCounters[] = {
    {7, "Город", 1572864},
    {4294967301ull, "", 2048},   // no name; high half set
    {9, "ABCDEFGHIJKLMNOP", 0},  // a name that fills all 16 bytes; empty counter
};
// The quote and the backslash must be escaped in the JSON output and restored by JsonLines for the
// message text to compare equal.
const char kMessage[] = "Привет, \"мир\" \\ ok";
const int32_t kMessageTime = 1236420309;

// The password line ends in \r\n and the others in \n, and a # comment comes first, so the
// server's reader must take both line endings and skip comments. Balance -12.345 must come back as
// "-12.345" and -12345 milli.
std::string AccountsFile() {
    std::string text = "# the e2e account\n[" + std::string(kLogin) + "]\npassword = " + kPassword +
                       "\r\nbalance = -12.345\nremaining = 5368709120\n";
    // Each line is "counter ID = BYTES NAME"; the counter with an empty name leaves a blank before
    // the newline, and its name must still come back empty.
    for (const CounterRow& c : kCounters)
        text += "counter " + std::to_string(c.id) + " = " + std::to_string(c.bytes) + " " + c.name +
                "\n";
    text += "message " + std::to_string(kMessageTime) + " = " + kMessage + "\n";
    return text;
}

class ProgramsTest : public TempDirTest {
protected:
    // Port 0 lets the system pick a free port; the real one is read back from the server's
    // "listening on" log line, so parallel runs do not collide. Extra arguments go after the fixed
    // ones.
    void StartServer(const std::vector<std::string>& extra = {}) {
        WriteFile("accounts.ini", AccountsFile());
        std::vector<std::string> argv = {kServer, "--listen", "127.0.0.1:0", "--accounts",
                                         "accounts.ini"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        server_.reset(new Background(argv, "server.log"));
        const std::string line = server_->WaitForLine("listening on 127.0.0.1:");
        ASSERT_FALSE(line.empty()) << ReadFile("server.log");
        port_ = std::stoi(line.substr(line.find("127.0.0.1:") + 10));
        ASSERT_GT(port_, 0);
    }
    // Stops the server as an operator would and returns its log.
    std::string StopServer() {
        // Exit status 0 after SIGTERM shows the server shut down on the signal instead of being
        // killed by it.
        EXPECT_EQ(server_->Stop(SIGTERM), 0);
        return ReadFile("server.log");
    }
    // The binary path goes in front of the arguments; input is fed to standard input, which
    // --password-stdin reads.
    ProcessResult Cli(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), kCli);
        return RunProcess(args, input);
    }
    std::vector<std::string> Target() const {
        return {"--server", "127.0.0.1", "--port", std::to_string(port_), "--login", kLogin};
    }

    std::unique_ptr<Background> server_;
    int port_ = 0;
};

// Takes the first vector by value and appends the second, so callers can nest calls to build one
// argument list.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --once with --json must give exactly four events in order: connected, snapshot, message,
// disconnected.
TEST_F(ProgramsTest, OnceJsonCarriesTheAccountFieldByField) {
    StartServer();
    const ProcessResult r = Cli(Plus(Target(), {"--once", "--json", "--password-stdin"}),
                                std::string(kPassword) + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<Json> events = JsonLines(r.out);
    ASSERT_EQ(events.size(), 4u) << r.out;

    EXPECT_EQ(events[0]["event"].text, "connected");
    EXPECT_EQ(events[0]["login"].text, kLogin);
    EXPECT_EQ(events[0]["port"].text, std::to_string(port_));

    const Json& s = events[1];
    EXPECT_EQ(s["event"].text, "snapshot");
    // The balance is a JSON string, not a number, so its three decimals come out exactly;
    // balance_milli carries the integer form.
    EXPECT_EQ(s["balance"].type, Json::String);
    EXPECT_EQ(s["balance"].text, "-12.345");
    EXPECT_EQ(s["balance_milli"].text, "-12345");
    EXPECT_EQ(s["remaining_bytes"].text, "5368709120");
    ASSERT_EQ(s["counters"].items.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Json& c = s["counters"].items[i];
        EXPECT_EQ(c["id"].text, std::to_string(kCounters[i].id));
        EXPECT_EQ(c["name"].text, kCounters[i].name);
        EXPECT_EQ(c["bytes"].text, std::to_string(kCounters[i].bytes));
    }

    EXPECT_EQ(events[2]["event"].text, "message");
    EXPECT_EQ(events[2]["time"].text, std::to_string(kMessageTime));
    EXPECT_EQ(events[2]["text"].text, kMessage);
    EXPECT_EQ(events[3]["event"].text, "disconnected");

    // The message is kept as the window keeps it, in Windows-1251.
    EXPECT_EQ(ReadFile("history.ini"), MessageHistory::FormatMessageTime(kMessageTime) + "\r\n" +
                                           Cp1251Bytes(kMessage) + "\r\n\r\n");
    // The server's log shows the login was confirmed and then logged out, with no session left
    // open at stop, so the client ended its session itself.
    const std::string log = StopServer();
    EXPECT_NE(log.find("confirmed login '" + std::string(kLogin) + "'"), std::string::npos) << log;
    EXPECT_NE(log.find("logout '" + std::string(kLogin) + "'"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped: 0 session(s) open"), std::string::npos) << log;
}

// A refused password ends with exit 3 and a single rejected event, with no connected or
// disconnected around it.
TEST_F(ProgramsTest, WrongPasswordIsRejectedWithExitThree) {
    StartServer();
    const ProcessResult r =
        Cli(Plus(Target(), {"--once", "--json", "--password-stdin"}), "пароль2\n");
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const std::vector<Json> events = JsonLines(r.out);
    ASSERT_EQ(events.size(), 1u) << r.out;
    EXPECT_EQ(events[0]["event"].text, "rejected");
    const std::string log = StopServer();
    EXPECT_NE(log.find("refused"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped: 0 session(s) open"), std::string::npos) << log;
}

// The bound socket holds the port so that nothing else can take it; since it never reads or
// answers, the client's HELLO goes unanswered.
TEST_F(ProgramsTest, NoServerGivesNoAnswerAfterTheHelloWait) {
    // A bound socket that never reads: nothing else can answer on this port.
    UdpSocket silent;
    Endpoint local;
    local.address = ParseIPv4("127.0.0.1");
    ASSERT_TRUE(silent.Bind(local));
    // The endpoint keeps the port in network byte order; PortFromNetwork turns it into the number
    // passed to --port.
    port_ = PortFromNetwork(silent.LocalEndpoint().port);
    const ProcessResult r = Cli(Plus(Target(), {"--once", "--json", "--password-stdin"}), "x\n");
    EXPECT_EQ(r.exitCode, 2) << r.err;
    const std::vector<Json> events = JsonLines(r.out);
    ASSERT_EQ(events.size(), 1u) << r.out;
    EXPECT_EQ(events[0]["event"].text, "no_answer");
    // Between 2.9 and 7 seconds shows the client waited out its wait for an answer instead of
    // failing at once.
    EXPECT_GT(r.seconds, 2.9);
    EXPECT_LT(r.seconds, 7.0);
}

// An IP or Port in brin.ini that the engine could not use is named, with the file, before
// anything is sent: before, it showed as a server that does not answer (exit 2 after 4 s).
TEST_F(ProgramsTest, BadServerSettingsInBrinIniAreNamedBeforeAnythingIsSent) {
    // Where a Port of P + 65536 would have gone: the engine keeps the low 16 bits.
    UdpSocket listener;
    Endpoint local;
    local.address = ParseIPv4("127.0.0.1");
    ASSERT_TRUE(listener.Bind(local));
    const int port = PortFromNetwork(listener.LocalEndpoint().port);
    // port + 65536 has the same low 16 bits as port; for example, 40000 becomes 105536. A client
    // that accepted it would send its HELLO to the listener, which the check after the loop would
    // see.
    const std::string wrapped = std::to_string(port + 65536);
    struct Case {
        std::string ip, port, line;
    } cases[] = {
        {"999.1.1.1", "5001", "IP = 999.1.1.1 is not a dotted IPv4 address; set IP there or give --server"},
        {"localhost", "5001", "IP = localhost is not a dotted IPv4 address; set IP there or give --server"},
        {"127.0.0.1", "notanumber",
         "Port = notanumber is not a port number from 1 to 65535; set Port there or give --port"},
        {"127.0.0.1", "99999", "Port = 99999 is not a port number from 1 to 65535; set Port there or give --port"},
        {"127.0.0.1", "0", "Port = 0 is not a port number from 1 to 65535; set Port there or give --port"},
        {"127.0.0.1", wrapped,
         "Port = " + wrapped + " is not a port number from 1 to 65535; set Port there or give --port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Written with \r\n line endings, the form brin.ini is stored in.
        WriteFile("brin.ini", "IP = " + c.ip + "\r\nPort = " + c.port + "\r\nLogin = x\r\n");
        const ProcessResult r = Cli({"--once"});
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_EQ(r.err, "brin-cli: brin.ini: " + c.line + "\n");
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_LT(r.seconds, 2.0) << "refused at once, not after the HELLO wait";
    }
    // No datagram waiting on the listener after all six cases means none of them sent anything.
    EXPECT_EQ(listener.Readable(), 0) << "a HELLO went out";
    // The command line's own value stands in for the stored one.
    WriteFile("brin.ini", "IP = localhost\r\nPort = 99999\r\n");
    const ProcessResult given = Cli({"--server", "127.0.0.1", "--port", std::to_string(port), "--once",
                                     "--json", "--password-stdin"},
                                    "x\n");
    // Exit 2 is no answer, since the listener never replies; the datagram now waiting proves the
    // HELLO reached the given address and port.
    EXPECT_EQ(given.exitCode, 2) << given.err;
    EXPECT_EQ(listener.Readable(), 1) << "the HELLO goes where --server and --port say";
}

// A damaged brin.ini: the lines the rewrite drops are said once, the file as it was kept.
TEST_F(ProgramsTest, ADamagedBrinIniIsKeptAsBakAndSaidInOneLine) {
    StartServer();
    // The first two lines are good and point at the running server; the three lines without '='
    // are what the rewrite drops.
    std::string damaged = "IP = 127.0.0.1\r\nPort = " + std::to_string(port_) + "\r\n";
    for (int i = 0; i < 3; ++i) damaged += "no equals sign here " + std::to_string(i) + "\r\n";
    WriteFile("brin.ini", damaged);
    const std::vector<std::string> args = {"--login", kLogin, "--once", "--password-stdin"};
    const ProcessResult first = Cli(args, std::string(kPassword) + "\n");
    EXPECT_EQ(first.exitCode, 0) << first.err;
    // All three dropped lines are counted in one message on standard error, and the run still
    // succeeds.
    EXPECT_EQ(first.err,
              "brin-cli: brin.ini: 3 lines could not be read; the file as it was is kept as "
              "brin.ini.bak\n");
    EXPECT_EQ(ReadFile("brin.ini.bak"), damaged);
    EXPECT_EQ(ReadFile("brin.ini").find("no equals"), std::string::npos);
    // The second run reads the rewritten file: no warning, and brin.ini.bak still holds the
    // damaged text rather than being replaced.
    const ProcessResult second = Cli(args, std::string(kPassword) + "\n");
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err, "") << "said once: the rewritten file loses nothing more";
    EXPECT_EQ(ReadFile("brin.ini.bak"), damaged);
}

// The stored form computed here from its definition: the password's first 8 bytes,
// zero-padded, under single DES keyed by the serial (little-endian, twice), in hex.
std::string ExpectedPass(uint32_t serial, const std::string& password) {
    // Serial byte k goes to key[k] and key[k + 4], low byte first: serial 0x11223344 gives the key
    // 44 33 22 11 44 33 22 11.
    uint8_t key[8], block[8] = {};
    for (int i = 0; i < 4; ++i) key[i] = key[i + 4] = static_cast<uint8_t>(serial >> (8 * i));
    // Only the first 8 bytes are copied; the rest of the block keeps the zeros from its
    // initializer.
    std::memcpy(block, password.data(), std::min<size_t>(password.size(), 8));
    DesEcbBlocks(block, 1, key, 1);
    char hex[17];
    // Each byte becomes two uppercase hex digits; size 3 leaves room for the terminator, so hex
    // ends up as 16 digits and a NUL.
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", block[i]);
    return hex;
}

TEST_F(ProgramsTest, SaveStoresTheScrambledPassword) {
    StartServer();
    // --volume-serial prints 8 uppercase hex digits and a newline, 9 bytes, and must match what
    // VolumeSerialNumber gives inside the tests.
    const ProcessResult serialRun = Cli({"--volume-serial"});
    ASSERT_EQ(serialRun.exitCode, 0);
    ASSERT_EQ(serialRun.out.size(), 9u) << serialRun.out;
    EXPECT_EQ(serialRun.out.find_first_not_of("0123456789ABCDEF"), 8u) << serialRun.out;
    const uint32_t serial = static_cast<uint32_t>(std::stoul(serialRun.out, nullptr, 16));
    EXPECT_EQ(serial, VolumeSerialNumber());
    EXPECT_FALSE(FileExists("brin.ini")) << "--volume-serial must not touch brin.ini";

    struct Case {
        const char* savePasswordLine;  // brin.ini before the run; empty: no file
        std::string storedPassword;
    } cases[] = {{"", Cp1251Bytes(kPassword)}, {"SavePassword = 0\r\n", ""}};
    // brin.ini is removed before each case, so each run starts from only the line the case writes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savePasswordLine);
        std::remove("brin.ini");
        if (*c.savePasswordLine) WriteFile("brin.ini", c.savePasswordLine);
        const ProcessResult r = Cli(Plus(Target(), {"--save", "--once", "--password-stdin"}),
                                    std::string(kPassword) + "\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string ini = ReadFile("brin.ini");
        // The Pass value must equal the DES form computed independently above, between \r\n line
        // ends.
        EXPECT_NE(ini.find("\r\nPass = " + ExpectedPass(serial, c.storedPassword) + "\r\n"),
                  std::string::npos)
            << ini;
        // The login is stored in Windows-1251, not in the UTF-8 it was given in.
        EXPECT_NE(ini.find("\r\nLogin = " + Cp1251Bytes(kLogin) + "\r\n"), std::string::npos)
            << ini;
        EXPECT_NE(ini.find("\r\nIP = 127.0.0.1\r\n"), std::string::npos) << ini;
        EXPECT_NE(ini.find("\r\nPort = " + std::to_string(port_) + "\r\n"), std::string::npos)
            << ini;
        // A store keyed by the same serial must decode the Pass line back to the password that was
        // meant to be stored.
        SettingsStore store(serial);
        EXPECT_EQ(std::string(store.GetPassword("Pass")), c.storedPassword);
    }
    // The stored values alone carry the next run.
    const ProcessResult again = Cli({"--once", "--json"});
    // After the last case brin.ini holds the empty password, so a run with no arguments takes
    // everything from the file and the server refuses it with exit 3.
    EXPECT_EQ(again.exitCode, 3) << "the saved empty password must be refused";
    std::remove("brin.ini");
    ASSERT_EQ(
        Cli(Plus(Target(), {"--save", "--once", "--password-stdin"}), std::string(kPassword) + "\n")
            .exitCode,
        0);
    // Once the real password is saved, a bare --once --json logs in from the stored values alone.
    EXPECT_EQ(Cli({"--once", "--json"}).exitCode, 0);
}

// Each case must exit 64, print nothing on standard output and write exactly two lines to standard
// error: the message and the hint. The Cyrillic login has 17 characters and 123456789 has 9, one
// past each limit.
TEST_F(ProgramsTest, BadUsageExitsSixtyFourWithOneLineAndTheHint) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        const char* expected;  // part of the one-line message
    } cases[] = {
        {{"--bogus"}, "", "unknown option '--bogus'"},
        {{"extra"}, "", "unexpected argument 'extra'"},
        {{"--port", "0"}, "", "--port wants a number"},
        {{"--port", "65536"}, "", "--port wants a number"},
        {{"--port", "12a"}, "", "--port wants a number"},
        {{"--login"}, "", "--login needs NAME"},
        {{"--once=1"}, "", "--once takes no value"},
        {{"--server", "example.net"}, "", "--server wants a dotted IPv4 address"},
        {{"--polls", "0"}, "", "--polls wants a number"},
        {{"--login", "абвгдеёжзийклмноп"}, "", "login is longer than 16"},
        {{"--login", "日本"}, "", "login holds a character that Windows-1251 cannot hold"},
        {{"--password-stdin"}, "123456789\n", "password is longer than 8"},
        {{"--password-stdin"},
         "密码\n",
         "password holds a character that Windows-1251 cannot hold"},
        {{"--password-stdin"}, "", "found no line"},
        {{"--dir", "d", "--user-dir"}, "", "--dir and --user-dir cannot be given together"},
        {{"--user-dir", "--dir=d"}, "", "--dir and --user-dir cannot be given together"},
        {{"--once", "--polls", "3"}, "", "--once and --polls cannot be given together"},
        {{"--polls=3", "--once"}, "", "--once and --polls cannot be given together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const ProcessResult r = Cli(c.args, c.input);
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_TRUE(r.out.empty()) << r.out;
        // The first line runs up to the first newline; everything after it must be exactly the
        // hint line.
        const std::string firstLine = r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(firstLine.find("brin-cli: "), 0u) << r.err;
        EXPECT_NE(firstLine.find(c.expected), std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(firstLine.size() + 1), "try 'brin-cli --help' for the options\n")
            << "the usage would bury the line";
        // Checked after every case: no bad command line may create brin.ini or the directory d.
        EXPECT_FALSE(FileExists("brin.ini")) << "bad usage must leave brin.ini alone";
        EXPECT_FALSE(FileExists("d")) << "bad usage must make no directory";
    }
    // Found only once brin.ini has been read: still bad usage, and nothing is stored.
    const ProcessResult noServer = Cli({"--once"});
    // With no brin.ini there is no server address; this is found only after the settings are read,
    // yet it still counts as bad usage.
    EXPECT_EQ(noServer.exitCode, 64);
    EXPECT_NE(noServer.err.find("no server address"), std::string::npos) << noServer.err;
    // A value with a blank would come back as its first word only.
    for (const auto& [server, login] :
         {std::pair<const char*, const char*>{"127.0.0.1", "a b"}, {"127.0.0.1 x", "a"}}) {
        SCOPED_TRACE(std::string(server) + "/" + login);
        // A blank in either value is refused, since brin.ini would give back only the first word.
        const ProcessResult blank = Cli({"--save", "--server", server, "--login", login});
        EXPECT_EQ(blank.exitCode, 64);
        EXPECT_NE(blank.err.find("cannot be stored in brin.ini"), std::string::npos) << blank.err;
        // Whatever ReadFile returns here, it holds no server address, so neither case stored
        // anything.
        EXPECT_EQ(ReadFile("brin.ini").find("127.0.0.1"), std::string::npos);
    }
}

// Conflicts are refused, but an option given twice is no conflict: the last one counts.
TEST_F(ProgramsTest, AnOptionGivenTwiceTakesItsLastValue) {
    // The first --port 1 and --polls 5 are overridden by Target's port and the later --polls 1; a
    // successful login and a printed balance show the later values won.
    StartServer();
    const ProcessResult r =
        Cli(Plus({"--port", "1", "--polls", "5"}, Plus(Target(), {"--polls", "1", "--password-stdin"})),
            std::string(kPassword) + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("rejected"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("balance: -12.345"), std::string::npos) << r.out;
}

// The --save run stores server, login and password, so the background client needs only --json to
// log in.
TEST_F(ProgramsTest, SignalWhileConnectedLogsOutAndExitsZero) {
    StartServer();
    ASSERT_EQ(
        Cli(Plus(Target(), {"--save", "--once", "--password-stdin"}), std::string(kPassword) + "\n")
            .exitCode,
        0);
    Background cli({kCli, "--json"}, "cli.err", "cli.out");
    // Waits up to 8000 ms for the snapshot line, so the signal arrives while the client is logged
    // in.
    ASSERT_FALSE(cli.WaitForLine("\"snapshot\"", 8000, "cli.out").empty()) << ReadFile("cli.err");
    EXPECT_EQ(cli.Stop(SIGTERM), 0);
    const std::vector<Json> events = JsonLines(ReadFile("cli.out"));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"].text, "disconnected");
    const std::string log = StopServer();
    size_t logouts = 0;
    for (size_t at = log.find("logout '"); at != std::string::npos;
         at = log.find("logout '", at + 1))
        ++logouts;
    // Two logouts: one from the --save run and one from the client stopped by SIGTERM.
    EXPECT_EQ(logouts, 2u) << log;
    EXPECT_NE(log.find("stopped: 0 session(s) open"), std::string::npos) << log;
}

// A second stop signal a moment after the first (timeout(1) sends one to the process and one
// to its group) only hurries the end: the LOGOUT goes out, history.ini is kept and the exit
// status is 0, every time, wherever in the logout the second one lands.
TEST_F(ProgramsTest, RepeatedStopSignalsStillLogOutAndExitZero) {
    StartServer();
    ASSERT_EQ(
        Cli(Plus(Target(), {"--save", "--once", "--password-stdin"}), std::string(kPassword) + "\n")
            .exitCode,
        0);
    ASSERT_TRUE(FileExists("history.ini"));
    // history.ini as the --save run left it; every signalled run must leave it the same byte for
    // byte.
    const std::string history = ReadFile("history.ini");
    const std::pair<int, int> cases[] = {{SIGTERM, 0},  {SIGTERM, 200}, {SIGTERM, 600},
                                         {SIGINT, 300}, {SIGHUP, 1000}, {SIGTERM, 3000}};
    int run = 0;
    for (const auto& [signal, gapMicros] : cases) {
        SCOPED_TRACE("signal " + std::to_string(signal) + ", " + std::to_string(gapMicros) +
                     " us apart");
        // Each run gets its own output file, so a line left by an earlier run cannot satisfy the
        // wait.
        const std::string out = "cli" + std::to_string(++run) + ".out";
        Background cli({kCli, "--json"}, "cli.err", out);
        ASSERT_FALSE(cli.WaitForLine("\"connected\"", 8000, out).empty()) << ReadFile("cli.err");
        // Stop is given the signal, a count of 2 and the gap in microseconds, so that, as the
        // trace says, the second signal comes gapMicros after the first.
        EXPECT_EQ(cli.Stop(signal, 2, gapMicros), 0) << ReadFile("cli.err");
        const std::vector<Json> events = JsonLines(ReadFile(out));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back()["event"].text, "disconnected");
        EXPECT_EQ(ReadFile("history.ini"), history);
    }
    const std::string log = StopServer();
    size_t logouts = 0;
    for (size_t at = log.find("logout '"); at != std::string::npos;
         at = log.find("logout '", at + 1))
        ++logouts;
    // One logout from the --save run plus one from each signalled run: 1 + 6 = 7.
    EXPECT_EQ(logouts, 1u + run) << log;
    EXPECT_NE(log.find("stopped: 0 session(s) open"), std::string::npos) << log;
}

// --dir makes the directory owner-only and works in it; one client per directory, and a
// lock left by a client killed outright is taken over by the next one.
TEST_F(ProgramsTest, OneClientPerDirectoryGivenByDir) {
    StartServer();
    // A directory that does not exist yet, so --dir has to create it.
    const std::string dir = dir_ + "/brin2";
    ASSERT_EQ(Cli(Plus(Target(), {"--dir", dir, "--save", "--once", "--password-stdin"}),
                  std::string(kPassword) + "\n")
                  .exitCode,
              0);
    EXPECT_TRUE(FileExists(dir + "/brin.ini"));
    EXPECT_TRUE(FileExists(dir + "/history.ini"));
    EXPECT_FALSE(FileExists("brin.ini")) << "nothing in the directory it was started in";
    EXPECT_FALSE(FileExists(dir + "/brin.lock")) << "removed at a clean end";
    struct stat st = {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    // Only the owner's read, write and search bits are set on the new directory.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // While the first client holds the directory, the second must exit 5 and name the holder.
    // After SIGKILL the lock is left behind, yet the third run must still succeed.
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "first ends cleanly" : "first killed");
        // Files of their own each time: a line left from the last run would pass for this one.
        const std::string err = "first" + std::to_string(signal) + ".err";
        const std::string out = "first" + std::to_string(signal) + ".out";
        Background first({kCli, "--dir", dir, "--json"}, err, out);
        ASSERT_FALSE(first.WaitForLine("\"snapshot\"", 8000, out).empty()) << ReadFile(err);
        const ProcessResult second = Cli({"--dir", dir, "--once"});
        EXPECT_EQ(second.exitCode, 5);
        EXPECT_NE(second.err.find("brin-cli: this directory is in use by brin-cli, process "),
                  std::string::npos)
            << second.err;
        EXPECT_TRUE(second.out.empty()) << second.out;
        first.Stop(signal);
        // Runs right after the first client stops; with SIGKILL, success shows a stale lock is
        // taken over.
        const ProcessResult third = Cli({"--dir", dir, "--once"});
        EXPECT_EQ(third.exitCode, 0) << third.err;
    }
}

// --dir makes only the directory it names, as mkdir does, and only once nothing else on
// the command line is wrong: a mistake leaves no tree and no brin.ini behind.
TEST_F(ProgramsTest, DirMakesOnlyItsLastPartAndOnlyForAGoodCommandLine) {
    // typo/x/y exits 1 because only the last part would be made and its parents are missing. The
    // other cases are bad usage found before any directory is made.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int code;
        const char* expected;  // part of standard error
    } cases[] = {
        {{"--dir", "typo/x/y", "--server", "127.0.0.1", "--once"},
         "",
         1,
         "brin-cli: cannot make typo/x/y: No such file or directory\n"},
        {{"--dir", "new", "--once"}, "", 64, "no server address: new does not exist yet"},
        {{"--dir", "new", "--server", "127.0.0.1", "--polls", "0"}, "", 64, "--polls wants"},
        {{"--dir", "new", "--server", "127.0.0.1", "--password-stdin"},
         "123456789\n",
         64,
         "password is longer than 8"},
        {{"--dir", "new", "--server", "127.0.0.1", "--save", "--login", "a b"},
         "",
         64,
         "cannot be stored in brin.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const ProcessResult r = Cli(c.args, c.input);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        // Checked after every case, so no case may leave any part of either path behind.
        EXPECT_FALSE(FileExists("typo")) << "nothing of the path is made";
        EXPECT_FALSE(FileExists("new")) << "no directory for a bad command line";
    }
    // A good one makes the directory, owner-only; the per-user directory gets its parents
    // too, as a new account may have no ~/.config yet.
    ASSERT_EQ(Cli({"--dir", "new", "--volume-serial"}).exitCode, 0);
    struct stat st = {};
    ASSERT_EQ(stat("new", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // XDG_CONFIG_HOME points at a path under the test directory whose parents do not exist;
    // --user-dir must make brin2 under it along with those parents.
    const ProcessResult user =
        RunProcess({"/usr/bin/env", "XDG_CONFIG_HOME=" + dir_ + "/home/.config", kCli,
                    "--user-dir", "--volume-serial"});
    EXPECT_EQ(user.exitCode, 0) << user.err;
    EXPECT_TRUE(FileExists(dir_ + "/home/.config/brin2")) << user.err;
}

}  // namespace

// A shared directory as another user leaves it: sticky and writable by all, with brin.ini,
// history.ini and brin.lock planted as that user's links to the user's own files. brin-cli
// refuses it naming the link, exits 1 and writes nothing anywhere; a directory writable by
// all without the sticky bit is refused the same way; the user's own link (a dotfiles copy)
// keeps working.
TEST_F(ProgramsTest, SharedDirectoriesAndPlantedLinksAreRefusedTouchingNothing) {
    StartServer();
    const auto names = [](const std::string& dir) {
        std::vector<std::string> list;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            list.push_back(e.path().filename().string());
        std::sort(list.begin(), list.end());
        return list;
    };
    // lchown to another uid needs root, so the planted-link half runs only as root; the rest runs
    // for any user.
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir("shared", 0700), 0);
        // 01777 is writable by all with the sticky bit set, as a shared temporary directory is.
        ASSERT_EQ(chmod("shared", 01777), 0);
        const char* planted[] = {"brin.ini", "history.ini", "brin.lock"};
        for (const char* name : planted) {
            const std::string victim = dir_ + "/own-" + name;
            WriteFile(victim, std::string("the user's own ") + name + "\n");
            ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
            const std::string link = std::string("shared/") + name;
            ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
            // 54321 stands for some other user, so each link is owned by someone other than the
            // one running the client.
            ASSERT_EQ(lchown(link.c_str(), 54321, 54321), 0);  // another user's
        }
        const ProcessResult r = Cli(Plus(Target(), {"--dir", dir_ + "/shared", "--save", "--once",
                                                    "--password-stdin"}),
                                    std::string(kPassword) + "\n");
        // The client stops at the first link, brin.ini, exits 1 and prints nothing on standard
        // output.
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("brin-cli: " + dir_ +
                             "/shared/brin.ini is a symbolic link made by another user (uid "
                             "54321)"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // Each target file keeps its mode 0600 and its content, so nothing was written through the
        // links.
        for (const char* name : planted) {
            struct stat st = {};
            ASSERT_EQ(stat((dir_ + "/own-" + name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
            EXPECT_EQ(ReadFile(dir_ + "/own-" + name), std::string("the user's own ") + name + "\n");
        }
        // The shared directory still holds only the three links: no file was added, removed or
        // replaced.
        EXPECT_EQ(names("shared"), (std::vector<std::string>{"brin.ini", "brin.lock", "history.ini"}));
    }

    ASSERT_EQ(mkdir("open", 0700), 0);
    // 0777 without the sticky bit: anyone could replace files in it, so it is refused before
    // anything is written.
    ASSERT_EQ(chmod("open", 0777), 0);
    const ProcessResult open = Cli(Plus(Target(), {"--dir", dir_ + "/open", "--save", "--once",
                                                   "--password-stdin"}),
                                   std::string(kPassword) + "\n");
    EXPECT_EQ(open.exitCode, 1) << open.err;
    EXPECT_NE(open.err.find("brin-cli: " + dir_ + "/open may be written by others (mode 0777, not "
                            "sticky)"),
              std::string::npos)
        << open.err;
    EXPECT_TRUE(names("open").empty());

    ASSERT_EQ(mkdir("dotfiles", 0700), 0);
    ASSERT_EQ(mkdir("mine", 0700), 0);
    WriteFile("dotfiles/brin.ini", "KeepConn = 0\r\n");
    // A relative link made by the same user, like a dotfiles setup; it must be followed, not
    // refused.
    ASSERT_EQ(symlink("../dotfiles/brin.ini", "mine/brin.ini"), 0);
    const ProcessResult mine = Cli(Plus(Target(), {"--dir", dir_ + "/mine", "--save", "--once",
                                                   "--password-stdin"}),
                                   std::string(kPassword) + "\n");
    EXPECT_EQ(mine.exitCode, 0) << mine.err;
    // The saved settings went through the link into the dotfiles file.
    EXPECT_NE(ReadFile("dotfiles/brin.ini").find("IP = 127.0.0.1\r\n"), std::string::npos);
    struct stat st = {};
    ASSERT_EQ(lstat("mine/brin.ini", &st), 0);
    // lstat looks at the link itself: the save wrote through it instead of replacing it with a
    // regular file.
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
}

// brin-server's log on a pipe whose reader went away (a `| head` that ended): the writes fail,
// and the server serves on; its SIGTERM still ends it cleanly.
TEST_F(ProgramsTest, ServerOutlivesTheReaderOfItsLog) {
    WriteFile("accounts.ini", AccountsFile());
    int log[2];
    ASSERT_EQ(pipe(log), 0);
    // The child sends its standard error, where the server logs, into the pipe and then runs the
    // server.
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(log[1], 2);
        close(log[0]);
        close(log[1]);
        execl(kServer.c_str(), kServer.c_str(), "--listen", "127.0.0.1:0", "--accounts",
              "accounts.ini", static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit ends the child without running the parent's cleanup.
        _exit(127);
    }
    // The parent drops the write end, so once it closes the read end too the pipe has no reader
    // left and the server's later log writes fail.
    close(log[1]);
    std::string first;  // the "listening on" line, then the reader goes
    char c = 0;
    while (read(log[0], &c, 1) == 1 && c != '\n') first += c;
    close(log[0]);
    const size_t at = first.find("127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << first;
    port_ = std::stoi(first.substr(at + 10));
    // Two full client runs, each making the server write log lines into the readerless pipe.
    for (int run = 0; run < 2; ++run) {
        const ProcessResult r =
            Cli(Plus(Target(), {"--once", "--password-stdin"}), std::string(kPassword) + "\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    // Signal 0 only checks that the process still exists; nothing is sent.
    EXPECT_EQ(kill(pid, 0), 0) << "the server is gone";
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WIFEXITED is false if a signal ended the server, such as SIGPIPE from writing to the pipe.
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// brin-server takes --listen only as a dotted address and a port; anything looser is bad usage.
TEST_F(ProgramsTest, ServerRefusesLooseListenAddresses) {
    // Each form is refused: too few parts, a blank, a plus sign, a space before the port, an octet
    // of 256, port 65536, an empty port or address, and a leading zero.
    for (const char* listen :
         {"127.1:5001", "127.0.0.1 x:5001", "127.0.0.1:+5001", "127.0.0.1: 5001",
          "127.0.0.256:5001", "127.0.0.1:65536", "127.0.0.1:", ":5001",
          "010.0.0.1:5001"}) {
        SCOPED_TRACE(listen);
        const ProcessResult r = RunProcess({kServer, "--demo", "--listen", listen});
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_NE(r.err.find("--listen wants a dotted IPv4 address"), std::string::npos) << r.err;
    }
}

// A server that cannot start says why, in one line naming what it could not use.
TEST_F(ProgramsTest, ServerThatCannotStartSaysWhy) {
    StartServer();  // holds a port, so that another server cannot bind it
    const std::string taken = "127.0.0.1:" + std::to_string(port_);
    // The sizes are given explicitly because the text holds NUL bytes, which would otherwise end
    // the literal; one file has a leading two-byte mark and the other does not.
    WriteFile("utf16.ini", std::string("\xFF\xFE[\0a\0]\0\n\0", 8));
    WriteFile("utf16-no-mark.ini", std::string("[\0a\0]\0\n\0", 8));
    WriteFile("negative.ini", "[a]\nremaining = -5\n");
    // 9223372036854775808 is one more than the largest int64_t, 9223372036854775807.
    WriteFile("huge.ini", "[a]\ncounter 3 = 9223372036854775808 Город\n");
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"--accounts", "missing.ini"}, "cannot read missing.ini: No such file or directory"},
        {{"--accounts", "."}, "cannot read .: it is a directory"},
        {{"--accounts", "utf16.ini"}, "utf16.ini: line 1: the file is UTF-16 text; save it as UTF-8"},
        {{"--accounts", "utf16-no-mark.ini"}, "utf16-no-mark.ini: line 1: the file is UTF-16 text"},
        {{"--accounts", "negative.ini"}, "negative.ini: line 2: remaining cannot be negative"},
        {{"--accounts", "huge.ini"}, "huge.ini: line 2: counter 3: the byte count is too large"},
        {{"--demo", "--listen", taken}, "cannot listen on " + taken + ": Address already in use"},
        {{"--demo", "--listen", "192.0.2.1:5001"},
         "cannot listen on 192.0.2.1:5001: Cannot assign requested address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const ProcessResult r = RunProcess(Plus({kServer}, c.args));
        EXPECT_EQ(r.exitCode, 1);
        // rfind with position 0 can only match at the start, so this checks that the error line
        // starts with the expected text.
        EXPECT_EQ(r.err.rfind("brin-server: " + c.expected, 0), 0u) << r.err;
        // The only newline is the last character, so the error is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
    const std::string log = StopServer();
    // Every line of the log starts with the local time, the first one too.
    size_t lines = 0;
    // Steps from line to line by the position after each newline, counting lines as it goes.
    for (size_t at = 0; at < log.size(); at = log.find('\n', at) + 1, ++lines) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        // A timestamp "YYYY-MM-DD HH:MM:SS " puts '-' at 4, a blank at 10, ':' at 13 and a blank
        // at 19.
        EXPECT_TRUE(line.size() > 20 && line[4] == '-' && line[10] == ' ' && line[13] == ':' &&
                    line[19] == ' ')
            << line;
    }
    // At offset 19 the listening message comes right after the first line's timestamp.
    EXPECT_EQ(log.find(" listening on 127.0.0.1:"), 19u) << log;
    EXPECT_NE(log.find(" stopped: "), std::string::npos) << log;
    // Only the listening and stopped lines are in the log: the failed servers wrote to their own
    // standard error, not to this server's log.
    EXPECT_EQ(lines, 2u) << log;
}
