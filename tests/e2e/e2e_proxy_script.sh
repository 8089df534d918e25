# The Internet settings name an automatic configuration script and no manual proxy, as many
# company networks have it: the script (served by the package server's nginx, on a port the
# installer never uses for packages) sends every request to the proxy, which is the only way
# to the packages. The installation completes, and every request nginx served for them came
# through the proxy.
. "$E2E_LIB"
e2e_init
cat >"$WWW/proxy.pac" <<PAC
function FindProxyForURL(url, host) {
  return "PROXY $PROXY_ADDRESS; DIRECT";
}
PAC
port=$("$PACKAGE_SERVER" start "$NGINX_DIR" "$WWW" 0) ||
  { echo "FAIL: the package server did not start"; exit 1; }
proxy_start "$port"
proxy_settings "" "" "http://127.0.0.1:$port/proxy.pac"
expect_true "no direct route to the server" port80_closed

installer_start
gui_click "$(control 1)"
expect_completed
expect_true "the script was fetched" grep -q 'GET /proxy.pac ' "$NGINX_DIR/access.log"
expect_all_through_proxy
gui_finish
