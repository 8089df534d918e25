# A proxy is set, with "<local>" on the bypass list: the package host's name (localhost) has no
# dot, so the installer goes to it directly; the proxy, running and able to serve, sees none
# of its requests.
. "$E2E_LIB"
e2e_init
server_start
proxy_start
proxy_settings "$PROXY_ADDRESS" "<local>"

installer_start
gui_click "$(control 1)"
expect_completed
expect_true "fetched in ranges" test "$(server_requests OrvakQPSetup.exe | wc -l)" -ge 4
expect_eq "nothing through the proxy" "" "$(grep -F 'Request (file descriptor' "$PROXY_LOG")"
gui_finish
