# The RSA key, signature, RC4, pre-master secret and key-generation natives.
target_sources(cinder_natives PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rsa_key_natives.cc
  ${CMAKE_CURRENT_LIST_DIR}/signature_natives.cc
  ${CMAKE_CURRENT_LIST_DIR}/rc4_natives.cc
  ${CMAKE_CURRENT_LIST_DIR}/pre_master_natives.cc
  ${CMAKE_CURRENT_LIST_DIR}/keygen_natives.cc
  ${CMAKE_CURRENT_LIST_DIR}/seeded_random.cc)
# The system seed comes from the platform's entropy source.
target_link_libraries(cinder_natives PUBLIC entropy)
target_link_libraries(cinder PRIVATE entropy)

if(BUILD_TESTING)
  kit_test(rsa_natives_test ${CMAKE_CURRENT_LIST_DIR}/rsa_natives_test.cc
           ${CMAKE_CURRENT_LIST_DIR}/natives_test_util.cc
           LIBS cinder_natives cinder_memory_testing javai)
  target_compile_definitions(rsa_natives_test PRIVATE
    CODEC_TESTDATA="${CMAKE_SOURCE_DIR}/security/codec/testdata")
  if(NOT KIT_M32)
    kit_test(rsa_natives_openssl_test ${CMAKE_CURRENT_LIST_DIR}/rsa_natives_openssl_test.cc
             ${CMAKE_CURRENT_LIST_DIR}/natives_test_util.cc
             LIBS cinder_natives cinder_memory_testing javai OpenSSL::Crypto)
    target_compile_definitions(rsa_natives_openssl_test PRIVATE
      CODEC_TESTDATA="${CMAKE_SOURCE_DIR}/security/codec/testdata")
  endif()

  # Call orders and a key shared by threads, through the same entry points.
  kit_test(call_order_test ${CMAKE_CURRENT_LIST_DIR}/call_order_test.cc
           ${CMAKE_CURRENT_LIST_DIR}/natives_test_util.cc
           LIBS cinder_natives cinder_memory_testing javai)
  kit_test(shared_key_test ${CMAKE_CURRENT_LIST_DIR}/shared_key_test.cc
           ${CMAKE_CURRENT_LIST_DIR}/natives_test_util.cc
           LIBS cinder_natives cinder_memory_testing javai)
  foreach(test IN ITEMS call_order_test shared_key_test)
    target_compile_definitions(${test} PRIVATE
      CODEC_TESTDATA="${CMAKE_SOURCE_DIR}/security/codec/testdata")
  endforeach()

  # genKeys against the answers of an independent script; when python3 is
  # present the script is run again and its output compared with the stored one.
  kit_test(keygen_known_answer_test ${CMAKE_CURRENT_LIST_DIR}/keygen_known_answer_test.cc
           ${CMAKE_CURRENT_LIST_DIR}/natives_test_util.cc
           LIBS cinder_natives cinder_memory_testing javai)
  target_compile_definitions(keygen_known_answer_test PRIVATE
    CODEC_TESTDATA="${CMAKE_SOURCE_DIR}/security/codec/testdata"
    KEYGEN_TESTDATA="${CMAKE_CURRENT_LIST_DIR}/testdata")
  if(Python3_Interpreter_FOUND)
    add_test(NAME keygen_known_answers_script
             COMMAND sh -c "\"$0\" \"$1\" | diff - \"$2\"" ${Python3_EXECUTABLE}
                     ${CMAKE_CURRENT_LIST_DIR}/testdata/keygen_known_answers.py
                     ${CMAKE_CURRENT_LIST_DIR}/testdata/keygen_known_answers.txt)
    set_tests_properties(keygen_known_answers_script PROPERTIES LABELS slow)
  endif()
endif()
