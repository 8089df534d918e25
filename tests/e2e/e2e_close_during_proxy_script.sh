# The Internet settings name an automatic configuration script that never gives an answer
# (SCRIPT_CASE): a script host that accepts and never answers (silent), a script that loops for
# ever (endless), or a script sent 4 bytes a second (trickled). No manual proxy is set, and the
# package server is reached directly. The close during the wait for the answer ends the
# installer; a later run waits for the script no longer than its own deadline, asks for it once
# for both packages, and installs directly. The times from the click to the end and from the
# start to the first package request are printed; the limits below are bounds that a slow,
# loaded machine stays well inside.
. "$E2E_LIB"
e2e_init
HELD_SERVER=$(dirname "$E2E_LIB")/held_server.py
port=$("$PACKAGE_SERVER" start "$NGINX_DIR" "$WWW" 80) ||
  { echo "FAIL: the package server did not start"; exit 1; }
SCRIPT_LOG=$TEST_TMP/script-host.log
script_asks() { grep -c '^accepted' "$SCRIPT_LOG" 2>/dev/null; }
case "$SCRIPT_CASE" in
  silent | trickled)
    printf 'function FindProxyForURL(url, host) { return "DIRECT"; }\n' >"$TEST_TMP/proxy.pac"
    printf 'HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\nContent-Length: %s\r\nConnection: close\r\n\r\n' \
      "$(stat -c %s "$TEST_TMP/proxy.pac")" | cat - "$TEST_TMP/proxy.pac" >"$TEST_TMP/reply"
    mode=silent
    [ "$SCRIPT_CASE" = trickled ] && mode="trickle $TEST_TMP/reply"
    # shellcheck disable=SC2086  # mode is the command and its argument
    python3 "$HELD_SERVER" 8090 "$SCRIPT_LOG" $mode &
    GUI_PIDS+=($!)
    gui_wait_file_line "$SCRIPT_LOG" "listening on 8090" 30 || { echo "FAIL: script host"; exit 1; }
    script_url=http://127.0.0.1:8090/proxy.pac
    ;;
  endless)
    printf 'function FindProxyForURL(url, host) { while (true) {} }\n' >"$WWW/proxy.pac"
    script_url=http://127.0.0.1/proxy.pac
    script_asks() { grep -c 'GET /proxy.pac ' "$NGINX_DIR/access.log"; }
    ;;
  *) echo "FAIL: SCRIPT_CASE is silent, endless or trickled"; exit 1 ;;
esac
proxy_settings "" "" "$script_url"

# The close while the installer waits for the script's answer.
installer_start
gui_click "$(control 1)"
for i in $(seq 1 150); do [ "$(script_asks)" -ge 1 ] && break; sleep 0.2; done
expect_eq "the script asked for" 1 "$(script_asks)"
sleep 1
close_and_time "" 10
expect_eq "no package asked for" "" "$(server_requests UnityWebPlayer.exe)"

# A whole run: the script's deadline passes, both packages come directly.
asked_before=$(script_asks)
installer_start
start_ms=$(date +%s%3N)
gui_click "$(control 1)"
for i in $(seq 1 300); do [ -n "$(server_requests UnityWebPlayer.exe)" ] && break; sleep 0.1; done
echo "start to first package request: $(( $(date +%s%3N) - start_ms )) ms"
expect_true "package asked for within 20 s" test -n "$(server_requests UnityWebPlayer.exe)"
expect_completed
expect_eq "the script asked for once for both packages" 1 "$(( $(script_asks) - asked_before ))"
gui_finish
