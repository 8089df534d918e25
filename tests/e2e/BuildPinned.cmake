# cmake -P: builds dedovizo.exe in a tree of its own whose settings pin the digests of the
# sample packages (DIGESTS, written by tools/samples), so the end-to-end tests and the demo run
# the program exactly as a release would run against its own packages.
#   -DSOURCE=<repo> -DBINARY=<tree> -DDIGESTS=<digests.cmake> -DTOOLCHAIN=<toolchain file>
#   [-DPACKAGE_HOST=<host>] [-DSITE_HOST=<host>] (both localhost unless given)
include(${DIGESTS})
if(NOT PACKAGE_HOST)
  set(PACKAGE_HOST localhost)
endif()
if(NOT SITE_HOST)
  set(SITE_HOST localhost)
endif()
set(cache ${BINARY}/CMakeCache.txt)
set(configured FALSE)
if(EXISTS ${cache})
  file(STRINGS ${cache} pinned REGEX "^(ComponentSha256|PackageSha256|PackageHost|SiteHost):")
  list(SORT pinned)
  set(wanted "ComponentSha256:STRING=${ComponentSha256}" "PackageHost:STRING=${PACKAGE_HOST}"
             "PackageSha256:STRING=${PackageSha256}" "SiteHost:STRING=${SITE_HOST}")
  if("${pinned}" STREQUAL "${wanted}")
    set(configured TRUE)
  endif()
endif()
if(NOT configured)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
            -DPackageHost=${PACKAGE_HOST} -DSiteHost=${SITE_HOST}
            -DComponentSha256=${ComponentSha256} -DPackageSha256=${PackageSha256}
    OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "configuring the pinned tree ${BINARY} failed")
  endif()
endif()
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target dedovizo --parallel ${cores}
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "building the pinned dedovizo.exe in ${BINARY} failed")
endif()
