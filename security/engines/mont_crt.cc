// The private-key operation by the Chinese remainder theorem (PKCS #1 v2.2,
// RFC 8017 section 5.1.2), and exponentiation by a secret exponent. The key's
// values and every intermediate are secret: the input is reduced modulo each
// prime by Montgomery products (no division), the exponentiations walk
// mont_walk.h's whole-table windows, and the recombination works on limb
// arrays with masks. For 1024-bit primes on processors with AVX-512 IFMA the
// two halves run side by side on the paired kernel (mont_ifma.h).
#include "security/engines/mont_crt.h"

#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "security/engines/mont.h"
#include "security/engines/mont_ifma.h"
#include "security/engines/mont_internal.h"
#include "security/framework/memory.h"

using namespace mont;

namespace {

template <typename Limb>
int32_t secret_modulus_limbs(const BigInt *m) {
  return 3 * limbs_for_words<Limb>(m->length);
}

// Loads m into |storage| and computes its constants; |t| holds 2 * limbs + 2
// limbs. BN_BAD_MODULUS for an even m or m = 1.
template <typename Limb>
BnStatus secret_modulus_setup(const BigInt *m, bool adx, Limb *storage, Limb *t,
                              SecretModulus<Limb> *sm) {
  if (!is_odd(m) || bigint_bit_length(m) < 2) {
    return BN_BAD_MODULUS;
  }
  const int32_t n = limbs_for_words<Limb>(m->length);
  load_limbs(m, n, storage);
  sm->mod = make_modulus<Limb>(storage, n, secret_mont_mu(storage[0]), adx);
  sm->bits = bigint_bit_length(m);
  sm->one = storage + n;
  sm->rr = storage + 2 * n;
  secret_mont_constants(sm->mod, sm->bits, sm->one, sm->rr, t);
  return BN_OK;
}

// The two halves as secret_walk's lanes on the scalar kernels, a step of
// each in turn: the two chains of products are independent, so the processor
// overlaps the latency of one with the work of the other.
template <typename Limb>
struct ScalarPair {
  static constexpr int kLanes = 2;
  ScalarLane<Limb> lane[2];

  void load(const uint32_t *v) {
    lane[0].load(v);
    lane[1].load(v + 1);
  }
  void square() {
    lane[0].square();
    lane[1].square();
  }
  void multiply(const uint32_t *v) {
    lane[0].multiply(v);
    lane[1].multiply(v + 1);
  }
};

// result[s] = base[s]^e[s] mod m[s] on the scalar kernels, bases and results
// in Montgomery form, both halves walked together over the longer walk.
// |work| holds scalar_lane_limbs(limbs, 5) limbs for each half.
template <typename Limb>
BnStatus secret_exp_scalar_pair(const CrtPrepared<Limb> &key, const Limb *const base[2],
                                Limb *const result[2], Limb *work, const CancelCheck *cancel) {
  int32_t bits = 0;
  for (int s = 0; s < 2; s++) {
    const int32_t walk = secret_walk_bits(key.exponent[s], key.prime[s].bits);
    bits = walk > bits ? walk : bits;
  }
  const int w = secret_window_bits(bits);
  const int32_t entries = 1 << w;
  ScalarPair<Limb> pair;
  for (int s = 0; s < 2; s++) {
    const SecretModulus<Limb> &sm = key.prime[s];
    const int32_t n = sm.mod.limbs;
    pair.lane[s] = {&sm.mod, work, entries, work + entries * n, work + (entries + 1) * n,
                    work + (entries + 2) * n};
    pair.lane[s].build(sm.one, base[s]);
    work += scalar_lane_limbs(n, 5);
  }
  BnStatus status = secret_walk(pair, key.exponent, bits, w, cancel);
  for (int s = 0; s < 2; s++) {
    memcpy(result[s], pair.lane[s].acc,
           static_cast<size_t>(key.prime[s].mod.limbs) * sizeof(Limb));
  }
  return status;
}

// result = base^e mod m on the scalar kernels, base and result in Montgomery
// form. |work| holds scalar_lane_limbs(limbs, 5) limbs.
template <typename Limb>
BnStatus secret_exp_scalar(const SecretModulus<Limb> &sm, const Limb *base, const BigInt *e,
                           Limb *result, Limb *work, const CancelCheck *cancel) {
  const int32_t n = sm.mod.limbs;
  const int32_t bits = secret_walk_bits(e, sm.bits);
  const int w = secret_window_bits(bits);
  const int32_t entries = 1 << w;
  ScalarLane<Limb> lane = {&sm.mod, work, entries, work + entries * n, work + (entries + 1) * n,
                           work + (entries + 2) * n};
  lane.build(sm.one, base);
  const BigInt *const exponents[1] = {e};
  BnStatus status = secret_walk(lane, exponents, bits, w, cancel);
  memcpy(result, lane.acc, static_cast<size_t>(n) * sizeof(Limb));
  return status;
}

#if defined(KIT_MONT_IFMA)
// The two halves as secret_walk's lanes on the paired IFMA kernel: a table of
// up to 32 entries per half in the kernel's form.
constexpr int32_t kIfmaMaxEntries = 32;

struct IfmaPair {
  static constexpr int kLanes = 2;
  const IfmaModulus *mod;  // the two moduli
  int32_t entries;
  int32_t stride;  // limbs of an entry
  uint64_t table[2][kIfmaMaxEntries * kIfmaLimbs];
  uint64_t acc[2][kIfmaLimbs];
  uint64_t selected[2][kIfmaLimbs];

  void build(const uint64_t *const one[2], const uint64_t *const base[2]) {
    for (int s = 0; s < 2; s++) {
      memcpy(table[s], one[s], static_cast<size_t>(stride) * sizeof(uint64_t));
      memcpy(table[s] + stride, base[s], static_cast<size_t>(stride) * sizeof(uint64_t));
    }
    for (int32_t v = 2; v < entries; v++) {
      ifma_mont_mul_pair(table[0] + (v - 1) * stride, table[0] + stride, mod[0],
                         table[0] + v * stride, table[1] + (v - 1) * stride, table[1] + stride,
                         mod[1], table[1] + v * stride);
    }
  }
  void load(const uint32_t *v) {
    for (int s = 0; s < 2; s++) {
      ifma_select(table[s], entries, mod[s].vectors, v[s], acc[s]);
    }
  }
  void square() {
    ifma_mont_mul_pair(acc[0], acc[0], mod[0], acc[0], acc[1], acc[1], mod[1], acc[1]);
  }
  void multiply(const uint32_t *v) {
    for (int s = 0; s < 2; s++) {
      ifma_select(table[s], entries, mod[s].vectors, v[s], selected[s]);
    }
    ifma_mont_mul_pair(acc[0], selected[0], mod[0], acc[0], acc[1], selected[1], mod[1], acc[1]);
  }
};

// The kernel's constants of both primes of |key|; |t| holds 2 * limbs + 2
// limbs.
void prepare_ifma(CrtPrepared<uint64_t> *key, uint64_t *t) {
  const int32_t n = key->prime[0].mod.limbs;
  IfmaPrimes &ifma = key->ifma;
  for (int s = 0; s < 2; s++) {
    const SecretModulus<uint64_t> &sm = key->prime[s];
    ifma_modulus_init(sm.mod.m, n, sm.mod.mu, &ifma.mod[s]);
    // lift = 2^(kernel R bits - 64-bit R bits) in Montgomery form; a product
    // with it takes a value from one form to the other.
    mont_power_of_two(sm.mod, sm.one, kIfmaLimbBits * 4 * ifma.mod[s].vectors - 64 * n,
                      ifma.lift[s], t);
    uint64_t lifted_one[kIfmaLimbs];
    mont_mul_limbs(sm.one, ifma.lift[s], sm.mod, lifted_one, t);
    ifma_from_limbs(lifted_one, n, ifma.mod[s].vectors, ifma.one[s]);
    cinder_wipe(lifted_one, sizeof lifted_one);
  }
}

// result[s] = base[s]^e[s] mod m[s] (plain values below m[s]) for the two
// primes of |key| from the bases in 64-bit Montgomery form (R = 2^(64 *
// limbs)); the kernel's R is 2^(52 * its limbs). |t| holds 2 * limbs + 2
// limbs.
BnStatus secret_exp_ifma_pair(const CrtPrepared<uint64_t> &key, const uint64_t *const base[2],
                              uint64_t *const result[2], uint64_t *t,
                              const CancelCheck *cancel) {
  IfmaPair *pair = static_cast<IfmaPair *>(cinder_alloc(sizeof(IfmaPair)));
  if (pair == nullptr) {
    return BN_NO_MEMORY;
  }
  const IfmaPrimes &ifma = key.ifma;
  pair->mod = ifma.mod;
  const int32_t n = key.prime[0].mod.limbs;
  uint64_t lifted[kIfmaLimbs];
  uint64_t kernel_base[2][kIfmaLimbs];
  int32_t bits = 0;
  for (int s = 0; s < 2; s++) {
    mont_mul_limbs(base[s], ifma.lift[s], key.prime[s].mod, lifted, t);
    ifma_from_limbs(lifted, n, ifma.mod[s].vectors, kernel_base[s]);
    const int32_t walk = secret_walk_bits(key.exponent[s], key.prime[s].bits);
    bits = walk > bits ? walk : bits;
  }
  const int window = secret_window_bits(bits);
  pair->entries = 1 << window;
  pair->stride = 4 * ifma.mod[0].vectors;
  const uint64_t *const ones[2] = {ifma.one[0], ifma.one[1]};
  const uint64_t *const bases[2] = {kernel_base[0], kernel_base[1]};
  pair->build(ones, bases);
  BnStatus status = secret_walk(*pair, key.exponent, bits, window, cancel);
  if (status == BN_OK) {
    // Out of the kernel's form: the product with 1 is at most m (m itself
    // standing for 0), which one masked subtraction brings below m.
    uint64_t *unit = pair->selected[0];
    memset(unit, 0, kIfmaLimbs * sizeof(uint64_t));
    unit[0] = 1;
    ifma_mont_mul_pair(pair->acc[0], unit, ifma.mod[0], pair->acc[0], pair->acc[1], unit,
                       ifma.mod[1], pair->acc[1]);
    for (int s = 0; s < 2; s++) {
      ifma_to_limbs(pair->acc[s], ifma.mod[s].vectors, n + 1, t);
      reduce_once<uint64_t>(t, key.prime[s].mod.m, n, result[s]);
    }
  }
  cinder_wipe(lifted, sizeof lifted);
  cinder_wipe(kernel_base, sizeof kernel_base);
  cinder_wipe_free(pair, sizeof(IfmaPair));
  return status;
}
#endif

// base = base * r^e mod m in Montgomery form, r the product of the blinding
// words, formed as a plain integer (a fixed number of word products) and
// brought into Montgomery form as a secret value. |r| and |power| hold limbs
// limbs each; |t| 3 * limbs + 2.
template <typename Limb>
void blind_half(const SecretModulus<Limb> &sm, const CrtBlinding &blinding, Limb *base,
                Limb *r, Limb *power, Limb *t) {
  const int32_t n = sm.mod.limbs;
  if (blinding.count == 0) {
    memcpy(r, sm.one, static_cast<size_t>(n) * sizeof(Limb));
  } else {
    uint32_t product[kCrtMaxBlindingWords] = {blinding.words[0]};
    for (int32_t i = 1; i < blinding.count; i++) {
      uint64_t carry = 0;
      for (int32_t j = 0; j < i; j++) {
        const uint64_t p = static_cast<uint64_t>(product[j]) * blinding.words[i] + carry;
        product[j] = static_cast<uint32_t>(p);
        carry = p >> 32;
      }
      product[i] = static_cast<uint32_t>(carry);
    }
    const BigInt product_value = {blinding.count, blinding.count, product};
    const int32_t product_limbs = limbs_for_words<Limb>(blinding.count);
    Limb plain[kCrtMaxBlindingWords];
    load_limbs(&product_value, product_limbs, plain);
    secret_to_mont(plain, product_limbs, sm.mod, sm.rr, r, t);
    cinder_wipe(product, sizeof product);
    cinder_wipe(plain, sizeof plain);
  }
  mont_pow_public(r, blinding.e, sm.mod, sm.one, power, t);
  mont_mul_limbs(base, power, sm.mod, base, t);
}

// y = a * b + c over limb arrays: a of na limbs, b of nb, c of at most nb
// limbs (zero-extended), y of na + nb limbs.
template <typename Limb>
void mul_add_limbs(const Limb *a, int32_t na, const Limb *b, int32_t nb, const Limb *c,
                   int32_t nc, Limb *y) {
  using Wide = typename LimbTraits<Limb>::Wide;
  memset(y, 0, static_cast<size_t>(na + nb) * sizeof(Limb));
  memcpy(y, c, static_cast<size_t>(nc) * sizeof(Limb));
  for (int32_t i = 0; i < na; i++) {
    Limb carry = 0;
    for (int32_t j = 0; j < nb; j++) {
      const Wide p = static_cast<Wide>(a[i]) * b[j] + y[i + j] + carry;
      y[i + j] = static_cast<Limb>(p);
      carry = static_cast<Limb>(p >> kLimbBits<Limb>);
    }
    // Rows before this one reached y[i + nb - 1] at most, and c lies below
    // y[nb]: the row's carry is the whole of y[i + nb].
    y[i + nb] = carry;
  }
}

}  // namespace

namespace mont {

#if defined(__x86_64__)
// Four limbs a step under a vector mask from a comparison of the entry
// number with the index; the limbs past a multiple of four one at a time.
__attribute__((target("avx2"))) void select_entry64_avx2(const uint64_t *table, int32_t entries,
                                                          int32_t limbs, uint32_t index,
                                                          uint64_t *out) {
  const int32_t vectors = limbs / 4;
  const __m256i wanted = _mm256_set1_epi64x(index);
  for (int32_t j = 0; j < vectors; j++) {
    __m256i acc = _mm256_setzero_si256();
    __m256i current = _mm256_setzero_si256();
    for (int32_t v = 0; v < entries; v++) {
      const __m256i mask = _mm256_cmpeq_epi64(current, wanted);
      const __m256i entry = _mm256_loadu_si256(
          reinterpret_cast<const __m256i *>(table + static_cast<size_t>(v) * limbs + 4 * j));
      acc = _mm256_or_si256(acc, _mm256_and_si256(entry, mask));
      current = _mm256_add_epi64(current, _mm256_set1_epi64x(1));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * j), acc);
  }
  for (int32_t j = 4 * vectors; j < limbs; j++) {
    uint64_t acc = 0;
    for (int32_t v = 0; v < entries; v++) {
      acc |= table[static_cast<size_t>(v) * limbs + j] &
             mask_equal<uint64_t>(static_cast<uint32_t>(v), index);
    }
    out[j] = acc;
  }
}
#endif

void select_entry64(const uint64_t *table, int32_t entries, int32_t limbs, uint32_t index,
                    uint64_t *out) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    select_entry64_avx2(table, entries, limbs, index, out);
    return;
  }
#endif
  select_entry(table, entries, limbs, index, out);
}

template <typename Limb>
int32_t crt_prepared_limbs(const CrtKey &key) {
  return secret_modulus_limbs<Limb>(key.p) + secret_modulus_limbs<Limb>(key.q) +
         limbs_for_words<Limb>(key.p->length);
}

template <typename Limb>
BnStatus crt_prepare(const CrtKey &key, bool adx, bool ifma, Limb *storage,
                     CrtPrepared<Limb> *out) {
  const int32_t np = limbs_for_words<Limb>(key.p->length);
  const int32_t nq = limbs_for_words<Limb>(key.q->length);
  const int32_t nmax = np > nq ? np : nq;
  const int32_t nqinv = limbs_for_words<Limb>(key.qInv->length);
  // Scratch: the loaded q^-1, then the kernels' working limbs.
  LimbBlock<Limb> scratch;
  BnStatus status = scratch.allocate(static_cast<size_t>(nqinv + 3 * nmax + 2));
  if (status != BN_OK) {
    return status;
  }
  Limb *loaded = scratch.limbs;
  Limb *t = loaded + nqinv;
  const BigInt *const primes[2] = {key.p, key.q};
  out->exponent[0] = key.dP;
  out->exponent[1] = key.dQ;
  out->paired = false;
  Limb *next = storage;
  for (int s = 0; s < 2; s++) {
    if ((status = secret_modulus_setup(primes[s], adx, next, t, &out->prime[s])) != BN_OK) {
      goto done;
    }
    next += secret_modulus_limbs<Limb>(primes[s]);
  }
  // q^-1 may be of any size (a key with an unreduced qInv): in by
  // secret_to_mont.
  out->qinv = next;
  load_limbs(key.qInv, nqinv, loaded);
  secret_to_mont(loaded, nqinv, out->prime[0].mod, out->prime[0].rr, out->qinv, t);
#if defined(KIT_MONT_IFMA)
  if constexpr (sizeof(Limb) == sizeof(uint64_t)) {
    out->paired = ifma && np == nq && ifma_vectors_for(np) != 0 && cpu_has_ifma();
    if (out->paired) {
      prepare_ifma(out, t);
    }
  }
#endif
  (void)ifma;

done:
  scratch.release();
  return status;
}

template <typename Limb>
BnStatus crt_prepared_exp(const Limb *x, int32_t x_limbs, const CrtPrepared<Limb> &key,
                          const CrtBlinding *blinding, Limb *y, const CancelCheck *cancel) {
  if (cancel_check_yields(cancel)) {
    return ENGINE_CANCELLED;
  }
  const SecretModulus<Limb> *sm = key.prime;
  const int32_t np = sm[0].mod.limbs;
  const int32_t nq = sm[1].mod.limbs;
  const int32_t nmax = np > nq ? np : nq;
  // Per half the input and the result; then h, the working limbs of an
  // exponentiation and the scratch.
  LimbBlock<Limb> block;
  BnStatus status = block.allocate(
      static_cast<size_t>(3 * np + 2 * nq + scalar_lane_limbs(np, 5) + scalar_lane_limbs(nq, 5) +
                          3 * nmax + 2));
  if (status != BN_OK) {
    return status;
  }
  Limb *input[2], *result[2];
  input[0] = block.limbs;
  result[0] = input[0] + np;
  input[1] = result[0] + np;
  result[1] = input[1] + nq;
  Limb *h = result[1] + nq;
  Limb *work = h + np;
  Limb *t = work + scalar_lane_limbs(np, 5) + scalar_lane_limbs(nq, 5);
  for (int s = 0; s < 2; s++) {
    secret_to_mont(x, x_limbs, sm[s].mod, sm[s].rr, input[s], t);
    if (blinding != nullptr) {
      blind_half(sm[s], *blinding, input[s], result[s], work, t);
    }
  }
#if defined(KIT_MONT_IFMA)
  if constexpr (sizeof(Limb) == sizeof(uint64_t)) {
    if (key.paired) {
      const uint64_t *const bases[2] = {input[0], input[1]};
      uint64_t *const results[2] = {result[0], result[1]};
      if ((status = secret_exp_ifma_pair(key, bases, results, t, cancel)) != BN_OK) {
        goto done;
      }
    }
  }
#endif
  if (!key.paired) {
    const Limb *const bases[2] = {input[0], input[1]};
    if ((status = secret_exp_scalar_pair(key, bases, result, work, cancel)) != BN_OK) {
      goto done;
    }
    for (int s = 0; s < 2; s++) {
      mont_from_limbs(result[s], sm[s].mod, result[s], t);
    }
  }
  if (cancel_check_yields(cancel)) {
    status = ENGINE_CANCELLED;
    goto done;
  }
  {
    // h = (m1 - m2) * qInv mod p in Montgomery form: m2 may be of any size
    // (q above p), so it goes in by secret_to_mont; m1 < p by a product with
    // R^2.
    const MontModulus<Limb> &modp = sm[0].mod;
    Limb *m2 = input[0];  // the input's Montgomery form is no longer needed
    secret_to_mont(result[1], nq, modp, sm[0].rr, m2, t);
    mont_mul_limbs(result[0], sm[0].rr, modp, result[0], t);
    mod_sub_limbs(result[0], m2, modp.m, np, result[0]);
    mont_mul_limbs(result[0], key.qinv, modp, h, t);
    mont_from_limbs(h, modp, h, t);
    // y = m2 + h * q.
    mul_add_limbs(h, np, sm[1].mod.m, nq, result[1], nq, y);
  }

done:
  block.release();
  return status;
}

template <typename Limb>
BnStatus crt_limbs(const Limb *x, int32_t x_limbs, const CrtKey &key,
                   const CrtBlinding *blinding, bool adx, bool ifma, Limb *y,
                   const CancelCheck *cancel) {
  if (cancel_check_yields(cancel)) {
    return ENGINE_CANCELLED;
  }
  LimbBlock<Limb> storage;
  BnStatus status = storage.allocate(static_cast<size_t>(crt_prepared_limbs<Limb>(key)));
  if (status != BN_OK) {
    return status;
  }
  CrtPrepared<Limb> prepared;
  if ((status = crt_prepare(key, adx, ifma, storage.limbs, &prepared)) == BN_OK) {
    status = crt_prepared_exp(x, x_limbs, prepared, blinding, y, cancel);
  }
  cinder_wipe(&prepared, sizeof prepared);
  storage.release();
  return status;
}

template <typename Limb>
BnStatus secret_exp_limbs(const Limb *x, int32_t x_limbs, const BigInt *e, const BigInt *m,
                          bool adx, Limb *y, const CancelCheck *cancel) {
  if (cancel_check_yields(cancel)) {
    return ENGINE_CANCELLED;
  }
  const int32_t n = limbs_for_words<Limb>(m->length);
  LimbBlock<Limb> block;
  BnStatus status = block.allocate(
      static_cast<size_t>(secret_modulus_limbs<Limb>(m) + n + scalar_lane_limbs(n, 5) + 3 * n + 2));
  if (status != BN_OK) {
    return status;
  }
  SecretModulus<Limb> sm;
  Limb *base = block.limbs + secret_modulus_limbs<Limb>(m);
  Limb *work = base + n;
  Limb *t = work + scalar_lane_limbs(n, 5);
  if ((status = secret_modulus_setup(m, adx, block.limbs, t, &sm)) == BN_OK) {
    secret_to_mont(x, x_limbs, sm.mod, sm.rr, base, t);
    if ((status = secret_exp_scalar(sm, base, e, y, work, cancel)) == BN_OK) {
      mont_from_limbs(y, sm.mod, y, t);
    }
  }
  block.release();
  return status;
}

template int32_t crt_prepared_limbs<uint32_t>(const CrtKey &);
template BnStatus crt_prepare<uint32_t>(const CrtKey &, bool, bool, uint32_t *, CrtPrepared<uint32_t> *);
template BnStatus crt_prepared_exp<uint32_t>(const uint32_t *, int32_t, const CrtPrepared<uint32_t> &,
                                           const CrtBlinding *, uint32_t *, const CancelCheck *);
template BnStatus crt_limbs<uint32_t>(const uint32_t *, int32_t, const CrtKey &,
                                      const CrtBlinding *, bool, bool, uint32_t *,
                                      const CancelCheck *);
template BnStatus secret_exp_limbs<uint32_t>(const uint32_t *, int32_t, const BigInt *,
                                             const BigInt *, bool, uint32_t *,
                                             const CancelCheck *);
#if defined(__SIZEOF_INT128__)
template int32_t crt_prepared_limbs<uint64_t>(const CrtKey &);
template BnStatus crt_prepare<uint64_t>(const CrtKey &, bool, bool, uint64_t *, CrtPrepared<uint64_t> *);
template BnStatus crt_prepared_exp<uint64_t>(const uint64_t *, int32_t, const CrtPrepared<uint64_t> &,
                                           const CrtBlinding *, uint64_t *, const CancelCheck *);
template BnStatus crt_limbs<uint64_t>(const uint64_t *, int32_t, const CrtKey &,
                                      const CrtBlinding *, bool, bool, uint64_t *,
                                      const CancelCheck *);
template BnStatus secret_exp_limbs<uint64_t>(const uint64_t *, int32_t, const BigInt *,
                                             const BigInt *, bool, uint64_t *,
                                             const CancelCheck *);
#endif

}  // namespace mont

namespace {

// The BigInt faces of the limb functions, with the kernels of |limbs|.
template <typename Limb>
BnStatus crt_exp_limbs(const BigInt *x, const CrtKey &key, bool adx, bool ifma, BigInt *r,
                       const CancelCheck *cancel) {
  const int32_t nx = limbs_for_words<Limb>(x->length);
  const int32_t ny = crt_result_limbs<Limb>(key);
  LimbBlock<Limb> block;
  BnStatus status = block.allocate(static_cast<size_t>(nx + ny));
  if (status != BN_OK) {
    return status;
  }
  load_limbs(x, nx, block.limbs);
  if ((status = crt_limbs(block.limbs, nx, key, nullptr, adx, ifma, block.limbs + nx, cancel)) ==
      BN_OK) {
    status = store_limbs(block.limbs + nx, ny, r);
  }
  block.release();
  return status;
}

template <typename Limb>
BnStatus secret_exp_bigint(const BigInt *x, const BigInt *e, const BigInt *m, bool adx,
                           BigInt *r, const CancelCheck *cancel) {
  const int32_t nx = limbs_for_words<Limb>(x->length);
  const int32_t n = limbs_for_words<Limb>(m->length);
  LimbBlock<Limb> block;
  BnStatus status = block.allocate(static_cast<size_t>(nx + n));
  if (status != BN_OK) {
    return status;
  }
  load_limbs(x, nx, block.limbs);
  if ((status = secret_exp_limbs(block.limbs, nx, e, m, adx, block.limbs + nx, cancel)) ==
      BN_OK) {
    status = store_limbs(block.limbs + nx, n, r);
  }
  block.release();
  return status;
}

}  // namespace

BnStatus crt_exp_with(MontLimbs limbs, const BigInt *x, const BigInt *p, const BigInt *q,
                      const BigInt *dP, const BigInt *dQ, const BigInt *qInv, BigInt *r,
                      const CancelCheck *cancel) {
  const CrtKey key = {p, q, dP, dQ, qInv};
#if defined(__SIZEOF_INT128__)
  if (limbs != MONT_LIMBS_32) {
    const bool fastest = limbs == MONT_LIMBS_64_ADX;
    return crt_exp_limbs<uint64_t>(x, key, fastest && cpu_has_adx(), fastest, r, cancel);
  }
#else
  (void)limbs;
#endif
  return crt_exp_limbs<uint32_t>(x, key, false, false, r, cancel);
}

BnStatus crt_half_with(MontLimbs limbs, const BigInt *base, const BigInt *e, const BigInt *m,
                       BigInt *r, const CancelCheck *cancel) {
#if defined(__SIZEOF_INT128__)
  if (limbs != MONT_LIMBS_32) {
    return secret_exp_bigint<uint64_t>(base, e, m, limbs == MONT_LIMBS_64_ADX && cpu_has_adx(),
                                       r, cancel);
  }
#else
  (void)limbs;
#endif
  return secret_exp_bigint<uint32_t>(base, e, m, false, r, cancel);
}

BnStatus bigint_crt_exp(const BigInt *x, const BigInt *p, const BigInt *q, const BigInt *dP,
                        const BigInt *dQ, const BigInt *qInv, BigInt *r,
                        const CancelCheck *cancel) {
  return crt_exp_with(kFastest, x, p, q, dP, dQ, qInv, r, cancel);
}
