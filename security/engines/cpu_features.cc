/*
 * Reports whether BMI2 with ADX, and AVX-512 F, VL and IFMA, are present, each computed once on
 * the first call into a function-local static; off x86-64, or with the matching KIT_CPU_WITHOUT_
 * macro defined, the answer is false.
 */
#include "security/engines/cpu_features.h"

#if defined(__x86_64__) && defined(__clang__)
#include <cpuid.h>
#endif

#if defined(__x86_64__) && !defined(KIT_CPU_WITHOUT_ADX)
#if defined(__clang__)
// clang knows no "adx" feature name: leaf 7 EBX bits 8 and 19 are BMI2 and ADX.
bool cpu_has_adx() {
  static const bool has = [] {
    // On a processor whose highest cpuid leaf is below 7, __get_cpuid_count fails, so the answer
    // is false.
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & (1u << 8)) &&
           (ebx & (1u << 19));
  }();
  return has;
}
#else
bool cpu_has_adx() {
  static const bool has = __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("adx");
  return has;
}
#endif
#else
bool cpu_has_adx() { return false; }
#endif

#if defined(__x86_64__) && !defined(KIT_CPU_WITHOUT_IFMA)
bool cpu_has_ifma() {
  static const bool has = __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512ifma");
  return has;
}
#else
bool cpu_has_ifma() { return false; }
#endif
