# The installer window's own wiring, read from the real window on screen: the links' URLs from
# the host settings, the colours the window gives its status line, folder line and links, the
# start button's pictures and enabled state in each phase, the progress strip where the
# template's placeholder stood, minimise and restore, and the completion's timing and end.
. "$E2E_LIB"
e2e_init
HERE=$(dirname "$E2E_LIB")
ART=$HERE/../../res/art
check() { /usr/bin/python3 "$HERE/wiring_check.py" "$@"; }
HOLD=$TEST_TMP/hold-component
touch "$HOLD"
export ORVAK_SAMPLE_HOLD
ORVAK_SAMPLE_HOLD=$(winpath "$HOLD")

START_PICTURES=("$ART/start.bmp" "$ART/start_disabled.bmp" "$ART/pause.bmp" "$ART/continue.bmp")
# start_shows NAME PICTURE: the start button shows the picture (retried while it repaints).
start_shows() {
  local name=$1 expected=$2 others=() p i shot
  for p in "${START_PICTURES[@]}"; do [ "$p" != "$expected" ] && others+=("$p"); done
  for i in $(seq 1 10); do
    shot=$(gui_screenshot "$name")
    check picture "$shot" "$(control_rect 1)" "$expected" "${others[@]}" >"$TEST_TMP/check.out" &&
      return 0
    sleep 0.5
  done
  cat "$TEST_TMP/check.out"
  return 1
}
start_enabled() { gui_field "$(gd info "$(control 1)")" enabled; }
# wait_start_enabled 0|1: the monitor sets it at its next cycle.
wait_start_enabled() {
  local i
  for i in $(seq 1 100); do [ "$(start_enabled)" = "$1" ] && return 0; sleep 0.1; done
  return 1
}
# colours_of NAME ID BACK blue|plain
colours_of() {
  check colours "$(gui_screenshot "$1")" "$(control_rect "$2")" "$3" "$4"
}
minimised() { (( $(gui_field "$(gd info "$DLG")" style) & 0x20000000 )); }

installer_start
xdotool mousemove 1270 1010
sleep 1

# The links carry the URLs made from the host settings.
expect_eq "site link" "http://$PINNED_SITE_HOST/" "$(tooltip_of 1010)"
expect_eq "full package link" "http://$PINNED_PACKAGE_HOST/download/OrvakQPSetup.exe" \
  "$(tooltip_of 1011)"

# Colours: link 1011 blue on its row's colour; the folder label and line on theirs; the site
# link keeps the default text colour.
expect_true "link 1011 blue on RGB(247, 249, 251)" colours_of colours-ready 1011 f7f9fb blue
expect_true "link 1010 at the default colours" colours_of colours-ready 1010 '!f7f9fb' plain
expect_true "folder label on RGB(242, 245, 248)" colours_of colours-ready 1004 f2f5f8 plain
expect_true "folder line on RGB(242, 245, 248)" colours_of colours-ready 1008 f2f5f8 plain

# The start picture, greyed while the agreement box is unticked; enabled throughout.
expect_true "ready: start picture 135" start_shows start-ready "$ART/start.bmp"
expect_eq "ready: start enabled" 1 "$(start_enabled)"
gui_click "$(control 1007)"
xdotool mousemove 1270 1010
expect_true "unticked: greyed start picture 138" start_shows start-unticked "$ART/start_disabled.bmp"
expect_eq "unticked: start still enabled" 1 "$(start_enabled)"
gui_click "$(control 1007)"
xdotool mousemove 1270 1010
expect_true "ticked again: start picture 135" start_shows start-ticked "$ART/start.bmp"

# Minimise from the minimise picture, restore as the taskbar does: the window comes back whole.
window_rect=$(gui_field "$(gd info "$DLG")" rect)
IFS=, read -r WL WT WR WB <<<"$window_rect"
window_crop() { convert "$1" -crop "$((WR - WL))x$((WB - WT))+$WL+$WT" +repage "$2"; }
window_crop "$(gui_screenshot before-minimise)" "$ARTIFACTS/window-before-minimise.png"
gui_click "$(control 1006)"
xdotool mousemove 1270 1010
for i in $(seq 1 100); do minimised && break; sleep 0.1; done
expect_true "minimise button minimises" minimised
shot minimised
gd post "$DLG" WM_SYSCOMMAND 61728 >/dev/null  # SC_RESTORE
for i in $(seq 1 100); do minimised || break; sleep 0.1; done
restored=no
for i in $(seq 1 20); do
  window_crop "$(gui_screenshot restored)" "$ARTIFACTS/window-restored.png"
  diff=$(compare -metric AE -fuzz 3% "$ARTIFACTS/window-before-minimise.png" \
    "$ARTIFACTS/window-restored.png" null: 2>&1)
  [ "$diff" = 0 ] && { restored=yes; break; }
  sleep 0.5
done
expect_eq "restored: the window as before (differing pixels: $diff)" yes "$restored"

# No server yet: the start button stays greyed and the network text comes after 5 s; the
# pause picture is loaded, the strip stands where the placeholder stood, with no width.
gui_click "$(control 1)"
xdotool mousemove 1270 1010
expect_true "no network: the network text" wait_status '^网络异常，请检查网您的网络连接...$' 30
expect_eq "no network: start disabled" 0 "$(start_enabled)"
expect_true "no network: pause picture 139" start_shows start-no-network "$ART/pause.bmp"
# The start button's command, however it comes (Space on the greyed button, Enter): greyed,
# the button pauses nothing.
gd press "$DLG" 1 >/dev/null
sleep 1
expect_true "no network: the greyed start's command leaves the pause picture" \
  start_shows start-no-network-command "$ART/pause.bmp"

# The placeholder 1002 at 14, 199 (dialog units) and the strip of template 130 (307 x 7), in
# pixels by the dialog's base units, which the window's size of 335 x 249 units gives.
client=$(gui_field "$(gd info "$DLG")" client)
IFS=, read -r CW CH <<<"$client"
for bx in $(seq 1 40); do [ $(((335 * bx + 2) / 4)) -eq "$CW" ] && break; done
for by in $(seq 1 60); do [ $(((249 * by + 4) / 8)) -eq "$CH" ] && break; done
place_x=$(((14 * bx + 2) / 4)) place_y=$(((199 * by + 4) / 8))
strip_h=$(((7 * by + 4) / 8 - 3)) strip_full=$(((307 * bx + 2) / 4))
strip_line() { gd children "$DLG" | grep -E "parent=$DLG .*class=\"#32770\"" | head -1; }
strip=$(strip_line)
expect_eq "strip place and height" "$place_x,$place_y 0,$strip_h" \
  "$(gui_field "$strip" pos) $(gui_field "$strip" size)"

# Downloading: enabled, pause picture; the strip grows from its place. Each connection is held
# at the gate after 1 MiB (about a third of the bytes) until the download's checks are done.
server_start_gated 1048576
expect_true "downloading" wait_status '^正在安装：([1-9]|[1-7][0-9])%$' 60
expect_true "downloading: start enabled" wait_start_enabled 1
expect_true "downloading: pause picture 139" start_shows start-downloading "$ART/pause.bmp"
strip=$(strip_line)
IFS=, read -r sw sh <<<"$(gui_field "$strip" size)"
expect_eq "downloading: strip place and height" "$place_x,$place_y $strip_h" \
  "$(gui_field "$strip" pos) $sh"
expect_true "downloading: strip width $sw within 1..$strip_full" \
  test "$sw" -ge 1 -a "$sw" -le "$strip_full"

# Pause and continue.
gui_click "$(control 1)"
xdotool mousemove 1270 1010
expect_true "paused: continue picture 140" start_shows start-paused "$ART/continue.bmp"
expect_eq "paused: start enabled" 1 "$(start_enabled)"
gui_click "$(control 1)"
xdotool mousemove 1270 1010
expect_true "continued: pause picture 139" start_shows start-continued "$ART/pause.bmp"
expect_true "status line on RGB(242, 245, 248)" colours_of colours-status 1004 f2f5f8 plain
gate_open

# The installers run: the start button greyed out of use.
expect_true "the component runs" wait_sample UnityWebPlayer 180
expect_true "installers running: start disabled" wait_start_enabled 0
shot installers-running
rm -f "$HOLD"

# Completion: the client starts about 800 ms after the completion text (300 ms to the
# launch text, 500 ms more), then the window ends itself and the program ends with 0.
wait_app_exit 60
expect_eq "the program ended with 0" 0 "$?"
expect_true "client started" wait_sample OrvakGame 30
launch=$(status_tick '正在为您启动游戏..')
client_tick=$(sample_tick OrvakGame)
echo "launch text to client start: $((client_tick - launch)) ms"
configuring=$(status_tick '安装完成,正在为您配置游戏...')
echo "completion text to client start: $((client_tick - configuring)) ms"
# Lower bounds only: a busy machine makes the waits longer, never shorter (ticks step by 16 ms).
expect_true "the client started at least 500 ms after the launch text" \
  test $((client_tick - launch)) -ge 480
expect_true "the client started at least 800 ms after the completion text" \
  test $((client_tick - configuring)) -ge 780
expect_eq "the completion texts, last" "安装完成,正在为您配置游戏... 正在为您启动游戏.." \
  "$(status_history | tail -2 | tr '\n' ' ' | sed 's/ $//')"
gui_finish
