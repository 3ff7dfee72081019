# The PKCS #1 block formats and their padding engines.
target_sources(cinder_engines PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pkcs1.cc)

if(BUILD_TESTING)
  kit_test(pkcs1_test ${CMAKE_CURRENT_LIST_DIR}/pkcs1_test.cc
           LIBS cinder_engines cinder_memory_testing)
  target_compile_definitions(pkcs1_test PRIVATE
    CODEC_TESTDATA="${CMAKE_SOURCE_DIR}/security/codec/testdata")
endif()
