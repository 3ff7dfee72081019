// The private-key operation by the Chinese remainder theorem (PKCS #1 v2.2,
// RFC 8017 section 5.1.2): the two half-size exponentiations, side by side
// on the IFMA kernel for 1024-bit primes where the processor has it.
#include "security/engines/mont.h"

#include <string.h>

#include "security/engines/mont_internal.h"
#include "security/engines/mont_kernels.h"
#include "security/framework/memory.h"
#include "security/engines/mont_ifma.h"

using namespace mont;

#if defined(KIT_MONT_IFMA)
BnStatus crt_halves_ifma(const BigInt *const base[2], const BigInt *const e[2],
                         const BigInt *const m[2], BigInt *const r[2],
                         const CancelCheck *cancel) {
  if (cancel_check_yields(cancel)) {
    return ENGINE_CANCELLED;
  }
  // Per half: the table (entry v = base^v in Montgomery form, all built: a
  // long exponent's windows need nearly every one) and the accumulator.
  constexpr int kWindow = 5;
  constexpr int32_t kEntries = 1 << kWindow;
  constexpr size_t kHalfLimbs = (kEntries + 1) * kIfmaLimbs;
  struct Work {
    IfmaModulus mod[2];
    uint64_t half[2][kHalfLimbs];
    uint64_t unit[kIfmaLimbs];
  };
  Work *work = static_cast<Work *>(cinder_alloc(sizeof(Work)));
  if (work == nullptr) {
    return BN_NO_MEMORY;
  }
  BigInt converted;
  bigint_init(&converted);
  uint64_t *table[2], *acc[2];
  BnStatus status = BN_OK;
  uint32_t one_word = 1;
  const BigInt one = {1, 1, &one_word};
  int32_t bits = 0;
  for (int s = 0; s < 2; s++) {
    uint32_t mu32;
    if ((status = bigint_mont_constant(m[s], &mu32)) != BN_OK) {
      goto done;
    }
    ifma_modulus_init(m[s], widen_constant<uint64_t>(m[s], mu32), &work->mod[s]);
    table[s] = work->half[s];
    acc[s] = table[s] + kEntries * kIfmaLimbs;
    const BigInt *initial[2] = {&one, base[s]};
    for (int32_t v = 0; v < 2; v++) {
      if ((status = to_mont_shifted(initial[v], m[s], kIfmaLimbs * kIfmaLimbBits, &converted)) !=
          BN_OK) {
        goto done;
      }
      ifma_load(&converted, table[s] + v * kIfmaLimbs);
    }
    const int32_t e_bits = bigint_bit_length(e[s]);
    bits = e_bits > bits ? e_bits : bits;
  }
  if (cancel_check_yields(cancel)) {
    status = ENGINE_CANCELLED;
    goto done;
  }
  for (int32_t v = 2; v < kEntries; v++) {
    ifma_mont_mul_pair(table[0] + (v - 1) * kIfmaLimbs, table[0] + kIfmaLimbs, work->mod[0],
                       table[0] + v * kIfmaLimbs, table[1] + (v - 1) * kIfmaLimbs,
                       table[1] + kIfmaLimbs, work->mod[1], table[1] + v * kIfmaLimbs);
  }
  {
    // The windows of both exponents aligned at the top bit of the longer
    // one; the shorter one's leading windows are 0, entry 0 being 1.
    int32_t pos = bits - 1;
    int width = pos + 1 < kWindow ? pos + 1 : kWindow;
    for (int s = 0; s < 2; s++) {
      memcpy(acc[s], table[s] + window_value(e[s], pos, width) * kIfmaLimbs,
             kIfmaLimbs * sizeof(uint64_t));
    }
    pos -= width;
    while (pos >= 0) {
      if (cancel_check_yields(cancel)) {
        status = ENGINE_CANCELLED;
        goto done;
      }
      width = pos + 1 < kWindow ? pos + 1 : kWindow;
      for (int k = 0; k < width; k++) {
        ifma_mont_mul_pair(acc[0], acc[0], work->mod[0], acc[0], acc[1], acc[1], work->mod[1],
                           acc[1]);
      }
      const uint64_t *entry0 = table[0] + window_value(e[0], pos, width) * kIfmaLimbs;
      const uint64_t *entry1 = table[1] + window_value(e[1], pos, width) * kIfmaLimbs;
      pos -= width;
      ifma_mont_mul_pair(acc[0], entry0, work->mod[0], acc[0], acc[1], entry1, work->mod[1],
                         acc[1]);
    }
  }
  // Out of Montgomery form: the product with 1 is at most m, and m itself
  // stands for 0.
  memset(work->unit, 0, sizeof(work->unit));
  work->unit[0] = 1;
  ifma_mont_mul_pair(acc[0], work->unit, work->mod[0], acc[0], acc[1], work->unit, work->mod[1],
                     acc[1]);
  for (int s = 0; s < 2 && status == BN_OK; s++) {
    if ((status = ifma_store(acc[s], r[s])) == BN_OK && bigint_compare(r[s], m[s]) == 0) {
      status = bigint_set_word(0, r[s]);
    }
  }

done:
  cinder_wipe_free(work, sizeof(Work));
  bigint_free(&converted);
  return status;
}
#endif

namespace {

// The private-key halves: side by side on the IFMA kernel where it serves
// both primes, else one after the other.
BnStatus crt_halves(const BigInt *x, const BigInt *p, const BigInt *q, const BigInt *dP,
                    const BigInt *dQ, BigInt *m1, BigInt *m2, const CancelCheck *cancel) {
  BigInt t;
  bigint_init(&t);
  BnStatus status;
#if defined(KIT_MONT_IFMA)
  if (p->length == kIfmaModulusWords && q->length == kIfmaModulusWords && cpu_has_ifma()) {
    BigInt u;
    bigint_init(&u);
    const BigInt *const base[2] = {&t, &u};
    const BigInt *const e[2] = {dP, dQ};
    const BigInt *const m[2] = {p, q};
    BigInt *const r[2] = {m1, m2};
    if ((status = bigint_mod(x, p, &t)) == BN_OK && (status = bigint_mod(x, q, &u)) == BN_OK) {
      status = crt_halves_ifma(base, e, m, r, cancel);
    }
    bigint_free(&u);
    bigint_free(&t);
    return status;
  }
#endif
  if ((status = bigint_mod(x, p, &t)) == BN_OK &&
      (status = crt_half_with(kFastest, &t, dP, p, m1, cancel, nullptr)) == BN_OK &&
      (status = bigint_mod(x, q, &t)) == BN_OK) {
    status = crt_half_with(kFastest, &t, dQ, q, m2, cancel, nullptr);
  }
  bigint_free(&t);
  return status;
}

}  // namespace

BnStatus bigint_crt_exp(const BigInt *x, const BigInt *p, const BigInt *q, const BigInt *dP,
                        const BigInt *dQ, const BigInt *qInv, BigInt *r,
                        const CancelCheck *cancel) {
  if (cancel_check_yields(cancel)) {
    return ENGINE_CANCELLED;
  }
  BigInt t, m1, m2, h;
  bigint_init(&t);
  bigint_init(&m1);
  bigint_init(&m2);
  bigint_init(&h);
  BnStatus status;
  if ((status = crt_halves(x, p, q, dP, dQ, &m1, &m2, cancel)) != BN_OK ||
      (status = bigint_mod_sub(&m1, &m2, p, &t)) != BN_OK) {
    goto done;
  }
  if (cancel_check_yields(cancel)) {
    status = ENGINE_CANCELLED;
    goto done;
  }
  if ((status = bigint_mod_mul(&t, qInv, p, &h)) != BN_OK ||
      (status = bigint_mul(&h, q, r)) != BN_OK) {
    goto done;
  }
  status = bigint_add_to(&m2, r);

done:
  bigint_free(&t);
  bigint_free(&m1);
  bigint_free(&m2);
  bigint_free(&h);
  return status;
}

