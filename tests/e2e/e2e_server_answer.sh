# The server answers the package's length request with 404: the status line says so, with the
# status, not the network text, and the installer keeps asking; once the waits between tries
# have reached their longest (about a minute in), it says the file is not on the server and
# points to the manual download; once the file is on the server the installation completes.
. "$E2E_LIB"
e2e_init
mv "$WWW/download/OrvakQPSetup.exe" "$TEST_TMP/package.exe"
server_start
installer_start
gui_click "$(control 1)"
expect_true "the server's answer" wait_status '^服务器返回错误404，正在重试...$' 120
from=$(($(status_count) - 1))
shot server-answered-404
# Longer than the monitor's five seconds without progress: the answer is still what shows.
sleep 7
expect_eq "no network text while the server answers" "" \
  "$(status_history "$from" | grep -v '^服务器返回错误404，正在重试...$')"
expect_true "asked again" test "$(server_requests OrvakQPSetup.exe | grep -c '" 404 ')" -ge 2
expect_eq "nothing run" "" "$(cat "$SAMPLE_LOG" 2>/dev/null)"

# 1, 2, 4, 8, 16 and 32 s (each within 20%), then the longest wait begins.
expect_true "not available once the waits are longest" \
  wait_status '^服务器暂无安装文件，稍后自动重试或联系客服$' 150
shot not-available
expect_true "still asking" test "$(server_requests OrvakQPSetup.exe | grep -c '" 404 ')" -ge 6

mv "$TEST_TMP/package.exe" "$WWW/download/OrvakQPSetup.exe"
expect_completed
gui_finish
