# digest_bench: MD5 and SHA-1 against OpenSSL's libcrypto, MD2 against nettle.
kit_bench(digest_bench ${CMAKE_CURRENT_LIST_DIR}/digest_bench.cc
          LIBS cinder_engines cinder_memory OpenSSL::Crypto ${NETTLE_LIBRARY})
# natives_digest_bench: MD5, SHA-1 and RC4 through the natives as Java calls
# them, against OpenSSL's low-level calls; the program is its own VM host.
kit_bench(natives_digest_bench ${CMAKE_CURRENT_LIST_DIR}/natives_digest_bench.cc
          LIBS cinder_natives cinder_memory OpenSSL::Crypto)
