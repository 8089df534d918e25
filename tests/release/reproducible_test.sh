# Two release builds of one source with the same settings, one after the other: one from the
# source where it is, one from a copy of it in another folder, each in a tree of a different
# name. The two unsigned installers must be the same bytes, and each must be what
# scripts/release printed as its unsigned SHA-256. Only the installer is built, afresh.
#   reproducible_test.sh SOURCE OUT
set -u
source=$1 out=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pins=(--package-host packages.example --site-host https://www.example
      --component-sha256 "$(printf 'c%.0s' {1..64})" --package-sha256 "$(printf 'a%.0s' {1..64})")

rm -rf "$out"
build() {  # build SOURCE FOLDER: the unsigned installer's path, after checking what it printed
  local output exe
  output=$("$1/scripts/release" "${pins[@]}" --out "$out/$2" 2>&1) ||
    { echo "FAIL: the release in $2 failed:" >&2; printf '%s\n' "$output" >&2; return 1; }
  exe=$(tail -1 <<<"$output")
  grep -qx "unsigned sha256: $(sha256sum "$exe" | cut -d' ' -f1)" <<<"$output" ||
    { echo "FAIL: no unsigned sha256 line for $exe:" >&2; printf '%s\n' "$output" >&2; return 1; }
  echo "$exe"
}
copy="$out/the source, elsewhere"
mkdir -p "$copy"
tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
first=$(build "$source" one) || exit 1
second=$(build "$copy" "a second tree, named otherwise") || exit 1
if cmp -l "$first" "$second" >"$out/differences"; then
  echo "ok: two builds are the same $(stat -c %s "$first") bytes"
else
  fail "the two builds differ in $(wc -l <"$out/differences") bytes (offset, then the two bytes, octal):"
  head -20 "$out/differences"
fi
exit $((failures > 0))
