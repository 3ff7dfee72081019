# provider_bench: the Cinder JCA provider beside the JDK's SunRsaSign, SUN and SunJCE.
# build/bench/provider_bench is a launcher script (what scripts/bench.sh runs) for the
# benchmark's own jar, provider_bench.jar, with cinder.jar and the bridge in build/lib.
if(TARGET cinder_jar OR "java" IN_LIST KIT_DIRS)
  set(provider_bench_jar ${CMAKE_BINARY_DIR}/bench/provider_bench.jar)
  set(provider_bench_classes ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/provider_bench_classes)
  set(provider_bench_source ${CMAKE_CURRENT_LIST_DIR}/java/ProviderBench.java)
  set(cinder_jar_file $<TARGET_PROPERTY:cinder_jar,JAR_FILE>)
  add_custom_command(OUTPUT ${provider_bench_jar}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${provider_bench_classes}
    COMMAND ${Java_JAVAC_EXECUTABLE} -Xlint:all -Werror -cp ${cinder_jar_file}
            -d ${provider_bench_classes} ${provider_bench_source}
    COMMAND ${Java_JAR_EXECUTABLE} cfe ${provider_bench_jar} ProviderBench
            -C ${provider_bench_classes} .
    DEPENDS ${provider_bench_source} cinder_jar
    COMMENT "Building the provider benchmark's jar")
  add_custom_target(provider_bench_jar ALL DEPENDS ${provider_bench_jar})
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/provider_bench
    CONTENT "#!/bin/sh\nexec ${Java_JAVA_EXECUTABLE} -Djava.library.path=${CMAKE_BINARY_DIR}/lib -cp ${cinder_jar_file}:${provider_bench_jar} ProviderBench \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
endif()
