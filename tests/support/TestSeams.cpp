// The tests' seams into core, through the hooks core keeps for them.
#include "tests/support/TestSeams.h"

#include <openssl/bn.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/Cipher.h"
#include "core/SystemRandom.h"
#include "core/WriteFault.h"

void DhKeyPairSeam::SetPrivate(DhKeyPair& pair, const uint8_t* priv, size_t length) {
    // Builds a pair from the given value, then swaps implementations so `pair` takes it; its old
    // implementation goes with `known`.
    DhKeyPair known(priv, length);
    std::swap(pair.impl_, known.impl_);
}

KeyRandomSource DhKeyPairSeam::SetRandomSource(KeyRandomSource source) {
    const KeyRandomSource old = DhKeyPair::random_;
    // A null source restores SystemRandomBytes; the old source is returned so a caller can put it
    // back.
    DhKeyPair::random_ = source != nullptr ? source : SystemRandomBytes;
    return old;
}

namespace {

std::vector<uint8_t> g_knownPrivate;

bool GiveKnownPrivate(uint8_t* out, size_t length) {
    // Zero-fills first, so a shorter known value leaves trailing zeros and a longer one is cut to
    // `length`; it never reports failure.
    std::memset(out, 0, length);
    std::copy_n(g_knownPrivate.begin(), std::min(length, g_knownPrivate.size()), out);
    return true;
}

}  // namespace

KnownKeyPairs::KnownKeyPairs(const std::vector<uint8_t>& priv) {
    g_knownPrivate = priv;
    // The previous source is restored by the destructor.
    previous_ = SetKeyRandomSource(GiveKnownPrivate);
}

KnownKeyPairs::~KnownKeyPairs() {
    SetKeyRandomSource(previous_);
}

namespace {

// -1 means no failure pending for that kind of write.
long g_replaceFailure = -1;
long g_appendFailure = -1;

// Each injected failure is used up by the one write it hits.
long TakeInjected(WriteKind kind) {
    long& slot = kind == WriteKind::Replace ? g_replaceFailure : g_appendFailure;
    const long failure = slot;
    // Cleared on taking, so only the one write that takes it fails.
    slot = -1;
    return failure;
}

void Inject(long& slot, long bytesBeforeFailure) {
    // Any negative count becomes -1; the hook stays installed and then just hands out -1.
    slot = bytesBeforeFailure < 0 ? -1 : bytesBeforeFailure;
    g_writeFaultHook = TakeInjected;
}

}  // namespace

void InjectAtomicWriteFailure(long bytesBeforeFailure) {
    Inject(g_replaceFailure, bytesBeforeFailure);
}

void InjectAppendFailure(long bytesBeforeFailure) {
    Inject(g_appendFailure, bytesBeforeFailure);
}

struct BareModExp::Impl {
    BIGNUM* p = BN_bin2bn(kDhPrime, kDhSize, nullptr);
    BIGNUM* base = BN_new();
    BIGNUM* exponent = BN_new();
    BIGNUM* result = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    BN_MONT_CTX* mont = BN_MONT_CTX_new();
    ~Impl() {
        BN_MONT_CTX_free(mont);
        BN_CTX_free(ctx);
        BN_free(result);
        BN_free(exponent);
        BN_free(base);
        BN_free(p);
    }
};

BareModExp::BareModExp() : impl_(new Impl) {
    // The Montgomery context, a random base below p and the exponent are all prepared here, so Run
    // times only the exponentiation.
    BN_MONT_CTX_set(impl_->mont, impl_->p, impl_->ctx);
    BN_rand_range(impl_->base, impl_->p);
    // One bit fewer than p, with the top bit forced on, so the exponent always has exactly that
    // length.
    BN_priv_rand(impl_->exponent, BN_num_bits(impl_->p) - 1, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
    BN_set_flags(impl_->exponent, BN_FLG_CONSTTIME);
}

BareModExp::~BareModExp() {
    delete impl_;
}

void BareModExp::Run() {
    // Each call overwrites the same result; nothing else is allocated.
    BN_mod_exp_mont_consttime(impl_->result, impl_->base, impl_->exponent, impl_->p, impl_->ctx,
                              impl_->mont);
}
