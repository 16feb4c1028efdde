// The floors of brin-cli's idle cost: linked to the same libraries, it makes the run's key pair
// as every client of the protocol must, a UDP socket, and waits in the same call (Sleeper) until
// a stop signal, doing nothing else.
//   floor-wait               sleeps and never wakes: the floor of memory
//   floor-wait --poll PORT   wakes as a connected client must and no more often: every 32 s it
//                            sends 32 bytes to 127.0.0.1:PORT and wakes again a second later
//                            to look for an answer (the POLL and the tick that reads its reply),
//                            with none of the protocol's work: the floor of CPU and wake-ups
#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Cipher.h"
#include "core/Sleeper.h"
#include "core/UdpSocket.h"

namespace {

constexpr int kPollPeriod = 32;  // seconds from one POLL to the next with a tick every second
constexpr int kPastBoundaryMs = 5;

}  // namespace

int main(int argc, char** argv) {
    long port = 0;
    if (argc == 3 && std::strcmp(argv[1], "--poll") == 0) port = std::strtol(argv[2], nullptr, 10);
    if (argc != 1 && (port <= 0 || port > 65535)) {
        std::fputs("usage: floor-wait [--poll PORT]\n", stderr);
        return 64;
    }
    std::printf("floor-wait with %s\n", OpenSSL_version(OPENSSL_VERSION));
    std::fflush(stdout);
    const DhKeyPair pair;
    UdpSocket socket;
    Sleeper sleeper(true);
    int64_t next;
    int ms;
    Sleeper::WallClock(&next, &ms);
    Endpoint server;
    server.address = ParseIPv4("127.0.0.1");
    server.port = PortToNetwork(static_cast<uint16_t>(port));
    for (;;) {
        if (port == 0) {
            if (sleeper.SleepUntil(next + 3600, 0, &socket) == Sleeper::kStop) return 0;
            Sleeper::WallClock(&next, &ms);
            continue;
        }
        next += kPollPeriod;
        if (sleeper.SleepUntil(next, kPastBoundaryMs, nullptr) == Sleeper::kStop) return 0;
        const uint8_t poll[32] = {};
        socket.SendTo(poll, sizeof poll, server);
        if (sleeper.SleepUntil(next + 1, kPastBoundaryMs, nullptr) == Sleeper::kStop) return 0;
        uint8_t reply[2048];
        if (socket.Readable() == 1) socket.Receive(reply, sizeof reply, nullptr);
    }
}
