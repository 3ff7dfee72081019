// Modular exponentiation by a left-to-right fixed window over Montgomery
// arithmetic, for public exponents: the window table is built lazily and zero
// windows cost only their squarings, so its time depends on the exponent.
#include "security/engines/mont.h"

#include <string.h>

#include "security/engines/mont_internal.h"
#include "security/engines/mont_kernels.h"
#include "security/engines/mont_walk.h"
#include "security/framework/memory.h"

using namespace mont;

namespace {

// The |width| exponent bits from bit |top| down, as a number.
int32_t window_value(const BigInt *e, int32_t top, int width) {
  int32_t v = 0;
  for (int k = 0; k < width; k++) {
    int bit;
    bigint_get_bit(top - k, e, &bit);
    v = (v << 1) | bit;
  }
  return v;
}


constexpr int kMaxWindowBits = 4;

// The window width for an exponent of |bits| bits.
int window_bits(int32_t bits) {
  if (bits <= 3) {
    return 1;
  }
  if (bits <= 15) {
    return 2;
  }
  if (bits <= 63) {
    return 3;
  }
  return kMaxWindowBits;
}

// The window table over storage the caller owns: entry v holds base^v in
// Montgomery form once present[v] is set.
template <typename Limb>
struct ExpTable {
  int32_t present[1 << kMaxWindowBits] = {};
  Limb *storage = nullptr;
  int32_t size = 0;
  int32_t limbs = 0;

  Limb *entry(int32_t v) { return storage + static_cast<size_t>(v) * limbs; }
  uint32_t built_mask() const {
    uint32_t mask = 0;
    for (int32_t v = 0; v < size; v++) {
      mask |= present[v] != 0 ? 1u << v : 0;
    }
    return mask;
  }
};

// entry[target] = entry[x] * entry[y]; marks target present.
template <typename Limb>
void table_product(ExpTable<Limb> &table, int32_t target, int32_t x, int32_t y,
                   const MontModulus<Limb> &mod, Limb *scratch) {
  mont_mul_limbs(table.entry(x), table.entry(y), mod, table.entry(target), scratch);
  table.present[target] = 1;
}

int32_t highest_power_of_two(int32_t b) { return 1 << (31 - __builtin_clz(static_cast<uint32_t>(b))); }

// Makes entry v present from entries already there: split v into two present
// entries when possible, else peel off its top bits one at a time (building
// the prefixes on the way) until the rest splits. Powers of two are always
// present, so the walk ends.
template <typename Limb>
void table_make_present(ExpTable<Limb> &table, int32_t v, const MontModulus<Limb> &mod,
                        Limb *scratch) {
  if (table.present[v]) {
    return;
  }
  table.present[v] = 1;
  int32_t b = v;
  int32_t prefix = 0;
  int32_t t = highest_power_of_two(b);
  for (;;) {
    for (int32_t i = 1; i <= b / 2; i++) {
      if (table.present[i] && table.present[b - i]) {
        if (b != v) {
          table_product(table, b, i, b - i, mod, scratch);
          table_product(table, v, b, prefix, mod, scratch);
        } else {
          table_product(table, v, i, b - i, mod, scratch);
        }
        return;
      }
    }
    if (b != v && !table.present[prefix + t]) {
      table_product(table, prefix + t, t, prefix, mod, scratch);
    }
    prefix += t;
    b -= t;
    t = highest_power_of_two(b);
  }
}

template <typename Limb>
BnStatus mod_exp_limbs(const BigInt *base, const BigInt *e, const BigInt *m, BigInt *r,
                       const CancelCheck *cancel, bool adx, uint32_t *built_entries) {
  if (cancel_check_yields(cancel)) {
    return ENGINE_CANCELLED;
  }
  uint32_t mu32;
  BnStatus status = bigint_mont_constant(m, &mu32);
  if (status != BN_OK) {
    return status;
  }
  const int32_t n = limbs_for_words<Limb>(m->length);
  const int32_t bits = bigint_bit_length(e);
  const int w = window_bits(bits);

  ExpTable<Limb> table;
  table.size = 1 << w;
  table.limbs = n;
  LimbBlock<Limb> work;
  Limb *lm, *acc, *scratch;
  // The modulus, the accumulator, scratch for the kernels and the conversion
  // (3 * n + 2 limbs) and the table, in one allocation.
  if ((status = work.allocate(static_cast<size_t>(2 * n + kernel_scratch_limbs(n) + n +
                                                  table.size * n))) != BN_OK) {
    goto done;
  }
  lm = work.limbs;
  acc = lm + n;
  scratch = acc + n;
  table.storage = scratch + kernel_scratch_limbs(n) + n;
  load_limbs(m, n, lm);
  {
    const MontModulus<Limb> mod =
        make_modulus<Limb>(lm, n, widen_constant<Limb>(m, mu32), adx);
    if (bigint_compare(base, m) >= 0 || bigint_bit_length(m) < 2) {
      status = BN_NOT_REDUCED;  // m = 1: 1 is not below it
      goto done;
    }
    // Entry 1 by conversion (a long division), entry 0 = R mod m by doubling,
    // the powers of two by squaring.
    load_limbs(base, n, acc);
    mod_shifted_limbs(acc, lm, n, table.entry(1), scratch, scratch + 2 * n + 1);
    table.present[1] = 1;
    mont_one(lm, n, bigint_bit_length(m), table.entry(0), scratch);
    table.present[0] = 1;
    if (cancel_check_yields(cancel)) {
      status = ENGINE_CANCELLED;
      goto done;
    }
    for (int j = 1; j < w; j++) {
      mont_square_limbs(table.entry(1 << (j - 1)), mod, table.entry(1 << j), scratch);
      table.present[1 << j] = 1;
    }

    // Windows aligned at the exponent's top bit.
    int32_t pos = bits - 1;
    int width = pos + 1 < w ? pos + 1 : w;
    int32_t v = window_value(e, pos, width);
    pos -= width;
    table_make_present(table, v, mod, scratch);
    memcpy(acc, table.entry(v), static_cast<size_t>(n) * sizeof(Limb));
    while (pos >= 0) {
      if (cancel_check_yields(cancel)) {
        status = ENGINE_CANCELLED;
        goto done;
      }
      width = pos + 1 < w ? pos + 1 : w;
      for (int k = 0; k < width; k++) {
        mont_square_limbs(acc, mod, acc, scratch);
      }
      v = window_value(e, pos, width);
      pos -= width;
      if (v != 0) {
        table_make_present(table, v, mod, scratch);
        mont_mul_limbs(table.entry(v), acc, mod, acc, scratch);
      }
    }
    // Out of Montgomery form: the product with 1.
    Limb *unit = scratch + kernel_scratch_limbs(n) - n;  // beyond the n + 2 the product uses
    memset(unit, 0, static_cast<size_t>(n) * sizeof(Limb));
    unit[0] = 1;
    mont_mul_limbs(acc, unit, mod, acc, scratch);
    status = store_limbs(acc, n, r);
  }

done:
  if (built_entries != nullptr) {
    *built_entries = table.built_mask();
  }
  work.release();
  return status;
}

}  // namespace


bool mont_limbs64_available() { return kHaveLimbs64; }

bool mont_adx_available() { return kHaveLimbs64 && cpu_has_adx(); }

BnStatus mod_exp_with(MontLimbs limbs, const BigInt *base, const BigInt *e, const BigInt *m,
                      BigInt *r, const CancelCheck *cancel, uint32_t *built_entries) {
#if defined(__SIZEOF_INT128__)
  if (limbs != MONT_LIMBS_32) {
    return mod_exp_limbs<uint64_t>(base, e, m, r, cancel,
                                   limbs == MONT_LIMBS_64_ADX && cpu_has_adx(), built_entries);
  }
#else
  (void)limbs;
#endif
  return mod_exp_limbs<uint32_t>(base, e, m, r, cancel, false, built_entries);
}

BnStatus bigint_mod_exp(const BigInt *base, const BigInt *e, const BigInt *m, BigInt *r,
                        const CancelCheck *cancel) {
  return mod_exp_with(kFastest, base, e, m, r, cancel, nullptr);
}
