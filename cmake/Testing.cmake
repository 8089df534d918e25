# GoogleTest: the system's sources, built with whichever compiler this tree uses, so the
# cross build gets a MinGW-built copy.
set(GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
if(NOT TARGET gtest)
  add_subdirectory(${GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
include(GoogleTest)

# test_session_command(OUT net|display|prefix...): the command that runs a test in a session of
# its own (scripts/test-session): its own network namespace ("net" asks for no more) and
# processes, and, as asked, its own X display and Wine prefix. Tests in sessions need no lock
# to run side by side.
function(test_session_command out)
  set(command ${CMAKE_SOURCE_DIR}/scripts/test-session --root ${CMAKE_BINARY_DIR}/test-sessions)
  foreach(option IN LISTS ARGN)
    if(NOT option STREQUAL "net")
      list(APPEND command --${option})
    endif()
  endforeach()
  set(${out} ${command} PARENT_SCOPE)
endfunction()

# build_for_label(LABEL TARGET...): the target "tests_LABEL" builds the TARGETs, what the tests
# labelled LABEL run. A tree that runs only those tests (the sanitizer and fuzzing trees of
# scripts/test) builds that target alone.
function(build_for_label label)
  if(NOT TARGET tests_${label})
    add_custom_target(tests_${label})
  endif()
  add_dependencies(tests_${label} ${ARGN})
endfunction()

# add_unit_test(NAME SOURCES... LIBS lib... [SESSION net|display|prefix...]): a GoogleTest program
# whose cases are listed at test time, so the cross build does not start Wine once per program
# while building. With SESSION each case runs in a session of its own (test_session_command);
# cross-built, a case that runs Wine in a session needs "prefix".
function(add_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES;SESSION" ${ARGN})
  if(T_SESSION)
    test_session_command(session ${T_SESSION})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${session} ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  if(WIN32)
    # Test programs are console programs; keep the C++ runtime static like the product.
    target_link_options(${name} PRIVATE -mconsole)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES ${T_PROPERTIES})
  # The labels given among the properties: the value after LABELS.
  list(FIND T_PROPERTIES LABELS at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET T_PROPERTIES ${at} labels)
    foreach(label IN LISTS labels)
      build_for_label(${label} ${name})
    endforeach()
  endif()
endfunction()

# long_cases(FILE): FILE names this folder's long GoogleTest cases with their COST, about
# their seconds on two busy cores (set_tests_properties(CASE... PROPERTIES COST seconds)). ctest
# reads it after the folder's cases have been listed. A tree that has no times of its own yet
# starts its tests in falling COST, so the long ones do not start last and leave the other
# cores idle at the end. A case the tree lacks is passed over. Call it after the folder's
# add_unit_test and add_server_test calls.
function(long_cases file)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
