// The client side of the session protocol: handshake, polling, loss, logout.
#pragma once

#include <cstdint>
#include <string>

#include "core/AccountSnapshot.h"
#include "core/Cipher.h"
#include "core/Clock.h"
#include "core/FieldLimits.h"
#include "core/UdpSocket.h"
#include "core/Wire.h"

enum SessionState : int32_t { Idle = 0, HelloSent = 1, PollDue = 2, PollSent = 3, PollWait = 4 };
enum PollResult : int32_t { NoEvent = 0, NoAnswer = 1, Rejected = 2, Lost = 3 };

// The client's session engine. The front end hands over the credentials and the server before
// each Connect, calls Step once a tick and reads the state and the account values after it.
// The account values (balance, remainingBytes, counters, the message slot and the two flags)
// come from AccountSnapshot.
class BrinCore : private AccountSnapshot {
public:
    explicit BrinCore(Clock* clock = nullptr);  // nullptr: the system clock
    virtual ~BrinCore();
    BrinCore(const BrinCore&) = delete;
    BrinCore& operator=(const BrinCore&) = delete;

    // Copies the texts into the engine's fields, each cut one byte short of its field so the
    // field keeps its zero, also when a hand-edited brin.ini gave a longer text.
    void HandOver(const std::string& login, const std::string& password,
                  const std::string& serverAddress, int32_t port);
    void Connect();
    PollResult Step();
    void Disconnect();
    // Ends the session without a word to the server, as a loss does, and drops what it
    // left in the socket: the machine slept and the server has long forgotten it.
    // Nothing when no session is up.
    void Abandon();
    // A session that is up sends its next POLL at the next Step, whatever it was waiting for:
    // the machine slept, and the server may be close to giving up on it.
    void PollNow();

    SessionState State() const { return state; }
    bool Connected() const { return connected; }
    const AccountSnapshot& Account() const { return *this; }
    // The change flags, cleared by whoever acts on them; true when the flag was set.
    bool TakeCountersChanged();
    bool TakeMessagePending();
    uint64_t PollReplies() const { return pollReplies; }  // POLL_REPLYs taken in so far
    // The time of the last HELLO or POLL sent, POLL_REPLY taken in, or loss.
    int32_t LastExchange() const { return lastExchange; }
    // The seconds since then; a clock set back restarts the count from now, as the engine's
    // own waits do.
    int32_t SecondsSinceExchange();
    // What a front end that sleeps between ticks waits on for a datagram.
    UdpSocket& Socket() { return udpSocket; }

private:
    void SendPacket(const uint8_t* data, int length);  // a failed send is a lost datagram
    int ReceivePacket(uint8_t* buffer);  // >0 length, 0 nothing, <0 error
    int ApplyRecords();                  // walks payloadArea[0..payloadLength)

    // One per state that waits for or sends something.
    PollResult AwaitKeyReply();
    PollResult SendPoll();
    PollResult AwaitPollReply();

    char login[kLoginLimit + 1] = {};
    char password[kPasswordLimit + 1] = {};
    char serverAddress[kAddressLimit + 1] = {};
    int32_t port = wire::kDefaultPort;

    uint8_t helloPacket[wire::kHelloSize] = {};
    uint8_t keyReplyPacket[wire::kKeyReplySize] = {};
    uint8_t confirmPacket[wire::kConfirmSize] = {};
    uint8_t pollPacket[wire::kPollSize] = {};
    uint8_t logoutPacket[wire::kLogoutSize] = {};
    UdpSocket udpSocket;
    Endpoint serverEndpoint;
    uint8_t sessionKey[8] = {};
    int32_t lastExchange = 0;
    uint8_t receiveBuffer[wire::kMaxDatagram] = {};
    uint8_t payloadArea[wire::kMaxDatagram] = {};
    size_t payloadLength = 0;  // bytes of the current payload in payloadArea
    uint64_t pollCounter = 0;
    uint8_t missedPolls = 0;
    bool connected = false;
    SessionState state = Idle;
    uint64_t pollReplies = 0;  // POLL_REPLYs taken in by Step over the engine's life

    DhKeyPair* dhKeyPair = nullptr;      // the client pair, made once per run
    uint8_t sharedSecret[kDhSize] = {};  // of the last KEY_REPLY
    uint8_t serverPublic[kDhSize] = {};  // of the last KEY_REPLY, decrypted

    Clock* clock_;
};
