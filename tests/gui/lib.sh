# Shell helpers for GUI tests: the program under Wine on the virtual display, the driver,
# screenshots, real mouse clicks and small assertions. Source it from a test script:
#   . "$GUI_LIB"; gui_init
# The test's environment (set by add_gui_test in tests/gui/GuiTest.cmake) gives GUIDRIVER,
# DEDOVIZO, WINE_RUN, ARTIFACTS and TEST_NAME; DISPLAY and WINEPREFIX, the test's own, come
# from its session (scripts/test-session).

gui_init() {
  set -u
  : "${DISPLAY:?GUI tests need an X display (scripts/test-session starts one)}"
  : "${GUIDRIVER:?}" "${WINE_RUN:?}" "${TEST_NAME:?}"
  ARTIFACTS=${ARTIFACTS:-$PWD/test-artifacts}/$TEST_NAME
  mkdir -p "$ARTIFACTS"
  TEST_TMP=$(mktemp -d "${TMPDIR:-/tmp}/$TEST_NAME.XXXXXX")
  GUI_PIDS=()
  GUI_FAILURES=0
  trap gui_cleanup EXIT
}

# Ends the processes this test started (by their ids) and removes its temporary folder.
gui_cleanup() {
  local pid
  for pid in "${GUI_PIDS[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${GUI_PIDS[@]}"; do
    wait "$pid" 2>/dev/null
  done
  rm -rf "$TEST_TMP"
}

# A Windows path for a Unix path (Wine's Z: drive is the Unix root).
winpath() {
  local path=$1
  case "$path" in /*) ;; *) path=$PWD/$path ;; esac
  printf 'Z:%s' "${path//\//\\}"
}

# Arguments for the driver: Wine decodes a Unix command line with the locale's character set,
# so every non-ASCII argument travels as "hex:" and its UTF-8 bytes.
_gui_encode_args() {
  GUI_ARGS=()
  local arg
  for arg in "$@"; do
    if LC_ALL=C grep -q '[^ -~]' <<<"$arg"; then
      GUI_ARGS+=("hex:$(printf '%s' "$arg" | od -An -tx1 -v | tr -d ' \n')")
    else
      GUI_ARGS+=("$arg")
    fi
  done
}

# gd COMMAND ARGS...: runs the driver and passes on its output and exit code.
gd() {
  _gui_encode_args "$@"
  "$WINE_RUN" "$GUIDRIVER" "${GUI_ARGS[@]}" 2> >(grep -v 'setlocale' >&2)
}

# gui_start NAME PROGRAM ARGS...: runs a Windows program in the background; its output goes to
# $TEST_TMP/NAME.log. Sets GUI_PID (the process id, also recorded for the clean-up).
gui_start() {
  local name=$1; shift
  _gui_encode_args "$@"
  "$WINE_RUN" "${GUI_ARGS[@]}" >"$TEST_TMP/$name.log" 2>&1 &
  GUI_PID=$!
  GUI_PIDS+=("$GUI_PID")
}

# gui_start_with_overrides NAME OVERRIDES PROGRAM ARGS...: like gui_start, with Wine's DLL
# load order given (WINEDLLOVERRIDES, which wine-run would otherwise set).
gui_start_with_overrides() {
  local name=$1 overrides=$2; shift 2
  _gui_encode_args "$@"
  env WINEARCH=win32 WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="$overrides" \
    LC_ALL="${WINE_LOCALE:-zh_CN.GBK}" wine "${GUI_ARGS[@]}" >"$TEST_TMP/$name.log" 2>&1 &
  GUI_PID=$!
  GUI_PIDS+=("$GUI_PID")
}

# gui_testwindow NAME [--keep-open] [--hidden] [--title T] CLASS...: a driver test window per
# class, logging to $TEST_TMP/NAME.msgs; returns once the windows exist. Sets GUI_PID.
gui_testwindow() {
  local name=$1; shift
  local log=$TEST_TMP/$name.msgs
  gui_start "$name" "$GUIDRIVER" testwindow --log "$(winpath "$log")" "$@"
  # One "ready" line per class: the arguments that are neither options nor option values.
  local n=0 arg skip=0 i
  for arg in "$@"; do
    if [ $skip = 1 ]; then skip=0
    elif [ "$arg" = --title ] || [ "$arg" = --timeout ]; then skip=1
    elif [ "${arg#--}" = "$arg" ]; then n=$((n + 1))
    fi
  done
  for i in $(seq 1 300); do
    [ "$(gui_complete_lines "$log" | grep -c '^ready ')" -ge "$n" ] && return 0
    kill -0 "$GUI_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "test window $name did not start" >&2
  return 1
}

# gui_wait_exit PID [SECONDS]: waits for a started process; gives its exit code, or 124 when
# it still runs after SECONDS (default 60; a safety net, not a measurement).
gui_wait_exit() {
  local pid=$1 limit=${2:-60} i
  for i in $(seq 1 $((limit * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" 2>/dev/null
      return $?
    fi
    sleep 0.1
  done
  return 124
}

# gui_complete_lines FILE: the lines of a log that another process is writing, without a last
# line that has no end yet (the writer may be in the middle of it). The file is read once.
gui_complete_lines() {
  local text
  text=$(cat "$1" 2>/dev/null; printf x)
  text=${text%x}
  case $text in
    *$'\n') printf '%s' "$text" ;;
    *$'\n'*) printf '%s\n' "${text%$'\n'*}" ;;
  esac
}

# gui_wait_file_line FILE LINE [SECONDS]: waits until FILE holds LINE (a log another process
# writes); false when it does not within SECONDS (default 30, a safety net).
gui_wait_file_line() {
  local file=$1 line=$2 limit=${3:-30} i
  for i in $(seq 1 $((limit * 10))); do
    gui_complete_lines "$file" | grep -qxF "$line" && return 0
    sleep 0.1
  done
  return 1
}

# gui_wait_text HWND ID TEXT [SECONDS]: waits until control ID of window HWND shows TEXT (a
# dialog may refresh a line a moment after the action that changed it); false when it does not
# within SECONDS (default 10, a safety net).
gui_wait_text() {
  local limit=${4:-10} i
  for i in $(seq 1 $((limit * 10))); do
    [ "$(gd text "$1" "$2")" = "$3" ] && return 0
    sleep 0.1
  done
  return 1
}

# gui_running PID: true while the process runs.
gui_running() { kill -0 "$1" 2>/dev/null; }

# gui_field LINE NAME: the value of NAME=... in a driver line (quotes removed).
gui_field() {
  local line=$1 name=$2
  if [[ $line =~ (^|[[:space:]])$name=\"(([^\"\\]|\\.)*)\" ]]; then
    printf '%s' "${BASH_REMATCH[2]}" | sed -e 's/\\n/\n/g' -e 's/\\"/"/g' -e 's/\\\\/\\/g'
  elif [[ $line =~ (^|[[:space:]])$name=([^[:space:]]*) ]]; then
    printf '%s' "${BASH_REMATCH[2]}"
  fi
}

# gui_screenshot NAME: the whole virtual screen as $ARTIFACTS/NAME.png; prints the path.
gui_screenshot() {
  local path=$ARTIFACTS/$1.png
  import -window root "$path"
  printf '%s\n' "$path"
}

# gui_pixel PNG X Y: "R,G,B" of one pixel of a picture.
gui_pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# gui_click HWND [DX DY]: a real left click (xdotool) at DX,DY from the window's top-left
# corner, or at its centre. The pointer arrives first and rests a moment, as a user's does, so
# that the program has seen it come (hover state, activation) before the button goes down.
gui_click() {
  gui_mouse_to "$@" || return 1
  sleep 0.3
  xdotool click 1
}

# gui_mouse_to HWND [DX DY]: moves the real pointer there without clicking.
gui_mouse_to() {
  local hwnd=$1 line rect left top right bottom
  line=$(gd info "$hwnd") || return 1
  rect=$(gui_field "$line" rect)
  IFS=, read -r left top right bottom <<<"$rect"
  if [ $# -ge 3 ]; then
    xdotool mousemove $((left + $2)) $((top + $3))
  else
    xdotool mousemove $(((left + right) / 2)) $(((top + bottom) / 2))
  fi
}

# Assertions: each failure is printed and counted; gui_finish ends the test with the result.
expect_eq() {  # expect_eq WHAT EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
  else
    echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"
    GUI_FAILURES=$((GUI_FAILURES + 1))
  fi
}

expect_true() {  # expect_true WHAT COMMAND...
  local what=$1; shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAIL: $what"
    GUI_FAILURES=$((GUI_FAILURES + 1))
  fi
}

gui_finish() {
  if [ "$GUI_FAILURES" -eq 0 ]; then echo "all checks passed"; exit 0; fi
  echo "$GUI_FAILURES check(s) failed"
  exit 1
}
