# Pause and continue during the download; the network text after 5 seconds without progress
# (paused, then the server stopped) and the percent text again when bytes come back; a package
# that fails its check is fetched again while the restart text shows, and is never run.
. "$E2E_LIB"
e2e_init
# The package on the server is damaged (its last byte changed) until the test puts the real
# one back: its digest does not match the pinned setting.
cp "$WWW/download/OrvakQPSetup.exe" "$TEST_TMP/good-package.exe"
printf '\x01' | dd of="$WWW/download/OrvakQPSetup.exe" bs=1 seek=$((PACKAGE_SIZE - 1)) \
  conv=notrunc 2>/dev/null
# Slow enough (about 36 s for the package) that its first download is still going when the
# server goes away, even when the steps before take long on a busy machine: a download that
# had already ended would be thrown away, and its restart text would stand in for the network
# text.
server_start 100k
installer_start
gui_click "$(control 1)"
wait_status '^正在安装：([1-9]|[1-3][0-9])%$' 60 >/dev/null

# Pause: the pause picture turns into continue, nothing arrives, and after 5 s the network text.
gui_click "$(control 1)"
expect_true "network text while paused" wait_status '^网络异常，请检查网您的网络连接...$' 15
shot paused
received_paused=$(wc -c <"$NGINX_DIR/access.log")
gui_click "$(control 1)"
expect_true "percent text after continue" wait_status '^正在安装：[0-9]+%$' 15
shot continued

# The server goes away: the network text; it comes back (unlimited now): the percent text.
server_stop
expect_true "network text without a server" wait_status '^网络异常，请检查网您的网络连接...$' 20
shot no-server
server_start
expect_true "percent text with the server back" wait_status '^正在安装：[0-9]+%$' 30

# The damaged package is thrown away after its check and fetched again: the restart text.
expect_true "restart text" wait_status '^网络数据异常，正在重新下载...$' 60
shot restarting
expect_eq "damaged package never run" "" "$(sample_lines OrvakQPSetup)"
expect_eq "component not run before the package is good" "" "$(sample_lines UnityWebPlayer)"
cp "$TEST_TMP/good-package.exe" "$WWW/download/OrvakQPSetup.exe"

expect_true "client started" wait_sample OrvakGame 120
expect_true "installer ended" app_ended 30
expect_eq "package run once" 1 "$(sample_lines OrvakQPSetup | wc -l)"
expect_eq "package run is the good one" "$(sha256sum <"$TEST_TMP/good-package.exe")" \
  "$(sha256sum <"$UNIX_TEMP/OrvakQPSetup.exe")"
expect_true "package fetched more than once" \
  test "$(server_requests OrvakQPSetup.exe | grep -c 'range="-"')" -ge 4
gui_finish
