// The record walk over one decrypted POLL_REPLY payload.
#include "core/AccountSnapshot.h"

#include <algorithm>
#include <cstring>

#include "core/Wire.h"

namespace {

uint64_t ReadId(const uint8_t* p) {
    return wire::GetLe(p, 8);
}

TrafficCounter* Find(AccountSnapshot& snapshot, uint64_t id) {
    for (TrafficCounter& c : snapshot.counters)
        if ((static_cast<uint64_t>(c.idHigh) << 32 | c.idLow) == id) return &c;
    return nullptr;
}

TrafficCounter& FindOrAppend(AccountSnapshot& snapshot, uint64_t id) {
    if (TrafficCounter* c = Find(snapshot, id)) return *c;
    TrafficCounter fresh;
    fresh.idLow = static_cast<uint32_t>(id);
    fresh.idHigh = static_cast<uint32_t>(id >> 32);
    snapshot.counters.push_back(fresh);
    return snapshot.counters.back();
}

// What one record did to the walk.
enum class Record { Applied, Skipped, CutShort };

// Each record kind applies its value, which starts at `value` with `room` bytes left in the
// payload; CutShort when its fixed-size part would reach past the end.
Record ApplyBalance(const uint8_t* value, size_t room, AccountSnapshot& snapshot) {
    if (room < wire::kBalanceValueSize) return Record::CutShort;
    snapshot.balance = static_cast<int32_t>(static_cast<uint32_t>(wire::GetLe(value, 4)));
    return Record::Applied;
}

// Identifier 0 is the remaining prepaid traffic, any other a named counter.
Record ApplyCounterValue(const uint8_t* value, size_t room, AccountSnapshot& snapshot) {
    if (room < wire::kCounterValueSize) return Record::CutShort;
    const uint64_t id = ReadId(value);
    const int64_t count = static_cast<int64_t>(wire::GetLe(value + 8, 8));
    if (id == 0)
        snapshot.remainingBytes = count;
    else
        FindOrAppend(snapshot, id).byteCount = count;
    snapshot.countersChanged = 1;
    return Record::Applied;
}

// A name for identifier 0 changes nothing but still flags the counters.
Record ApplyCounterName(const uint8_t* value, size_t room, AccountSnapshot& snapshot) {
    if (room < wire::kCounterNameSize) return Record::CutShort;
    const uint64_t id = ReadId(value);
    if (id != 0) {
        TrafficCounter& c = FindOrAppend(snapshot, id);
        std::memset(c.name, 0, sizeof c.name);
        for (size_t i = 0; i < wire::kCounterNameTextSize && value[8 + i] != 0; ++i)
            c.name[i] = static_cast<char>(value[8 + i]);
    }
    snapshot.countersChanged = 1;
    return Record::Applied;
}

Record ApplyMessage(const uint8_t* value, size_t room, AccountSnapshot& snapshot) {
    if (room < 4) return Record::CutShort;
    snapshot.messageTime = static_cast<int32_t>(static_cast<uint32_t>(wire::GetLe(value, 4)));
    // The text runs to its zero byte, 248 bytes or the payload's end, whichever is first.
    const size_t limit = std::min(room - 4, wire::kMessageTextSize);
    std::memset(snapshot.messageText, 0, sizeof snapshot.messageText);
    for (size_t i = 0; i < limit && value[4 + i] != 0; ++i)
        snapshot.messageText[i] = static_cast<char>(value[4 + i]);
    snapshot.messagePending = 1;
    return Record::Applied;
}

Record ApplyRecord(uint8_t type, const uint8_t* value, size_t room, AccountSnapshot& snapshot) {
    switch (type) {
        case wire::kRecBalance:
            return ApplyBalance(value, room, snapshot);
        case wire::kRecCounterValue:
            return ApplyCounterValue(value, room, snapshot);
        case wire::kRecCounterName:
            return ApplyCounterName(value, room, snapshot);
        case wire::kRecMessage:
            return ApplyMessage(value, room, snapshot);
        default:
            return Record::Skipped;  // unknown types are stepped over
    }
}

}  // namespace

int ApplyPayloadRecords(const uint8_t* payload, size_t length, AccountSnapshot& snapshot) {
    int applied = 0;
    size_t pos = 0;
    while (pos < length && payload[pos] != wire::kRecEnd) {
        if (pos + 1 >= length) break;  // no length byte left
        const size_t start = pos + wire::kRecordHeaderSize;  // start <= length here
        const Record done = ApplyRecord(payload[pos], payload + start, length - start, snapshot);
        if (done == Record::CutShort) break;
        if (done == Record::Applied) ++applied;
        pos = start + payload[pos + 1];
    }
    return applied;
}
