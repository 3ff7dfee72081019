# mont_kernel_bench: the BMI2/ADX Montgomery kernels against OpenSSL's
# Montgomery product (x86-64 only, where the kernels exist).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  kit_bench(mont_kernel_bench ${CMAKE_CURRENT_LIST_DIR}/mont_kernel_bench.cc
            LIBS cinder_engines OpenSSL::Crypto)
endif()
