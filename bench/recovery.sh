#!/usr/bin/env bash
# bench/recovery.sh [CASE...]: the lines of bad replies, measured through the whole job with the
# fetch driver (its --monitor on) natively, in a private network namespace: nginx on loopback
# holding each connection to 128 KiB/s (limit_rate), a 14,382,184-byte file, and the fault
# proxy (tests/support/tool) in front of it. One run per case, each ending with a line
# "recovery CASE: ...". Cases (default: all but "unaltered"):
#   unaltered   the line alone, for the time the others are measured against
#   altered     one ranged request in 3 answered with a 206 carrying an HTML page (the asked
#               start, the true total); given up after 180 s (ALTERED_GIVE_UP: seconds)
#   drop        the line drops at 12 s for 3 s (the proxy goes away, nothing listens)
#   drop-page   the same, then the first resumed range is answered with an HTML 200
#   portal      a captive portal (every request gets a 200 with a 128-byte login page),
#               letting the line through at 60 s; given up after 180 s
#   portal-302  the same with a 302 to the login page
# Builds the native tree's fetch and fault-proxy first. Keeps each run's logs in
# $BUILD_ROOT/recovery/CASE/ (fetch.log: the driver's lines; proxy.log; nginx/access.log).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${BUILD_ROOT:-$root/build}
tree=$out/native
if [ -z "${RECOVERY_INSIDE:-}" ]; then
  cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DAllowUnpinned=ON >"$out/recovery.configure.log" 2>&1 \
    || { tail -30 "$out/recovery.configure.log"; exit 1; }
  cmake --build "$tree" -j 8 --target fetch fault-proxy >"$out/recovery.build.log" 2>&1 \
    || { tail -40 "$out/recovery.build.log"; exit 1; }
  if [ "$(id -u)" -eq 0 ]; then ns=(unshare --net); else ns=(unshare --user --map-root-user --net); fi
  exec env RECOVERY_INSIDE=1 "${ns[@]}" bash -c 'ip link set lo up && exec bash "$@"' recovery "$0" "$@"
fi

fetch=$tree/tools/fetch/fetch
proxy=$tree/tests/support/tool/fault-proxy
server=$root/scripts/package-server
size=14382184
data=$out/recovery
mkdir -p "$data/served/download"
file=$data/served/download/Package14m.bin
[ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -eq $size ] || head -c $size /dev/urandom >"$file"
digest=$(sha256sum "$file" | cut -c1-64)
echo "limit_rate 128k;" >"$data/limit.conf"

proxy_pid=""
nginx_dir=""
cleanup() {
  [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null && wait "$proxy_pid" 2>/dev/null
  [ -n "$nginx_dir" ] && "$server" stop "$nginx_dir" 2>/dev/null
  proxy_pid="" nginx_dir=""
}
trap cleanup EXIT

listening() { cat "$work/proxy.log" 2>/dev/null | grep -c '^listening on' || true; }

start_proxy() {  # start_proxy LISTEN PLAN [OPTIONS...]; its port goes into $work/proxy.port
  local listen=$1 plan=$2 before
  shift 2
  before=$(listening)
  "$proxy" "$@" "$listen" "$upstream" "$work/proxy.log" "$plan" &
  proxy_pid=$!
  for i in $(seq 50); do [ "$(listening)" -gt "$before" ] && break; sleep 0.1; done
  sed -n 's/^listening on //p' "$work/proxy.log" | tail -1 >"$work/proxy.port"
}

stop_proxy() { kill "$proxy_pid"; wait "$proxy_pid" 2>/dev/null || true; proxy_pid=""; }

# served: the body bytes nginx's access log counts, in MB; requests: the proxy's.
served() { awk '{ for (i = 1; i < NF; i++) if ($i ~ /^[0-9][0-9][0-9]$/ && $(i+1) ~ /^[0-9]+$/) { s += $(i+1); break } } END { printf "%.1f", s / 1e6 }' "$nginx_dir/access.log"; }
requests() { grep -c '^request ' "$work/proxy.log" || true; }
answered() { grep -c '^answered ' "$work/proxy.log" || true; }
# The last progress line's bytes and percent, e.g. "11362304/14382184 bytes (79%)".
progress() { grep -o '[0-9]*/[0-9]* bytes ([0-9]*%)' "$work/fetch.log" | tail -1; }
texts() {  # texts END_S: each text the window would have shown: when first, how often, how long
  grep -o 'monitor at [0-9.]* s: .*' "$work/fetch.log" | grep -v ': failed, ' |
    sed 's/monitor at \([0-9.]*\) s: \(.*\)/\1 \2/' |
    awk -v end="$1" '
      function close_shown(t) { if (shown != "") seconds[shown] += t - since }
      { t = $1; $1 = ""; text = substr($0, 2); close_shown(t); shown = ""
        if (text == "the percent again") next
        if (!(text in first)) { first[text] = t; order[n++] = text }
        count[text]++; shown = text; since = t }
      END { close_shown(end)
            for (i = 0; i < n; i++)
              printf "%s first at %s s, %d times, %.1f s in all; ", order[i], first[order[i]],
                     count[order[i]], seconds[order[i]] }'
}

run_case() {  # run_case CASE
  local name=$1 plan=pass give_up=600 options=()
  work=$data/$name
  rm -rf "$work"
  mkdir -p "$work/temp"
  nginx_dir=$work/nginx
  upstream=$("$server" start "$nginx_dir" "$data/served" 0 "$data/limit.conf")
  case $name in
    altered) plan=1in3=altered give_up=${ALTERED_GIVE_UP:-180} ;;
    portal) echo on >"$work/portal"; options=(--portal "$work/portal"); give_up=180 ;;
    portal-302) echo 302 >"$work/portal"; options=(--portal "$work/portal"); give_up=180 ;;
  esac
  start_proxy 0 "$plan" "${options[@]}"
  local port
  port=$(cat "$work/proxy.port")
  local began
  began=$(date +%s%N)
  TMPDIR=$work/temp/ "$fetch" --segments 4 --monitor --sha256 "$digest" --give-up $give_up \
    --port "$port" "http://127.0.0.1/download/Package14m.bin" >"$work/fetch.out" 2>"$work/fetch.log" &
  local fetch_pid=$!
  case $name in
    drop|drop-page)
      sleep 12; stop_proxy; sleep 3
      [ $name = drop-page ] && plan=0=page
      start_proxy "$port" "$plan" ;;
    portal|portal-302)
      for i in $(seq 600); do kill -0 $fetch_pid 2>/dev/null || break; sleep 0.1; done
      rm -f "$work/portal" ;;
  esac
  local code=0
  wait $fetch_pid || code=$?
  local seconds
  seconds=$(( ($(date +%s%N) - began) / 1000000 ))
  stop_proxy
  sleep 1  # nginx writes a request's line once it has let go of it
  local ending
  ending=$(grep -E '^fetch: (failed|gave up)|^fetch: [0-9]+ bytes in' "$work/fetch.log" | tail -1)
  local monitor
  monitor=$(grep -o 'monitor at [0-9.]* s: failed, .*' "$work/fetch.log" | tail -1)
  echo "recovery $name: exit $code after $(printf '%d.%03d' $((seconds / 1000)) $((seconds % 1000))) s;" \
       "$(progress); served $(served) MB; $(requests) requests, $(answered) answered not with the file;" \
       "window: $(texts "$(awk -v ms=$seconds 'BEGIN { print ms / 1000 }')")${monitor:+$monitor; }driver: $ending"
  "$server" stop "$nginx_dir" 2>/dev/null || true
  nginx_dir=""
  rm -rf "$work/temp"
}

cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(altered drop drop-page portal portal-302)
for name in "${cases[@]}"; do
  case $name in
    unaltered|altered|drop|drop-page|portal|portal-302) run_case "$name" ;;
    *) echo "recovery: unknown case $name" >&2; exit 2 ;;
  esac
done
