# An installation from https://localhost whose only way out is the proxy of the Internet
# settings: nothing listens on port 443 or 80 of the package host. The proxy (Debian's
# tinyproxy) hands each CONNECT on to the fault proxy, which stands for the office's further
# proxy and tunnels to nginx over TLS on a port of its own. The installation completes; every
# connection came through the proxy as a CONNECT to localhost:443, and nothing was asked in
# the clear.
. "$E2E_LIB"
e2e_init
PINNED_DEDOVIZO=$HTTPS_DEDOVIZO
port=$(PACKAGE_SERVER_TLS=$TEST_TLS_DIR/server.pem "$PACKAGE_SERVER" start "$NGINX_DIR" "$WWW" 0) ||
  { echo "FAIL: the HTTPS package server did not start"; exit 1; }
TUNNEL_LOG=$TEST_TMP/tunnel.log
: >"$TUNNEL_LOG"
"$FAULT_PROXY" 0 "$port" "$TUNNEL_LOG" pass &
GUI_PIDS+=("$!")
tunnel_port=""
for i in $(seq 1 300); do
  tunnel_port=$(awk '/^listening on [0-9]+$/ {print $3; exit}' "$TUNNEL_LOG")
  [ -n "$tunnel_port" ] && break
  sleep 0.1
done
[ -n "$tunnel_port" ] || { echo "FAIL: the fault proxy did not listen"; exit 1; }
port443_closed() { ! (exec 3<>/dev/tcp/127.0.0.1/443) 2>/dev/null; }
proxy_settings "$PROXY_ADDRESS" ""
expect_true "no direct route to the server" port80_closed
expect_true "no direct TLS route to the server" port443_closed
proxy_start "$tunnel_port"

installer_start
gui_click "$(control 1)"
expect_true "downloading" wait_status '^正在安装：[1-9][0-9]%$' 60
shot https-proxy-downloading
expect_completed
for name in UnityWebPlayer.exe OrvakQPSetup.exe; do
  expect_true "$name fetched in ranges over TLS" test "$(server_requests "$name" | wc -l)" -ge 4
done
# One request a TLS connection, each through its own tunnel.
served=$(wc -l <"$NGINX_DIR/access.log")
expect_eq "a CONNECT in the proxy's log for each request served" "$served" \
  "$(grep -F "Request (file descriptor" "$PROXY_LOG" | grep -c 'CONNECT localhost:443 ')"
expect_eq "a tunnel to localhost:443 for each request served" "$served" \
  "$(grep -c '^request localhost:443$' "$TUNNEL_LOG")"
expect_eq "nothing asked in the clear" "" "$(grep '^request ' "$TUNNEL_LOG" | grep -v '^request localhost:443$')"
gui_finish
