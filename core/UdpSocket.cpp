// What the POSIX and the Winsock sockets share: addresses, ports and their text,
// binding and the bound address. Both layers declare these calls alike; only the
// headers and the type of a socket differ, and both mark "no socket" with -1.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using NativeSocket = SOCKET;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
using NativeSocket = int;
#endif

#include <cstdio>
#include <cstring>

#include "core/UdpSocket.h"
#include "core/UdpSocketAddress.h"

uint32_t ParseIPv4(const char* text) {
    return ::inet_addr(text);
}

bool IsDottedQuad(std::string_view text) {
    int parts = 0;
    size_t i = 0;
    for (;;) {
        const size_t start = i;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4)
            value = value * 10 + (text[i++] - '0');
        const size_t digits = i - start;
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[start] == '0'))
            return false;
        if (++parts == 4) return i == text.size();  // nothing after, not even a NUL
        // Each of the first three parts must be followed by a dot; "1.2.3" runs out of text here.
        if (i >= text.size() || text[i++] != '.') return false;
    }
}

uint16_t PortToNetwork(uint16_t hostPort) {
    return htons(hostPort);
}
uint16_t PortFromNetwork(uint16_t networkPort) {
    return ntohs(networkPort);
}

void FormatEndpoint(const Endpoint& endpoint, char* out, size_t size) {
    // The address is stored in network order, so its bytes in memory already run in dotted order;
    // only the port needs ntohs.
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&endpoint.address);
    std::snprintf(out, size, "%u.%u.%u.%u:%u", a[0], a[1], a[2], a[3],
                  static_cast<unsigned>(ntohs(endpoint.port)));
}

sockaddr_in ToSockaddr(const Endpoint& endpoint) {
    sockaddr_in sa;
    // Zeroing first leaves sin_zero and any platform-only fields at 0; both fields are copied as
    // they are, since they are already in network order.
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = endpoint.port;
    sa.sin_addr.s_addr = endpoint.address;
    return sa;
}

Endpoint FromSockaddr(const sockaddr_in& address) {
    Endpoint e;
    e.address = address.sin_addr.s_addr;
    e.port = address.sin_port;
    return e;
}

bool UdpSocket::IsOpen() const {
    return handle_ != -1;
}

bool UdpSocket::Bind(const Endpoint& local) {
    if (!IsOpen()) return false;
    sockaddr_in sa = ToSockaddr(local);
    return ::bind(static_cast<NativeSocket>(handle_), reinterpret_cast<const sockaddr*>(&sa),
                  sizeof sa) == 0;
}

Endpoint UdpSocket::LocalEndpoint() const {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    socklen_t len = sizeof sa;
    if (!IsOpen() || ::getsockname(static_cast<NativeSocket>(handle_),
                                   reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return Endpoint{};
    return FromSockaddr(sa);
}
