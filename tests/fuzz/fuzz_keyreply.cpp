// Fuzz target: whatever datagram answers a HELLO, through a real loopback socket into Step.
//
// The engine's key pair, the server's and the password are fixed, so the seed
// corpus/keyreply/accepted (the server's genuine reply to this engine's HELLO,
// made with the engine's own helpers) passes the login check.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/BrinCore.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestSeams.h"

namespace {

std::vector<uint8_t> EnginePrivate() {
    std::vector<uint8_t> priv(kDhSize, 0);
    priv[0] = 0x40;
    priv[2] = 0x13;
    priv[3] = 0x37;
    priv[kDhSize - 1] = 0x01;
    return priv;
}

struct Harness {
    FakeClock clock;  // moves only to end a handshake the datagram left waiting
    UdpSocket server;
    Endpoint serverAt;
    std::optional<KnownKeyPairs> known{std::in_place, EnginePrivate()};
    BrinCore engine{&clock};

    Harness() {
        known.reset();
        Endpoint loopback;
        loopback.address = ParseIPv4("127.0.0.1");
        if (!server.Bind(loopback)) std::abort();
        serverAt = server.LocalEndpoint();
        engine.HandOver("fuzz", "pw", "127.0.0.1", PortFromNetwork(serverAt.port));
    }

    // The engine's address as the server sees it; empties the server's queue.
    Endpoint DrainServer() {
        Endpoint from;
        uint8_t buf[wire::kMaxDatagram];
        while (server.Readable() == 1) server.Receive(buf, sizeof buf, &from);
        return from;
    }

    // Back to Idle, as the engine gets there itself: a LOGOUT, or the HELLO wait running out.
    void EndHandshake() {
        if (engine.State() == PollDue) engine.Disconnect();
        if (engine.State() != HelloSent) return;
        clock.Advance(wire::kHelloWait + 1);
        if (engine.Step() != NoAnswer) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness h;
    if (size > 8192) return 0;

    h.engine.Connect();
    if (h.server.WaitReadable(1000) != 1) std::abort();
    const Endpoint engineAt = h.DrainServer();
    h.server.SendTo(data, size, engineAt);
    if (h.engine.Socket().WaitReadable(1000) != 1) std::abort();

    const PollResult r = h.engine.Step();
    const SessionState st = h.engine.State();

    // The result follows from the datagram alone.
    const bool nothing = size == 0 || size > wire::kMaxDatagram ||
                         (data[0] == wire::kKeyReply && size < wire::kKeyReplySize);
    bool ok;
    if (nothing)
        ok = r == NoEvent && st == HelloSent;
    else if (data[0] != wire::kKeyReply)
        ok = r == Lost && st == Idle;
    else
        ok = (r == Rejected && st == Idle && !h.engine.Connected()) ||
             (r == NoEvent && st == PollDue && h.engine.Connected());
    if (!ok || h.engine.Socket().Readable() != 0) std::abort();

    h.EndHandshake();
    return 0;
}
