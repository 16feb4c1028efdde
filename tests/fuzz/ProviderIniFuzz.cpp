// Fuzz target: provider.ini's reader. Whatever the bytes, a value it keeps is one the clients can
// use as it is, and every line it says about the rest is one line without control characters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/UdpSocket.h"
#include "settings/ProviderFile.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const ProviderSettings p = ParseProviderText(bytes, "provider.ini");
    Check(p.ip.empty() || ParseIPv4(p.ip.c_str()) != 0xFFFFFFFFu);
    const long port = std::strtol(p.port.c_str(), nullptr, 10);
    Check(port >= 1 && port <= 65535 && std::to_string(port) == p.port);
    Check(p.statisticsUrl.empty() ||
          (p.statisticsUrl.compare(0, 8, "https://") == 0 && p.statisticsUrl.back() == '/' &&
           p.statisticsUrl.find('/', 8) == p.statisticsUrl.size() - 1));
    for (const std::string* text : {&p.name, &p.support, &p.ip, &p.statisticsUrl})
        for (char c : *text) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    for (const ProviderProblem& problem : p.problems) {
        for (char c : DescribeProviderProblem(p.file, problem))
            Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
    return 0;
}
