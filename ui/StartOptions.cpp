// brin2's option table, its usage text and the --autostart switch.
#include "ui/StartOptions.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/OptionTable.h"
#include "core/Version.h"
#include "core/WorkDir.h"
#include "settings/ProviderFile.h"
#include "ui/Autostart.h"

namespace {

// The table ParseOptions fills StartOptions from and Usage lists; each entry's handler returns an
// error text, or an empty string when the value is taken.
const OptionSpec<StartOptions> kOptions[] = {
    DirOption<StartOptions>(),
    UserDirOption<StartOptions>("work in the per-user directory (" BRIN_USER_DIR_SHOWN ")"),
    Switch("--hidden", &StartOptions::hidden,
           "start hidden in the tray when the desktop has a notification area"),
    {"--autostart", "on|off",
     "start at login, hidden in the tray (on), or no longer (off); then exit",
     [](StartOptions& o, const std::string& v) -> std::string {
         // The test is exact: "ON" or "yes" is refused, and `autostart` stays empty.
         if (v != "on" && v != "off") return "--autostart wants on or off";
         o.autostart = v;
         return "";
     }},
    HelpOption<StartOptions>(),
    VersionOption<StartOptions>(),
};

// Qt's own command-line options: those that take a value, and switches.
const char* const kQtValueOptions[] = {"-platform",      "-platformpluginpath",
                                       "-platformtheme", "-plugin",
                                       "-style",         "-stylesheet",
                                       "-session",       "-display",
                                       "-name",          "-title",
                                       "-geometry",      "-qwindowgeometry",
                                       "-qwindowicon",   "-qwindowtitle"};
// These take no value, so only the word itself is dropped.
const char* const kQtSwitches[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

// Whether `word` is one of Qt's `options`, with its one dash or with two (Qt takes both).
template <size_t N>
bool MatchesQtOption(const char* const (&options)[N], const std::string& word) {
    // For "-style" both "-style" and "--style" match, but "-style=fusion" matches neither and
    // reaches ParseOptions as it is.
    for (const char* n : options)
        if (word == n || word == std::string("-") + n) return true;
    return false;
}

// The option lines come from kOptions, the same table that parses, so the help cannot list an
// option the parser lacks.
std::string Usage() {
    return "usage: brin2 [options]\n"
           "The Internet access client: keeps the session with the provider's access server,\n"
           "shows the balance, the traffic and the provider's messages, and lives in the tray.\n"
           "It keeps brin.ini, history.ini and " BRIN_CHECK_SCRIPT
           " in the current directory, or in the\n"
           "one --dir or --user-dir names. A second start on the same directory shows the\n"
           "running window and exits. A provider's server, statistics page and support line\n"
           "come from " BRIN_PROVIDER_FILE_SHOWN ".\n\noptions:\n" +
           OptionLines(kOptions, 22) +
           "\nexit codes: 0 done, 1 could not start (no display, directory, its lock, sockets),\n"
           "64 bad usage.\n";
}

// Qt's messages while the window system is reached, kept to be passed on.
struct HeldMessage {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
};
// Filled by HoldMessage while a WindowSystemGuard lives, emptied by its destructor.
std::vector<HeldMessage> heldMessages;
// The handler in place before the guard, put back by its destructor.
QtMessageHandler previousHandler = nullptr;

// The set, non-empty variables in the order listed, e.g. "WAYLAND_DISPLAY=wayland-0, DISPLAY=:0".
// Only the non-Windows branch calls it.
[[maybe_unused]] std::string DisplayNamed() {  // the variables that name a display
    std::string named;
    for (const char* variable : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || value[0] == '\0') continue;
        named += (named.empty() ? "" : ", ") + std::string(variable) + "=" + value;
    }
    return named;
}

// A fatal message never returns to Qt: it prints its own line and ends the process. Any other
// message is stored.
void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Only the window system fails this early: no display, or one that cannot be opened.
#ifdef Q_OS_WIN
        // Windows has no display to miss: its window system itself failed to load.
        std::fprintf(stderr, "brin2: the window system could not be started: %s\n",
                     text.toLocal8Bit().constData());
#else
        const std::string named = DisplayNamed();
        if (named.empty())
            std::fputs("brin2: no display: DISPLAY is not set (brin-cli needs none)\n", stderr);
        else
            std::fprintf(stderr, "brin2: cannot open the display (%s; brin-cli needs none)\n",
                         named.c_str());
#endif
        std::fflush(stderr);
        // Exit code 1 is the usage text's "could not start". _Exit runs no atexit handlers or
        // static destructors.
        std::_Exit(1);
    }
    // The context's strings are copied into owned strings, a null pointer becoming an empty one,
    // so the destructor can rebuild a context from them later.
    heldMessages.push_back({type, context.file != nullptr ? context.file : "",
                            context.function != nullptr ? context.function : "",
                            context.category != nullptr ? context.category : "", context.line,
                            text});
}

}  // namespace

// From here until the guard's destructor, Qt's messages are held rather than printed.
WindowSystemGuard::WindowSystemGuard() {
    previousHandler = qInstallMessageHandler(HoldMessage);
}

// The previous handler goes back first, so the replayed messages reach it in their original order
// instead of being held again.
WindowSystemGuard::~WindowSystemGuard() {
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& m : heldMessages) {
        const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(),
                                         m.category.c_str());
        qt_message_output(m.type, context, m.text);
    }
    heldMessages.clear();
}

// Returns -1 when the window should start; otherwise the process's exit code: 0 after help,
// version or a done --autostart, 1 when autostart fails, 64 on bad usage. Qt's own options are
// left out of the words ParseOptions sees.
int ReadStartOptions(int argc, char** argv, StartOptions* options) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (MatchesQtOption(kQtValueOptions, word)) {
            // A value option that is the last word makes i reach argc, and the loop ends.
            ++i;  // and its value
            continue;
        }
        if (MatchesQtOption(kQtSwitches, word)) continue;
        words.push_back(word);
    }
    std::string error;
    if (!ParseOptions(kOptions, words, options, &error, {kDirConflict})) {
        std::fprintf(stderr, "brin2: %s\n%s", error.c_str(), UsageHint("brin2").c_str());
        return 64;
    }
    if (options->help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::puts("brin2 " BRIN_VERSION);
        return 0;
    }
    // No --autostart: nothing more to do here.
    if (options->autostart.empty()) return -1;

    // A relative --dir such as "data" is resolved against the current directory now, since the
    // login entry gets it as an absolute --dir.
    std::string dir = options->dir.empty() ? UserConfigDir() : options->dir;
    const QString absolute = QDir(QString::fromLocal8Bit(dir.c_str())).absolutePath();
    QString message;
    const bool done = SetAutostart(
        options->autostart == "on", ProgramPath(),
        {QStringLiteral("--dir"), QDir::toNativeSeparators(absolute), QStringLiteral("--hidden")},
        &message);
    // The message goes to stdout on success, to stderr on failure.
    std::fprintf(done ? stdout : stderr, "brin2: %s\n", message.toLocal8Bit().constData());
    return done ? 0 : 1;
}
