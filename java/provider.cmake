# The JCA provider's JUnit tests (quill.security.provider, compiled into cinder.jar with the
# other classes), with the JDK's own providers as the oracle. The TLS tests read the JDK's
# TLS parameter spec, whose package java.base exports to nobody: they compile and run with
# --add-exports.
function(provider_tests)
  set(tls_export --add-exports java.base/sun.security.internal.spec=ALL-UNNAMED)
  set(CMAKE_JAVA_COMPILE_FLAGS ${CMAKE_JAVA_COMPILE_FLAGS} ${tls_export})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/test/quill/security/provider)
  kit_junit_test(provider_java_test
    SOURCES ${dir}/CrossCheckTest.java ${dir}/BadInputTest.java ${dir}/ThreadsTest.java
            ${dir}/TlsPremasterUnwrapTest.java ${dir}/TlsHandshakeTest.java ${dir}/TestKeys.java
    CLASSES quill.security.provider.CrossCheckTest quill.security.provider.BadInputTest
            quill.security.provider.ThreadsTest quill.security.provider.TlsPremasterUnwrapTest
            quill.security.provider.TlsHandshakeTest
    JARS cinder_jar
    JVM_OPTIONS ${tls_export})
endfunction()

provider_tests()
