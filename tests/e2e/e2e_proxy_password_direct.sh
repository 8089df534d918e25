# A proxy setting left behind by a program that is gone: the Internet settings name a proxy
# (Debian's tinyproxy) that wants a password for everything, while the package server answers
# directly on port 80. Each package asks the proxy once, is refused with 407, and comes
# directly from then on: the installation completes, and prints how long it took from the
# click to the client's start. E2E_BASELINE=1 runs it without the proxy setting, for the
# figure to compare with.
. "$E2E_LIB"
e2e_init
server_start
if [ -z "${E2E_BASELINE:-}" ]; then
  proxy_start "" secret
  proxy_settings "$PROXY_ADDRESS" ""
  echo "proxy: tinyproxy at $PROXY_ADDRESS, wanting a password"
else
  echo "proxy: none (the baseline)"
fi

installer_start
click_ms=$(date +%s%3N)
gui_click "$(control 1)"
expect_true "client started" wait_sample OrvakGame 120
echo "start-to-client: $(($(date +%s%3N) - click_ms)) ms"
expect_completed
for file in UnityWebPlayer.exe OrvakQPSetup.exe; do
  expect_true "$file fetched in ranges" test "$(server_requests "$file" | wc -l)" -ge 4
  if [ -z "${E2E_BASELINE:-}" ]; then
    expect_eq "$file asked of the proxy once" 1 "$(proxy_requests "$file" | wc -l)"
  fi
done
if [ -z "${E2E_BASELINE:-}" ]; then
  expect_true "the proxy refused with 407" grep -q 'Proxy-Authenticate\|407\|auth' -i "$PROXY_LOG"
fi
gui_finish
