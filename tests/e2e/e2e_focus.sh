# Where the focus is, as a keyboard user sees it, and where it goes while the user works in
# another program. In the ready window a mouse click alone shows no focus frame; each Tab
# shows the dotted frame on the control it reaches (found in the screenshot against the same
# control without the focus). During the installers' phase, with another window in front, the
# installer never takes the foreground; activated again, its focus is on the full-package link
# (where Space cannot end the installation), not on close.
. "$E2E_LIB"
e2e_init
server_start
HOLD=$TEST_TMP/hold-component
touch "$HOLD"
export ORVAK_SAMPLE_HOLD
ORVAK_SAMPLE_HOLD=$(winpath "$HOLD")

focus_id() {
  local line
  line=$(gd focus "$DLG" 2>/dev/null) || { echo none; return; }
  gui_field "$line" id
}
# The pointer on the window's background, away from every control (see e2e_keyboard).
pointer_away() {
  local l t
  IFS=, read -r l t _ _ <<<"$(gui_field "$(gd info "$DLG")" rect)"
  xdotool mousemove $((l + 250)) $((t + 320))
  sleep 0.5
}
# crop ID NAME: the control's rectangle cut from a fresh screenshot.
crop() {
  local shot l t r b
  shot=$(gui_screenshot "screen-$2")
  IFS=, read -r l t r b <<<"$(control_rect "$1")"
  convert "$shot" -crop "$((r - l))x$((b - t))+$l+$t" +repage "$ARTIFACTS/crop-$2.png"
}
differing() { compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1; }
# differs_from_ready ID NAME: the control's crop differs from the one taken when ready.
differs_from_ready() {
  local i
  for i in $(seq 1 10); do
    crop "$1" "$2"
    [ "$(differing "$ARTIFACTS/crop-ready-$1.png" "$ARTIFACTS/crop-$2.png")" != 0 ] && return 0
    sleep 0.3
  done
  return 1
}

installer_start
gd foreground "$DLG" >/dev/null
pointer_away
sleep 2  # the fade-in is over
STOPS="1 1003 1006 1007 1010 1009 1011"  # the links too
for id in $STOPS; do crop "$id" "ready-$id"; done

# A mouse user: two clicks on the agreement box (off and on again) give it the focus, and
# no frame shows.
gui_click "$(control 1007)"
sleep 0.5
gui_click "$(control 1007)"
pointer_away
expect_eq "a click gives the focus" 1007 "$(focus_id)"
crop 1007 mouse-1007
expect_eq "a mouse click alone shows no frame" 0 \
  "$(differing "$ARTIFACTS/crop-ready-1007.png" "$ARTIFACTS/crop-mouse-1007.png")"

# The keyboard: each Tab shows the frame where it puts the focus.
for i in 1 2 3 4 5 6 7; do
  before=$(focus_id)
  xdotool key Tab
  for j in $(seq 1 50); do [ "$(focus_id)" != "$before" ] && break; sleep 0.1; done
  id=$(focus_id)
  expect_true "Tab $i: the focus frame on $id" differs_from_ready "$id" "tab-$i-$id"
done
shot focus-frame

gui_click "$(control 1)"
expect_true "the component runs" wait_sample UnityWebPlayer 180
# Another program in front.
gui_testwindow front FrontWindowClass
FRONT=$(gui_field "$(gd find --class FrontWindowClass)" hwnd)
gd foreground "$FRONT" >/dev/null
sleep 0.5
expect_eq "the test window is in front" "$FRONT" "$(gui_field "$(gd foreground)" hwnd)"
taken=0
for i in $(seq 1 40); do
  [ "$(gui_field "$(gd foreground 2>/dev/null)" hwnd)" = "$DLG" ] && taken=$((taken + 1))
  sleep 0.25
done
expect_eq "the installer never took the foreground in 10 s" 0 "$taken"
gd foreground "$DLG" >/dev/null
pointer_away
for i in $(seq 1 20); do [ "$(focus_id)" = 1011 ] && break; sleep 0.1; done
expect_eq "activated again: the focus on the full-package link" 1011 "$(focus_id)"
shot focus-on-link
gd post "$FRONT" WM_CLOSE >/dev/null

rm -f "$HOLD"
expect_completed
gui_finish
