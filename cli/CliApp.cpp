// brin-cli's option table, its tick loop and its two output forms (readable lines, JSON Lines).
#include "cli/CliApp.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "cli/EventWriter.h"
#include "cli/TickSource.h"
#include "core/ClientSession.h"
#include "core/Clock.h"
#include "core/Cp1251.h"
#include "core/DirectoryLock.h"
#include "core/DisplayFormat.h"
#include "core/FieldLimits.h"
#include "core/NumberText.h"
#include "core/OptionTable.h"
#include "core/ProcessHardening.h"
#include "core/Version.h"
#include "core/WorkDir.h"
#include "messages/MessageHistory.h"
#include "settings/ConnectCommand.h"
#include "settings/ProviderFile.h"
#include "settings/SettingsStore.h"
#include "settings/UsageAlarms.h"
#include "settings/VolumeSerial.h"
#include "usage/UsageWatch.h"

namespace {

// UTF-8 text from the command line or standard input into Windows-1251 bytes.
std::string ToCp1251(const std::string& utf8, const char* what, size_t limit) {
    std::string bytes;
    if (!Utf8ToCp1251(utf8, &bytes))
        return std::string("the ") + what + " holds a character that Windows-1251 cannot hold";
    if (bytes.find('\0') != std::string::npos)
        return std::string("the ") + what + " holds a zero byte";
    if (bytes.size() > limit)
        return std::string("the ") + what + " is longer than " + std::to_string(limit) +
               " characters";
    return std::string();
}

// The thresholds of --check: a sum of money as the window's field takes it, a number of days.
std::string TakeSum(const std::string& v, const char* option, std::optional<int32_t>* to) {
    int32_t value = 0;
    if (!ParseTypedMoney(v, &value)) return std::string(option) + " wants a sum of money, such as 100";
    *to = value;
    return "";
}
std::string TakeDays(const std::string& v, const char* option, std::optional<long>* to) {
    long days = 0;
    if (!ParseNumber(v, 0, 36500, &days)) return std::string(option) + " wants a number of days";
    *to = days;
    return "";
}

const OptionSpec<CliOptions> kOptions[] = {
    {"--server", "ADDR", "server IPv4 address for this run (default: IP in brin.ini)",
     [](CliOptions& o, const std::string& v) -> std::string {
         if (v.size() > kAddressLimit || ParseIPv4(v.c_str()) == 0xFFFFFFFFu)
             return "--server wants a dotted IPv4 address, such as 10.0.0.1";
         o.server = v;
         return "";
     }},
    {"--port", "N", "server UDP port for this run (default: Port in brin.ini)",
     [](CliOptions& o, const std::string& v) -> std::string {
         long port = 0;
         if (!ParseNumber(v, 1, 65535, &port)) return "--port wants a number from 1 to 65535";
         o.port = static_cast<int32_t>(port);
         return "";
     }},
    {"--login", "NAME", "login for this run (default: Login in brin.ini)",
     [](CliOptions& o, const std::string& v) -> std::string {
         std::string error = ToCp1251(v, "login", kLoginLimit);
         if (!error.empty()) return error;
         o.login.emplace();
         Utf8ToCp1251(v, &*o.login);
         return "";
     }},
    Switch("--password-stdin", &CliOptions::passwordStdin,
           "read the password as one line from standard input (default: the stored Pass)"),
    Switch("--save", &CliOptions::save,
           "store Login, Pass, IP and Port in brin.ini before connecting, as the window's "
           "Connect does"),
    Switch("--once", &CliOptions::once, "connect, print the first snapshot, log out and exit"),
    {"--polls", "N", "log out and exit after N poll replies",
     [](CliOptions& o, const std::string& v) -> std::string {
         if (!ParseNumber(v, 1, 1000000000, &o.polls)) return "--polls wants a number from 1 up";
         return "";
     }},
    Switch("--keep", &CliOptions::keep,
           "connect again as KeepConn does: 31 s after the last attempt, once idle"),
    Switch("--json", &CliOptions::json, "JSON Lines on standard output, one object per event"),
    DirOption<CliOptions>(),
    UserDirOption<CliOptions>("work in the per-user directory the window uses "
                              "(" BRIN_USER_DIR_SHOWN ")"),
    Switch("--volume-serial", &CliOptions::volumeSerial,
           "print the volume serial that keys the stored password here, and exit"),
    Switch("--usage", &CliOptions::usage,
           "print the last 30 days of usage.csv and the forecast, without connecting, and exit"),
    Switch("--check", &CliOptions::check,
           "judge usage.csv's last line for a monitor: a status line, exit 0 OK, 1 WARNING, "
           "2 CRITICAL, 3 UNKNOWN; reads only, without connecting"),
    {"--warn-balance", "SUM", "--check: WARNING when the balance is below SUM",
     [](CliOptions& o, const std::string& v) {
         return TakeSum(v, "--warn-balance", &o.thresholds.warnBalance);
     }},
    {"--crit-balance", "SUM", "--check: CRITICAL when the balance is below SUM",
     [](CliOptions& o, const std::string& v) {
         return TakeSum(v, "--crit-balance", &o.thresholds.critBalance);
     }},
    {"--warn-days", "N", "--check: WARNING when the forecast runs out within N days",
     [](CliOptions& o, const std::string& v) {
         return TakeDays(v, "--warn-days", &o.thresholds.warnDays);
     }},
    {"--crit-days", "N", "--check: CRITICAL when the forecast runs out within N days",
     [](CliOptions& o, const std::string& v) {
         return TakeDays(v, "--crit-days", &o.thresholds.critDays);
     }},
    {"--max-age", "MINUTES",
     "--check: UNKNOWN when usage.csv's last change is older (it changes only with the values)",
     [](CliOptions& o, const std::string& v) -> std::string {
         long minutes = 0;
         if (!ParseNumber(v, 1, 5256000, &minutes)) return "--max-age wants minutes, from 1";
         o.thresholds.maxAgeMinutes = minutes;
         return "";
     }},
    HelpOption<CliOptions>(),
    VersionOption<CliOptions>(),
};

// Whether the run is a session, the one use of the server and of brin.ini's settings.
bool Connects(const CliOptions& options) {
    return !options.volumeSerial && !options.usage && !options.check;
}

bool DirectoryExists(const std::string& dir) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::u8path(dir), ignored);
}

// history.ini while it cannot be written (a full disk, a read-only directory): the
// messages stay in memory and are written by the tick's retry, one warning line
// when writing starts to fail and one when it works again, and a last try at the end.
class HistoryKeeper : public MessageHistory {  // loads history.ini
public:
    explicit HistoryKeeper(std::ostream& err) : err_(err) {}
    ~HistoryKeeper() override {
        if (RetrySave() != 0)
            err_ << "brin-cli: warning: history.ini could not be written; the messages of this "
                    "run are not in it\n"
                 << std::flush;
    }

protected:
    void SaveFailingChanged() override {
        err_ << (SaveFailing() ? "brin-cli: warning: could not write history.ini; new messages "
                                 "are kept and written once it can be written\n"
                               : "brin-cli: history.ini written again\n")
             << std::flush;
    }

private:
    std::ostream& err_;
};

// Asleep until the session has work, or until the next try of a history.ini that waits to be
// written.
SessionWake NextWake(ClientSession& session, const SessionSettings& settings,
                     MessageHistory& history) {
    SessionWake wake = session.NextWake(settings);
    if (!history.SaveFailing()) return wake;
    const int32_t retry = history.NextRetry(session.GetClock().Now());
    // The earlier of the two, wrap-safe.
    if (!wake.timed || SecondsBetween(wake.at, retry) < 0)
        wake.at = retry;
    wake.timed = true;
    return wake;
}

// A session's run once the connection is asked for: the tick loop, and what each event of a
// tick prints or stores.
class SessionRun {
public:
    // history.ini and the two warnings' settings are read here, before the connection.
    SessionRun(ClientSession& session, SettingsStore& store, const SessionSettings& settings,
               const CliOptions& options, const std::string& supportLine, std::ostream& out,
               std::ostream& err)
        : session_(session),
          store_(store),
          settings_(settings),
          supportLine_(supportLine),
          out_(out),
          err_(err),
          events_(out, options.json),
          history_(err),
          replyLimit_(options.once ? 1 : options.polls) {
        WarnAboutAlarms(LoadUsageAlarms(store_, usage_));
    }

    // Ticks to the end of the run; its exit code.
    int Loop(TickSource& ticks) {
        for (;;) {
            // Output that can no longer be written (its reader went away) ends the run
            // like a stop signal.
            if (!out_ ||
                !ticks.WaitFor(NextWake(session_, settings_, history_), session_.Socket())) {
                if (session_.Exit()) events_.BareEvent("disconnected", "disconnected");
                return kExitDone;
            }
            if (const std::optional<int> end = OnTick(session_.Tick(settings_))) return *end;
        }
    }

private:
    void WarnAboutAlarms(const AlarmSettingsRead& alarms) {
        if (!alarms.lowBalance)
            err_ << "brin-cli: warning: LowBalance in brin.ini is not a sum of money; no "
                    "low-balance warning\n"
                 << std::flush;
        if (!alarms.lowDays)
            err_ << "brin-cli: warning: LowDays in brin.ini is not a number of days; the "
                    "default of "
                 << DaysAheadAlarm::kDefaultDays << " is used\n"
                 << std::flush;
    }

    // The exit code when the tick ends the run.
    std::optional<int> OnTick(const TickEvents& tick) {
        const int32_t now = session_.GetClock().Now();
        history_.RetrySaveWhenDue(now);
        if (events_.AttemptFailed(tick.result)) return OnFailure(tick.result);
        if (tick.connectedChanged && tick.connected)
            events_.Connected(settings_.login, settings_.serverAddress, settings_.port & 0xFFFF);
        const SessionView view = session_.View();
        if (tick.replyApplied) {
            events_.Snapshot(view);
            ++replies_;
        }
        OnUsage(usage_.OnTick(tick, view, now), view, now);
        // A message repeated by the network (AddMessage's 1) is shown once.
        if (tick.hasMessage && history_.AddMessage(tick.messageTime, tick.messageText.c_str()) == 0)
            events_.Message(tick.messageTime, tick.messageText);
        if (tick.result == Lost) {
            events_.BareEvent("lost", "lost: the session was lost");
            if (!settings_.keepConn) return kExitLost;
        }
        if (tick.replyApplied && replyLimit_ > 0 && replies_ >= replyLimit_) {
            session_.Exit();
            events_.BareEvent("disconnected", "disconnected");
            return kExitDone;
        }
        return std::nullopt;
    }

    // No answer or rejected: the run ends with its code unless KeepConn connects again.
    std::optional<int> OnFailure(PollResult result) {
        // Where a subscriber stuck at either answer finds help.
        if (!supportLine_.empty())
            err_ << "brin-cli: support: " << supportLine_ << "\n" << std::flush;
        if (settings_.keepConn) return std::nullopt;
        return result == NoAnswer ? kExitNoAnswer : kExitRejected;
    }

    // usage.csv's write failures and the two warnings.
    void OnUsage(const UsageWatch::Outcome& used, const SessionView& view, int32_t now) {
        if (used.failingChanged)
            err_ << (usage_.Log().WriteFailing()
                         ? "brin-cli: warning: could not write usage.csv; the session goes on\n"
                         : "brin-cli: usage.csv written again\n")
                 << std::flush;
        if (used.lowBalance)
            events_.LowBalance(view.balance, usage_.Alarm().Threshold(),
                               usage_.CurrentForecast(now));
        if (used.daysAhead)
            events_.DaysAhead(view.balance, usage_.DaysAlarm().Days(), usage_.LastForecast());
        if (used.daysWarnedChanged) {
            // The next run, still inside the days, says nothing again.
            StoreDaysWarned(store_, usage_);
            if (store_.SaveFile() != 0)
                err_ << "brin-cli: warning: could not write brin.ini\n" << std::flush;
        }
    }

    ClientSession& session_;
    SettingsStore& store_;
    const SessionSettings& settings_;
    const std::string& supportLine_;  // the provider's, after "no answer" and "rejected"
    std::ostream& out_;
    std::ostream& err_;
    EventWriter events_;
    HistoryKeeper history_;
    UsageWatch usage_;
    const long replyLimit_;  // 0: no limit
    long replies_ = 0;
};

}  // namespace

CliApp::CliApp(std::istream& in, std::ostream& out, std::ostream& err)
    : in_(in), out_(out), err_(err) {}

bool CliApp::ParseOptions(const std::vector<std::string>& args, CliOptions* options,
                          std::string* error) {
    *options = CliOptions();
    if (!::ParseOptions(kOptions, args, options, error,
                        {kDirConflict, {"--once", "--polls"}, {"--check", "--usage"}}))
        return false;
    const CheckThresholds& t = options->thresholds;
    const bool thresholds =
        t.warnBalance || t.critBalance || t.warnDays || t.critDays || t.maxAgeMinutes;
    if (thresholds && !options->check) {
        *error = "--warn-balance, --crit-balance, --warn-days, --crit-days and --max-age go "
                 "with --check";
        return false;
    }
    *error = CheckThresholdsProblem(t);
    return error->empty();
}

std::string CliApp::Usage() {
    std::string text =
        "usage: brin-cli [options]\n"
        "Connects to the access server with the settings of brin.ini in the current\n"
        "directory, polls every 30 s and prints balance, traffic and messages.\n\noptions:\n";
    text += OptionLines(kOptions, 22);
    text +=
        "\nexit codes: 0 done, 1 no socket, no directory, an unsafe one (others may write\n"
        "it, or a file in it is another user's) or no lock, 2 no answer, 3 rejected,\n"
        "4 lost, 5 another client uses the directory, 64 bad usage or an IP, Port or\n"
        "Login in brin.ini that cannot be used; with --check 0 OK, 1 WARNING,\n"
        "2 CRITICAL, 3 UNKNOWN (64 bad usage);\n"
        "SIGINT, SIGTERM, SIGHUP and a closed standard output log out when connected\n"
        "and exit 0.\n"
        "\nA provider's defaults come from " BRIN_PROVIDER_FILE_SHOWN ": the IP and Port\n"
        "written to a brin.ini that lacks them, and a support line (Name, Support) shown\n"
        "after \"no answer\" and \"rejected\".\n";
    return text;
}

int CliApp::UsageError(const std::string& message) {
    err_ << "brin-cli: " << message << "\n" << UsageHint("brin-cli") << std::flush;
    return kExitUsage;
}

int CliApp::Run(const std::vector<std::string>& args) {
    CliOptions options;
    std::string error;
    if (!ParseOptions(args, &options, &error)) return UsageError(error);
    if (options.help) {
        out_ << Usage() << std::flush;
        return kExitDone;
    }
    if (options.version) {
        out_ << "brin-cli " BRIN_VERSION "\n" << std::flush;
        return kExitDone;
    }
    // Whatever the command line alone is refused for is refused before the directory is
    // made or brin.ini touched: a mistake creates nothing.
    std::string typedPassword;
    const WipedOnExit wipeTyped(typedPassword);
    const int refused = CheckCommandLine(options, &typedPassword);
    if (refused != kExitDone) return refused;
    ProviderSettings provider;
    if (Connects(options)) provider = ReadProvider();
    // A directory that is still to be made has no brin.ini to name the server.
    if (Connects(options) && !options.dir.empty() && !options.server && provider.ip.empty() &&
        !DirectoryExists(options.dir))
        return UsageError("no server address: " + options.dir +
                          " does not exist yet, so give --server");
    return InDirectory(options, typedPassword, provider);
}

int CliApp::CheckCommandLine(const CliOptions& options, std::string* typedPassword) {
    if (options.passwordStdin && Connects(options)) {
        std::string line;
        const WipedOnExit wipeLine(line);
        if (!std::getline(in_, line))
            return UsageError("--password-stdin found no line on standard input");
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        const std::string problem = ToCp1251(line, "password", kPasswordLimit);
        if (!problem.empty()) return UsageError(problem);
        Utf8ToCp1251(line, typedPassword);
    }
    // brin.ini keeps a value's first word only, and '=' ends a name; what it holds
    // already is always one such word.
    const auto storable = [](const std::string& text) {
        return text.find_first_of(" \t=") == std::string::npos;
    };
    if (options.save && options.login && !storable(*options.login))
        return UsageError("a login with a blank, a tab or '=' cannot be stored in brin.ini");
    if (options.save && options.server && !storable(*options.server))
        return UsageError("an address with a blank, a tab or '=' cannot be stored in brin.ini");
    return kExitDone;
}

ProviderSettings CliApp::ReadProvider() {
    // Read wherever the client works: the provider's file lies beside the program (Windows)
    // or in /etc, not in the directory.
    ProviderSettings provider =
        ReadProviderFile(providerFile_.empty() ? ProviderFilePath() : providerFile_);
    for (const ProviderProblem& problem : provider.problems)
        err_ << "brin-cli: " << DescribeProviderProblem(provider.file, problem) << "\n";
    err_ << std::flush;
    return provider;
}

int CliApp::InDirectory(const CliOptions& options, const std::string& typedPassword,
                        const ProviderSettings& provider) {
    // A monitor's look changes nothing: a missing directory is not made, and whatever keeps
    // it from looking is UNKNOWN, the status a monitor reads.
    if (options.check && !options.dir.empty() && !DirectoryExists(options.dir))
        return CheckUnknown(options.dir + " does not exist");
    std::string error;
    if (!options.dir.empty() && !EnterDirectory(options.dir, options.userDir, &error))
        return DirectoryRefused(options, error);
    if (options.volumeSerial) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(VolumeSerialNumber()));
        out_ << text << "\n" << std::flush;
        return kExitDone;
    }
    // Before anything is read or written there: a directory others may write, or a file
    // or link of another user's, is refused, and nothing in it is touched.
    if (!CheckWorkDirectory(options.dir.empty() ? CurrentDirectoryName() : options.dir, &error))
        return DirectoryRefused(options, error);
    if (options.usage) return UsageReport(options);
    if (options.check) return Check(options);
    return Session(options, typedPassword, provider);
}

int CliApp::DirectoryRefused(const CliOptions& options, const std::string& error) {
    if (options.check) return CheckUnknown(error);
    err_ << "brin-cli: " << error << "\n" << std::flush;
    return kExitFailure;
}

int CliApp::CheckUnknown(const std::string& reason) {
    out_ << UnknownCheck(reason).line << "\n" << std::flush;
    return kCheckUnknown;
}

int CliApp::Check(const CliOptions& options) {
    // As --usage: no lock and no brin.ini, beside a client that is writing the file. A file
    // that is there but cannot be read is no empty history: the monitor is told why.
    std::FILE* file = std::fopen(UsageLog::kFileName, "rb");
    int problem = file == nullptr ? errno : 0;
    if (file != nullptr) {
        char byte;
        if (std::fread(&byte, 1, 1, file) == 0 && std::ferror(file)) problem = errno;
        std::fclose(file);
    }
    if (problem != 0)
        return CheckUnknown(std::string(UsageLog::kFileName) + ": " + std::strerror(problem));
    const int32_t now = (clock_ != nullptr ? *clock_ : DefaultClock()).Now();
    // The days held are those before now, as for --usage: the forecast of a whole file.
    const UsageLog log(UsageLog::kFileName, UsageWatch::Seconds(now));
    const CheckReport report =
        EvaluateCheck(log.Records(), UsageWatch::Seconds(now), options.thresholds);
    out_ << report.line << "\n" << std::flush;
    return report.status;
}

int CliApp::UsageReport(const CliOptions& options) {
    // Only read: no lock, no brin.ini, so it runs beside a client that is writing the file.
    const int32_t now = (clock_ != nullptr ? *clock_ : DefaultClock()).Now();
    const UsageLog log(UsageLog::kFileName, UsageWatch::Seconds(now));
    EventWriter events(out_, options.json);
    bool first = true;
    for (const UsageDay& day : UsageDays(log.Records(), UsageWatch::Seconds(now))) {
        events.Day(day, first);
        first = false;
    }
    events.ForecastEvent(MakeForecast(log.Records(), UsageWatch::Seconds(now)));
    return kExitDone;
}

void CliApp::ReportDroppedLines(const SettingsStore& store) {
    if (store.DroppedLines() == 0) return;
    err_ << "brin-cli: brin.ini: " << store.DroppedLines()
         << (store.DroppedLines() == 1 ? " line" : " lines") << " could not be read; "
         << (store.BackupOutcome() == SettingsStore::Backup::Kept
                 ? "the file as it was is kept as brin.ini.bak\n"
                 : "brin.ini.bak could not be written, so brin.ini is left as it was\n")
         << std::flush;
}

int CliApp::BadSetting(const char* key, const std::string& value, const char* what,
                       const char* option) {
    err_ << "brin-cli: brin.ini: " << key << " = " << Cp1251ToUtf8(value) << " " << what
         << "; set " << key << " there or give " << option << "\n"
         << std::flush;
    return kExitUsage;
}

int CliApp::Session(const CliOptions& options, const std::string& typedPassword,
                    const ProviderSettings& provider) {
    // One client per directory: two would write each other's brin.ini and history.ini.
    DirectoryLock lock;
    std::string holder;
    switch (lock.Acquire(&holder)) {
        case DirectoryLock::Acquired:
            break;
        case DirectoryLock::Busy:
            err_ << "brin-cli: this directory is in use by " << holder << "\n" << std::flush;
            return kExitBusy;
        case DirectoryLock::Failed:
            // No run without the lock: another client could be writing the same files.
            err_ << "brin-cli: " << holder << "\n" << std::flush;
            return kExitFailure;
    }

    // From here on a stop signal waits for the tick loop, which logs out and saves:
    // nothing of the run is cut off half done.
    std::unique_ptr<SignalTicks> signalTicks;
    TickSource* ticks = ticks_;
    if (ticks == nullptr) {
        signalTicks.reset(new SignalTicks);
        ticks = signalTicks.get();
    }

    // The window's order: the engine first, then the store (which rewrites brin.ini).
    ClientSession session(clock_);
    SettingsStore store(VolumeSerialNumber(), provider);
    ReportDroppedLines(store);
    SessionSettings settings;  // wipes its password copy itself
    std::string portText;
    const int refused = ResolveSettings(options, typedPassword, store, &settings, &portText);
    if (refused != kExitDone) return refused;
    return RunSession(options, session, store, settings, portText, *ticks,
                      provider.SupportLine());
}

int CliApp::ResolveSettings(const CliOptions& options, const std::string& typedPassword,
                            SettingsStore& store, SessionSettings* settings,
                            std::string* portText) {
    const std::string login = options.login ? *options.login : store.StoredLogin();
    std::string stored = options.passwordStdin ? std::string() : store.StoredPassword();
    const WipedOnExit wipeStored(stored);
    const std::string server = options.server ? *options.server : store.IpText();
    *portText = options.port ? std::to_string(*options.port) : store.PortText();

    // What brin.ini gives is checked as the command line's values are, before anything
    // is sent: else a mistyped IP or Port would only show as a server that does not answer.
    if (login.size() > kLoginLimit)
        return BadSetting("Login", login,
                          ("is longer than " + std::to_string(kLoginLimit) + " characters").c_str(),
                          "--login");
    if (server.empty()) return UsageError("no server address: give --server or set IP in brin.ini");
    if (server.size() > kAddressLimit || ParseIPv4(server.c_str()) == 0xFFFFFFFFu)
        return BadSetting("IP", server, "is not a dotted IPv4 address", "--server");
    long portNumber = 0;
    if (!ParseNumber(*portText, 1, 65535, &portNumber))
        return BadSetting("Port", *portText, "is not a port number from 1 to 65535", "--port");

    settings->login = login;
    // Assigned in place: a temporary copy of the password would be left unwiped.
    if (options.passwordStdin)
        settings->password = typedPassword;
    else
        settings->password.assign(stored, 0, kPasswordLimit);
    settings->serverAddress = server;
    settings->port = SettingsStore::ReadPort(*portText);
    settings->keepConn = !options.once && (options.keep || store.KeepConn());
    return kExitDone;
}

int CliApp::RunSession(const CliOptions& options, ClientSession& session, SettingsStore& store,
                       const SessionSettings& settings, const std::string& portText,
                       TickSource& ticks, const std::string& supportLine) {
    SessionRun run(session, store, settings, options, supportLine, out_, err_);
    // With --save as the window's Connect command: the settings stored, the file, the connection.
    if (!options.save)
        session.Connect(settings);
    else if (StoreAndConnect(session, store, settings, portText) != 0)
        err_ << "brin-cli: could not write brin.ini\n" << std::flush;
    return run.Loop(ticks);
}
