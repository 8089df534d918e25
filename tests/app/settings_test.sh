# The install folder as the installer window shows and stores it: the first run stores the
# default folder with UnionID 0; a later run shows Path as stored, collapsed, and writes
# nothing; the change-path button's real folder chooser stores the chosen folder's OrvakGame
# sub-folder (Wine's Z: drive stands for a drive root), and cancelling it changes nothing.
. "$GUI_LIB"; gui_init
. "$(dirname "$0")/app_lib.sh"
: "${DEDOVIZO:?}"
folder_line=1008
change_path=1009

# start_installer: runs it and sets installer (pid) and window (hwnd).
start_installer() {
  gui_start "installer-$1" "$DEDOVIZO"
  installer=$GUI_PID
  window=$(gui_field "$(wait_installer_window)" hwnd)
}

echo "-- first run"
reset_install_key
start_installer first
expect_eq "first run shows the default folder" 'C:\Program Files\OrvakGame' \
  "$(gd text "$window" $folder_line)"
expect_eq "first run stores Path and UnionID 0" \
  'Path REG_SZ C:\Program Files\OrvakGame|UnionID REG_DWORD 0' \
  "$(gd reg list "$install_key" | sort | paste -sd'|')"
gui_screenshot first-run >/dev/null
close_installer "$installer" "$window"

echo "-- later runs"
for stored in 'D:\\Games\\OrvakGame|D:\Games\OrvakGame' \
              'D:\Games\\\\OrvakGame|D:\Games\\OrvakGame' \
              'E:\游戏\OrvakGame|E:\游戏\OrvakGame'; do
  reset_install_key
  gd reg set "$install_key" Path sz "${stored%%|*}"
  before=$(gd reg list "$install_key")
  start_installer later
  expect_eq "stored ${stored%%|*} is shown collapsed" "${stored#*|}" "$(gd text "$window" $folder_line)"
  expect_eq "stored ${stored%%|*}: nothing written" "$before" "$(gd reg list "$install_key")"
  close_installer "$installer" "$window"
done

# open_chooser: opens the folder chooser from the change-path button and clicks (for real)
# into its folder tree, which then takes keys. Sets chooser (its line).
open_chooser() {
  gd press "$window" $change_path
  chooser=$(gd wait --class '#32770' --title 选择文件夹 --visible --timeout 30000)
  expect_eq "the chooser shows the title text" 选择路径 \
    "$(gd children "$(gui_field "$chooser" hwnd)" | grep 'class="Static"' | head -1 |
       sed -E 's/.* text="([^"]*)".*/\1/')"
  tree=$(gui_field "$(gd children "$(gui_field "$chooser" hwnd)" | grep SysTreeView32)" hwnd)
  gui_click "$tree" 150 150
}

echo "-- folder chooser"
reset_install_key
start_installer chooser
for choice in 'Home Down|Z:\OrvakGame' 'Home Down Right|tmp|Z:\tmp\OrvakGame'; do
  IFS='|' read -r keys typed expected <<<"$choice"
  [ -n "$expected" ] || { expected=$typed; typed=; }
  open_chooser
  # shellcheck disable=SC2086
  xdotool key $keys
  [ -z "$typed" ] || xdotool type "$typed"
  gui_screenshot "chooser-${expected//[:\\]/_}" >/dev/null
  gd press "$(gui_field "$chooser" hwnd)" ok
  gd wait-gone "$(gui_field "$chooser" hwnd)" --timeout 30000
  gui_wait_text "$window" $folder_line "$expected"
  expect_eq "chosen for $expected: folder line" "$expected" "$(gd text "$window" $folder_line)"
  expect_eq "chosen for $expected: stored" "Path REG_SZ $expected|UnionID REG_DWORD 0" \
    "$(gd reg list "$install_key" | sort | paste -sd'|')"
done

open_chooser
before=$(gd reg list "$install_key")
gd press "$(gui_field "$chooser" hwnd)" cancel
gd wait-gone "$(gui_field "$chooser" hwnd)" --timeout 30000
expect_eq "cancelled: folder line unchanged" 'Z:\tmp\OrvakGame' "$(gd text "$window" $folder_line)"
expect_eq "cancelled: nothing written" "$before" "$(gd reg list "$install_key")"
close_installer "$installer" "$window"
reset_install_key
gui_finish
