# The package on the server is not the one this installer is pinned to: each copy fetched
# fails its check and is thrown away (the restart text), never run; after three the
# installation ends failed with its text and nothing is started. Once the server has the right
# package again, start completes the installation, without fetching the checked component again.
. "$E2E_LIB"
e2e_init
cp "$WWW/download/OrvakQPSetup.exe" "$TEST_TMP/good-package.exe"
printf '\x01' | dd of="$WWW/download/OrvakQPSetup.exe" bs=1 seek=$((PACKAGE_SIZE - 1)) \
  conv=notrunc 2>/dev/null
# The restart text stands while a fresh copy comes in: slowed to 1 MB/s a connection, each copy
# takes a few seconds, so the status line's watch sees the text even on a busy machine.
server_start 1m
installer_start
gui_click "$(control 1)"
expect_true "restart text" wait_status '^网络数据异常，正在重新下载...$' 120
expect_true "mismatch text" wait_status '^服务器上的安装包与本程序不符，请手动下载$' 120
shot mismatch
expect_failed_window "mismatch"
expect_eq "nothing run" "" "$(cat "$SAMPLE_LOG" 2>/dev/null)"
# Each fetch of the package asks for its second quarter once.
quarter="range=\"bytes=$((PACKAGE_SIZE / 4))-\""
expect_eq "package fetched three times" 3 "$(server_requests OrvakQPSetup.exe | grep -c "$quarter")"
expect_eq "component fetched once" 4 "$(server_requests UnityWebPlayer.exe | wc -l)"

cp "$TEST_TMP/good-package.exe" "$WWW/download/OrvakQPSetup.exe"
gui_click "$(control 1)"
expect_completed
expect_eq "package fetched once more" 4 "$(server_requests OrvakQPSetup.exe | grep -c "$quarter")"
expect_eq "component not fetched again" 4 "$(server_requests UnityWebPlayer.exe | wc -l)"
gui_finish
