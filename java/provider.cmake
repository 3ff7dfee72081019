# The JCA provider's JUnit tests (quill.security.provider, compiled into cinder.jar with the
# other classes): built into provider_tests.jar and run by the JUnit console launcher with
# the JDK's own providers as the oracle. The TLS test reads the JDK's TLS parameter spec,
# whose package java.base exports to nobody: compile and run with --add-exports.
set(PROVIDER_TLS_EXPORT --add-exports java.base/sun.security.internal.spec=ALL-UNNAMED)
set(JUNIT_CONSOLE /usr/share/java/junit-platform-console-standalone.jar)

function(provider_tests)
  file(GLOB provider_test_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/test/quill/security/provider/*.java)
  set(CMAKE_JAVA_COMPILE_FLAGS ${CMAKE_JAVA_COMPILE_FLAGS} ${PROVIDER_TLS_EXPORT})
  add_jar(provider_tests_jar SOURCES ${provider_test_sources}
          INCLUDE_JARS cinder_jar ${JUNIT_CONSOLE}
          OUTPUT_NAME provider_tests OUTPUT_DIR ${KIT_JAVA_DIR})
  get_target_property(cinder_jar_file cinder_jar JAR_FILE)
  get_target_property(tests_jar_file provider_tests_jar JAR_FILE)
  add_test(NAME provider_junit_test
           COMMAND ${Java_JAVA_EXECUTABLE} ${PROVIDER_TLS_EXPORT}
                   -Djava.library.path=${CMAKE_BINARY_DIR}/lib
                   -jar ${JUNIT_CONSOLE} --disable-banner --disable-ansi-colors
                   --fail-if-no-tests --details=tree
                   --class-path ${cinder_jar_file}:${tests_jar_file}
                   --scan-class-path ${tests_jar_file})
  set_tests_properties(provider_junit_test PROPERTIES LABELS java)
endfunction()

provider_tests()
