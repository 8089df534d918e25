# The package host has an IPv6 address alone: nginx listens on [::1] port 80 and nothing on
# 127.0.0.1, and the host's name resolves to ::1 only (this test's session has a mount
# namespace of its own, so its /etc/hosts may say so). The installation completes.
. "$E2E_LIB"
e2e_init
printf '::1 %s\n' "$PINNED_PACKAGE_HOST" >"$TEST_TMP/hosts"
mount --bind "$TEST_TMP/hosts" /etc/hosts || { echo "FAIL: could not cover /etc/hosts"; exit 1; }
expect_eq "the package host resolves to ::1 alone" "::1" \
  "$(getent ahosts "$PINNED_PACKAGE_HOST" | awk '{print $1}' | sort -u | tr '\n' ' ' | sed 's/ $//')"
PACKAGE_SERVER_ADDRESS='[::1]' "$PACKAGE_SERVER" start "$NGINX_DIR" "$WWW" 80 >/dev/null ||
  { echo "FAIL: the package server did not start on [::1]:80"; exit 1; }
expect_true "nothing listens on 127.0.0.1:80" bash -c '! (exec 3<>/dev/tcp/127.0.0.1/80) 2>/dev/null'

installer_start
gui_click "$(control 1)"
expect_completed
for package in UnityWebPlayer.exe OrvakQPSetup.exe; do
  expect_eq "$package: four requests over IPv6" "4" \
    "$(server_requests "$package" | grep -c '^::1 ')"
done
shot completed
gui_finish
