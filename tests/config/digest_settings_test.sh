# Configures the project in a scratch tree once per row and checks that a bad digest or
# publisher key, or an unpinned Release build, stops the configure with a message naming the
# setting, and that good values reach Settings.h in lower case.
#   digest_settings_test.sh SOURCE CMAKE
set -u
source=$1 cmake=$2
tree=$(mktemp -d "${TMPDIR:-/tmp}/digest-settings.XXXXXX")
trap 'rm -rf "$tree"' EXIT
good=$(printf '0123456789abcdef%.0s' 1 2 3 4)
upper=$(printf '0123456789ABCDEF%.0s' 1 2 3 4)
failures=0

# configure TYPE COMPONENT PACKAGE ALLOW PUBLISHER: every setting given each time, so no row
# inherits another row's cache.
configure() {
  "$cmake" -S "$source" -B "$tree" -DCMAKE_BUILD_TYPE="$1" -DComponentSha256="$2" \
    -DPackageSha256="$3" -DAllowUnpinned="$4" -DPublisherKeySha256="$5" >"$tree/out.log" 2>&1
}

# Rows: name | build type | component | package | AllowUnpinned | publisher keys | expected:
# ok, or the setting names that the error must contain (space separated).
rows=(
  "63 digits|Debug|${good:1}|$good|OFF||ComponentSha256"
  "65 digits|Debug|$good|${good}0|OFF||PackageSha256"
  "not hex|Debug|${good:1}g|$good|OFF||ComponentSha256"
  "a space inside|Debug|$good|${good:0:32} ${good:32}|OFF||PackageSha256"
  "Release without pins|Release|||OFF||ComponentSha256 PackageSha256"
  "Release with one pin|Release|$good||OFF||PackageSha256"
  "Release, lower-case build type|release||$good|OFF||ComponentSha256"
  "Release unpinned, allowed|Release|||ON||ok"
  "Debug unpinned|Debug|||OFF||ok"
  "Release with a publisher key only|Release|||OFF|$good|ok"
  "publisher key of 63 digits|Debug|||OFF|${good:1}|PublisherKeySha256"
  "publisher keys ending in a comma|Release|||OFF|$good,|PublisherKeySha256"
  "second publisher key not hex|Release|||OFF|$good,${good:1}x|PublisherKeySha256"
  "upper case is lowered|Release|$upper|$good|OFF|$upper, $good|ok"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name type component package allow publisher expected <<<"$row"
  configure "$type" "$component" "$package" "$allow" "$publisher"
  rc=$?
  if [ "$expected" = ok ]; then
    if [ $rc -ne 0 ]; then
      echo "FAIL: $name: configure refused"; tail -15 "$tree/out.log"; failures=$((failures + 1))
    fi
    continue
  fi
  if [ $rc -eq 0 ]; then
    echo "FAIL: $name: configure accepted the settings"; failures=$((failures + 1)); continue
  fi
  # CMake wraps long messages: look for each name in the error text joined into one line.
  error=$(tr '\n' ' ' <"$tree/out.log")
  for setting in $expected; do
    if [[ $error != *"$setting"* ]]; then
      echo "FAIL: $name: the error does not name $setting"; cat "$tree/out.log"
      failures=$((failures + 1))
    fi
  done
  for setting in ComponentSha256 PackageSha256; do
    if [[ " $expected " != *" $setting "* && $error == *"$setting"* ]]; then
      echo "FAIL: $name: the error blames $setting, which is good"; failures=$((failures + 1))
    fi
  done
done

# The last row configured: the header holds the lowered digest and the lowered key list.
settings=$tree/generated/Settings.h
lowered=$(printf '%s' "$upper" | tr 'A-F' 'a-f')
if ! grep -qx "#define COMPONENT_SHA256 \"$lowered\"" "$settings" ||
   ! grep -qx "#define PUBLISHER_KEY_SHA256 \"$lowered,$good\"" "$settings"; then
  echo "FAIL: Settings.h does not hold the lowered values:"; grep SHA256 "$settings"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ] && echo "digest settings: ${#rows[@]} rows checked"
exit $((failures > 0))
