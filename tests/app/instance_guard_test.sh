# Only one copy of the installer runs: a second copy shows the guard's message (titled with
# the program's file name) and ends while the first runs on untouched; a copy started after
# the first has ended runs normally, even while a refused copy still shows its message.
. "$GUI_LIB"; gui_init
. "$(dirname "$0")/app_lib.sh"
: "${DEDOVIZO:?}"
reset_install_key

gui_start first "$DEDOVIZO"
first=$GUI_PID
line=$(wait_installer_window)
expect_true "the first copy shows its window" test -n "$line"
window=$(gui_field "$line" hwnd)

gui_start second "$DEDOVIZO"
second=$GUI_PID
box=$(gd msgbox --title "$app_title" --timeout 30000)
gui_screenshot second-copy >/dev/null
expect_eq "second copy's message" "$second_copy_message" "$(gui_field "$box" text)"
expect_eq "second copy's message has only an OK button" "1:确定" "$(gui_field "$box" buttons)"
second_box=$(gui_field "$box" hwnd)
expect_true "the second copy showed no installer window" \
  test "$(gd find --title "$installer_title" | wc -l)" -eq 1
expect_true "the first copy still runs" gui_running "$first"
expect_true "the first copy's window is untouched" gd info "$window" >/dev/null

# Under another file name the message boxes carry that name.
cp "$DEDOVIZO" "$TEST_TMP/OrvakSetup.exe"
gui_start renamed "$TEST_TMP/OrvakSetup.exe"
renamed=$GUI_PID
box=$(gd answer ok --title OrvakSetup --timeout 30000)
expect_eq "a renamed second copy's message box is titled with its file name" \
  "$second_copy_message" "$(gui_field "$box" text)"
gui_wait_exit "$renamed" 60
expect_eq "the renamed second copy ends" 0 $?

# The second copy's message is still open when the first ends: it must not hold the guard.
close_installer "$first" "$window"
expect_eq "the first copy ends when its window closes" 0 $?
expect_true "the second copy still shows its message" gd info "$second_box" >/dev/null

gui_start third "$DEDOVIZO"
third=$GUI_PID
line=$(wait_installer_window)
expect_true "a copy started after the first ended shows its window" test -n "$line"
expect_true "and no guard message of its own" \
  test "$(gd find --class '#32770' --title "$app_title" --visible | wc -l)" -eq 1
close_installer "$third" "$(gui_field "$line" hwnd)"
gd press "$second_box" ok
gui_wait_exit "$second" 60
expect_eq "the second copy ends after its message" 0 $?
expect_true "and no guard message is left" no_message_box
reset_install_key
gui_finish
