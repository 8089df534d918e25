# Two release builds of one source with the same settings, in two folders of different names
# and one after the other: the two unsigned installers must be the same bytes, and each must be
# what scripts/release printed as its unsigned SHA-256. Only the installer is built, afresh.
#   reproducible_test.sh SOURCE OUT
set -u
source=$1 out=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pins=(--package-host packages.example --site-host https://www.example
      --component-sha256 "$(printf 'c%.0s' {1..64})" --package-sha256 "$(printf 'a%.0s' {1..64})")

rm -rf "$out"
build() {  # build FOLDER: the unsigned installer's path, after checking what release printed
  local output exe
  output=$("$source/scripts/release" "${pins[@]}" --out "$out/$1" 2>&1) ||
    { echo "FAIL: the release in $1 failed:" >&2; printf '%s\n' "$output" >&2; return 1; }
  exe=$(tail -1 <<<"$output")
  grep -qx "unsigned sha256: $(sha256sum "$exe" | cut -d' ' -f1)" <<<"$output" ||
    { echo "FAIL: no unsigned sha256 line for $exe:" >&2; printf '%s\n' "$output" >&2; return 1; }
  echo "$exe"
}
first=$(build one) || exit 1
second=$(build "a second folder, named otherwise") || exit 1
if cmp -l "$first" "$second" >"$out/differences"; then
  echo "ok: two builds are the same $(stat -c %s "$first") bytes"
else
  fail "the two builds differ in $(wc -l <"$out/differences") bytes (offset, then the two bytes, octal):"
  head -20 "$out/differences"
fi
exit $((failures > 0))
