// The private-key block (RFC 8017 section 5.1.2, RSADP), with the input
// blinded (P. Kocher, "Timing attacks on implementations of Diffie-Hellman,
// RSA, DSS, and other systems", CRYPTO 1996, section 10) and the result
// checked with the public exponent before it leaves (a faulty CRT result s
// gives away the factor gcd(s^e - x, n): Boneh, DeMillo, Lipton, "On the
// importance of checking cryptographic computations", EUROCRYPT 1997).
//
// The blinding and the check run in the Montgomery domain of n, the CRT in
// those of p and q (mont_crt.h), all on limb arrays. n, e, the input and the
// checked result are public; operations on them alone may take
// value-dependent time. The blinding factor, d, the primes and their
// exponents are secret and only ever meet the constant-time kernels.
#include "security/engines/rsa_engine_private.h"

#include <string.h>

#include "security/engines/mont_crt.h"
#include "security/engines/sha1.h"
#include "security/framework/memory.h"

using namespace mont;

namespace {

// The blinding words for a block: SHA-1 of a label, d and the input, each
// word made odd and full-length so that none is 0 or 1.
void blinding_words(const BigInt *d, const uint8_t *in, uint32_t k,
                    uint32_t words[kRsaBlindingWords]) {
  static const char kLabel[] = "cinder RSA blinding";
  Sha1State state;
  uint8_t digest[SHA1_DIGEST_LENGTH];
  sha1_init(&state);
  sha1_update(&state, reinterpret_cast<const uint8_t *>(kLabel), 0, sizeof kLabel);
  sha1_update(&state, reinterpret_cast<const uint8_t *>(d->words), 0,
              static_cast<uint32_t>(d->length) * 4u);
  sha1_update(&state, in, 0, k);
  sha1_final(&state, digest);
  for (int i = 0; i < kRsaBlindingWords; i++) {
    memcpy(&words[i], digest + 4 * i, 4);
    words[i] |= 0x80000001u;
  }
  cinder_wipe(&state, sizeof state);
  cinder_wipe(digest, sizeof digest);
}

// a^-1 mod w for a < w by the extended Euclidean algorithm; 0 when gcd(a, w)
// is not 1. Its time depends on a blinding word and on n only.
uint32_t word_inverse(uint32_t a, uint32_t w) {
  int64_t t = 0, next_t = 1, r = w, next_r = a;
  while (next_r != 0) {
    const int64_t q = r / next_r;
    const int64_t t2 = t - q * next_t;
    t = next_t;
    next_t = t2;
    const int64_t r2 = r - q * next_r;
    r = next_r;
    next_r = r2;
  }
  if (r != 1) {
    return 0;
  }
  return static_cast<uint32_t>(t < 0 ? t + w : t);
}

// inverse (n->length words) = w^-1 mod n as (1 + k * n) / w with k = -n^-1
// mod w, which makes the division exact and the quotient below n. An exact
// division by the odd w runs from the low word up, each quotient word the
// product with w^-1 mod 2^32 (Jebelean's exact division), so it needs no
// divide instruction. False when w has no inverse (n with a factor below
// 2^32: never an RSA key).
bool word_inverse_mod(const BigInt *n, uint32_t w, uint32_t *inverse) {
  uint32_t n_mod_w = 0;
  if (bigint_mod_word(n, w, &n_mod_w) != BN_OK) {
    return false;
  }
  const uint32_t inv = word_inverse(n_mod_w, w);
  if (inv == 0) {
    return false;
  }
  // w^-1 mod 2^32 by Newton's iteration: w is its own inverse modulo 8, and
  // each step doubles the correct low bits.
  uint32_t w_inverse = w;
  for (int bits = 3; bits < 32; bits *= 2) {
    w_inverse *= 2u - w * w_inverse;
  }
  const uint64_t k = w - inv;
  uint64_t carry = 1;      // of the product 1 + k * n
  uint32_t subtrahend = 0; // what the quotient so far takes from the next word
  for (int32_t i = 0; i < n->length; i++) {
    const uint64_t p = k * n->words[i] + carry;
    carry = p >> 32;
    const uint32_t word = static_cast<uint32_t>(p);
    const uint32_t rest = word - subtrahend;
    const uint32_t q = rest * w_inverse;
    inverse[i] = q;
    subtrahend = static_cast<uint32_t>((static_cast<uint64_t>(q) * w) >> 32) + (word < subtrahend);
  }
  return true;
}

// The constants of a prepared key, at the start of its constants block; the
// limbs follow (n, R mod n, R^2 mod n, the powers of R, then the CRT's).
template <typename Limb>
struct PreparedLimbs {
  MontModulus<Limb> n;
  const Limb *one;  // R mod n
  const Limb *rr;   // R^2 mod n
  const Limb *r_powers;  // R^(u + 2) mod n for u = 1 .. kRsaBlindingWords
  CrtPrepared<Limb> crt;
  int32_t y_limbs;  // a private-key result: the longer of n and the CRT's result
  bool adx;
};

template <typename Limb>
constexpr size_t kPreparedHeader = round_up16(sizeof(PreparedLimbs<Limb>));

template <typename Limb>
const PreparedLimbs<Limb> &prepared_limbs(const RsaPrivatePrepared *key) {
  return *static_cast<const PreparedLimbs<Limb> *>(key->constants);
}

// The constants of a key whose integers are loaded. n is public: R^2 mod n
// by one long division; the primes are secret (crt_prepare).
template <typename Limb>
BnStatus prepare_limbs(RsaPrivatePrepared *out, bool adx, bool ifma) {
  const BigInt *key = out->key;
  const BigInt *modulus = &key[KEY_N];
  if (!is_odd(modulus)) {
    out->unusable = BN_BAD_MODULUS;
    return BN_OK;
  }
  const CrtKey crt = {&key[KEY_P], &key[KEY_Q], &key[KEY_DP], &key[KEY_DQ], &key[KEY_QINV]};
  const int32_t n = limbs_for_words<Limb>(modulus->length);
  const size_t size =
      kPreparedHeader<Limb> +
      static_cast<size_t>((3 + kRsaBlindingWords) * n + crt_prepared_limbs<Limb>(crt)) *
          sizeof(Limb);
  LimbBlock<Limb> scratch;  // R mod n's doubling, then the division
  BnStatus status = scratch.allocate(static_cast<size_t>(4 * n + 2));
  if (status != BN_OK) {
    return status;
  }
  out->constants = cinder_alloc(size);
  if (out->constants == nullptr) {
    scratch.release();
    return BN_NO_MEMORY;
  }
  memset(out->constants, 0, size);
  out->constants_size = size;
  PreparedLimbs<Limb> *p = static_cast<PreparedLimbs<Limb> *>(out->constants);
  Limb *m = reinterpret_cast<Limb *>(static_cast<uint8_t *>(out->constants) +
                                     kPreparedHeader<Limb>);
  Limb *one = m + n;
  Limb *rr = one + n;
  Limb *r_powers = rr + n;
  load_limbs(modulus, n, m);
  p->n = make_modulus<Limb>(m, n, secret_mont_mu(m[0]), adx);
  p->one = one;
  p->rr = rr;
  p->r_powers = r_powers;
  p->adx = adx;
  const int32_t crt_limbs_out = crt_result_limbs<Limb>(crt);
  p->y_limbs = crt_limbs_out > n ? crt_limbs_out : n;
  mont_one(m, n, bigint_bit_length(modulus), one, scratch.limbs);
  mod_shifted_limbs(one, m, n, rr, scratch.limbs, scratch.limbs + 2 * n + 1);
  for (int32_t u = 0; u < kRsaBlindingWords; u++) {
    mont_mul_limbs(u == 0 ? rr : r_powers + static_cast<size_t>(u - 1) * n, rr, p->n,
                   r_powers + static_cast<size_t>(u) * n, scratch.limbs);
  }
  scratch.release();
  status = crt_prepare(crt, adx, ifma, r_powers + static_cast<size_t>(kRsaBlindingWords) * n,
                       &p->crt);
  if (status == BN_BAD_MODULUS) {
    out->unusable = status;
    status = BN_OK;
  }
  return status;
}

// The working limbs of a block, over one allocation; the constants are the
// prepared key's.
template <typename Limb>
struct BlockWork {
  MontModulus<Limb> mod;  // n
  const Limb *one, *rr;   // R mod n, R^2 mod n
  Limb *x;                // the input in Montgomery form
  Limb *unblind;          // r^-1 * R in Montgomery form: y' to y * R in one product
  Limb *blinded;          // x, then x * r^e mod n without the CRT; plain
  Limb *y;                // a private-key result, plain (y_limbs)
  Limb *check;            // y^e in Montgomery form
  Limb *t;                // scratch, 3 * limbs + 2
  int32_t y_limbs;
};
// Unblinds the plain result in w.y and checks it: y = y' * r^-1 mod n must be
// below n and satisfy y^e = x. On success w.y holds y; the return is whether
// the check held.
template <typename Limb>
bool unblind_and_check(BlockWork<Limb> &w, const BigInt *e) {
  const int32_t n = w.mod.limbs;
  // Limbs beyond n's must be 0 and the rest below n (its subtraction
  // borrows); a result of a faulty key may be neither.
  Limb high = 0;
  for (int32_t j = n; j < w.y_limbs; j++) {
    high |= w.y[j];
  }
  using Wide = typename LimbTraits<Limb>::Wide;
  Limb borrow = 0;
  for (int32_t j = 0; j < n; j++) {
    const Wide d = static_cast<Wide>(w.y[j]) - w.mod.m[j] - borrow;
    borrow = static_cast<Limb>(d >> (2 * kLimbBits<Limb> - 1));
  }
  if (high != 0 || borrow == 0) {
    return false;
  }
  mont_mul_limbs(w.y, w.unblind, w.mod, w.y, w.t);
  mont_pow_public(w.y, e, w.mod, w.one, w.check, w.t);
  Limb diff = 0;
  for (int32_t j = 0; j < n; j++) {
    diff |= w.check[j] ^ w.x[j];
  }
  mont_from_limbs(w.y, w.mod, w.y, w.t);
  return diff == 0;
}

template <typename Limb>
BnStatus private_block_limbs(const RsaPrivatePrepared *prepared, const uint8_t *in, uint32_t k,
                             uint8_t *out, const CancelCheck *cancel) {
  const BigInt *key = prepared->key;
  const BigInt *modulus = &key[KEY_N];
  const PreparedLimbs<Limb> &p = prepared_limbs<Limb>(prepared);
  const int32_t n = p.n.limbs;
  BlockWork<Limb> w;
  w.mod = p.n;
  w.one = p.one;
  w.rr = p.rr;
  w.y_limbs = p.y_limbs;
  LimbBlock<Limb> block;
  uint32_t *words = static_cast<uint32_t *>(
      cinder_alloc(static_cast<size_t>(modulus->length) * sizeof(uint32_t)));
  BnStatus status = words == nullptr ? BN_NO_MEMORY : BN_OK;
  if (status != BN_OK ||
      (status = block.allocate(static_cast<size_t>(8 * n + 2 + w.y_limbs))) != BN_OK) {
    goto done;
  }
  {
    w.x = block.limbs;
    w.unblind = w.x + n;
    w.blinded = w.unblind + n;
    w.check = w.blinded + n;
    w.t = w.check + n;
    w.y = w.t + 3 * n + 2;
    // |blinded| holds x itself for the CRT, which blinds each half.
    load_octets(in, k, n, w.blinded);
    mont_mul_limbs(w.blinded, w.rr, w.mod, w.x, w.t);

    // r^-1 * R in Montgomery form (r^-1 * R^2), word by word from n alone:
    // the plain inverses multiplied in a chain, each product dropping a
    // factor R, then one product with R^(u + 2) for u words.
    uint32_t blind[kRsaBlindingWords];
    int32_t usable = 0;
    blinding_words(&key[KEY_D], in, k, blind);
    uint32_t *inverse = words;
    for (int i = 0; i < kRsaBlindingWords; i++) {
      if (!word_inverse_mod(modulus, blind[i], inverse)) {
        continue;
      }
      blind[usable++] = blind[i];
      const BigInt inverse_value = {modulus->length, modulus->length, inverse};
      load_limbs(&inverse_value, n, usable == 1 ? w.unblind : w.check);
      if (usable > 1) {
        mont_mul_limbs(w.unblind, w.check, w.mod, w.unblind, w.t);
      }
    }
    if (usable == 0) {
      memcpy(w.unblind, w.rr, static_cast<size_t>(n) * sizeof(Limb));
    } else {
      mont_mul_limbs(w.unblind, p.r_powers + static_cast<size_t>(usable - 1) * n, w.mod,
                     w.unblind, w.t);
    }
    const CrtBlinding blinding = {blind, usable, &key[KEY_E]};
    status = crt_prepared_exp(w.blinded, n, p.crt, &blinding, w.y, cancel);
    if (status == BN_OK) {
#if defined(KIT_RSA_FAULT_TESTING)
      rsa_fault_inject(RSA_FAULT_CRT, w.y, static_cast<size_t>(w.y_limbs) * sizeof(Limb));
#endif
      if (!unblind_and_check(w, &key[KEY_E])) {
        // Again from d, without the CRT: blinded = x * r^e mod n, plain.
        Limb *r = w.blinded;
        memcpy(r, w.one, static_cast<size_t>(n) * sizeof(Limb));
        for (int32_t i = 0; i < usable; i++) {
          memset(w.check, 0, static_cast<size_t>(n) * sizeof(Limb));
          w.check[0] = blind[i];
          mont_mul_limbs(w.check, w.rr, w.mod, w.check, w.t);
          mont_mul_limbs(r, w.check, w.mod, r, w.t);
        }
        mont_pow_public(r, &key[KEY_E], w.mod, w.one, w.check, w.t);
        mont_mul_limbs(w.x, w.check, w.mod, w.blinded, w.t);
        mont_from_limbs(w.blinded, w.mod, w.blinded, w.t);
        memset(w.y, 0, static_cast<size_t>(w.y_limbs) * sizeof(Limb));
        status = secret_exp_limbs(w.blinded, n, &key[KEY_D], modulus, p.adx, w.y, cancel);
#if defined(KIT_RSA_FAULT_TESTING)
        if (status == BN_OK) {
          rsa_fault_inject(RSA_FAULT_WITHOUT_CRT, w.y,
                           static_cast<size_t>(w.y_limbs) * sizeof(Limb));
        }
#endif
        if (status == BN_OK && !unblind_and_check(w, &key[KEY_E])) {
          status = ENGINE_BAD_KEY_INFO;
        }
      }
    }
    cinder_wipe(blind, sizeof blind);
    if (status != BN_OK) {
      goto done;
    }
    store_octets(w.y, n, k, out);
  }

done:
  block.release();
  if (words != nullptr) {
    cinder_wipe_free(words, static_cast<size_t>(modulus->length) * sizeof(uint32_t));
  }
  return status;
}

}  // namespace

BnStatus rsa_private_prepare(MontLimbs limbs, const RsaPrivateValue *value,
                             RsaPrivatePrepared *out) {
  memset(out, 0, sizeof(*out));
  out->kernels = limbs;
  const Item items[KEY_INTEGERS] = {value->modulus,  value->public_exponent,
                                    value->private_exponent, value->prime1,
                                    value->prime2,   value->exponent1,
                                    value->exponent2, value->coefficient};
  BnStatus status = BN_OK;
  for (int i = 0; i < KEY_INTEGERS && status == BN_OK; i++) {
    status = bigint_from_octets(items[i].data, items[i].len, &out->key[i]);
  }
  if (status == BN_OK) {
#if defined(__SIZEOF_INT128__)
    if (limbs != MONT_LIMBS_32) {
      const bool fastest = limbs == MONT_LIMBS_64_ADX;
      status = prepare_limbs<uint64_t>(out, fastest && cpu_has_adx(), fastest);
    } else
#endif
    {
      status = prepare_limbs<uint32_t>(out, false, false);
    }
  }
  if (status != BN_OK) {
    rsa_private_release(out);
  }
  return status;
}

void rsa_private_release(RsaPrivatePrepared *key) {
  for (BigInt &integer : key->key) {
    bigint_free(&integer);
  }
  if (key->constants != nullptr) {
    cinder_wipe_free(key->constants, key->constants_size);
  }
  memset(key, 0, sizeof(*key));
}

namespace {

template <typename T>
T *moved(T *pointer, const void *from, void *to) {
  return reinterpret_cast<T *>(static_cast<uint8_t *>(to) +
                               (reinterpret_cast<const uint8_t *>(pointer) -
                                static_cast<const uint8_t *>(from)));
}

// Points the copied constants at |to| instead of |from|, and the CRT's
// exponents at the copied integers.
template <typename Limb>
void move_constants(const void *from, void *to, const BigInt *old_key, const BigInt *new_key) {
  PreparedLimbs<Limb> *p = static_cast<PreparedLimbs<Limb> *>(to);
  p->n.m = moved(p->n.m, from, to);
  p->one = moved(p->one, from, to);
  p->rr = moved(p->rr, from, to);
  p->r_powers = moved(p->r_powers, from, to);
  for (SecretModulus<Limb> &prime : p->crt.prime) {
    prime.mod.m = moved(prime.mod.m, from, to);
    prime.one = moved(prime.one, from, to);
    prime.rr = moved(prime.rr, from, to);
  }
  p->crt.qinv = moved(p->crt.qinv, from, to);
  for (const BigInt *&exponent : p->crt.exponent) {
    exponent = new_key + (exponent - old_key);
  }
}

}  // namespace

size_t rsa_private_copy_size(const RsaPrivatePrepared *key) {
  size_t size = round_up16(sizeof(RsaPrivatePrepared)) + round_up16(key->constants_size);
  for (const BigInt &integer : key->key) {
    size += round_up16(static_cast<size_t>(integer.length) * sizeof(uint32_t));
  }
  return size;
}

const RsaPrivatePrepared *rsa_private_copy(const RsaPrivatePrepared *key, void *memory) {
  uint8_t *next = static_cast<uint8_t *>(memory);
  RsaPrivatePrepared *copy = reinterpret_cast<RsaPrivatePrepared *>(next);
  *copy = *key;
  next += round_up16(sizeof(RsaPrivatePrepared));
  if (key->constants != nullptr) {
    memcpy(next, key->constants, key->constants_size);
    copy->constants = next;
#if defined(__SIZEOF_INT128__)
    if (key->kernels != MONT_LIMBS_32) {
      move_constants<uint64_t>(key->constants, next, key->key, copy->key);
    } else
#endif
    {
      move_constants<uint32_t>(key->constants, next, key->key, copy->key);
    }
    next += round_up16(key->constants_size);
  }
  for (int i = 0; i < KEY_INTEGERS; i++) {
    const BigInt &integer = key->key[i];
    const size_t size = static_cast<size_t>(integer.length) * sizeof(uint32_t);
    copy->key[i] = {integer.length, integer.length,
                    integer.length == 0 ? nullptr : reinterpret_cast<uint32_t *>(next)};
    if (size != 0) {
      memcpy(next, integer.words, size);
    }
    next += round_up16(size);
  }
  return copy;
}

BnStatus rsa_private_block(const RsaPrivatePrepared *key, const uint8_t *in, uint32_t k,
                           uint8_t *out, const CancelCheck *cancel) {
  if (key->unusable != BN_OK) {
    return key->unusable;
  }
#if defined(__SIZEOF_INT128__)
  if (key->kernels != MONT_LIMBS_32) {
    return private_block_limbs<uint64_t>(key, in, k, out, cancel);
  }
#endif
  return private_block_limbs<uint32_t>(key, in, k, out, cancel);
}
