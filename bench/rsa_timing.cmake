# rsa_timing_bench: the dudect-style leak test of decryptAndUnpad through the
# natives, with OpenSSL and GMP making the keys.
kit_bench(rsa_timing_bench ${CMAKE_CURRENT_LIST_DIR}/rsa_timing_bench.cc
          LIBS cinder_natives cinder_memory javai OpenSSL::Crypto ${GMP_LIBRARY})
