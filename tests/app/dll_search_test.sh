# A DLL planted beside the installer, named like the imaging library that GDI+ loads by name
# when the installer window decodes its background picture, is never loaded. Wine prefers its
# own built-in DLLs, so the test tells it to prefer a native windowscodecs.dll, as Windows
# does; a probe that loads the name without restricting the search shows that the plant is
# then taken from the program's folder.
. "$GUI_LIB"; gui_init
. "$(dirname "$0")/app_lib.sh"
: "${DEDOVIZO:?}" "${PLANTED_DLL:?}" "${DLL_PROBE:?}"

folder=$TEST_TMP/downloads
mkdir -p "$folder"
cp "$DEDOVIZO" "$folder/dedovizo.exe"
cp "$DLL_PROBE" "$folder/dll_probe.exe"
cp "$PLANTED_DLL" "$folder/windowscodecs.dll"
marker=$folder/windowscodecs.dll.loaded
overrides="mscoree,mshtml=;windowscodecs=n,b"

gui_start_with_overrides probe "$overrides" "$folder/dll_probe.exe" windowscodecs.dll
gui_wait_exit "$GUI_PID" 60
expect_true "without a restriction the planted DLL is loaded" test -f "$marker"
rm -f "$marker"

reset_install_key
WINEDEBUG=+loaddll gui_start_with_overrides installer "$overrides" "$folder/dedovizo.exe"
installer=$GUI_PID
line=$(wait_installer_window)
expect_true "the installer window shows" test -n "$line"
gui_screenshot installer >/dev/null
close_installer "$installer" "$(gui_field "$line" hwnd)"
expect_eq "the installer ends" 0 $?
expect_true "the installer loaded the imaging library while it ran" \
  grep -q 'Loaded L"C:\\\\windows\\\\system32\\\\windowscodecs.dll"' "$TEST_TMP/installer.log"
expect_true "the installer did not load the planted DLL" test ! -f "$marker"
reset_install_key
gui_finish
