# Big numbers, Montgomery exponentiation and the RSA block engines.
target_sources(cinder_engines PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bigint.cc
  ${CMAKE_CURRENT_LIST_DIR}/mont.cc
  ${CMAKE_CURRENT_LIST_DIR}/mont_exp.cc
  ${CMAKE_CURRENT_LIST_DIR}/mont_public.cc
  ${CMAKE_CURRENT_LIST_DIR}/mont_crt.cc
  ${CMAKE_CURRENT_LIST_DIR}/cpu_features.cc
  ${CMAKE_CURRENT_LIST_DIR}/mont_ifma.cc
  ${CMAKE_CURRENT_LIST_DIR}/rsa_engine.cc
  ${CMAKE_CURRENT_LIST_DIR}/rsa_engine_private.cc
  ${CMAKE_CURRENT_LIST_DIR}/rsa_prepared_keys.cc)

# The BMI2/ADX kernels written in assembly (x86-64 only; chosen at run time).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$" AND NOT KIT_M32)
  enable_language(ASM)
  target_sources(cinder_engines PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mont_adx8.S
                                        ${CMAKE_CURRENT_LIST_DIR}/mont_adx16.S
                                        ${CMAKE_CURRENT_LIST_DIR}/mont_adx16_square.S)
endif()

if(BUILD_TESTING)
  kit_test(bigint_test ${CMAKE_CURRENT_LIST_DIR}/bigint_test.cc LIBS cinder_engines cinder_memory_testing)
  if(NOT KIT_M32)
    # GMP is the reference of the randomised cross-checks (64-bit builds only).
    kit_test(bigint_gmp_test ${CMAKE_CURRENT_LIST_DIR}/bigint_gmp_test.cc
             LIBS cinder_engines cinder_memory_testing ${GMP_LIBRARY} LABELS slow)
  endif()
  kit_test(mont_test ${CMAKE_CURRENT_LIST_DIR}/mont_test.cc LIBS cinder_engines cinder_memory_testing)
  target_compile_definitions(mont_test PRIVATE RSA_TESTDATA_DIR="${CMAKE_CURRENT_LIST_DIR}/testdata")
  kit_test(rsa_engine_test ${CMAKE_CURRENT_LIST_DIR}/rsa_engine_test.cc
           LIBS cinder_engines cinder_memory_testing)
  target_compile_definitions(rsa_engine_test PRIVATE
                             RSA_TESTDATA_DIR="${CMAKE_CURRENT_LIST_DIR}/testdata")
  # Faults injected into the private block's arithmetic: its source compiled
  # again into the test with the hook, which the library never has.
  kit_test(rsa_engine_fault_test ${CMAKE_CURRENT_LIST_DIR}/rsa_engine_fault_test.cc
           ${CMAKE_CURRENT_LIST_DIR}/rsa_engine_private.cc
           LIBS cinder_engines cinder_memory_testing)
  target_compile_definitions(rsa_engine_fault_test PRIVATE KIT_RSA_FAULT_TESTING
                             RSA_TESTDATA_DIR="${CMAKE_CURRENT_LIST_DIR}/testdata")
endif()
