# The JCA provider's JUnit tests (quill.security.provider, compiled into cinder.jar with the
# other classes), with the JDK's own providers as the oracle. The TLS tests read the JDK's
# TLS parameter spec, whose package java.base exports to nobody: they compile and run with
# --add-exports.
function(provider_tests)
  set(tls_export --add-exports java.base/sun.security.internal.spec=ALL-UNNAMED)
  set(CMAKE_JAVA_COMPILE_FLAGS ${CMAKE_JAVA_COMPILE_FLAGS} ${tls_export})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/test/quill/security/provider)
  set(classes CrossCheckTest BadInputTest ThreadsTest TlsPremasterUnwrapTest TlsHandshakeTest)
  list(TRANSFORM classes PREPEND ${dir}/ OUTPUT_VARIABLE sources)
  list(TRANSFORM sources APPEND .java)
  list(TRANSFORM classes PREPEND quill.security.provider.)
  kit_junit_test(provider_java_test
    SOURCES ${sources} ${dir}/TestKeys.java
    CLASSES ${classes}
    JARS cinder_jar
    JVM_OPTIONS ${tls_export})
endfunction()

provider_tests()
