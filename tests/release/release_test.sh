# scripts/release: settings it must refuse, and a signed release: osslsigncode accepts its
# signature under the test authority, it is still a 32-bit GUI program importing only system
# DLLs, and it prints the size, the digest and the path of the file last. Also scripts/key-digest,
# whose value the release pins.
#   release_test.sh SOURCE SIGNING OUT
set -u
source=$1 signing=$2 out=$3
release=$source/scripts/release
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
key=$("$source/scripts/key-digest" "$signing/publisher.pem")
hosts=(--package-host packages.example --site-host www.example)

# key-digest: the same value from the DER form, and a key file is no certificate.
mkdir -p "$out"
openssl x509 -in "$signing/publisher.pem" -outform DER -out "$out/publisher.der"
[ "$("$source/scripts/key-digest" "$out/publisher.der")" = "$key" ] ||
  fail "key-digest gives another value for the DER form"
[[ $key =~ ^[0-9a-f]{64}$ ]] || fail "key-digest printed \"$key\""
if "$source/scripts/key-digest" "$signing/publisher.key" >/dev/null 2>&1; then
  fail "key-digest took a private key for a certificate"
fi

# refused NAME WORD ARGS...: release refuses ARGS with a message containing WORD.
refused() {
  local name=$1 word=$2 output
  shift 2
  if output=$("$release" "${hosts[@]}" --out "$out/refused" "$@" 2>&1); then
    fail "$name: accepted"
  elif [[ $(tr '\n' ' ' <<<"$output") != *"$word"* ]]; then
    fail "$name: the message does not name $word:"; printf '%s\n' "$output"
  else
    echo "ok: $name refused"
  fi
}
refused "no pin at all" PackageSha256
refused "a publisher key of 63 digits" PublisherKeySha256 --publisher-key-sha256 "${key:1}"
refused "a certificate without its key" "--sign-key" --publisher-key-sha256 "$key" \
  --sign-cert "$signing/publisher-chain.pem"

output=$("$release" "${hosts[@]}" --publisher-key-sha256 "$key" \
  --sign-cert "$signing/publisher-chain.pem" --sign-key "$signing/publisher.key" \
  --out "$out/signed" 2>&1) || { fail "the signed release failed:"; printf '%s\n' "$output"; exit 1; }
printf '%s\n' "$output"
exe=$(tail -1 <<<"$output")
[ -f "$exe" ] || { fail "the last line is not the file: $exe"; exit 1; }
grep -qx "size: $(stat -c %s "$exe") bytes" <<<"$output" || fail "size line missing or wrong"
grep -qx "sha256: $(sha256sum "$exe" | cut -d' ' -f1)" <<<"$output" || fail "sha256 line wrong"
grep -qx "unsigned sha256: $(sha256sum "$out/signed/tree/app/dedovizo.exe" | cut -d' ' -f1)" \
  <<<"$output" || fail "unsigned sha256 line missing or wrong"
# Anyone can check a shipped installer against a build of their own: without its signature it
# is the unsigned build again.
osslsigncode remove-signature -in "$exe" -out "$out/signature-removed.exe" >/dev/null 2>&1 &&
  cmp -s "$out/signature-removed.exe" "$out/signed/tree/app/dedovizo.exe" ||
  fail "the signed release without its signature is not the unsigned build"
rm -f "$out/signature-removed.exe"
if verify=$(osslsigncode verify -CAfile "$signing/ca.pem" -in "$exe" 2>&1); then
  echo "ok: osslsigncode verify accepts it"
else
  fail "osslsigncode verify refuses it:"; printf '%s\n' "$verify"
fi
[[ $verify == *"Dedovizo Test Publisher"* ]] || fail "not signed by the test publisher"
grep -q "#define PUBLISHER_KEY_SHA256 \"$key\"" "$out/signed/tree/generated/Settings.h" ||
  fail "the publisher key is not the build's setting"
bash "$source/tests/app/imports_test.sh" "$exe" || failures=$((failures + 1))
exit $((failures > 0))
