// provider.ini: what a provider ships beside the client so that subscribers need not type the
// server in — defaults for a missing IP and Port of brin.ini, the statistics page and a support
// line. Read once at start by the window and brin-cli alike; no Qt.
#pragma once

#include <string>
#include <vector>

#include "core/Wire.h"

// One thing wrong with the file; the front ends word it (the window in its language).
struct ProviderProblem {
    enum Kind {
        Unreadable,     // the file exists but cannot be read (detail: the system's reason)
        Unsafe,         // others may write it: nothing in it is used (detail: what is wrong)
        NotAssignment,  // a line that is neither "name = value", a comment nor blank
        UnknownKey,
        Repeated,  // the key was given on an earlier line, which stays in force
        NoValue,
        BadAddress,  // IP: not a dotted IPv4 address
        BadPort,     // Port: not a number from 1 to 65535
        BadUrl,      // StatisticsUrl: not https://host/ (path "/" and nothing after)
        BadText,     // Name, Support: not UTF-8 text of one line within its length
    };
    Kind kind;
    int line = 0;       // 1-based; 0 for the whole file
    std::string key;    // as written in the file (UTF-8); empty for the whole file
    std::string value;  // the rejected value, or the line (UTF-8, control characters replaced)
    std::string detail;
};

struct ProviderSettings {
    // The longest Name and Support, in characters: the support line, the last of the tray
    // tooltip, must leave room for the tooltip's first line within Windows' 127 characters.
    static constexpr size_t kNameLimit = 32;
    static constexpr size_t kSupportLimit = 60;

    std::string file;                           // the path looked at, as shown in messages
    bool found = false;                         // the file exists (whether or not it could be used)
    std::string ip;                             // for a missing IP key; empty as without a provider
    std::string port = wire::kDefaultPortText;  // for a missing Port key
    std::string statisticsUrl;                  // empty: the build's page
    std::string name;                           // UTF-8
    std::string support;                        // UTF-8: a phone number or a web address
    std::vector<ProviderProblem> problems;

    // "Name, Support", "Support" or "Name" (UTF-8); empty when the file gives neither.
    std::string SupportLine() const;
};

// The text of a provider.ini, named `file` in the problems. Every bad value keeps its default.
ProviderSettings ParseProviderText(const std::string& bytes, const std::string& file);

// Reads `path`. A missing file is no problem: the defaults, `found` false. A file others than
// its owner and root may write (or another user's, or in a directory others may write, which
// could put another file in its place) is refused as a whole: the defaults and one Unsafe
// problem.
ProviderSettings ReadProviderFile(const std::string& path);

// Where the clients look, whatever directory they work in: beside the program on Windows (the
// installed folder, the portable archive's folder), /etc/brin2/provider.ini elsewhere.
std::string ProviderFilePath();
// How the help texts name it.
#ifdef _WIN32
#define BRIN_PROVIDER_FILE_SHOWN "provider.ini beside the program"
#else
#define BRIN_PROVIDER_FILE_SHOWN "/etc/brin2/provider.ini"
#endif

// One English line per problem, naming the file, the line and the key, for brin-cli.
std::string DescribeProviderProblem(const std::string& file, const ProviderProblem& problem);

// The platform half: the bytes of `path`, or false with `found` false for a missing file and
// else a problem (Unreadable, Unsafe).
bool ReadProviderBytes(const std::string& path, std::string* bytes, bool* found,
                       ProviderProblem* problem);
