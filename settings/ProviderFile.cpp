// provider.ini's lines, their checks and the English wording of what is wrong with them.
#include "settings/ProviderFile.h"

#include <iterator>

#include "core/Cp1251.h"
#include "core/FieldLimits.h"
#include "core/NumberText.h"
#include "core/UdpSocket.h"

namespace {

// The keys; their names are spelled only here.
const char kIp[] = "IP";
const char kPort[] = "Port";
const char kStatisticsUrl[] = "StatisticsUrl";
const char kName[] = "Name";
const char kSupport[] = "Support";

// '\r' counts as blank, so a CRLF line loses it when trimmed.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Strips blanks from both ends. An all-blank text gives an empty string, because begin and end
// meet.
std::string Trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The number of characters of valid UTF-8 `text` without control characters, or -1.
long Utf8Characters(const std::string& text) {
    // count goes up once per decoded character, since i advances by the whole sequence length at
    // the end of each pass.
    long count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra;
        char32_t point;
        if (c < 0x80) {
            extra = 0;
            point = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            point = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            point = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            point = c & 0x07;
        } else {
            // A continuation byte 0x80 to 0xBF used as a lead is refused here, and so are 0xC0,
            // 0xC1 and 0xF5 to 0xFF.
            return -1;
        }
        // i is below size here, so size - i - 1 cannot wrap. It is the number of bytes left after
        // the lead byte.
        if (text.size() - i - 1 < extra) return -1;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char follow = static_cast<unsigned char>(text[i + k]);
            if ((follow & 0xC0) != 0x80) return -1;
            // Example: C3 A9 starts with 0x03, then (0x03 << 6) | 0x29 gives 0xE9, which is é and
            // counts as one character.
            point = (point << 6) | (follow & 0x3F);
        }
        // Overlong forms, surrogates and points past Unicode's end are no characters.
        static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // kLeast is indexed by extra: a two-byte form must give at least 0x80, a three-byte form
        // at least 0x800, and a four-byte form at least 0x10000.
        if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return -1;
        // C0 controls, DEL and the C1 controls 0x80 to 0x9F all refuse the whole text, which keeps
        // a value on one line.
        if (point < 0x20 || point == 0x7F || (point >= 0x80 && point < 0xA0)) return -1;
        i += extra + 1;
    }
    // An empty text gives 0, which IsTextLine then refuses.
    return count;
}

// A port as a person writes it: 1 to 65535, no leading zero.
bool IsPort(const std::string& text) {
    uint64_t value = 0;
    // "0" and "080" fail the first-digit test. ParseDigits bounds the rest to 65535.
    return !text.empty() && text[0] != '0' && ParseDigits(text, 65535, &value);
}

// https://HOST/ or https://HOST:PORT/ and nothing after: the page is the site's front page.
bool IsStatisticsUrl(const std::string& text) {
    static const char kScheme[] = "https://";
    // compare with a count past the text's end only compares what is there, so a text shorter than
    // the scheme fails rather than throws.
    if (text.compare(0, sizeof kScheme - 1, kScheme) != 0) return false;
    const std::string rest = text.substr(sizeof kScheme - 1);
    if (rest.size() < 2 || rest.back() != '/') return false;
    const std::string authority = rest.substr(0, rest.size() - 1);
    const size_t colon = authority.find(':');
    const std::string host = authority.substr(0, colon);
    // 253 is the longest host name text. A host may not start or end with a dot or a hyphen.
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-' ||
        host.back() == '.' || host.back() == '-')
        return false;
    for (char c : host) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '.' && c != '-') return false;
    }
    // Only the text after the first colon is checked as a port, so any further colon makes IsPort
    // fail.
    return colon == std::string::npos || IsPort(authority.substr(colon + 1));
}

// A line as a message may show it: control characters and broken UTF-8 become '?'.
std::string Shown(const std::string& text) {
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A byte at 0x80 or above takes up to three following continuation bytes with it. The
        // piece is kept only if it decodes as exactly one allowed character; otherwise the whole
        // piece becomes a single '?'.
        if (c >= 0x80) {
            size_t n = 1;
            while (i + n < text.size() && n < 4 &&
                   (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
                ++n;
            const std::string piece = text.substr(i, n);
            shown += Utf8Characters(piece) == 1 ? piece : std::string("?");
            i += n - 1;
        } else {
            shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
        }
    }
    // The limit is counted in bytes: a text of more than 80 bytes becomes its first 77 bytes plus
    // "...", which is 80 in all.
    return shown.size() > 80 ? shown.substr(0, 77) + "..." : shown;
}

// UTF-16LE text (after its byte order mark, as Notepad's "Unicode" and the installer write it)
// as UTF-8. A lone surrogate becomes a byte no UTF-8 holds, so that its value is refused.
std::string FromUtf16(const std::string& bytes) {
    std::string utf8;
    const auto unit = [&](size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     static_cast<unsigned char>(bytes[i + 1]) << 8);
    };
    // Starts at 2 to skip the FF FE mark. An odd last byte is left out, because a unit needs two
    // bytes.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t point = unit(i);
        // The check i + 3 < size makes sure the following unit exists before it is read.
        if (point >= 0xD800 && point <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) <= 0xDFFF) {
            // Example: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            point = 0x10000 + ((point - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (point >= 0xD800 && point <= 0xDFFF) {
            utf8 += '\xFF';
            continue;
        }
        AppendUtf8(&utf8, point);
    }
    return utf8;
}

// One line of UTF-8 text of 1 to `limit` characters.
bool IsTextLine(const std::string& text, size_t limit) {
    const long characters = Utf8Characters(text);
    // More than zero characters are required, so an empty value fails, and the -1 returned for
    // broken text fails the same test.
    return characters > 0 && static_cast<size_t>(characters) <= limit;
}

// Each key: where its value goes, what a good value is, and the problem of a bad one.
struct KeyRule {
    const char* name;
    // A pointer to the ProviderSettings member that receives an accepted value.
    std::string ProviderSettings::*target;
    bool (*good)(const std::string&);
    ProviderProblem::Kind bad;
};

// The order of this table is the order of the given flags in ParseProviderText and TakeLine. The
// key list written out in DescribeProviderProblem's UnknownKey text is separate and must be kept
// in step with it.
const KeyRule kKeys[] = {
    {kIp, &ProviderSettings::ip, [](const std::string& text) { return IsDottedQuad(text); },
     ProviderProblem::BadAddress},
    {kPort, &ProviderSettings::port, IsPort, ProviderProblem::BadPort},
    {kStatisticsUrl, &ProviderSettings::statisticsUrl, IsStatisticsUrl, ProviderProblem::BadUrl},
    {kName, &ProviderSettings::name,
     [](const std::string& text) { return IsTextLine(text, ProviderSettings::kNameLimit); },
     ProviderProblem::BadText},
    {kSupport, &ProviderSettings::support,
     [](const std::string& text) { return IsTextLine(text, ProviderSettings::kSupportLimit); },
     ProviderProblem::BadText},
};

// One line that is neither blank nor a comment: its value taken, or its problem noted. `given`
// holds which keys earlier lines gave, in the order of kKeys.
void TakeLine(const std::string& line, int lineNumber, bool* given, ProviderSettings* settings) {
    std::vector<ProviderProblem>& problems = settings->problems;
    // The first '=' splits the key from the value, so a value may itself contain '='.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
        problems.push_back({ProviderProblem::NotAssignment, lineNumber, "", Shown(line), ""});
        return;
    }
    const std::string key = Trimmed(line.substr(0, equals));
    const std::string value = Trimmed(line.substr(equals + 1));
    size_t k = 0;
    while (k < std::size(kKeys) && key != kKeys[k].name) ++k;
    if (k == std::size(kKeys)) {
        // A line that begins with '=' has an empty key and counts as NotAssignment, with the whole
        // line shown. Otherwise the unknown key and its value are shown.
        problems.push_back(
            {key.empty() ? ProviderProblem::NotAssignment : ProviderProblem::UnknownKey,
             lineNumber, Shown(key), Shown(key.empty() ? line : value), ""});
    } else if (given[k]) {
        // The key is not passed through Shown here, because it equals one of the names in kKeys.
        problems.push_back({ProviderProblem::Repeated, lineNumber, key, Shown(value), ""});
    } else {
        // given is set before the value is checked. So after a bad first value, a later line with
        // the same key is reported as Repeated and the default stays.
        given[k] = true;
        if (kKeys[k].good(value))
            settings->*kKeys[k].target = value;
        else
            problems.push_back({value.empty() ? ProviderProblem::NoValue : kKeys[k].bad,
                                lineNumber, key, Shown(value), ""});
    }
}

}  // namespace

std::string ProviderSettings::SupportLine() const {
    if (name.empty()) return support;
    if (support.empty()) return name;
    return name + ", " + support;
}

ProviderSettings ParseProviderText(const std::string& bytes, const std::string& file) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) return ParseProviderText(FromUtf16(bytes), file);
    ProviderSettings settings;
    settings.file = file;
    // found is set, because text handed in here counts as a file that exists.
    settings.found = true;
    // One flag per entry of kKeys, all false at the start.
    bool given[std::size(kKeys)] = {};
    int lineNumber = 0;
    size_t pos = 0;
    // A byte order mark, as some editors put before UTF-8, is no part of the first line.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        // Trimming removes the '\r' of CRLF endings. A last line without '\n' is still read, and a
        // final '\n' adds no empty line, since pos then equals the size.
        const std::string line = Trimmed(bytes.substr(pos, end - pos));
        pos = end + 1;
        // Blank and comment lines are counted too, so the line numbers in problems match the file.
        ++lineNumber;
        // '#' starts a comment only as the first character after trimming. A '#' later in a line
        // is part of the value.
        if (line.empty() || line[0] == '#') continue;
        TakeLine(line, lineNumber, given, &settings);
    }
    return settings;
}

ProviderSettings ReadProviderFile(const std::string& path) {
    std::string bytes;
    bool found = false;
    // Unreadable is only the starting kind. ReadProviderBytes overwrites the problem when it fails
    // on a file that exists.
    ProviderProblem problem{ProviderProblem::Unreadable, 0, "", "", ""};
    if (ReadProviderBytes(path, &bytes, &found, &problem)) return ParseProviderText(bytes, path);
    ProviderSettings settings;
    settings.file = path;
    settings.found = found;
    // A missing file adds no problem and keeps every default.
    if (found) settings.problems.push_back(problem);
    return settings;
}

std::string DescribeProviderProblem(const std::string& file, const ProviderProblem& problem) {
    std::string where = file;
    if (problem.line > 0) where += ":" + std::to_string(problem.line);
    const std::string key = problem.key;
    const std::string quoted = "\"" + problem.value + "\"";
    std::string what;
    // The first five kinds return whole sentences. The value kinds only set what and share the
    // closing words about the default.
    switch (problem.kind) {
        case ProviderProblem::Unreadable:
            return where + ": cannot be read (" + problem.detail +
                   "); the built-in defaults are used";
        case ProviderProblem::Unsafe:
            return where + ": " + problem.detail + "; the file is not used";
        case ProviderProblem::NotAssignment:
            return where + ": " + quoted + " is not a name = value line; it is left out";
        case ProviderProblem::UnknownKey:
            return where + ": " + key +
                   ": unknown key (known: IP, Port, StatisticsUrl, Name, Support); it is left out";
        case ProviderProblem::Repeated:
            return where + ": " + key + ": given again; the first line stays in force";
        case ProviderProblem::NoValue:
            what = "has no value";
            break;
        case ProviderProblem::BadAddress:
            what = quoted + " is not a dotted IPv4 address";
            break;
        case ProviderProblem::BadPort:
            what = quoted + " is not a port number from 1 to 65535";
            break;
        case ProviderProblem::BadUrl:
            what = quoted + " is not an https address with the path /";
            break;
        case ProviderProblem::BadText:
            // The limit depends on the key: Name gives 32, and any other key, which can only be
            // Support here, gives 60.
            what = quoted + " is not one line of at most " +
                   std::to_string(key == kName ? ProviderSettings::kNameLimit
                                               : ProviderSettings::kSupportLimit) +
                   " characters";
            break;
    }
    return where + ": " + key + ": " + what + "; the built-in default is used";
}
