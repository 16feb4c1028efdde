// Reading provider.ini on POSIX systems: only a file that no one but its owner and root could
// have written is used, since it names the server the password is sent to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "settings/ProviderFile.h"

namespace {

constexpr size_t kLargestFile = 64 * 1024;  // a handful of lines; more is no provider.ini

bool Trusted(uid_t owner) {
    return owner == geteuid() || owner == 0;
}

std::string Mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What makes `st` (the file or its directory) unsafe, or "".
std::string Unsafe(const struct stat& st, bool directory) {
    const char* what = directory ? "its directory" : "the file";
    if (!Trusted(st.st_uid))
        return std::string(what) + " belongs to another user (uid " + std::to_string(st.st_uid) +
               ")";
    // A sticky directory (as /tmp) lets others add files, but not replace this one, which
    // belongs to the user or root.
    const bool shared = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (shared && !(directory && (st.st_mode & S_ISVTX) != 0))
        return std::string(what) + " may be written by others (mode " + Mode(st.st_mode) + ")";
    return "";
}

}  // namespace

std::string ProviderFilePath() {
    return "/etc/brin2/provider.ini";
}

bool ReadProviderBytes(const std::string& path, std::string* bytes, bool* found,
                       ProviderProblem* problem) {
    *found = false;
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        *found = true;
        *problem = {ProviderProblem::Unreadable, 0, "", "", std::strerror(errno)};
        return false;
    }
    *found = true;
    const auto refuse = [&](ProviderProblem::Kind kind, const std::string& detail) {
        *problem = {kind, 0, "", "", detail};
        close(fd);
        bytes->clear();
        return false;
    };
    struct stat st = {};
    if (fstat(fd, &st) != 0) return refuse(ProviderProblem::Unreadable, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse(ProviderProblem::Unreadable, "not a regular file");
    std::string unsafe = Unsafe(st, false);
    if (unsafe.empty()) {
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        struct stat dirStat = {};
        if (stat(dir.c_str(), &dirStat) == 0) unsafe = Unsafe(dirStat, true);
    }
    if (!unsafe.empty()) return refuse(ProviderProblem::Unsafe, unsafe);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && bytes->size() <= kLargestFile)
        bytes->append(buffer, static_cast<size_t>(n));
    if (n < 0) return refuse(ProviderProblem::Unreadable, std::strerror(errno));
    if (bytes->size() > kLargestFile)
        return refuse(ProviderProblem::Unreadable, "larger than 64 KiB");
    close(fd);
    return true;
}
