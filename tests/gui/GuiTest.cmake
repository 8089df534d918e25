# add_gui_test(NAME name SCRIPT file [TIMEOUT seconds] [COST seconds]): a bash test against
# Windows programs under Wine, in a session of its own: its own virtual display, Wine prefix and
# network namespace (scripts/test-session), whose top-level windows Wine keeps to itself (no
# 2 s wait for a window manager as each goes). COST: about its seconds on two busy cores, so
# that a tree without times of its own yet starts the long ones first. Include this file from
# a test folder's CMakeLists.txt (win32 tree only). The script sources $GUI_LIB
# (tests/gui/lib.sh).
function(add_gui_test)
  cmake_parse_arguments(G "" "NAME;SCRIPT;TIMEOUT;COST" "" ${ARGN})
  if(NOT G_TIMEOUT)
    set(G_TIMEOUT 300)
  endif()
  if(NOT G_COST)
    set(G_COST 0)
  endif()
  set(environment
    "GUI_LIB=${CMAKE_SOURCE_DIR}/tests/gui/lib.sh"
    "GUIDRIVER=$<TARGET_FILE:guidriver>"
    "WINE_RUN=${CMAKE_SOURCE_DIR}/scripts/wine-run"
    "ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts"
    "TEST_NAME=${G_NAME}")
  if(TARGET dedovizo)
    list(APPEND environment "DEDOVIZO=$<TARGET_FILE:dedovizo>")
  endif()
  test_session_command(session display prefix windows-to-wine)
  add_test(NAME ${G_NAME} COMMAND ${session} bash ${G_SCRIPT})
  set_tests_properties(${G_NAME} PROPERTIES
    ENVIRONMENT "${environment}"
    LABELS gui
    TIMEOUT ${G_TIMEOUT}
    COST ${G_COST})
endfunction()
