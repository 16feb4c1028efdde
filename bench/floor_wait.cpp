// The floors of brin-cli's idle cost: linked to the same libraries, it makes the run's key pair
// as every client of the protocol must, a UDP socket, and waits in the same call (Sleeper) until
// a stop signal, doing nothing else.
//   floor-wait               sleeps and never wakes: the floor of memory
//   floor-wait --poll        wakes as a connected client must and no more often: every 32 s it
//                            sends 32 bytes to a child process that answers them at once, and
//                            wakes again a second later to read the answer (the POLL and the
//                            tick that reads its reply), with none of the protocol's work: the
//                            floor of CPU and wake-ups. The child's costs are not its own.
#include <openssl/crypto.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/Cipher.h"
#include "core/Sleeper.h"
#include "core/UdpSocket.h"

namespace {

constexpr int kPollPeriod = 32;  // seconds from one POLL to the next with a tick every second
constexpr int kPastBoundaryMs = 5;

}  // namespace

int main(int argc, char** argv) {
    const bool poll = argc == 2 && std::strcmp(argv[1], "--poll") == 0;
    if (argc != 1 && !poll) {
        std::fputs("usage: floor-wait [--poll]\n", stderr);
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
    UdpSocket answer;  // the peer's: where the POLL goes and its reply comes from
    Endpoint local;
    local.address = ParseIPv4("127.0.0.1");
    if (poll && !answer.Bind(local)) return 1;
    const Endpoint to = answer.LocalEndpoint();
    if (poll && fork() == 0) {  // the peer: answers every datagram at once, ends with its parent
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);  // the parent's wait holds the stop signals
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() == 1) _exit(0);
        uint8_t datagram[2048];
        for (;;) {
            Endpoint from;
            if (answer.WaitReadable(-1) == 1 && answer.Receive(datagram, sizeof datagram, &from) > 0)
                answer.SendTo(datagram, 32, from);
        }
    }
    for (;;) {
        if (!poll) {
            if (sleeper.SleepUntil(next + 3600, 0, &socket) == Sleeper::kStop) return 0;
            Sleeper::WallClock(&next, &ms);
            continue;
        }
        next += kPollPeriod;
        if (sleeper.SleepUntil(next, kPastBoundaryMs, nullptr) == Sleeper::kStop) return 0;
        const uint8_t packet[32] = {};
        socket.SendTo(packet, sizeof packet, to);
        if (sleeper.SleepUntil(next + 1, kPastBoundaryMs, nullptr) == Sleeper::kStop) return 0;
        uint8_t reply[2048];
        if (socket.Readable() == 1) socket.Receive(reply, sizeof reply, nullptr);
    }
}
