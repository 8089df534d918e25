# A captive portal stands in front of the server: every request gets its 128-byte login page
# (the fault proxy's --portal, then with its redirect to the page). The status line shows the
# interception text, never the mismatch text, and the window stays open; once the portal lets
# the line through, the installation completes with the server's packages.
. "$E2E_LIB"
INTERCEPTED='网络被拦截（可能需先登录网络），正在重试...'
MISMATCH='服务器上的安装包与本程序不符，请手动下载'
e2e_init
# nginx on a free port, behind the portal on port 80.
upstream=$("$PACKAGE_SERVER" start "$NGINX_DIR" "$WWW" 0) || { echo "FAIL: package server"; exit 1; }
PORTAL=$TEST_TMP/portal
PORTAL_LOG=$TEST_TMP/portal.log
echo on >"$PORTAL"
"$FAULT_PROXY" --portal "$PORTAL" 80 "$upstream" "$PORTAL_LOG" pass &
GUI_PIDS+=($!)
gui_wait_file_line "$PORTAL_LOG" "listening on 80" 30 || { echo "FAIL: portal proxy"; exit 1; }

installer_start
gui_click "$(control 1)"
expect_true "interception text" wait_status "^${INTERCEPTED}\$" 60
shot intercepted
# The portal turns to its redirect; the job keeps trying under its back-off, and the window
# stays as it is (longer than three tries of a file would take).
echo 302 >"$PORTAL.new" && mv "$PORTAL.new" "$PORTAL"
sleep 15
expect_true "window open behind the portal" gui_running "$APP_PID"
expect_eq "still the interception text" "$INTERCEPTED" "$(status_text)"
expect_true "the portal was asked again" test "$(grep -c '^answered ' "$PORTAL_LOG")" -ge 3
expect_eq "nothing run" "" "$(cat "$SAMPLE_LOG" 2>/dev/null)"

rm "$PORTAL"  # the portal lets the line through
expect_completed
expect_eq "never the mismatch text" "" "$(status_history | grep -F "$MISMATCH")"
expect_eq "component fetched once" 4 "$(server_requests UnityWebPlayer.exe | wc -l)"
gui_finish
