// cpu_features.h: which optional instruction sets this processor offers the
// Montgomery kernels, asked once and remembered.
//
// A benchmark may compile cpu_features.cc into itself with
// KIT_CPU_WITHOUT_IFMA (and KIT_CPU_WITHOUT_ADX) defined, which replaces the
// library's copy and makes the kernels act as on a processor without them.
#ifndef KIT_SECURITY_ENGINES_CPU_FEATURES_H
#define KIT_SECURITY_ENGINES_CPU_FEATURES_H

// Whether this processor has BMI2 and ADX (mulx, adcx, adox).
bool cpu_has_adx();
// Whether this processor has AVX-512 F, VL and IFMA.
bool cpu_has_ifma();

#endif  // KIT_SECURITY_ENGINES_CPU_FEATURES_H
