# An installation from https://localhost: nginx serves TLS on port 443 of the test's network
# namespace with the test authority's certificate, which the prefix trusts; a plain nginx on
# port 80 serves the same packages and is never asked. TLS_CASE=untrusted: the certificate is
# another authority's; the window shows the trust text, nothing runs, and port 80 is still
# never asked: a refused server is not tried over plain HTTP. TLS_CASE=expired: the test
# authority's certificate, out of its dates; the window says the computer's clock may be wrong.
. "$E2E_LIB"
e2e_init
PINNED_DEDOVIZO=$HTTPS_DEDOVIZO
case "$TLS_CASE" in
  trusted) certificate=server.pem ;;
  untrusted) certificate=other.pem; refusal='^无法验证安全连接，请检查网络后重试或联系客服$' ;;
  expired) certificate=expired.pem; refusal='^电脑的日期或时间可能不正确，请校正后重试$' ;;
  *) echo "FAIL: TLS_CASE is trusted, untrusted or expired"; exit 1 ;;
esac
# 1 MB/s a connection: the package takes a few seconds, long enough for a picture of it coming.
echo "limit_rate 1m;" >"$TEST_TMP/limit.conf"
PACKAGE_SERVER_TLS=$TEST_TLS_DIR/$certificate "$PACKAGE_SERVER" start "$NGINX_DIR" "$WWW" 443 \
  "$TEST_TMP/limit.conf" >/dev/null || { echo "FAIL: the HTTPS package server did not start on port 443"; exit 1; }
PLAIN_DIR=$TEST_TMP/plain-nginx
"$PACKAGE_SERVER" start "$PLAIN_DIR" "$WWW" 80 >/dev/null ||
  { echo "FAIL: the plain package server did not start on port 80"; exit 1; }

installer_start
gui_click "$(control 1)"
if [ "$TLS_CASE" = trusted ]; then
  expect_true "downloading" wait_status '^正在安装：[1-9][0-9]%$' 60
  shot https-downloading
  expect_completed
  gd wait --class OrvakGameWindow --visible --timeout 10000 >/dev/null
  shot https-installed
  for name in UnityWebPlayer.exe OrvakQPSetup.exe; do
    expect_eq "$name requests over TLS" 4 "$(server_requests "$name" | wc -l)"
  done
else
  expect_true "refusal text" wait_status "$refusal" 120
  # The text comes with the first refused handshake; the job ends failed a few tries later.
  for i in $(seq 1 300); do
    [ "$(gui_field "$(gd info "$(control 1)")" enabled)" = 1 ] && break
    sleep 0.1
  done
  shot "https-$TLS_CASE"
  expect_eq "$TLS_CASE: no network text before the refusal text" "" \
    "$(status_history | grep -a '^网络异常')"
  expect_failed_window "$TLS_CASE"
  expect_eq "nothing run" "" "$(cat "$SAMPLE_LOG" 2>/dev/null)"
  expect_eq "no request reached the refused server" "" "$(cat "$NGINX_DIR/access.log")"
fi
expect_eq "plain HTTP never asked" "" "$(cat "$PLAIN_DIR/access.log")"
"$PACKAGE_SERVER" stop "$PLAIN_DIR"
gui_finish
