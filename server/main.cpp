// brin-server: reads its options and accounts, then serves until SIGINT or SIGTERM.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/NumberText.h"
#include "core/OptionTable.h"
#include "core/ProcessHardening.h"
#include "core/Sleeper.h"
#include "core/UdpSocket.h"
#include "core/Version.h"
#include "core/Wire.h"
#include "server/AccessServer.h"
#include "server/Accounts.h"

namespace {

// Where the server listens unless told: this machine only, on the protocol's port.
const std::string kDefaultListen = std::string("127.0.0.1:") + wire::kDefaultPortText;
// Built from kDefaultListen during static initialization. kOptions below keeps a pointer into this
// string through c_str(), so the string must be defined before kOptions in this file and must
// never change.
const std::string kListenHelp =
    "address and UDP port to serve (default " + kDefaultListen + "; port 0 picks a free one)";

// The parsed command line. The lambdas and switches of kOptions fill it, and main then checks the
// combinations and passes limits, with demo added, to the AccessServer.
struct ServerArgs {
    std::string listen = kDefaultListen;
    // Empty means no file was given, and main then requires --demo.
    std::string accountsFile;
    bool demo = false;
    AccessServer::Options limits;  // the dropped polls, the HELLO limit and the half-open bound
    // help and version make main print and exit 0 before any other check. help is tested first
    // when both are given.
    bool help = false;
    bool version = false;
};

// A whole number from `min` to `max` for `option` into `out`, or the error line.
template <class Count>
std::string TakeCount(const char* option, const std::string& v, unsigned long min,
                      unsigned long max, Count* out) {
    // The value is parsed as a long, so min and max must fit in a long, and Count must be able to
    // hold max. For example, --hello-interval 0 returns "bad value '0' for --hello-interval (1 to
    // 86400)".
    long n = 0;
    if (!ParseNumber(v, static_cast<long>(min), static_cast<long>(max), &n))
        return "bad value '" + v + "' for " + option + " (" + std::to_string(min) + " to " +
               std::to_string(max) + ")";
    *out = static_cast<Count>(n);
    // An empty return means success, the same convention every row of kOptions follows.
    return std::string();
}

// Defined after kListenHelp: the --listen row holds its text.
const OptionSpec<ServerArgs> kOptions[] = {
    {"--listen", "ADDR:PORT", kListenHelp.c_str(),
     [](ServerArgs& a, const std::string& v) -> std::string {
         // Stored as text only. ParseListen checks it after --help and --version have been
         // handled, so a bad address cannot stop those two.
         a.listen = v;
         return std::string();
     }},
    {"--accounts", "FILE", "accounts file (UTF-8, a [login] section per account)",
     [](ServerArgs& a, const std::string& v) -> std::string {
         a.accountsFile = v;
         return std::string();
     }},
    Switch("--demo", &ServerArgs::demo,
           "add the account demo/demo; every poll raises the counters and lowers the balance"),
    {"--drop-polls", "N",
     "leave the first N POLLs of every session unanswered (3 or more: the client loses it)",
     [](ServerArgs& a, const std::string& v) {
         // The count goes into the server's dropPolls. A value of 0 leaves no POLL unanswered.
         return TakeCount("--drop-polls", v, 0, 1000000, &a.limits.dropPolls);
     }},
    {"--hello-burst", "N",
     "HELLOs one source address (all its ports) gets answered at once; 0: no limit (default 5)",
     [](ServerArgs& a, const std::string& v) {
         return TakeCount("--hello-burst", v, 0, 1000000, &a.limits.helloBurst);
     }},
    {"--hello-interval", "S",
     "after the burst, one HELLO of that address every S seconds (default 1)",
     [](ServerArgs& a, const std::string& v) {
         // The lower bound is 1, unlike the other counts, so the interval can never be zero
         // seconds.
         return TakeCount("--hello-interval", v, 1, 86400, &a.limits.helloInterval);
     }},
    {"--max-half-open", "N",
     "handshakes not yet proven by a CONFIRM or POLL kept at most, the oldest dropped (4096)",
     [](ServerArgs& a, const std::string& v) {
         // At least 1, so this bound cannot be set to 0.
         return TakeCount("--max-half-open", v, 1, 10000000, &a.limits.maxHalfOpen);
     }},
    HelpOption<ServerArgs>(),
    VersionOption<ServerArgs>(),
};

std::string Usage() {
    std::string text =
        "usage: brin-server [options]\n"
        "A reference access server for the demo, the tests and a provider's own checks.\n"
        "Needs --accounts, --demo or both.\n\noptions:\n";
    // The exit codes listed here are the ones main and UsageError actually return: 0, 1 and 64.
    return text + OptionLines(kOptions, 24) +
           "\nexit codes: 0 stopped by SIGINT or SIGTERM, 1 the accounts file cannot be read or\n"
           "the address cannot be bound, 64 bad usage.\n";
}

int UsageError(const std::string& message) {
    // Every usage fault ends here with exit code 64, as the usage text promises.
    std::cerr << "brin-server: " << message << "\n" << UsageHint("brin-server");
    return 64;
}

bool ParseListen(const std::string& text, Endpoint* out) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon > 15) return false;
    const std::string address = text.substr(0, colon), port = text.substr(colon + 1);
    uint64_t p = 0;
    // The size check refuses long texts such as 000080 before ParseDigits runs. Port 0 is
    // accepted, so the system picks a free port.
    if (!IsDottedQuad(address) || port.size() > 5 || !ParseDigits(port, 65535, &p)) return false;
    out->address = ParseIPv4(address.c_str());
    // An address that comes out as 0xFFFFFFFF is refused, even though IsDottedQuad accepted its
    // text.
    if (out->address == 0xFFFFFFFFu) return false;
    out->port = PortToNetwork(static_cast<uint16_t>(p));
    return true;
}

// The accounts of the run: the file's, then the demo account. False after saying why.
bool LoadAccounts(const ServerArgs& args, std::vector<Account>* accounts) {
    if (!args.accountsFile.empty()) {
        std::error_code ignored;
        // The check takes an error_code, so a missing or unreadable path does not throw here. A
        // directory gets its own message instead of whatever the open or the read would report.
        if (std::filesystem::is_directory(args.accountsFile, ignored)) {
            std::cerr << "brin-server: cannot read " << args.accountsFile
                      << ": it is a directory\n";
            return false;
        }
        // errno is cleared so that only a reason set by this open is printed. If the open fails
        // without setting errno, the generic text is used instead.
        errno = 0;
        std::ifstream in(args.accountsFile, std::ios::binary);
        if (!in) {
            std::cerr << "brin-server: cannot read " << args.accountsFile << ": "
                      << (errno != 0 ? std::strerror(errno) : "it cannot be opened") << "\n";
            return false;
        }
        std::stringstream text;
        // The whole file is read into memory and handed to ParseAccounts as one string.
        text << in.rdbuf();
        std::string error;
        if (!ParseAccounts(text.str(), accounts, &error)) {
            std::cerr << "brin-server: " << args.accountsFile << ": " << error << "\n";
            return false;
        }
    }
    if (args.demo) {
        // The demo account goes after the file's accounts, and the combined set is checked again,
        // because ParseAccounts never saw the demo account.
        accounts->push_back(DemoAccount());
        const std::string error = CheckAccountSet(*accounts);
        if (!error.empty()) {
            std::cerr << "brin-server: with the demo account: " << error << "\n";
            return false;
        }
    }
    return true;
}

// Answers datagrams until `sleeper` is stopped (0) or the socket fails (1); asleep until a
// datagram comes or a session may expire.
int Serve(AccessServer& server, Sleeper& sleeper) {
    constexpr int64_t kIdleSleep = 3600;  // nothing open: a clock change ends it early
    for (;;) {
        // Pump(0) handles pending datagrams. A negative result means the socket failed, and the
        // run ends with exit code 1.
        if (server.Pump(0) < 0) {
            std::cerr << "brin-server: the socket failed\n";
            return 1;
        }
        // A negative expiry means nothing is open, so the wait is kIdleSleep. Otherwise the
        // deadline is that many seconds ahead: with now 1000 and expiry 30, the deadline is 1030.
        // Passing the socket lets an arriving datagram end the sleep early.
        const int32_t expiry = server.SecondsToNextExpiry();
        int64_t now;
        int ms;
        Sleeper::WallClock(&now, &ms);
        // Only kStop ends the loop, with status 0. Any other wake-up goes round to Pump again.
        if (sleeper.SleepUntil(now + (expiry < 0 ? kIdleSleep : expiry), 0, &server.Socket()) ==
            Sleeper::kStop)
            return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    MarkProcessNotDumpable();  // it holds every account's password
#ifdef SIGPIPE
    // A log reader that went away fails the write, which the server survives; the
    // signal would end it and every session with it.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    ServerArgs args;
    std::string error;
    // argv[0], the program name, is skipped.
    if (!ParseOptions(kOptions, std::vector<std::string>(argv + 1, argv + argc), &args, &error))
        return UsageError(error);
    if (args.help) {
        std::cout << Usage();
        return 0;
    }
    if (args.version) {
        std::cout << "brin-server " << BRIN_VERSION << "\n";
        return 0;
    }
    Endpoint listen;
    // Checked only after help and version, so those two work whatever text --listen holds.
    if (!ParseListen(args.listen, &listen))
        return UsageError("--listen wants a dotted IPv4 address and a port, as " + kDefaultListen);
    if (args.accountsFile.empty() && !args.demo)
        return UsageError("give --accounts FILE, --demo or both");
    std::vector<Account> accounts;
    // LoadAccounts has already printed the reason. Exit code 1 is the one the usage text gives for
    // unreadable accounts.
    if (!LoadAccounts(args, &accounts)) return 1;

    // The option limits are copied and demo is added, so the server gets a single Options value.
    AccessServer::Options options = args.limits;
    options.demo = args.demo;
    // The accounts vector is moved in. The count in the note below comes from server.Accounts(),
    // not from this local.
    AccessServer server(std::move(accounts), options, DefaultClock(), &std::cerr);
    // A bind failure is reported with the server's own reason and exit code 1.
    if (!server.Open(listen)) {
        std::cerr << "brin-server: cannot listen on " << args.listen << ": " << server.OpenError()
                  << "\n";
        return 1;
    }
    // SIGINT and SIGTERM end the run from here on, before anyone reads that it listens;
    // SIGHUP still ends the process at once.
    Sleeper sleeper(false);
    char where[32];
    // LocalEndpoint gives the port actually bound, which differs from --listen when port 0 was
    // asked for.
    FormatEndpoint(server.LocalEndpoint(), where, sizeof where);
    server.Note("listening on " + std::string(where) + ", " +
                std::to_string(server.Accounts().size()) + " account(s)" +
                (args.demo ? ", demo mode" : ""));
    const int status = Serve(server, sleeper);
    // A socket failure returns 1 without printing the closing summary.
    if (status != 0) return status;
    // On a clean stop, the summary reports the sessions still open and the totals the server kept.
    const AccessServer::Stats& stats = server.GetStats();
    server.Note("stopped: " + std::to_string(server.SessionCount()) + " session(s) open, " +
                std::to_string(stats.handshakes) + " handshake(s), " + std::to_string(stats.polls) +
                " poll reply(ies), " + std::to_string(stats.throttled) +
                " HELLO(s) over the limit");
    return 0;
}
