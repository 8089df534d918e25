# Configures the project in a scratch tree once per row and checks that PackageHost and SiteHost
# reach Settings.h as the origins the program builds its URLs from, and that a value of another
# form stops the configure with a message naming the setting.
#   server_settings_test.sh SOURCE CMAKE
set -u
source=$1 cmake=$2
tree=$(mktemp -d "${TMPDIR:-/tmp}/server-settings.XXXXXX")
trap 'rm -rf "$tree"' EXIT
failures=0

# Rows: name | PackageHost | SiteHost | expected PACKAGE_ORIGIN | expected SITE_ORIGIN, or
# "refused NAME" when the configure must stop naming NAME.
rows=(
  "bare hosts are http on 80|packages.example.com|www.example.com|http://packages.example.com|http://www.example.com"
  "https on its own port|https://packages.example.com|http://www.example.com|https://packages.example.com|http://www.example.com"
  "ports other than the scheme's are kept|https://cdn.example.com:8443|http://localhost:8080|https://cdn.example.com:8443|http://localhost:8080"
  "the scheme's own port is left out|https://h:443|http://h:080/|https://h|http://h"
  "IPv6 in brackets|https://[::1]:4443|[::1]|https://[::1]:4443|http://[::1]"
  "a path|https://h/download|h|refused PackageHost"
  "another scheme|ftp://h|h|refused PackageHost"
  "port 0|h|https://h:0|refused SiteHost"
  "port past 65535|https://h:65536|h|refused PackageHost"
  "a bare host with a port|h:8080|h|refused PackageHost"
  "a user name|https://user@h|h|refused PackageHost"
  "empty|h||refused SiteHost"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name package site want_package want_site <<<"$row"
  "$cmake" -S "$source" -B "$tree" -DPackageHost="$package" -DSiteHost="$site" \
    -DAllowUnpinned=ON >"$tree/out.log" 2>&1
  rc=$?
  if [[ $want_package == refused* ]]; then
    setting=${want_package#refused }
    if [ $rc -eq 0 ]; then
      echo "FAIL: $name: configure accepted \"$package\" / \"$site\""; failures=$((failures + 1))
    elif [[ $(tr '\n' ' ' <"$tree/out.log") != *"$setting"* ]]; then
      echo "FAIL: $name: the error does not name $setting"; cat "$tree/out.log"
      failures=$((failures + 1))
    fi
    continue
  fi
  settings=$tree/generated/Settings.h
  if [ $rc -ne 0 ]; then
    echo "FAIL: $name: configure refused"; tail -15 "$tree/out.log"; failures=$((failures + 1))
  elif ! grep -qxF "#define PACKAGE_ORIGIN \"$want_package\"" "$settings" ||
       ! grep -qxF "#define SITE_ORIGIN \"$want_site\"" "$settings"; then
    echo "FAIL: $name: Settings.h holds:"; grep ORIGIN "$settings"; failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "server settings: ${#rows[@]} rows checked"
exit $((failures > 0))
