# A server that sends its header one byte every 4 seconds holds the installer's length request.
# The window keeps answering its messages, the status line turns to the network text, and the
# close button ends the program, however long the server would go on (nginx's header at this
# pace would take a quarter of an hour). The time from the click to the end is printed; the
# limit below is only a bound that a slow, loaded machine stays well inside.
. "$E2E_LIB"
e2e_init
# nginx on a free port, behind the fault proxy on port 80, which trickles every reply's header.
upstream=$("$PACKAGE_SERVER" start "$NGINX_DIR" "$WWW" 0) || { echo "FAIL: package server"; exit 1; }
TRICKLE_LOG=$TEST_TMP/trickle.log
"$FAULT_PROXY" 80 "$upstream" "$TRICKLE_LOG" trickle-header/4000 &
GUI_PIDS+=($!)
gui_wait_file_line "$TRICKLE_LOG" "listening on 80" 30 || { echo "FAIL: trickle proxy"; exit 1; }

installer_start
gui_click "$(control 1)"
expect_true "length request under way" \
  gui_wait_file_line "$TRICKLE_LOG" "request http://localhost/download/UnityWebPlayer.exe" 30
# Each send waits for the window's own thread to answer (the driver gives up after 10 s).
for i in 1 2 3; do
  expect_true "window answers during the trickle ($i)" gd send "$DLG" WM_NULL
done
expect_true "network text" wait_status '^网络异常，请检查网您的网络连接...$' 20
shot trickled
expect_true "window answers after the network text" gd send "$DLG" WM_NULL

close_and_time "" 10
gui_finish
