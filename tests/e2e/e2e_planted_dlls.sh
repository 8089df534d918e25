# The installer runs elevated from a downloads folder that holds whatever else was downloaded.
# A DLL planted there under the name of a system DLL must never run: the executable imports only
# the system's known DLLs, and every other system DLL comes from the system folder.
#  - Each plant is a real lure: Wine is told to prefer a DLL beside the program over its own
#    (as Windows does for these names), and a program that loads the name plainly gets it.
#  - The installer beside each plant, that name alone preferred: its window shows and the plant
#    never ran. Then beside all of them at once, it installs, and none ran; every DLL it loaded
#    on the way is one of the table or one the system takes from its own folder. Both builds
#    install so: the one pinned to digests, and the one pinned to the publisher's key, whose
#    signature check loads DLLs of its own.
#  - A system DLL that is missing, or lacks a function, is named in a message box and the
#    program ends cleanly, without its window; WinInet, which only a notification request
#    would use, is loaded when one is made, so the window opens without it.
. "$E2E_LIB"
e2e_init
: "${PLANTED_DLL:?}" "${DLL_PROBE:?}" "${PUBLISHER_DEDOVIZO:?}" "${HTTPS_DEDOVIZO:?}" "${TEST_TLS_DIR:?}"

# Every DLL the installer loads that is not a known DLL, and the DLLs those pull in. Left out:
# DLLs that Wine's own user32 loads before any program code (imm32, uxtheme, version, zlib1),
# which on Windows come with the known DLLs. wsock32 is the socket library it used to import.
# wintrust and crypt32 (and bcrypt, which crypt32 imports) serve the signature check; during a
# check the trust provider itself loads imagehlp (which imports dbghelp) and the cryptographic
# service provider rsaenh by name. winhttp tells the proxy settings; for an automatic
# configuration it loads jsproxy (the script's engine), and it imports dnsapi and iphlpapi.
# Over HTTPS: the security interface (secur32), the security packages it loads by name
# (schannel, kerberos, msv1_0, and what they import: netapi32, dnsapi, iphlpapi), and cryptnet,
# which the chain check loads.
plants="gdiplus windowscodecs propsys comctl32 wininet mpr wsock32 wintrust crypt32 bcrypt
  imagehlp dbghelp rsaenh winhttp jsproxy dnsapi iphlpapi secur32 schannel kerberos msv1_0
  netapi32 cryptnet"
# What the system takes from its own folder on Windows (the known DLLs and what they import),
# and the parts of Wine itself that no program loads by its own choice.
system_dlls="kernel32 kernelbase ntdll user32 win32u gdi32 advapi32 sechost rpcrt4 shell32
  shlwapi shcore ole32 combase oleaut32 msvcrt ucrtbase ws2_32 nsi imm32 uxtheme version zlib1
  winex11 explorer"

folder=$TEST_TMP/downloads
mkdir -p "$folder"
cp "$PINNED_DEDOVIZO" "$folder/dedovizo.exe"
cp "$DLL_PROBE" "$folder/dll_probe.exe"
base_overrides="mscoree,mshtml="
markers() { ls "$folder" | grep '\.loaded$' | tr '\n' ' '; }
no_installer_window() { ! gd find --title "$INSTALLER_TITLE" >/dev/null 2>&1; }
close_installer_window() { gd post "$DLG" WM_CLOSE >/dev/null; app_ended 60; }

# installer_window NAME OVERRIDES: starts the planted copy; sets APP_PID and DLG once its
# window shows, or prints its log and gives false.
installer_window() {
  gui_start_with_overrides "$1" "$2" "$folder/dedovizo.exe"
  APP_PID=$GUI_PID
  local line
  line=$(gd wait --class '#32770' --title "$INSTALLER_TITLE" --visible --timeout 30000) || {
    echo "no installer window; its output:"; tail -5 "$TEST_TMP/$1.log"; return 1; }
  DLG=$(gui_field "$line" hwnd)
  gd send "$DLG" WM_NULL >/dev/null
}

for name in $plants; do
  cp "$PLANTED_DLL" "$folder/$name.dll"
  gui_start_with_overrides "probe-$name" "$base_overrides;$name=n,b" "$folder/dll_probe.exe" "$name.dll"
  gui_wait_exit "$GUI_PID" 60
  expect_eq "$name: a plain load takes the plant" \
    "$(winpath "$folder/$name.dll" | tr 'A-Z' 'a-z')" \
    "$(tr -d '\r' <"$TEST_TMP/probe-$name.log" | grep -iv setlocale | tail -1 | tr 'A-Z' 'a-z')"
  expect_true "$name: the plant records its loading" test -f "$folder/$name.dll.loaded"
  rm -f "$folder"/*.loaded

  if installer_window "installer-$name" "$base_overrides;$name=n,b"; then
    expect_true "$name: the installer closes" close_installer_window
  else
    expect_true "$name: the installer shows its window" false
  fi
  expect_eq "$name: no plant ran" "" "$(markers)"
  rm -f "$folder/$name.dll" "$folder"/*.loaded
done

# All of them at once, through a whole installation, by each build.
all_overrides=$base_overrides
for name in $plants; do
  cp "$PLANTED_DLL" "$folder/$name.dll"
  all_overrides+=";$name=n,b"
done
server_start
# install_beside_plants NAME PRODUCT: PRODUCT, copied beside the plants, installs the samples,
# no plant runs, and every DLL it loaded is a plant's name or a system folder's own.
install_beside_plants() {
  cp "$2" "$folder/dedovizo.exe"
  rm -f "$UNIX_TEMP"/UnityWebPlayer.exe* "$UNIX_TEMP"/OrvakQPSetup.exe*
  local samples_before
  samples_before=$(sample_lines OrvakGame | wc -l)
  WINEDEBUG=+pid,+loaddll installer_window "$1" "$all_overrides" || exit 1
  local installer_pid
  installer_pid=$(gui_field "$(gd info "$DLG")" pid)
  status_watch
  gui_click "$(control 1)"
  expect_true "$1: the client was installed and started" \
    wait_sample_count OrvakGame $((samples_before + 1)) 120
  expect_true "$1: the installer ended" app_ended 30
  expect_eq "$1: with every plant beside it, no plant ran" "" "$(markers)"
  # Every DLL the installer's own process loaded, by name.
  local loaded unlisted="" name
  loaded=$(grep -a "^$(printf '%04x' "$installer_pid"):" "$TEST_TMP/$1.log" |
           grep -ao 'Loaded L"[^"]*"' | sed -E 's/.*\\\\([^\\]*)"$/\1/' | tr 'A-Z' 'a-z' |
           sed -E 's/\.(dll|drv|exe)$//' | sort -u)
  echo "$1 loaded: $(tr '\n' ' ' <<<"$loaded")"
  for name in $loaded; do
    [ "$name" = dedovizo ] && continue
    [[ " $(tr '\n' ' ' <<<"$plants $system_dlls") " == *" $name "* ]] || unlisted+="$name "
  done
  expect_eq "$1: every DLL it loaded is planted above or taken from the system folder" \
    "" "$unlisted"
  # The next installation must find no client running.
  close_clients_and_wait
}
install_beside_plants installer-all "$PINNED_DEDOVIZO"
install_beside_plants installer-all-publisher "$PUBLISHER_DEDOVIZO"
# The build for https://localhost, from a server the prefix trusts.
PACKAGE_SERVER_TLS=$TEST_TLS_DIR/server.pem "$PACKAGE_SERVER" start "$TEST_TMP/https-nginx" \
  "$WWW" 443 >/dev/null || { echo "FAIL: the HTTPS package server did not start"; exit 1; }
install_beside_plants installer-all-https "$HTTPS_DEDOVIZO"
"$PACKAGE_SERVER" stop "$TEST_TMP/https-nginx"
cp "$PINNED_DEDOVIZO" "$folder/dedovizo.exe"
for name in $plants; do rm -f "$folder/$name.dll"; done

# missing_box NAME OVERRIDES EXPECTED: the installer reports EXPECTED in a message box before
# any window, and ends with exit code 1 once it is answered.
missing_box() {
  gui_start_with_overrides "$1" "$2" "$folder/dedovizo.exe"
  local pid=$GUI_PID line
  line=$(gd msgbox --title dedovizo --timeout 30000)
  expect_eq "$1: the message" "$3" "$(gui_field "$line" text)"
  expect_true "$1: no installer window" no_installer_window
  gd answer ok --title dedovizo --timeout 10000 >/dev/null
  gui_wait_exit "$pid" 60
  expect_eq "$1: a clean exit" 1 $?
}
for library in gdiplus comctl32; do
  missing_box "missing-$library" "$base_overrides;$library=" \
    "无法加载系统组件 $library.dll，安装程序无法运行。请修复或重新安装 Windows 组件后重试。"
done
# WinInet serves only a notification request, which the installer's items never make: without
# it the window opens as usual.
if installer_window missing-wininet "$base_overrides;wininet="; then
  echo "ok: missing WinInet: the window shows"
  expect_eq "missing WinInet: no message box" "" \
    "$(gd find --class '#32770' --title dedovizo 2>/dev/null)"
  close_installer_window
else
  echo "FAIL: missing WinInet: the window shows"
  GUI_FAILURES=$((GUI_FAILURES + 1))
fi
# A GDI+ of the prefix's system folder that exports nothing: its first function is named.
system32=$WINEPREFIX/drive_c/windows/system32
cp "$PLANTED_DLL" "$system32/gdiplus.dll"
missing_box "function-missing" "$base_overrides;gdiplus=n" \
  "系统组件 gdiplus.dll 缺少函数 GdiplusStartup，安装程序无法运行。请更新或修复 Windows 后重试。"
gui_finish
