// The per-tick client policy of the window and brin-cli.
#include "core/ClientSession.h"

#include <cstring>

namespace {

constexpr int32_t kReconnectWait = 30;  // seconds; an attempt comes once more have passed
constexpr int64_t kSleepNoticed = 2;    // seconds asleep between two ticks that count as a sleep
// The access server ends a session after this long without a POLL: a sleep longer than
// that, or a last exchange further back, lost the session; a shorter one did not.
constexpr int64_t kServerGivesUp = 100;
// The engine's own waits, as the tick counts them: NoAnswer once more than the HELLO wait
// has passed, a time-out or the end of the poll period once the poll period has.
using wire::kHelloWait;
using wire::kPollPeriod;

int32_t Later(int32_t t, int32_t seconds) {
    return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(seconds));
}

}  // namespace

ClientSession::ClientSession(Clock* clock)
    : clock_(clock != nullptr ? clock : &DefaultClock()),
      core_(clock_),
      lastReconnectTime_(clock_->Now()),
      sleptSeen_(clock_->SleptSeconds()) {}

void ClientSession::HandOver(const SessionSettings& settings) {
    core_.HandOver(settings.login, settings.password, settings.serverAddress, settings.port);
}

void ClientSession::Connect(const SessionSettings& settings) {
    if (exited_) return;
    HandOver(settings);
    core_.Connect();
}

void ClientSession::Disconnect() {
    if (exited_) return;
    lastReconnectTime_ = clock_->Now();
    core_.Disconnect();
}

bool ClientSession::Exit() {
    if (exited_) return false;
    exited_ = true;
    const bool wasConnected = core_.Connected();
    core_.Disconnect();
    return wasConnected;
}

TickEvents ClientSession::Tick(const SessionSettings& settings) {
    return Tick(settings.keepConn, [&settings] { return settings; });
}

TickEvents ClientSession::Tick(bool keepConn, const std::function<SessionSettings()>& settings) {
    TickEvents events;
    if (exited_) return events;
    const int64_t slept = clock_->SleptSeconds();
    const int64_t asleep = slept - sleptSeen_;
    events.resumed = asleep >= kSleepNoticed;
    sleptSeen_ = slept;
    const bool pollPlanned = pollPlanned_ && clock_->Now() == pollPlannedAt_;
    pollPlanned_ = false;
    const bool serverGaveUp =
        asleep > kServerGivesUp || core_.SecondsSinceExchange() > kServerGivesUp;
    if (events.resumed && core_.Connected() && serverGaveUp) {
        core_.Abandon();
        events.result = Lost;
    } else if (events.resumed && core_.Connected()) {
        // The server still holds the session: a POLL at once tells whether it answers,
        // where waiting out the period could leave it close to its time-out.
        core_.PollNow();
        events.result = core_.Step();
    } else {
        // The tick that ended the poll period was slept through: its step first.
        if (pollPlanned && core_.State() == PollWait) core_.Step();
        events.result = core_.Step();
    }
    if (events.result == NoAnswer || events.result == Rejected) return events;

    events.replyApplied = core_.PollReplies() != repliesSeen_;
    repliesSeen_ = core_.PollReplies();

    // Taken out before the front end shows it: a tick that runs inside the message box
    // never hands the same message over again.
    if (core_.TakeMessagePending()) {
        const AccountSnapshot& account = core_.Account();
        events.hasMessage = true;
        events.messageTime = account.messageTime;
        events.messageText.assign(account.messageText,
                                  strnlen(account.messageText, sizeof account.messageText));
    }
    events.countersChanged = core_.TakeCountersChanged();

    if (keepConn && core_.State() == Idle &&
        ElapsedOrRestart(lastReconnectTime_, clock_->Now()) > kReconnectWait) {
        HandOver(settings());
        lastReconnectTime_ = clock_->Now();
        core_.Connect();
        events.reconnecting = true;
    }

    if (core_.Connected() != connectedReported_) {
        connectedReported_ = core_.Connected();
        events.connectedChanged = true;
    }
    events.connected = connectedReported_;
    return events;
}

SessionView ClientSession::View() const {
    const AccountSnapshot& account = core_.Account();
    SessionView view(account.counters);
    view.balance = account.balance;
    view.remainingBytes = account.remainingBytes;
    view.connected = core_.Connected();
    view.state = core_.State();
    return view;
}

int32_t ClientSession::NextAttemptAt() const {
    return Later(lastReconnectTime_, kReconnectWait + 1);
}

SessionWake ClientSession::NextWake(const SessionSettings& settings) {
    SessionWake wake;
    pollPlanned_ = false;
    if (exited_) return wake;
    const int32_t now = clock_->Now();
    // `wait` seconds after `from`; a start later than now (the clock was set back since)
    // is for the next tick to restart, as the tick every second would.
    const auto after = [&](int32_t from, int32_t wait) {
        const int32_t left = SecondsBetween(now, Later(from, wait));
        const bool ahead = left >= 1 && left <= wait;
        wake.timed = true;
        wake.at = Later(now, ahead ? left : 1);
        return ahead;
    };
    const int32_t lastExchange = core_.LastExchange();
    const bool sentNow = lastExchange == now;
    switch (core_.State()) {
        case Idle:
            if (settings.keepConn) after(lastReconnectTime_, kReconnectWait + 1);
            break;
        case HelloSent:
            // The reply to what went out this second is read by the next tick in any case.
            after(lastExchange, sentNow ? 1 : kHelloWait + 1);
            wake.onDatagram = !sentNow;
            break;
        case PollDue:
            after(now, 1);
            break;
        case PollSent:
            after(lastExchange, sentNow ? 1 : kPollPeriod);
            wake.onDatagram = !sentNow;
            break;
        case PollWait:
            pollPlanned_ = after(lastExchange, kPollPeriod + 1);
            pollPlannedAt_ = wake.at;
            break;
    }
    return wake;
}
