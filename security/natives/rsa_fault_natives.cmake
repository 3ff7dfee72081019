if(BUILD_TESTING)
  # Private keys with inconsistent stored values, and public exponents at the
  # length bound, through the natives as a Java caller meets them.
  kit_test(rsa_fault_natives_test ${CMAKE_CURRENT_LIST_DIR}/rsa_fault_natives_test.cc
           ${CMAKE_CURRENT_LIST_DIR}/natives_test_util.cc
           LIBS cinder_natives cinder_memory_testing javai)
  target_compile_definitions(rsa_fault_natives_test PRIVATE
    CODEC_TESTDATA="${CMAKE_SOURCE_DIR}/security/codec/testdata")
endif()
