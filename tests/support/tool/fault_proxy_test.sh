# The fault proxy's command-line front against a real nginx: what each rule of a plan does to
# a reply, seen by curl, and plans the front refuses. Arguments: FAULT_PROXY PACKAGE_SERVER.
set -u
proxy=$1 package_server=$2
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  "$package_server" stop "$work/nginx" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/www"
head -c 100000 /dev/urandom >"$work/www/file.bin"
upstream=$("$package_server" start "$work/nginx" "$work/www" 0) || { echo "FAIL: nginx"; exit 1; }

for plan in "" "cut@x" "bogus@1" "1=" "x=pass" "stall@1/" "pass,,pass" "gate" "1in0=altered" \
            "1inx=page"; do
  timeout 10 "$proxy" 0 "$upstream" "$work/refused.log" "$plan" 2>/dev/null
  [ $? -eq 2 ] || fail "plan '$plan' was not refused"
done

# One connection each, numbered from 0; connection 6 and later take the rule for every other.
"$proxy" 0 "$upstream" "$work/proxy.log" \
  "0=pass,1=cut@1000,2=reset@0,3=status@503,4=stall@10/300,5=http1.0,ignore-range" &
pid=$!
for i in $(seq 50); do grep -q '^listening on' "$work/proxy.log" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^listening on //p' "$work/proxy.log")
[ -n "$port" ] || { echo "FAIL: the proxy did not listen"; exit 1; }

fetch() {  # fetch RANGE: curl's exit code, then status and body size in $work/out
  local range=()
  [ -n "${1:-}" ] && range=(-r "$1")
  rm -f "$work/body"
  curl -s -m 20 "${range[@]}" -o "$work/body" -w '%{http_code} %{http_version}' \
    "http://127.0.0.1:$port/file.bin" >"$work/out"
  echo "$? $(cat "$work/out") $(stat -c %s "$work/body" 2>/dev/null || echo 0)"
}
# curl's code: 0 done, 18 the reply ended short, 56 a reset; status, version, body bytes.
check() {  # check WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}
check "pass" "0 200 1.1 100000" "$(fetch)"
check "cut after 1000 body bytes" "18 200 1.1 1000" "$(fetch)"
check "reset after the header" "56 200 1.1 0" "$(fetch)"
check "status without asking the server" "0 503 1.1 0" "$(fetch)"
start=$(date +%s%3N)
check "stall after 10 bytes, then close" "18 200 1.1 10" "$(fetch)"
[ $(( $(date +%s%3N) - start )) -ge 300 ] || fail "the stall ended before its 300 ms"
check "HTTP/1.0 status line" "0 200 1 100000" "$(fetch)"
check "range ignored" "0 200 1.1 100000" "$(fetch 500-)"
check "every request logged" 7 "$(grep -c '^request /file.bin$' "$work/proxy.log")"
kill "$pid"; wait "$pid" 2>/dev/null; pid=""

# Replies that are not the file. First the portal, on while its file is there (with the
# redirect while the file says 302), then "1in2=" strikes ranged requests 2 and 4 (a request
# without a range is not counted, nor one the portal answered). Then the page and the redirect
# to it for chosen connections, without asking the server.
listen() {  # listen LOG: the port the proxy writing LOG listens on
  for i in $(seq 50); do grep -q '^listening on' "$1" 2>/dev/null && break; sleep 0.1; done
  sed -n 's/^listening on //p' "$1"
}
head_of() {  # head_of RANGE [CURL OPTIONS]: status, Content-Type, Content-Range, body size
  local range=$1; shift
  rm -f "$work/body" "$work/head"
  curl -s -m 20 "$@" ${range:+-r "$range"} -D "$work/head" -o "$work/body" "http://127.0.0.1:$port/file.bin"
  local head status type crange
  head=$(tr -d '\r' <"$work/head")
  status=$(sed -n 's/^HTTP[^ ]* \([0-9]*\).*/\1/p' <<<"$head" | tail -1)
  type=$(sed -n 's/^Content-Type: //p' <<<"$head" | tail -1)
  crange=$(sed -n 's/^Content-Range: //p' <<<"$head" | tail -1)
  echo "$status ${type:--} ${crange:--} $(stat -c %s "$work/body" 2>/dev/null || echo 0)"
}
echo 302 >"$work/portal"
"$proxy" --portal "$work/portal" 0 "$upstream" "$work/altered.log" "1in2=altered" &
pid=$!
port=$(listen "$work/altered.log")
[ -n "$port" ] || { echo "FAIL: the altering proxy did not listen"; exit 1; }
check "portal on, redirected to its page" "200 text/html - 128" "$(head_of 500- -L)"
check "the portal's redirect" "302 - - 0" "$(head_of "")"
echo on >"$work/portal"
check "portal on, its page" "200 text/html - 128" "$(head_of 500-)"
rm "$work/portal"
check "the portal lets the line through" "206 application/octet-stream bytes 500-99999/100000 99500" "$(head_of 500-)"
check "ranged request 2 altered" "206 text/html bytes 9-99999/100000 128" "$(head_of 9-)"
check "no range is not counted" "200 application/octet-stream - 100000" "$(head_of "")"
check "ranged request 3 passes" "206 application/octet-stream bytes 11-99999/100000 99989" "$(head_of 11-)"
check "ranged request 4 altered" "206 text/html bytes 13-99999/100000 128" "$(head_of 13-)"
check "replies that are not the file logged" 6 "$(grep -c '^answered ' "$work/altered.log")"
kill "$pid"; wait "$pid" 2>/dev/null; pid=""
"$proxy" 0 "$upstream" "$work/page.log" "0=page,1=portal-302,2=portal-302" &
pid=$!
port=$(listen "$work/page.log")
[ -n "$port" ] || { echo "FAIL: the page proxy did not listen"; exit 1; }
check "a page for a range" "200 text/html - 128" "$(head_of 1000-)"
check "a redirect to the portal's page" "200 text/html - 128" "$(head_of 1000- -L)"
kill "$pid"; wait "$pid" 2>/dev/null; pid=""

# The gate: its file's budget at full speed, then 4 KiB/s (the whole body would take 24 s),
# until the file says "open"; the file is read again while a reply flows.
echo 30000 >"$work/gate"
"$proxy" --gate "$work/gate" 0 "$upstream" "$work/gate.log" gate &
pid=$!
for i in $(seq 50); do grep -q '^listening on' "$work/gate.log" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^listening on //p' "$work/gate.log")
[ -n "$port" ] || { echo "FAIL: the gate did not listen"; exit 1; }
held=$(curl -s -m 4 -o - "http://127.0.0.1:$port/file.bin" | wc -c)
[ "$held" -ge 30000 ] && [ "$held" -lt 100000 ] || fail "held at the gate: $held bytes"
curl -s -m 15 -o "$work/body" "http://127.0.0.1:$port/file.bin" &
late=$!
for i in $(seq 100); do [ "$(grep -c '^request' "$work/gate.log")" -ge 2 ] && break; sleep 0.1; done
echo open >"$work/gate.new" && mv "$work/gate.new" "$work/gate"
wait $late
check "opened while the reply was held: curl's code" 0 "$?"
cmp -s "$work/body" "$work/www/file.bin" || fail "the file through the opened gate differs"
[ $failures -eq 0 ] && echo "all checks passed"
[ $failures -eq 0 ]
