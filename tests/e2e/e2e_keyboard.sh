# The installer under the keyboard alone. At each phase (ready, downloading, paused, a stall
# showing the network text, the installers running, completion) Tab and Shift+Tab go through
# the window and Space and Enter are pressed on whatever has the focus. The installation must
# still complete exactly once, each package and each client program must start once, nothing
# may appear outside its place (the window's top-left corner stays as it was when ready), no
# folder chooser may open once the installation runs, and the program must end normally.
. "$E2E_LIB"
e2e_init
# Each connection slowed at the gate after 128 KiB (a few percent), so that the download lasts
# while the keys are pressed; after the stall the server comes back without a gate.
server_start_gated 131072
# The sample component runs while this file exists: the installers' phase lasts for the test.
HOLD=$TEST_TMP/hold-component
touch "$HOLD"
export ORVAK_SAMPLE_HOLD
ORVAK_SAMPLE_HOLD=$(winpath "$HOLD")

KEY_LOG=$ARTIFACTS/keyboard.log
: >"$KEY_LOG"
note() { printf '%s\n' "$*" | tee -a "$KEY_LOG"; }

# A stand-in browser for the links' URLs, registered for http: it records its command line.
: "${URL_RECORDER:?}"
OPENED=$TEST_TMP/opened-url
export DEDO_URL_RECORD
DEDO_URL_RECORD=$(winpath "$OPENED")
gd reg set 'HKCR\http\shell\open\command' @ sz "\"$(winpath "$URL_RECORDER")\" \"%1\"" >/dev/null
link_url() {
  case "$1" in
    1010) echo "http://$PINNED_SITE_HOST/" ;;
    1011) echo "http://$PINNED_PACKAGE_HOST/download/OrvakQPSetup.exe" ;;
  esac
}
# opened_url: the URL the stand-in browser was last started with, once it has recorded it
# (10 s at most); the record is then taken away.
opened_url() {
  local i
  for i in $(seq 1 100); do
    if [ -s "$OPENED" ] && [ "$(tail -c 1 "$OPENED" | od -An -c | tr -d ' ')" = '\n' ]; then
      tr -d '\r\n' <"$OPENED" | sed -E 's/^.*" "?//; s/"$//'
      rm -f "$OPENED"
      return
    fi
    sleep 0.1
  done
}

# Real key presses: X, Wine's keyboard input, the dialog's own message loop.
key() { xdotool key "$@"; }

# focus_id: the id of the control that has the keyboard focus, 0 for the window itself,
# "none" when nothing has it.
focus_id() {
  local line
  line=$(gd focus "$DLG" 2>/dev/null) || { echo none; return; }
  gui_field "$line" id
}

# tab_step KEY: presses Tab or shift+Tab and prints where the focus went, once it has moved.
# A key is never pressed again in its place: on a busy machine a late one would still come and
# send the next Space elsewhere. A focus that does not move ends the test.
tab_step() {
  local before after i
  before=$(focus_id)
  key "$1"
  for i in $(seq 1 150); do
    after=$(focus_id)
    [ "$after" != "$before" ] && { printf '%s\n' "$after"; return 0; }
    sleep 0.2
  done
  echo "$PHASE: $1 did not move the focus from $before" >>"$TEST_TMP/stuck"
  printf 'stuck\n'
  return 1
}
# no_key_pending: ends the test when a key never took effect (it may still come late).
no_key_pending() {
  [ -e "$TEST_TMP/stuck" ] || return 0
  echo "FAIL: $(cat "$TEST_TMP/stuck")"
  GUI_FAILURES=$((GUI_FAILURES + 1))
  gui_finish
}

# focus_on ID: Tab until the control has the focus; false when Tab never reaches it.
focus_on() {
  local i
  for i in $(seq 1 9); do
    [ "$(focus_id)" = "$1" ] && return 0
    tab_step Tab >/dev/null || break
  done
  no_key_pending
  return 1
}

# The installer's window has the keyboard: it is the active window, and the pointer rests on
# its background (the panel between the folder line and the bottom row), since without a
# window manager the X server gives the keys to the window under the pointer. No click: a
# press there would start the system's move loop, which eats keys.
take_keyboard() {
  local l t
  gd foreground "$DLG" >/dev/null
  IFS=, read -r l t _ _ <<<"$(gui_field "$(gd info "$DLG")" rect)"
  xdotool mousemove $((l + 250)) $((t + 320))
  sleep 0.5
}

# tab_stops: the stops Tab reaches going forward, then Shift+Tab going back, as one line.
tab_stops() {
  local forward=() backward=() i
  for i in 1 2 3 4 5 6 7; do forward+=("$(tab_step Tab)"); done
  for i in 1 2 3 4 5 6 7; do backward+=("$(tab_step shift+Tab)"); done
  printf 'Tab: %s | Shift+Tab: %s\n' "${forward[*]}" "${backward[*]}"
}

minimised() { (( $(gui_field "$(gd info "$DLG")" style) & 0x20000000 )); }
wait_minimised() {  # wait_minimised yes|no
  local i
  for i in $(seq 1 100); do
    if minimised; then [ "$1" = yes ] && return 0; else [ "$1" = no ] && return 0; fi
    sleep 0.1
  done
  return 1
}

# press_keys ID: Space and Enter on the focused control, each twice where a press toggles
# (pause and continue), so that the installation goes on as it was. Space on the close button
# would end the window as it should, so only Enter is pressed there; the minimised window is
# restored from the taskbar's command.
press_keys() {
  no_key_pending
  case "$1" in
    1003) key Return Return ;;
    1006)
      key space
      expect_true "$PHASE: Space on minimise minimises" wait_minimised yes
      gd post "$DLG" WM_SYSCOMMAND 61728 >/dev/null  # SC_RESTORE
      wait_minimised no
      take_keyboard
      focus_on 1006
      key Return Return ;;
    1010|1011)
      # Each key opens the link once. A browser that starts may take the front, as it does
      # for a user: the keyboard is taken back after each.
      rm -f "$OPENED"
      key space
      expect_eq "$PHASE: Space on link $1 opens it" "$(link_url "$1")" "$(opened_url)"
      take_keyboard
      focus_on "$1"
      key Return
      expect_eq "$PHASE: Enter on link $1 opens it" "$(link_url "$1")" "$(opened_url)"
      take_keyboard
      focus_on "$1" ;;
    *) key space space Return Return ;;
  esac
}

# corner_shot NAME: the window's top-left corner region, cut from a screenshot.
CORNER=64x48
corner_shot() {
  local shot rect
  shot=$(gui_screenshot "screen-$1")
  rect=$(gui_field "$(gd info "$DLG")" rect)
  IFS=, read -r CL CT _ _ <<<"$rect"
  convert "$shot" -crop "$CORNER+$CL+$CT" +repage "$ARTIFACTS/corner-$1.png"
}
# pixels_differ A B: how many pixels of two pictures differ.
pixels_differ() { compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1; }
# corner_as_ready: the corner region shows what it showed when the window was ready (a change
# the window makes on its way, a repaint, is waited out; a box or button left there is not).
corner_as_ready() {
  local i diff
  for i in $(seq 1 10); do
    corner_shot "$PHASE"
    diff=$(pixels_differ "$ARTIFACTS/corner-ready.png" "$ARTIFACTS/corner-$PHASE.png")
    [ "$diff" = 0 ] && return 0
    sleep 0.5
  done
  echo "  corner differs from ready in $diff pixels" >&2
  return 1
}

# choosers: the visible dialogs other than the installer (a folder chooser is one).
choosers() {
  gd find --class '#32770' --visible 2>/dev/null | grep -vF "text=\"$INSTALLER_TITLE\"" || true
}

# keyboard_round PHASE: Tab and Shift+Tab through the window, then Space and Enter on each stop.
keyboard_round() {
  PHASE=$1
  take_keyboard
  local stops id
  stops=$(tab_stops)
  no_key_pending
  note "$PHASE: $stops (start enabled=$(gui_field "$(gd info "$(control 1)")" enabled)," \
    "status \"$(status_text)\")"
  for id in $(tr ' ' '\n' <<<"${stops%%|*}" | grep -E '^[0-9]+$' | sort -un); do
    focus_on "$id" || continue
    note "$PHASE: Space and Enter on $id"
    case "$id" in
      1007|1009) echo "FAIL: $PHASE: control $id is in reach during the installation"
                 GUI_FAILURES=$((GUI_FAILURES + 1)) ;;
    esac
    press_keys "$id"
  done
  sleep 0.5
  expect_eq "$PHASE: no folder chooser" "" "$(choosers)"
  expect_true "$PHASE: the window's corner as when ready" corner_as_ready
  expect_true "$PHASE: the installer still runs" gui_running "$APP_PID"
}

installer_start
PHASE=ready
take_keyboard
# The ready corner, once the fade-in is over: two shots in a row alike.
corner_shot ready-previous
for i in $(seq 1 40); do
  sleep 0.5
  corner_shot ready
  [ "$(pixels_differ "$ARTIFACTS/corner-ready-previous.png" "$ARTIFACTS/corner-ready.png")" = 0 ] &&
    break
  cp "$ARTIFACTS/corner-ready.png" "$ARTIFACTS/corner-ready-previous.png"
done
rm -f "$ARTIFACTS/corner-ready-previous.png" "$ARTIFACTS/screen-ready-previous.png"
note "ready corner: $ARTIFACTS/corner-ready.png"

# Ready: the agreement box and the change-path button are in reach and do their work.
note "ready: $(tab_stops)"
expect_true "ready: Tab reaches the agreement box" focus_on 1007
key space
sleep 0.5
key Return  # unticked: Enter starts nothing
sleep 1
expect_eq "ready: Enter without the agreement starts nothing" "安装路径" "$(status_text)"
key space   # ticked again
expect_true "ready: Tab reaches the change-path button" focus_on 1009
key space
chooser=""
for i in $(seq 1 100); do chooser=$(choosers); [ -n "$chooser" ] && break; sleep 0.1; done
expect_true "ready: Space on change path opens the folder chooser" test -n "$chooser"
expect_eq "ready: the installer window waits for its chooser" 0 \
  "$(gui_field "$(gd info "$DLG")" enabled)"
shot folder-chooser
key Escape
for i in $(seq 1 100); do [ -z "$(choosers)" ] && break; sleep 0.1; done
expect_eq "ready: the chooser closed" "" "$(choosers)"
take_keyboard
expect_true "ready: the corner as before" corner_as_ready

# Start from the keyboard: Enter.
focus_on 1007
key Return
expect_true "Enter starts the installation" wait_status '^正在安装' 30

expect_true "downloading" wait_status '^正在安装：([1-9]|[1-7][0-9])%$' 60
keyboard_round downloading

focus_on 1 && key space
expect_true "paused: the network text" wait_status '^网络异常，请检查网您的网络连接...$' 20
keyboard_round paused
focus_on 1 && key space
expect_true "continued" wait_status '^正在安装：[0-9]+%$' 30

server_stop
expect_true "stall: the network text" wait_status '^网络异常，请检查网您的网络连接...$' 30
keyboard_round stall
server_start
expect_true "bytes again after the stall" wait_status '^正在安装：[0-9]+%$' 30

expect_true "the component runs" wait_sample UnityWebPlayer 180
keyboard_round installers-running
# The focus on minimise for the completion's keys (Space on close would end the window, as it
# should).
take_keyboard
focus_on 1006
rm -f "$HOLD"

# Completion: the window has about 800 ms left; the keys come at once, Tab and Shift+Tab
# leaving the focus where it was.
wait_status '^正在为您启动游戏..$' 60 >/dev/null
key Return Tab shift+Tab space Return
note "completion: Enter Tab Shift+Tab Space Enter on 1006"

wait_app_exit 60
code=$?
expect_eq "the installer ended normally" 0 "$code"
expect_true "client started" wait_sample OrvakGame 30
expect_true "companion started" wait_sample DeroDuviZev 30
sleep 2
for program in UnityWebPlayer OrvakQPSetup OrvakGame DeroDuviZev; do
  expect_eq "$program started once" 1 "$(sample_lines "$program" | wc -l)"
done
expect_eq "completion shown once" 1 "$(status_history | grep -c '^正在为您启动游戏..$')"
grep -i 'terminate\|abnormal' "$TEST_TMP/app.log" && expect_eq "no abnormal end" "" "see above"
gui_finish
