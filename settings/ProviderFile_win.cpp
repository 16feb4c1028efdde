// Reading provider.ini on Windows, from the program's own folder. Who may write there is that
// folder's business (the installer's per-user folder is the user's own): nothing is checked here.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "settings/ProviderFile.h"

namespace {

// Limit on the size of provider.ini; reading stops once the bytes held exceed it, and such a file
// is refused as a whole.
constexpr size_t kLargestFile = 64 * 1024;

// The first call, with no output buffer, returns the length needed in wide characters, and the
// second call fills a string of exactly that length.
std::wstring Widen(const std::string& utf8) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return wide;
}

std::string Narrow(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n,
                        nullptr, nullptr);
    return utf8;
}

}  // namespace

// GetModuleFileNameW fills the whole buffer when the path does not fit, so n equal to the size
// means try again with the buffer doubled (260, then 520 and so on). A failure falls back to the
// bare name, which is then relative to the current directory.
std::string ProviderFilePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return "provider.ini";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    // With no separator at all, npos + 1 wraps to 0 and the result is just "provider.ini".
    const size_t slash = path.find_last_of(L"\\/");
    return Narrow(path.substr(0, slash + 1)) + "provider.ini";
}

bool ReadProviderBytes(const std::string& path, std::string* bytes, bool* found,
                       ProviderProblem* problem) {
    *found = false;
    std::FILE* file = _wfopen(Widen(path).c_str(), L"rb");
    // A missing file is not a problem: it returns false with found still false. Any other open
    // failure counts as found but unreadable.
    if (file == nullptr) {
        if (errno == ENOENT) return false;
        *found = true;
        *problem = {ProviderProblem::Unreadable, 0, "", "", std::strerror(errno)};
        return false;
    }
    *found = true;
    char buffer[4096];
    size_t n;
    // The size is checked before each append, so at most one 4096-byte block past the limit is
    // read. A file of exactly 65536 bytes passes; one of 65537 bytes is refused.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes->size() <= kLargestFile)
        bytes->append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (!failed && bytes->size() <= kLargestFile) return true;
    *problem = {ProviderProblem::Unreadable, 0, "", "",
                failed ? "read error" : "larger than 64 KiB"};
    // A partial read is never handed back.
    bytes->clear();
    return false;
}
