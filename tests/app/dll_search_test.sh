# The installer keeps DLL loading to the system folder before anything else, so that a DLL
# planted beside it in a downloads folder is never loaded.
#  - A DLL named like the imaging library that GDI+ loads by name while the installer runs is
#    planted beside a probe. Wine prefers its own built-in DLLs, so the test tells it to prefer
#    a native windowscodecs.dll, as Windows does. Without the restriction the probe loads the
#    plant; with the installer's restriction it loads the system's copy.
#  - The real installer applies the restriction first, then starts the socket library and GDI+
#    (its static objects, in their order), then the mutex and the start-up question (Wine's
#    call trace).
. "$GUI_LIB"; gui_init
. "$(dirname "$0")/app_lib.sh"
: "${DEDOVIZO:?}" "${PLANTED_DLL:?}" "${DLL_PROBE:?}"

folder=$TEST_TMP/downloads
mkdir -p "$folder"
cp "$DLL_PROBE" "$folder/dll_probe.exe"
cp "$PLANTED_DLL" "$folder/windowscodecs.dll"
marker=$folder/windowscodecs.dll.loaded
overrides="mscoree,mshtml=;windowscodecs=n,b"

gui_start_with_overrides plain "$overrides" "$folder/dll_probe.exe" windowscodecs.dll
gui_wait_exit "$GUI_PID" 60
expect_eq "unrestricted: the planted DLL's load is the one that ran (and failed)" 1 $?
expect_true "unrestricted: the planted DLL was loaded" test -f "$marker"
rm -f "$marker"

gui_start_with_overrides restricted "$overrides" "$folder/dll_probe.exe" --restricted windowscodecs.dll
gui_wait_exit "$GUI_PID" 60
expect_eq "restricted: a module was loaded" 0 $?
expect_eq "restricted: it is the system's copy" 'C:\windows\system32\windowscodecs.dll' \
  "$(tr -d '\r' <"$TEST_TMP/restricted.log" | grep -iv setlocale | tail -1 | tr 'A-Z' 'a-z' |
     sed 's/^c:/C:/')"
expect_true "restricted: the planted DLL was not loaded" test ! -f "$marker"

# The real installer, stopped at its start-up question and answered No.
reset_install_key
gd reg set "$install_key" LauncherClass sz DedovizoDllTestClient
gui_testwindow client DedovizoDllTestClient
WINEDEBUG=+relay gui_start_with_overrides installer "mscoree,mshtml=" "$DEDOVIZO"
installer=$GUI_PID
gd answer no --title "$app_title" --timeout 60000 >/dev/null
gui_wait_exit "$installer" 60
calls=$(grep -oiE 'Call (kernel32|gdiplus|wsock32|ws2_32|user32)\.(SetDefaultDllDirectories\(00000800\)|SetDllDirectoryA\([0-9a-f]+ ""\)|CreateMutexA|GdiplusStartup|WSAStartup|MessageBoxA)' \
        "$TEST_TMP/installer.log" | sed -E 's/^Call [^.]*\.//; s/\(.*//' | awk '!seen[$0]++')
echo "first calls: $(paste -sd' ' <<<"$calls")"
expect_eq "the restriction first, then the socket library, GDI+, the mutex, the question" \
  "SetDefaultDllDirectories SetDllDirectoryA WSAStartup GdiplusStartup CreateMutexA MessageBoxA" \
  "$(paste -sd' ' <<<"$calls")"
reset_install_key
gui_finish
