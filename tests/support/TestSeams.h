// What only the tests and the benchmarks reach inside core: a key pair's private value fixed for
// known answers and its random source replaced, file writes made to fail part way, and the bare
// modular exponentiation the benchmarks hold the key agreement against. Core keeps only the
// hooks these go through (DhKeyPair's friend, the file writers' WriteFaultHook).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DhKeyPair;

using KeyRandomSource = bool (*)(uint8_t* out, size_t length);

class DhKeyPairSeam {
public:
    // Replaces the private value of `pair` (big-endian bytes) and recomputes its public value.
    static void SetPrivate(DhKeyPair& pair, const uint8_t* priv, size_t length);
    // Replaces where key pairs take their random bytes (nullptr: the system's generator
    // again); returns the previous source.
    static KeyRandomSource SetRandomSource(KeyRandomSource source);
};

inline KeyRandomSource SetKeyRandomSource(KeyRandomSource source) {
    return DhKeyPairSeam::SetRandomSource(source);
}

// While one lives, every key pair made draws `priv` (kDhSize big-endian bytes, 447 bits with
// the top one set, as drawn values are shaped) for its private value: an engine, which makes
// its own pair, with a known key.
class KnownKeyPairs {
public:
    explicit KnownKeyPairs(const std::vector<uint8_t>& priv);
    ~KnownKeyPairs();
    KnownKeyPairs(const KnownKeyPairs&) = delete;
    KnownKeyPairs& operator=(const KnownKeyPairs&) = delete;

private:
    KeyRandomSource previous_;
};

// Makes the next write fail after `bytesBeforeFailure` bytes (-1 turns it off). The failure is
// used up by that one call of ReplaceFileAtomically.
void InjectAtomicWriteFailure(long bytesBeforeFailure);

// Makes the next append fail after `bytesBeforeFailure` bytes (-1 turns it off).
void InjectAppendFailure(long bytesBeforeFailure);

// Benchmark floor for processing a KEY_REPLY: one bare constant-time modular exponentiation
// modulo the protocol's prime with a 447-bit exponent; operands, work space and the Montgomery
// context are prepared beforehand, so Run() does nothing else.
class BareModExp {
public:
    BareModExp();
    ~BareModExp();
    BareModExp(const BareModExp&) = delete;
    BareModExp& operator=(const BareModExp&) = delete;
    void Run();

private:
    struct Impl;
    Impl* impl_;
};
