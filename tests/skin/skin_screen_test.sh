#!/usr/bin/env bash
# The skinned dialog on screen: the test host (skin_host.exe) shows template 102 over a backdrop
# of a known colour under Wine on the test display; screenshots (kept in ARTIFACTS) show the
# desktop through the picture's transparent corners, the picture inside, the progress strip's
# picture and the caret line; real mouse drags on the background (also on a see-through corner)
# move the window, the companion follows, and the dialog keeps the keyboard.
#
# usage: skin_screen_test.sh HOST_EXE ARTIFACTS
# Windows draws layered windows with a compositor of its own; on X that takes a compositing
# manager, so the test runs one on the display while it works (when none runs yet).
set -u
host=${1:?host}
artifacts=${2:?artifacts}
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
backdrop=2878c8  # RGB(40, 120, 200), the host's backdrop
fill=$root/res/art/progress_fill.bmp
work=$(mktemp -d)
mkdir -p "$artifacts"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

xcompmgr >/dev/null 2>&1 &
pids+=($!)

windows_path() { echo "Z:$1" | tr / '\\'; }

. "$root/tests/gui/lib.sh"  # gui_complete_lines

# wait_for FILE PATTERN: until a whole line of FILE matches (at most two minutes).
wait_for() {
  for _ in $(seq 1200); do
    gui_complete_lines "$1" | grep -q "$2" && return 0
    sleep 0.1
  done
  return 1
}

start_host() {  # start_host NAME [caret]
  report=$work/$1.report
  : >"$report"
  "$root/scripts/wine-run" "$host" "$(windows_path "$report")" ${2:-} >"$work/$1.log" 2>&1 &
  host_pid=$!
  pids+=($host_pid)
  wait_for "$report" '^ready' || { fail "$1: the host never became ready"; cat "$work/$1.log"; return 1; }
}

stop_host() {
  touch "$report.quit"
  for _ in $(seq 300); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$host_pid" 2>/dev/null && { fail "host did not end when told"; kill "$host_pid"; }
  wait "$host_pid" 2>/dev/null || fail "host ended with an error"
}

field() {  # field LINE NAME -> "L T R B"
  sed -E "s/.*$2=([-0-9]+),([-0-9]+),([-0-9]+),([-0-9]+).*/\1 \2 \3 \4/" <<<"$1"
}

drag() {  # drag X Y DX DY: press the left button at (X, Y), move in steps, release
  xdotool mousemove "$1" "$2" mousedown 1
  for step in 1 2 3 4 5 6; do
    xdotool mousemove "$(($1 + step * $3 / 6))" "$(($2 + step * $4 / 6))"
    sleep 0.05
  done
  xdotool mouseup 1
}

shoot() {  # shoot NAME: the whole screen and the dialog's neighbourhood
  import -window root "$artifacts/$1.png"
  read -r l t r b <<<"$(field "$(grep '^ready' "$report")" dialog)"
  convert "$artifacts/$1.png" -crop "$((r - l + 40))x$((b - t + 40))+$((l - 20))+$((t - 20))" \
    +repage "$artifacts/$1-crop.png"
}

# 1. The finished window over the desktop.
if start_host dialog; then
  shoot skin-dialog
  "$python" "$here/screen_check.py" "$artifacts/skin-dialog.png" "$report" "$backdrop" "$fill" ||
    fail "screenshot skin-dialog.png"
  ready=$(grep '^ready' "$report")
  read -r l t r b <<<"$(field "$ready" dialog)"
  read -r fl ft fr fb <<<"$(field "$ready" fake)"
  [ "$l $t $r $b" = "$fl $ft $fr $fb" ] || fail "companion $fl,$ft,$fr,$fb is not over the dialog $l,$t,$r,$b"

  # 2. Drag from the background (the lower panel, no control there) by (60, 40).
  x=$((l + 250 * (r - l) / 502)); y=$((t + 300 * (b - t) / 371))
  drag "$x" "$y" 60 40
  if wait_for "$report" "^moved dialog=$((l + 60)),$((t + 40)),$((r + 60)),$((b + 40)) "; then
    moved=$(gui_complete_lines "$report" | grep "^moved dialog=$((l + 60)),$((t + 40))," | tail -1)
    [ "$(field "$moved" dialog)" = "$(field "$moved" fake)" ] || fail "companion did not follow: $moved"
    sleep 0.5
    import -window root "$artifacts/skin-dialog-dragged.png"
    # 3. A press on a see-through corner still lands on the dialog and drags it back a bit.
    read -r l t r b <<<"$(field "$moved" dialog)"
    drag "$((l + 2))" "$((t + 2))" -30 -20
    wait_for "$report" "^moved dialog=$((l - 30)),$((t - 20)),$((r - 30)),$((b - 20)) " ||
      { fail "dragging from a transparent corner did not move the window"; tail -3 "$report"; }
  else
    fail "dragging the background did not move the window by (60, 40)"; tail -3 "$report"
  fi
  # 4. After the moves the dialog still has the keyboard: Esc ends it with IDCANCEL (2).
  xdotool key Escape
  wait_for "$report" '^ended result=2' || fail "Esc after the moves did not reach the dialog"
  stop_host
fi

# 5. The caret of an edit box shows as a one-pixel black line.
if start_host caret caret; then
  shoot skin-dialog-caret
  "$python" "$here/screen_check.py" "$artifacts/skin-dialog-caret.png" "$report" "$backdrop" "$fill" caret ||
    fail "screenshot skin-dialog-caret.png"
  stop_host
fi

[ $failed -eq 0 ] && echo "skin screen checks passed; screenshots in $artifacts"
exit $failed
