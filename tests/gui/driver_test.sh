# The GUI test driver against windows and message boxes of its own, so that a fault in the
# driver shows here and not as a puzzling failure of a product test.
. "$GUI_LIB"; gui_init

key='Software\GuiDriverSelfTest'
gd reg del "$key" >/dev/null 2>&1

# Registry round trips, Chinese text included, and the raw forms tests use for broken values.
gd reg set "$key" Path sz 'D:\游戏\OrvakGame'
gd reg set "$key" UnionID dword 0
gd reg set "$key" Raw sz-nonul abc
gd reg set "$key" Blob binary 00ff10
expect_eq "text value" 'REG_SZ D:\游戏\OrvakGame' "$(gd reg get "$key" Path)"
expect_eq "dword value" 'REG_DWORD 0' "$(gd reg get "$key" UnionID)"
expect_eq "binary value" 'REG_BINARY 00ff10' "$(gd reg get "$key" Blob)"
expect_eq "listed values" 4 "$(gd reg list "$key" | wc -l)"
gd reg del "$key" Raw
expect_true "deleted value is gone" bash -c '! "$0" "$1" reg get "$2" Raw' "$WINE_RUN" "$GUIDRIVER" "$key"
gd reg del "$key"
expect_true "deleted key is gone" bash -c '! "$0" "$1" reg exists "$2"' "$WINE_RUN" "$GUIDRIVER" "$key"

# Test windows: found by class, messages posted to them are logged, WM_CLOSE ends them.
gui_testwindow clients DriverTestLauncher DriverTestPlaza
clients=$GUI_PID
launcher=$(gd wait --class DriverTestLauncher --timeout 20000)
plaza=$(gd find --class DriverTestPlaza)
expect_eq "launcher class" DriverTestLauncher "$(gui_field "$launcher" class)"
expect_eq "launcher visible" 1 "$(gui_field "$launcher" visible)"
gd post "$(gui_field "$plaza" hwnd)" WM_SHOWWINDOW 1 0
gd post "$(gui_field "$launcher" hwnd)" WM_CLOSE
gd wait-gone "$(gui_field "$launcher" hwnd)" --timeout 20000
expect_true "the other test window stays" gui_running "$clients"
gd post "$(gui_field "$plaza" hwnd)" WM_CLOSE
gui_wait_exit "$clients" 30
expect_eq "test window process ended after the last WM_CLOSE" 0 $?
expect_eq "logged messages" \
  "posted DriverTestPlaza WM_SHOWWINDOW 1 0|posted DriverTestLauncher WM_CLOSE 0 0|posted DriverTestPlaza WM_CLOSE 0 0" \
  "$(grep '^posted' "$TEST_TMP/clients.msgs" | paste -sd'|')"

# The text watch: --ticks is a switch, so an option after it keeps its value; the watch stops
# after --timeout although the window stays, and counts in the system's ticks (a plain watch
# starts at 0).
gui_testwindow watched --title watched DriverTestWatched
watched=$GUI_PID
window=$(gui_field "$(gd wait --class DriverTestWatched --timeout 20000)" hwnd)
began=$(date +%s)
watch=$(timeout 120 "$WINE_RUN" "$GUIDRIVER" watch-text "$window" --ticks --timeout 2000 | tr -d '\r')
expect_true "the watch ended at its --timeout, long before the default 10 minutes" \
  test $(( $(date +%s) - began )) -lt 100
expect_eq "one text seen" watched "$(cut -d' ' -f2- <<<"$watch")"
expect_true "counted in the system's ticks" test "$(cut -d' ' -f1 <<<"$watch")" -gt 2000
gd post "$window" WM_CLOSE
gui_wait_exit "$watched" 30 >/dev/null

# Message boxes: title, text and buttons read back; a button pressed gives its answer.
gui_start box "$GUIDRIVER" show-msgbox 驱动测试 "对不起,只能运行一个安装实例！" --type 0x24
box_pid=$GUI_PID
line=$(gd answer no --title 驱动测试 --timeout 20000)
expect_eq "message box text" "对不起,只能运行一个安装实例！" "$(gui_field "$line" text)"
expect_eq "message box buttons" "6 7" "$(gui_field "$line" buttons | tr ',' '\n' | cut -d: -f1 | paste -sd' ')"
gui_wait_exit "$box_pid" 30
expect_eq "answer seen by the program" 7 "$(tr -d '\r' <"$TEST_TMP/box.log" | grep -v setlocale | tail -1)"

gui_screenshot end >/dev/null
gui_finish
