# The package host's HTTPS port accepts connections and never answers their TLS handshake:
# the close during that handshake ends the installer. Then a server whose length request goes
# through and whose later connections stall in their handshakes: the pause ends those handshakes
# at once (the window, which waits for the segments to stop, answers again), and so does the
# close. The times from the click to the
# end are printed; the limits below are bounds that a slow, loaded machine stays well inside
# (the handshake's own limit is 10 s).
. "$E2E_LIB"
e2e_init
PINNED_DEDOVIZO=$HTTPS_DEDOVIZO
HELD_SERVER=$(dirname "$E2E_LIB")/held_server.py
HELD_LOG=$TEST_TMP/held.log
held_start() {  # MODE...: the held server on port 443
  : >"$HELD_LOG"
  python3 "$HELD_SERVER" 443 "$HELD_LOG" "$@" &
  HELD_PID=$!
  GUI_PIDS+=("$HELD_PID")
  gui_wait_file_line "$HELD_LOG" "listening on 443" 30 || { echo "FAIL: held server"; exit 1; }
}
held_stop() { kill "$HELD_PID"; wait "$HELD_PID" 2>/dev/null; }
held_count() { grep -c "^$1" "$HELD_LOG"; }

# Every handshake stalls: the length request's.
held_start silent
installer_start
gui_click "$(control 1)"
expect_true "handshake under way" gui_wait_file_line "$HELD_LOG" "accepted 0" 30
sleep 1
close_and_time "length request's handshake" 5
held_stop

# The length request's connection reaches nginx; every later one stalls in its handshake.
echo "limit_rate 64k;" >"$TEST_TMP/limit.conf"
upstream=$(PACKAGE_SERVER_TLS=$TEST_TLS_DIR/server.pem "$PACKAGE_SERVER" start "$NGINX_DIR" \
  "$WWW" 0 "$TEST_TMP/limit.conf") || { echo "FAIL: the HTTPS package server did not start"; exit 1; }
held_start relay 1 "$upstream"
installer_start
gui_click "$(control 1)"
for i in $(seq 1 150); do [ "$(held_count accepted)" -ge 3 ] && break; sleep 0.2; done
expect_true "segments' handshakes under way" test "$(held_count accepted)" -ge 3
sleep 1
stalled=$(( $(held_count accepted) - 1 ))
echo "stalled handshakes at the pause: $stalled"
# The pause stops the segments and waits for their ends on the window's own thread: the window
# answers again once every stalled handshake has ended.
gui_mouse_to "$(control 1)"
sleep 0.3
pause_ms=$(date +%s%3N)
xdotool click 1
sleep 0.2
gd send "$DLG" WM_NULL >/dev/null
answered_ms=$(date +%s%3N)
echo "pause to the window answering: $(( answered_ms - pause_ms )) ms"
expect_true "the pause ended the stalled handshakes within 5 s" \
  test "$(( answered_ms - pause_ms ))" -lt 5000
expect_true "every stalled connection closed" test "$(held_count closed)" -ge "$stalled"
gui_click "$(control 1)"  # continue: new handshakes stall again
for i in $(seq 1 150); do [ "$(held_count accepted)" -gt "$((stalled + 1))" ] && break; sleep 0.2; done
expect_true "handshakes under way again" test "$(held_count accepted)" -gt "$((stalled + 1))"
close_and_time "segments' handshakes" 5
held_stop
"$PACKAGE_SERVER" stop "$NGINX_DIR"
gui_finish
