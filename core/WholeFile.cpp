// Reading a file whole through the C runtime, the same on every platform: the paths are the
// narrow ones the writers take too.
#include "core/WholeFile.h"

#include <cstdio>

#include "core/ProcessHardening.h"

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    bytes->clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    // Room for the whole file first: a string grown on the way would leave copies of the
    // first bytes behind in freed memory.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > 0) bytes->reserve(static_cast<size_t>(size));
        std::rewind(file);
    }
    char buffer[16384];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, n);
    std::fclose(file);
    WipeBytes(buffer, sizeof buffer);
    return true;
}
