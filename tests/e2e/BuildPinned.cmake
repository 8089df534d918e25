# cmake -P: builds dedovizo.exe in a tree of its own whose settings pin the sample packages, so
# the end-to-end tests and the demo run the program exactly as a release would run against its
# own packages. Pinned either by the samples' digests (DIGESTS, written by tools/samples) or
# only by the test publisher's key (KEYS, written by tools/signing), like a release trusting
# its publisher.
#   -DSOURCE=<repo> -DBINARY=<tree> -DTOOLCHAIN=<toolchain file>
#   and -DDIGESTS=<digests.cmake> or -DKEYS=<keys.cmake>
#   [-DPACKAGE_HOST=<host>] [-DSITE_HOST=<host>] (both localhost unless given)
if(DEFINED KEYS)
  include(${KEYS})
  set(ComponentSha256 "")
  set(PackageSha256 "")
  set(PublisherKeySha256 ${TestPublisherKeySha256})
else()
  include(${DIGESTS})
  set(PublisherKeySha256 "")
endif()
if(NOT PACKAGE_HOST)
  set(PACKAGE_HOST localhost)
endif()
if(NOT SITE_HOST)
  set(SITE_HOST localhost)
endif()
set(pins "${ComponentSha256};${PackageSha256};${PublisherKeySha256};${PACKAGE_HOST};${SITE_HOST}")
set(stamp ${BINARY}/pinned-settings.txt)
set(configured FALSE)
if(EXISTS ${BINARY}/CMakeCache.txt AND EXISTS ${stamp})
  file(READ ${stamp} previous)
  if(previous STREQUAL pins)
    set(configured TRUE)
  endif()
endif()
if(NOT configured)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
            -DPackageHost=${PACKAGE_HOST} -DSiteHost=${SITE_HOST}
            -DComponentSha256=${ComponentSha256} -DPackageSha256=${PackageSha256}
            -DPublisherKeySha256=${PublisherKeySha256}
    OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "configuring the pinned tree ${BINARY} failed")
  endif()
  file(WRITE ${stamp} "${pins}")
endif()
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target dedovizo --parallel ${cores}
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "building the pinned dedovizo.exe in ${BINARY} failed")
endif()
