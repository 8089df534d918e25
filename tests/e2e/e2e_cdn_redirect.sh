# A package server with a CDN in front: the package host answers every request for a package
# with a 302 to a second host name and port, where a second server has the files. The
# installation completes, the packages keep their own names in the temporary folder, and the
# second server's log shows every range; the package host sees only the requests it redirected.
. "$E2E_LIB"
e2e_init
CDN_DIR=$TEST_TMP/cdn-nginx
trap '"$PACKAGE_SERVER" stop "$CDN_DIR" 2>/dev/null; e2e_cleanup' EXIT
# The CDN's name, known in this test's session alone (it has a mount namespace of its own).
{ cat /etc/hosts; echo "127.0.0.1 cdn.test"; } >"$TEST_TMP/hosts"
mount --bind "$TEST_TMP/hosts" /etc/hosts || { echo "FAIL: could not cover /etc/hosts"; exit 1; }
"$PACKAGE_SERVER" start "$CDN_DIR" "$WWW" 8080 >/dev/null ||
  { echo "FAIL: the second server did not start on port 8080"; exit 1; }
echo 'location /download/ { return 302 http://cdn.test:8080$uri; }' >"$TEST_TMP/redirect.conf"
"$PACKAGE_SERVER" start "$NGINX_DIR" "$WWW" 80 "$TEST_TMP/redirect.conf" >/dev/null ||
  { echo "FAIL: the package server did not start on port 80"; exit 1; }

installer_start
gui_click "$(control 1)"
expect_completed

cdn_requests() { grep -F "GET http://cdn.test:8080/download/$1 HTTP/1.1" "$CDN_DIR/access.log"; }
for package in UnityWebPlayer.exe OrvakQPSetup.exe; do
  expect_eq "$package: the package host redirected its length request" "1" \
    "$(server_requests "$package" | grep -c '" 302 ')"
  expect_eq "$package: the package host saw nothing else" "1" "$(server_requests "$package" | wc -l)"
  # Segment 0 reads on from the length request's connection; the three others ask for ranges.
  expect_eq "$package: four requests at the CDN" "4" "$(cdn_requests "$package" | wc -l)"
  expect_eq "$package: three of them ranged" "3" \
    "$(cdn_requests "$package" | grep -c 'range="bytes=[0-9]*-"')"
done
shot completed
gui_finish
