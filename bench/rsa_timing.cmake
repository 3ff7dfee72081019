# rsa_timing_bench: the dudect-style leak test of decryptAndUnpad through the
# natives, with OpenSSL and GMP making the keys; rsa_timing_bench_bmi2_adx is
# the same on the BMI2/ADX kernels (cpu_features.cc compiled into the program
# with AVX-512 IFMA masked replaces the library's copy), as processors without
# IFMA run it.
kit_bench(rsa_timing_bench ${CMAKE_CURRENT_LIST_DIR}/rsa_timing_bench.cc
          LIBS cinder_natives cinder_memory javai OpenSSL::Crypto ${GMP_LIBRARY})
kit_bench(rsa_timing_bench_bmi2_adx ${CMAKE_CURRENT_LIST_DIR}/rsa_timing_bench.cc
          ${CMAKE_SOURCE_DIR}/security/engines/cpu_features.cc
          LIBS cinder_natives cinder_memory javai OpenSSL::Crypto ${GMP_LIBRARY})
target_compile_definitions(rsa_timing_bench_bmi2_adx PRIVATE KIT_CPU_WITHOUT_IFMA)
