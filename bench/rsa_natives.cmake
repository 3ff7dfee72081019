# rsa_natives_bench_*: RSA through the natives against OpenSSL's low-level
# calls, once per kernel choice: the processor's own, with AVX-512 IFMA
# masked, and with BMI2/ADX masked too (cpu_features.cc compiled into the
# program with its masks replaces the library's copy; OpenSSL gets the same
# masks through OPENSSL_ia32cap).
set(rsa_natives_bench_variants auto bmi2_adx portable)
set(rsa_natives_bench_auto_defs "")
set(rsa_natives_bench_bmi2_adx_defs KIT_CPU_WITHOUT_IFMA KIT_BENCH_KERNELS="bmi2-adx"
    KIT_BENCH_OPENSSL_CAP=":~0x200000")
set(rsa_natives_bench_portable_defs KIT_CPU_WITHOUT_IFMA KIT_CPU_WITHOUT_ADX
    KIT_BENCH_KERNELS="portable" KIT_BENCH_OPENSSL_CAP=":~0x280100")
foreach(variant IN LISTS rsa_natives_bench_variants)
  kit_bench(rsa_natives_bench_${variant} ${CMAKE_CURRENT_LIST_DIR}/rsa_natives_bench.cc
            ${CMAKE_SOURCE_DIR}/security/engines/cpu_features.cc
            LIBS cinder_natives cinder_memory javai OpenSSL::Crypto)
  target_compile_definitions(rsa_natives_bench_${variant} PRIVATE
                             ${rsa_natives_bench_${variant}_defs})
endforeach()
