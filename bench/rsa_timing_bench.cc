// A dudect-style leak test (Reparaz, Balasch, Verbauwhede, "Dude, is my code
// constant time?", DATE 2017) of PreMasterSecret.decryptAndUnpad through the
// natives: the calls of two classes of inputs run in random interleaved
// order, each timed alone, and Welch's t compares the classes over all
// samples and over the samples below several percentiles (cropping the long
// tail that interrupts add). |t| above 4.5 means the time tells the classes
// apart.
//
// Three comparisons at 1024 and 2048 bits:
// - ciphertexts: one key; small ciphertexts (a value below 2^64) against
//   random ones below n;
// - exponents: random ciphertexts under two keys whose CRT exponents have
//   many zero windows (one nibble in eight nonzero) against keys with none.
//   The keys' public exponents (e follows from dP and dQ, so it is as long as
//   n; the private operation uses it to blind and to check, in time that may
//   follow its bits, which are public) are picked with the same length and
//   the same number of one bits, so that only the private exponents differ.
// - control: the same with two keys whose exponents are both dense. Two keys
//   still differ in public work (where e's one bits fall steers the branches
//   of the blinding and of the check, and n enters the blinding inverse), so
//   this row is the |t| that different keys give with no difference in
//   density; the exponent row is to be read beside it.
//
// Usage: rsa_timing_bench [samples per comparison, default 20000].
#include <gmp.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/natives_bench_util.h"
#include "security/engines/cpu_features.h"

using namespace natives_bench;

namespace {

double now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e9 + ts.tv_nsec;
}

// Welch's t of the samples of class 0 against class 1 below |limit|.
double welch_t(const std::vector<double> &time, const std::vector<int> &cls, double limit) {
  double n[2] = {0, 0}, mean[2] = {0, 0}, m2[2] = {0, 0};
  for (size_t i = 0; i < time.size(); i++) {
    if (time[i] > limit) continue;
    const int c = cls[i];
    n[c] += 1;
    const double delta = time[i] - mean[c];
    mean[c] += delta / n[c];
    m2[c] += delta * (time[i] - mean[c]);
  }
  if (n[0] < 2 || n[1] < 2) return 0;
  const double v0 = m2[0] / (n[0] - 1), v1 = m2[1] / (n[1] - 1);
  return (mean[0] - mean[1]) / sqrt(v0 / n[0] + v1 / n[1]);
}

// Times |samples| calls, class by coin toss; inputs[c] gives class c's next
// (key, block). Prints t over all samples and cropped at percentiles.
template <typename Input>
void compare(const char *what, int samples, std::mt19937_64 &rng, Input input) {
  std::vector<double> time;
  std::vector<int> cls;
  const int warm_up = samples / 20;
  for (int i = 0; i < warm_up + samples; i++) {
    const int c = static_cast<int>(rng() & 1);
    std::pair<Handle *, Bytes> call_input = input(c);
    const double start = now_ns();
    decrypt_and_unpad(call_input.first, call_input.second);
    const double elapsed = now_ns() - start;
    if (i >= warm_up) {
      time.push_back(elapsed);
      cls.push_back(c);
    }
  }
  std::vector<double> sorted = time;
  std::sort(sorted.begin(), sorted.end());
  double worst = 0;
  std::string cropped;
  for (double percentile : {0.5, 0.75, 0.9, 0.99}) {
    const double t = welch_t(time, cls, sorted[static_cast<size_t>(percentile * (sorted.size() - 1))]);
    worst = std::max(worst, fabs(t));
    char part[48];
    snprintf(part, sizeof part, "  p%02.0f %6.2f", percentile * 100, t);
    cropped += part;
  }
  const double all = welch_t(time, cls, sorted.back());
  worst = std::max(worst, fabs(all));
  printf("%-34s median %8.1f us   t all %6.2f%s   max |t| %5.2f %s\n", what,
         sorted[sorted.size() / 2] / 1e3, all, cropped.c_str(), worst,
         worst > 4.5 ? "LEAK" : "ok");
  fflush(stdout);
}

BIGNUM *bn_of(const mpz_t z) {
  char *hex = mpz_get_str(nullptr, 16, z);
  BIGNUM *bn = nullptr;
  BN_hex2bn(&bn, hex);
  free(hex);
  return bn;
}

// A random odd exponent of |bits| bits: every nibble nonzero (dense), or one
// nibble in eight nonzero (sparse).
void exponent_of(int bits, bool sparse, gmp_randstate_t state, mpz_t out) {
  mpz_set_ui(out, 0);
  for (int nibble = 0; nibble * 4 < bits; nibble++) {
    unsigned v = 0;
    if (!sparse || nibble % 8 == 0 || (nibble + 1) * 4 >= bits) {
      while (v == 0) v = static_cast<unsigned>(gmp_urandomm_ui(state, 16));
    }
    for (int k = 0; k < 4 && nibble * 4 + k < bits; k++) {
      if ((v >> k) & 1) mpz_setbit(out, nibble * 4 + k);
    }
  }
  mpz_setbit(out, 0);
  mpz_setbit(out, bits - 1);
}

struct Key {
  RSA *rsa = nullptr;
  int e_bits = 0, e_ones = 0;
};

// A key of |bits| bits whose dP and dQ are chosen (dense or sparse) and e
// follows from them: e = dP^-1 mod (p - 1) and dQ^-1 mod (q - 1), which agree
// modulo gcd(p - 1, q - 1) = 2.
Key key_with_exponents(int bits, bool sparse, gmp_randstate_t state) {
  mpz_t p, q, p1, q1, g, dp, dq, ep, eq, e, d, lambda, t, n, qinv;
  mpz_inits(p, q, p1, q1, g, dp, dq, ep, eq, e, d, lambda, t, n, qinv, nullptr);
  for (;;) {
    for (mpz_t *prime : {&p, &q}) {
      mpz_urandomb(*prime, state, bits / 2);
      mpz_setbit(*prime, bits / 2 - 1);
      mpz_setbit(*prime, bits / 2 - 2);
      mpz_nextprime(*prime, *prime);
    }
    mpz_sub_ui(p1, p, 1);
    mpz_sub_ui(q1, q, 1);
    mpz_gcd(g, p1, q1);
    if (mpz_cmp_ui(g, 2) != 0 || mpz_sizeinbase(p, 2) != static_cast<size_t>(bits / 2) ||
        mpz_sizeinbase(q, 2) != static_cast<size_t>(bits / 2)) {
      continue;
    }
    bool found = false;
    for (int tries = 0; tries < 100 && !found; tries++) {
      exponent_of(bits / 2 - 1, sparse, state, dp);
      exponent_of(bits / 2 - 1, sparse, state, dq);
      found = mpz_invert(ep, dp, p1) != 0 && mpz_invert(eq, dq, q1) != 0;
    }
    if (!found) continue;
    // e = ep + (p - 1) * k with k = ((eq - ep) / 2) * ((p - 1) / 2)^-1 mod (q - 1) / 2.
    mpz_sub(t, eq, ep);
    mpz_divexact_ui(t, t, 2);
    mpz_divexact_ui(g, p1, 2);
    mpz_divexact_ui(lambda, q1, 2);
    mpz_invert(g, g, lambda);
    mpz_mul(t, t, g);
    mpz_mod(t, t, lambda);
    mpz_mul(e, t, p1);
    mpz_add(e, e, ep);
    mpz_lcm(lambda, p1, q1);
    if (mpz_invert(d, e, lambda) == 0) continue;
    break;
  }
  mpz_mul(n, p, q);
  mpz_invert(qinv, q, p);
  Key key;
  key.rsa = RSA_new();
  RSA_set0_key(key.rsa, bn_of(n), bn_of(e), bn_of(d));
  RSA_set0_factors(key.rsa, bn_of(p), bn_of(q));
  RSA_set0_crt_params(key.rsa, bn_of(dp), bn_of(dq), bn_of(qinv));
  key.e_bits = static_cast<int>(mpz_sizeinbase(e, 2));
  key.e_ones = static_cast<int>(mpz_popcount(e));
  mpz_clears(p, q, p1, q1, g, dp, dq, ep, eq, e, d, lambda, t, n, qinv, nullptr);
  return key;
}

// Two keys, the first with dense CRT exponents and the second with dense or
// sparse ones, whose public exponents have the same length and the same
// number of one bits.
std::pair<Key, Key> matched_keys(int bits, bool second_sparse, gmp_randstate_t state) {
  std::vector<Key> made[2];
  for (;;) {
    for (int second = 0; second < 2; second++) {
      Key key = key_with_exponents(bits, second == 1 && second_sparse, state);
      for (Key &other : made[1 - second]) {
        if (other.e_bits == key.e_bits && other.e_ones == key.e_ones) {
          std::pair<Key, Key> chosen = second == 1 ? std::make_pair(other, key)
                                                   : std::make_pair(key, other);
          other.rsa = nullptr;
          for (std::vector<Key> &list : made) {
            for (Key &unused : list) RSA_free(unused.rsa);
          }
          return chosen;
        }
      }
      made[second].push_back(key);
    }
  }
}

Bytes random_below(const BIGNUM *n, std::mt19937_64 &rng) {
  Bytes block(BN_num_bytes(n));
  for (uint8_t &b : block) b = static_cast<uint8_t>(rng());
  block[0] = 0;  // below n
  return block;
}

}  // namespace

int main(int argc, char **argv) {
  const int samples = argc > 1 ? atoi(argv[1]) : 20000;
  std::mt19937_64 rng(20261212);
  gmp_randstate_t state;
  gmp_randinit_default(state);
  gmp_randseed_ui(state, 1212);
  printf("decryptAndUnpad through the natives, %d samples a comparison; |t| > 4.5: leak\n"
         "kernels: AVX-512 IFMA %s, BMI2/ADX %s\n",
         samples, cpu_has_ifma() ? "used" : "not used", cpu_has_adx() ? "used" : "not used");
  for (int bits : {1024, 2048}) {
    RSA *rsa = RSA_new();
    BIGNUM *e = BN_new();
    BN_set_word(e, 65537);
    RSA_generate_key_ex(rsa, bits, e, nullptr);
    BN_free(e);
    Handle *key = private_key_object(pkcs8_of(rsa));
    const BIGNUM *n = RSA_get0_n(rsa);
    char what[64];
    snprintf(what, sizeof what, "%d small vs random ciphertexts", bits);
    compare(what, samples, rng, [&](int c) {
      Bytes block = random_below(n, rng);
      if (c == 0) std::fill(block.begin(), block.end() - 8, 0);
      return std::make_pair(key, block);
    });
    RSA_free(rsa);

    for (bool sparse : {true, false}) {
      std::pair<Key, Key> keys = matched_keys(bits, sparse, state);
      Handle *objects[2] = {private_key_object(pkcs8_of(keys.first.rsa)),
                            private_key_object(pkcs8_of(keys.second.rsa))};
      snprintf(what, sizeof what, sparse ? "%d dense vs sparse CRT exponents"
                                         : "%d dense vs dense (control)", bits);
      compare(what, samples, rng, [&](int c) {
        return std::make_pair(objects[c], random_below(RSA_get0_n(keys.first.rsa), rng));
      });
      RSA_free(keys.first.rsa);
      RSA_free(keys.second.rsa);
    }
    javai_release_all();
  }
  gmp_randclear(state);
  return 0;
}
