# The only way out is the proxy of the Internet settings, as in many offices and schools:
# nothing listens on port 80, where the installer would reach the package host directly; nginx
# listens on another port, which only the proxy (Debian's tinyproxy) hands requests to. The
# proxy is set in the per-scheme form, plain HTTP to the proxy. While the proxy is not there,
# and while it asks for a password, the status line says so and the installer keeps trying;
# once it serves, the installation completes, and every request that nginx served came
# through the proxy.
. "$E2E_LIB"
e2e_init
port=$("$PACKAGE_SERVER" start "$NGINX_DIR" "$WWW" 0) ||
  { echo "FAIL: the package server did not start"; exit 1; }
proxy_settings "http=$PROXY_ADDRESS;https=127.0.0.1:9" "*.example.com"
expect_true "no direct route to the server" port80_closed

installer_start
gui_click "$(control 1)"
expect_true "the proxy cannot be reached" wait_status '^无法连接代理服务器，正在重试...$' 60
shot proxy-unreachable
proxy_start "$port" secret
expect_true "the proxy wants a password" wait_status '^代理服务器要求身份验证，请检查代理设置...$' 60
shot proxy-password
expect_true "asked with 407" grep -q 'Request (file descriptor' "$PROXY_LOG"
proxy_stop
rm -f "$PROXY_LOG"
proxy_start "$port"
expect_completed
expect_all_through_proxy
gui_finish
