# Helpers of the end-to-end tests, on top of tests/gui/lib.sh: the package server on port 80 (of
# the test's own network namespace) with its own copy of the sample packages, the install key and temporary folder of the test,
# the installer's windows and their texts, and the records the sample programs leave.
#   . "$E2E_LIB"; e2e_init
# Environment (tests/e2e/CMakeLists.txt): PINNED_DEDOVIZO, SAMPLES_SERVE, PACKAGE_SERVER, and
# what tests/gui/lib.sh needs.

. "$GUI_LIB"

INSTALLER_TITLE="青枫棋牌大厅 - 安装向导"
INSTALL_KEY='Software\OrvakGame\Install'
COMPONENT_SIZE=633000
PACKAGE_SIZE=14382184

# e2e_init: the test's server root, install folder and temporary folder, all inside TEST_TMP,
# the folders named with spaces and Chinese characters; the install key and the temporary
# folder set in the registry of the test's own prefix (its session's, scripts/test-session,
# where its server and the program's connections are made too).
e2e_init() {
  gui_init
  rm -f "$ARTIFACTS"/*.png  # only this run's phases
  trap e2e_cleanup EXIT
  WWW=$TEST_TMP/www
  mkdir -p "$WWW/download"
  cp "$SAMPLES_SERVE/download/UnityWebPlayer.exe" "$SAMPLES_SERVE/download/OrvakQPSetup.exe" \
    "$WWW/download/"
  NGINX_DIR=$TEST_TMP/nginx
  wine_fs_charset
  INSTALL_DIR=$(winpath "$TEST_TMP/游戏 安装/OrvakGame")
  TEMP_DIR=$(winpath "$TEST_TMP/临时 文件夹")
  UNIX_INSTALL=$(unix_name "$TEST_TMP/游戏 安装/OrvakGame")
  UNIX_TEMP=$(unix_name "$TEST_TMP/临时 文件夹")
  mkdir -p "$UNIX_TEMP"
  SAMPLE_LOG=$TEST_TMP/samples.log
  export ORVAK_SAMPLE_LOG
  ORVAK_SAMPLE_LOG=$(winpath "$SAMPLE_LOG")
  gd reg set Environment TEMP sz "$TEMP_DIR" >/dev/null
  gd reg set Environment TMP sz "$TEMP_DIR" >/dev/null
  gd reg set "$INSTALL_KEY" Path sz "$INSTALL_DIR" >/dev/null
  SHOT=0
}

# Wine names Unix files in the character set of the locale that scripts/wine-run gives it
# (WINE_LOCALE, else zh_CN.GBK). Without that locale on the system, names with Chinese
# characters cannot work at all.
wine_fs_charset() {
  local locale=${WINE_LOCALE:-zh_CN.GBK}
  WINE_FS_CHARSET=$(LC_ALL=$locale locale charmap 2>/dev/null)
  case "$WINE_FS_CHARSET" in
    GBK|GB18030|UTF-8) ;;
    *) echo "FAIL: locale $locale of scripts/wine-run is not on this system (scripts/setup makes it)"
       exit 1 ;;
  esac
}
# unix_name PATH: the Unix name under which Wine keeps PATH (written here in UTF-8).
unix_name() { printf '%s' "$1" | iconv -f UTF-8 -t "$WINE_FS_CHARSET"; }

# close_clients: sample clients started by the installer are not children of this script:
# they are closed by their windows.
close_clients() {
  local class hwnd
  for class in OrvakGameWindow DeroDuviZevWindow; do
    for hwnd in $(gd find --class "$class" 2>/dev/null | sed -n 's/^hwnd=\([^ ]*\).*/\1/p'); do
      gd post "$hwnd" WM_CLOSE >/dev/null 2>&1
    done
  done
}
# close_clients_and_wait: close_clients, then up to 10 s until their windows are gone, so that
# the next installation finds no client running.
close_clients_and_wait() {
  close_clients
  local i
  for i in $(seq 1 100); do
    [ -z "$(gd find --class OrvakGameWindow)$(gd find --class DeroDuviZevWindow)" ] && break
    sleep 0.1
  done
}
# wait_sample_count PROGRAM N SECONDS: until PROGRAM has recorded N starts.
wait_sample_count() {
  local i
  for i in $(seq 1 $(($3 * 10))); do
    [ "$(sample_lines "$1" | wc -l)" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

e2e_cleanup() {
  close_clients
  "$PACKAGE_SERVER" stop "$NGINX_DIR" 2>/dev/null
  gui_cleanup_processes
  # The prefix's server (and whatever still runs in the prefix) goes with the test.
  wineserver -k 2>/dev/null
  gui_cleanup
}

# Ends the processes this test started, before the prefix's server goes.
gui_cleanup_processes() {
  local pid
  for pid in "${GUI_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${GUI_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  GUI_PIDS=()
}

# server_start [RATE]: nginx on port 80 serving WWW; RATE limits each connection (e.g. 300k).
server_start() {
  local extra=""
  if [ -n "${1:-}" ]; then
    extra=$TEST_TMP/limit.conf
    echo "limit_rate $1;" >"$extra"
  fi
  "$PACKAGE_SERVER" start "$NGINX_DIR" "$WWW" 80 $extra >/dev/null ||
    { echo "FAIL: the package server did not start on port 80"; exit 1; }
}
# server_start_gated BYTES: nginx behind a gate on port 80 (the fault proxy's gate plan): on
# each connection the server's answer passes BYTES at full speed, then trickles at 4 KiB/s
# until gate_open lets more through. A test holds a phase of the download with it as long as
# it needs, instead of slowing the whole line.
server_start_gated() {
  GATE=$TEST_TMP/gate
  echo "$1" >"$GATE"
  local port
  port=$("$PACKAGE_SERVER" start "$NGINX_DIR" "$WWW" 0) ||
    { echo "FAIL: the package server did not start"; exit 1; }
  : >"$TEST_TMP/gate.log"
  "$FAULT_PROXY" --gate "$GATE" 80 "$port" "$TEST_TMP/gate.log" gate &
  GATE_PID=$!
  GUI_PIDS+=("$GATE_PID")
  gui_wait_file_line "$TEST_TMP/gate.log" "listening on 80" 30 ||
    { echo "FAIL: the gate did not listen on port 80"; exit 1; }
}
# gate_open [BYTES]: each connection may now receive BYTES in all; without BYTES, everything.
gate_open() { echo "${1:-open}" >"$GATE.new" && mv "$GATE.new" "$GATE"; }
# server_stop: the server (and its gate) go away.
server_stop() {
  if [ -n "${GATE_PID:-}" ]; then
    kill "$GATE_PID" 2>/dev/null
    wait "$GATE_PID" 2>/dev/null
    GATE_PID=""
  fi
  "$PACKAGE_SERVER" stop "$NGINX_DIR"
}
# server_requests FILE: the access log's lines for /download/FILE.
server_requests() { grep -F "/download/$1 HTTP" "$NGINX_DIR/access.log" 2>/dev/null; }

# proxy_start [UPSTREAM_PORT [PASSWORD]]: a real proxy (Debian's tinyproxy) on
# 127.0.0.1:8888, logging every request it takes to PROXY_LOG. With UPSTREAM_PORT it hands
# every request on to nginx there (as to a further proxy: the absolute URL stays on the request
# line, which nginx serves; a CONNECT is passed on as a CONNECT); without, it connects to each
# request's own host. It tunnels to port 443 alone. With PASSWORD it answers every request
# without one with 407.
PROXY_ADDRESS=127.0.0.1:8888
PROXY_LOG=/dev/null
proxy_start() {
  PROXY_LOG=$TEST_TMP/tinyproxy.log
  {
    echo "Port 8888"; echo "Listen 127.0.0.1"; echo "Timeout 60"; echo "MaxClients 100"
    echo "LogFile \"$PROXY_LOG\""; echo "LogLevel Info"; echo "Allow 127.0.0.1"
    echo "ConnectPort 443"
    [ -n "${1:-}" ] && echo "Upstream http 127.0.0.1:$1"
    [ -n "${2:-}" ] && echo "BasicAuth user $2"
  } >"$TEST_TMP/tinyproxy.conf"
  tinyproxy -d -c "$TEST_TMP/tinyproxy.conf" >"$TEST_TMP/tinyproxy.out" 2>&1 &
  PROXY_PID=$!
  GUI_PIDS+=("$PROXY_PID")
  local i
  for i in $(seq 1 100); do
    (exec 3<>/dev/tcp/127.0.0.1/8888) 2>/dev/null && return 0
    sleep 0.1
  done
  echo "FAIL: tinyproxy did not listen"; cat "$TEST_TMP/tinyproxy.out"; exit 1
}
proxy_stop() {
  kill "$PROXY_PID" 2>/dev/null
  wait "$PROXY_PID" 2>/dev/null
  while (exec 3<>/dev/tcp/127.0.0.1/8888) 2>/dev/null; do sleep 0.1; done
}
# proxy_requests FILE: the proxy log's requests for /download/FILE.
proxy_requests() { grep -F "Request (file descriptor" "$PROXY_LOG" | grep -F "/download/$1 HTTP"; }
# proxy_settings PROXY BYPASS [SCRIPT_URL]: the prefix's Internet settings name a manual proxy
# (none when PROXY is empty) and, with SCRIPT_URL, an automatic configuration script, as the
# system's dialog writes them: the plain values, and the binary record of the default
# connection, which the system's HTTP stack reads (Wine's reads only that one).
proxy_settings() {
  local key='Software\Microsoft\Windows\CurrentVersion\Internet Settings' record
  gd reg set "$key" ProxyEnable dword "$([ -n "$1" ] && echo 1 || echo 0)" >/dev/null
  gd reg set "$key" ProxyServer sz "$1" >/dev/null
  gd reg set "$key" ProxyOverride sz "$2" >/dev/null
  [ -n "${3:-}" ] && gd reg set "$key" AutoConfigURL sz "$3" >/dev/null
  # Version 0x46, a change counter, the flags (1 direct, 2 manual proxy, 4 script), then the
  # proxy, the bypass list and the script's URL as counted byte strings, and room for what
  # follows.
  record=$(python3 -c 'import struct, sys
p, b, u = (a.encode() for a in sys.argv[1:4])
flags = 1 | (2 if p else 0) | (4 if u else 0)
print((struct.pack("<IIII", 0x46, 1, flags, len(p)) + p + struct.pack("<I", len(b)) + b +
       struct.pack("<I", len(u)) + u + bytes(32)).hex())' "$1" "$2" "${3:-}")
  gd reg set "$key\Connections" DefaultConnectionSettings binary "$record" >/dev/null
}
# expect_all_through_proxy: each package came in ranges, and every request nginx served for it
# is in the proxy's log.
expect_all_through_proxy() {
  local file served
  for file in UnityWebPlayer.exe OrvakQPSetup.exe; do
    served=$(server_requests "$file" | wc -l)
    expect_true "$file fetched in ranges" test "$served" -ge 4
    expect_eq "every request for $file in the proxy's log" "$served" "$(proxy_requests "$file" | wc -l)"
  done
}
# port80_closed: nothing answers on port 80 of the package host: no direct route to a server.
port80_closed() { ! (exec 3<>/dev/tcp/127.0.0.1/80) 2>/dev/null; }

# installer_start: runs the pinned dedovizo.exe and waits for its window; sets DLG and APP_PID.
installer_start() {
  gui_start app "$PINNED_DEDOVIZO"
  APP_PID=$GUI_PID
  local line
  line=$(gd wait --class '#32770' --title "$INSTALLER_TITLE" --visible --timeout 30000) || {
    echo "FAIL: the installer window did not appear"; cat "$TEST_TMP/app.log"; exit 1; }
  DLG=$(gui_field "$line" hwnd)
  # Shown is not yet ready: the window's thread answers once its start-up work is done.
  gd send "$DLG" WM_NULL >/dev/null
  status_watch
}

# status_watch: a driver process that writes every text of the status line, as "TICK TEXT", to
# STATUS_LOG until the window goes; returns once it has written the first. Texts that stand
# for a few hundred milliseconds only are caught there, however slowly the test's own
# commands start.
status_watch() {
  STATUS_LOG=$TEST_TMP/status-watch.log
  # A day: the watch lasts as long as the window, however slow the test (10 minutes unless told).
  gui_start status-watch "$GUIDRIVER" watch-text "$DLG" 1004 --ticks --timeout 86400000
  local i
  for i in $(seq 1 300); do
    [ -n "$(status_history)" ] && return 0
    sleep 0.1
  done
  echo "FAIL: the status line watch did not start"; cat "$STATUS_LOG"; exit 1
}
# status_history [FROM]: the status line's texts in order, one per line, after the first FROM.
status_history() {
  gui_complete_lines "$STATUS_LOG" | grep -aE '^[0-9]+ ' | tail -n +$((${1:-0} + 1)) |
    cut -d' ' -f2-
}
status_count() { status_history | wc -l; }
# status_tick TEXT: the tick count at which the status line last began to show TEXT.
status_tick() {
  gui_complete_lines "$STATUS_LOG" | grep -aE '^[0-9]+ ' | grep -aF " $1" | tail -1 | cut -d' ' -f1
}
# sample_tick PROGRAM: the tick count at which the program recorded its start.
sample_tick() { sample_lines "$1" | tail -1 | cut -f4; }

# control ID: the handle of a control of the installer window.
control() {
  gd children "$DLG" | grep -E "(^|[[:space:]])id=$1([[:space:]]|$)" | head -1 |
    sed -n 's/^hwnd=\([^ ]*\).*/\1/p'
}
control_rect() { gui_field "$(gd info "$(control "$1")")" rect; }
# control_pos ID: "X,Y,W,H" of a control in the dialog's client coordinates.
control_pos() {
  local line
  line=$(gd info "$(control "$1")")
  printf '%s,%s\n' "$(gui_field "$line" pos)" "$(gui_field "$line" size)"
}
status_text() { gd text "$DLG" 1004 2>/dev/null; }
# tooltip_of ID: the text of the tooltip that shows with the pointer on the control.
tooltip_of() {
  local tip="" i
  gui_mouse_to "$(control "$1")" 3 3
  for i in $(seq 1 30); do
    tip=$(gd find --class tooltips_class32 --visible 2>/dev/null | grep -o 'text="[^"]*"' | head -1)
    [ -n "$tip" ] && break
    sleep 0.2
  done
  xdotool mousemove 1270 1010
  printf '%s' "${tip#text=}" | tr -d '"'
}

# wait_status REGEX [SECONDS]: until the status line shows a matching text, the one it shows
# now or any that follows it, however briefly; prints the text.
wait_status() {
  local from
  from=$(($(status_count) - 1))
  [ "$from" -lt 0 ] && from=0
  wait_status_since "$from" "$@"
}
# wait_status_since FROM REGEX [SECONDS]: the same among the texts after the first FROM (take
# FROM from status_count before an action to see only what the action brought).
wait_status_since() {
  local from=$1 regex=$2 limit=${3:-60} text i
  for i in $(seq 1 $((limit * 5))); do
    while IFS= read -r text; do
      if [[ $text =~ $regex ]]; then printf '%s\n' "$text"; return 0; fi
    done < <(status_history "$from")
    gui_running "$APP_PID" || break
    sleep 0.2
  done
  echo "status line never matched /$regex/ (last: \"$(status_history | tail -1)\")" >&2
  return 1
}

# close_and_time WHAT SECONDS: a real click on the close button, the pointer there a moment
# before; the installer must end within SECONDS, and the time from the click to its end is
# printed (WHAT, if any, names the case in both lines).
close_and_time() {
  gui_mouse_to "$(control 1003)"
  sleep 0.3
  local click_ms
  click_ms=$(date +%s%3N)
  xdotool click 1
  expect_true "ended after close${1:+ ($1)}" app_ended "$2"
  echo "close to end${1:+ ($1)}: $(( $(date +%s%3N) - click_ms )) ms"
}

# percent_of TEXT: the number in "正在安装：N%", or nothing.
percent_of() { [[ $1 =~ ^正在安装：([0-9]+)%$ ]] && printf '%s' "${BASH_REMATCH[1]}"; }

# expect_failed_window WHAT: after a failure the window stays open, the status line keeps the
# failure's text, the start button takes a press again, and neither client program started.
expect_failed_window() {
  local text
  text=$(status_text)
  sleep 1  # a false success would start the client and close the window by now
  expect_true "$1: window stays open" gui_running "$APP_PID"
  expect_eq "$1: the text stays" "$text" "$(status_text)"
  expect_eq "$1: start enabled" 1 "$(gui_field "$(gd info "$(control 1)")" enabled)"
  expect_eq "$1: no client started" "" "$(sample_lines OrvakGame)$(sample_lines DeroDuviZev)"
}

# sample_order: the programs of the sample log in the order they recorded their starts.
sample_order() {
  gui_complete_lines "$SAMPLE_LOG" | cut -f1 | tr -d '\r' | tr '\n' ' ' |
    sed 's/ $//'
}

# expect_program_order: each sample program recorded one start: the installers in order, then
# the client and its companion. Those two are started one right after the other, so either may
# record its start first.
expect_program_order() {
  local order
  order=$(sample_order)
  expect_true "programs in order, once each ($order)" \
    test "$order" = "UnityWebPlayer OrvakQPSetup OrvakGame DeroDuviZev" -o \
         "$order" = "UnityWebPlayer OrvakQPSetup DeroDuviZev OrvakGame"
  case "$order" in
    "UnityWebPlayer OrvakQPSetup OrvakGame DeroDuviZev" | \
    "UnityWebPlayer OrvakQPSetup DeroDuviZev OrvakGame") ;;
    *) gui_complete_lines "$SAMPLE_LOG" | tr -d '\r' | sed 's/^/  sample log: /' ;;
  esac
}

# expect_completed: the installation has ended as it should: the client and its companion
# started, the installer's window gone, each program run once and in order, no part file left
# behind, and the package run is the server's file.
expect_completed() {
  expect_true "client started" wait_sample OrvakGame 120
  expect_true "companion started" wait_sample DeroDuviZev 20
  expect_true "installer ended" app_ended 30
  expect_program_order
  expect_eq "no part file left" "" "$(part_files | tr '\n' ' ')"
  expect_eq "package run is the server's" "$(sha256sum <"$WWW/download/OrvakQPSetup.exe")" \
    "$(sha256sum <"$UNIX_TEMP/OrvakQPSetup.exe")"
}

# shot NAME: a numbered screenshot of the phase.
shot() {
  SHOT=$((SHOT + 1))
  gui_screenshot "$(printf '%02d-%s' "$SHOT" "$1")" >/dev/null
}

# sample_lines PROGRAM: the sample log's whole lines of one program (the samples write UTF-8).
sample_lines() {
  gui_complete_lines "$SAMPLE_LOG" | tr -d '\r' | grep "^$1	" || true
}

# wait_sample PROGRAM [SECONDS]: until the program has recorded its start.
wait_sample() {
  local i
  for i in $(seq 1 $((${2:-60} * 10))); do
    [ -n "$(sample_lines "$1")" ] && return 0
    sleep 0.1
  done
  return 1
}

# wait_app_exit [SECONDS]: the installer process has ended.
wait_app_exit() { gui_wait_exit "$APP_PID" "${1:-60}"; }
# app_ended [SECONDS]: true when the installer process ended within SECONDS.
app_ended() { wait_app_exit "$@"; [ $? -ne 124 ]; }

# part_files: the part files left in the temporary folder.
part_files() { ls "$UNIX_TEMP" 2>/dev/null | grep -E '_[0-3]$' || true; }

# choose_folder UNIX_FOLDER [KEYS]: the change-path button's folder chooser, walked to
# UNIX_FOLDER by typing each part of its path (ASCII) in the tree under Z: and opening it; KEYS
# follow (e.g. "Right": its first sub-folder, "Right Down": its second); then OK, and the
# chooser gone. A pause between the parts lets the tree's type-ahead start over.
choose_folder() {
  gd press "$DLG" 1009
  local chooser tree part
  chooser=$(gui_field "$(gd wait --class '#32770' --title 选择文件夹 --visible --timeout 30000)" hwnd)
  tree=$(gui_field "$(gd children "$chooser" | grep SysTreeView32)" hwnd)
  gui_click "$tree" 150 150
  xdotool key Home Down Right
  IFS=/ read -ra parts <<<"${1#/}"
  for part in "${parts[@]}"; do
    sleep 1.2
    xdotool type --delay 30 "$part"
    sleep 0.3
    xdotool key Right
  done
  sleep 0.5
  # shellcheck disable=SC2086
  [ -z "${2:-}" ] || xdotool key $2
  sleep 0.5
  gui_screenshot "chooser-$((SHOT + 1))" >/dev/null
  gd press "$chooser" ok
  gd wait-gone "$chooser" --timeout 30000
}
