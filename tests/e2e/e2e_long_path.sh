# Install folders whose client path does not fit the 259 characters the installers and the
# shell take: a stored Path that long is treated at start-up like a missing one (the default
# folder is shown, nothing is cut or written); the folder chooser refuses a choice whose
# "<folder>\OrvakGame\DeroDuviZev.exe" would be 260 characters, with a message box over the
# window, and keeps the previous folder; it takes one of 259.
# A folder longer than its line shows shortened in the middle, so that the last folder (the one
# that will be used) stays in view, and whole in the line's tooltip.
. "$E2E_LIB"
e2e_init

# folder_tip NAME: the pointer onto the folder line, coming from the label beside it (so that
# the tooltip sees it arrive), a screenshot NAME with the tooltip, and the tooltip's text with
# its lines joined.
folder_tip() {
  local tip="" i
  gui_mouse_to "$(control 1004)" 3 3
  gui_mouse_to "$(control 1008)" 3 3
  for i in $(seq 1 30); do
    tip=$(gd find --class tooltips_class32 --visible 2>/dev/null |
          grep -o 'text="\([^"\\]\|\\.\)*"' | head -1)
    [ -n "$tip" ] && break
    sleep 0.2
  done
  shot "$1"
  xdotool mousemove 1270 1010
  python3 -c 'import re, sys
print(re.sub(r"\\(.)", lambda m: {"n": "", "r": ""}.get(m.group(1), m.group(1)), sys.argv[1][6:-1]), end="")' "$tip"
}
path_ellipsis() { (( $(gui_field "$(gd info "$(control 1008)")" style) & 0x8000 )); }
spaced='D:\Program Files (x86)\Qing Feng Games\Game Hall\OrvakGame'
gd reg set "$INSTALL_KEY" Path sz "$spaced" >/dev/null
installer_start
expect_eq "the folder line holds the whole folder" "$spaced" "$(gd text "$DLG" 1008)"
expect_true "the folder line shortens a path in the middle" path_ellipsis
expect_eq "the folder line's tooltip" "$spaced" "$(folder_tip spaced-folder)"
gui_click "$(control 1003)"
expect_true "closed by the close button" app_ended 30
# A last folder wider than the line on its own: the window shows it and keeps running.
wide='D:\'$(printf 'x%.0s' $(seq 1 120))
gd reg set "$INSTALL_KEY" Path sz "$wide" >/dev/null
installer_start
expect_eq "a folder wider than its line" "$wide" "$(gd text "$DLG" 1008)"
shot wide-folder
expect_true "the window runs with it" gui_running "$APP_PID"
gui_click "$(control 1003)"
expect_true "closed by the close button" app_ended 30

default='C:\Program Files\OrvakGame'
long='C:\'$(printf 'a%.0s' $(seq 1 236))'\OrvakGame'  # 249: the client path would be 265
gd reg set "$INSTALL_KEY" Path sz "$long" >/dev/null
installer_start
expect_eq "a stored Path too long: the default folder" "$default" "$(gd text "$DLG" 1008)"
expect_eq "nothing written" "REG_SZ $long" "$(gd reg get "$INSTALL_KEY" Path)"
gui_click "$(control 1003)"
expect_true "closed by the close button" app_ended 30

# Two folders side by side whose client paths come to 259 and 260 characters.
base=$TEST_TMP/c
stem=$(winpath "$base")
n=$((259 - ${#stem} - 1 - 10 - 16))
fits=$(printf 'a%.0s' $(seq 1 "$n")); too_long=$(printf 'b%.0s' $(seq 1 $((n + 1))))
mkdir -p "$base/$fits" "$base/$too_long"
gd reg set "$INSTALL_KEY" Path sz "$INSTALL_DIR" >/dev/null
installer_start

choose_folder "$base" "Right Down"
box=$(gd msgbox --title dedovizo --timeout 20000)
expect_eq "260 refused with a message over the window" \
  'text="安装路径过长，请选择较短的路径"' "$(grep -o 'text="[^"]*"' <<<"$box")"
shot refused
gd answer ok --title dedovizo >/dev/null
expect_eq "the previous folder stays" "$INSTALL_DIR" "$(gd text "$DLG" 1008)"
expect_eq "and stays stored" "REG_SZ $INSTALL_DIR" "$(gd reg get "$INSTALL_KEY" Path)"

choose_folder "$base" "Right"
want="$stem\\$fits\\OrvakGame"
expect_true "259 taken" gui_wait_text "$DLG" 1008 "$want"
expect_eq "its tooltip, in lines no wider than the window" "$want" "$(folder_tip longest-folder)"
expect_eq "and stored" "REG_SZ $want" "$(gd reg get "$INSTALL_KEY" Path)"
gui_click "$(control 1003)"
expect_true "closed by the close button" app_ended 30
gui_finish
