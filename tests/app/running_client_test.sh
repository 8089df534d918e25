# A running client, found through the window classes stored in the install key, brings the
# start-up question. Yes: the client's window gets WM_CLOSE and the installer window shows.
# No: the client's window gets WM_SHOWWINDOW TRUE and the installer ends without a window.
# Stand-in clients are the driver's test windows, which log what is posted to them.
. "$GUI_LIB"; gui_init
. "$(dirname "$0")/app_lib.sh"
: "${DEDOVIZO:?}"

# run_case NAME LAUNCHER_CLASS PLAZA_CLASS WINDOWS ANSWER LAUNCHER_GETS PLAZA_GETS
#   *_CLASS: the stored value ("-": absent); WINDOWS: test-window classes to open;
#   ANSWER: yes or no; *_GETS: the messages the window of that class must log ("" none).
run_case() {
  local name=$1 launcher=$2 plaza=$3 windows=$4 answer=$5 launcherGets=$6 plazaGets=$7
  echo "-- $name"
  reset_install_key
  gd reg set "$install_key" Path sz 'C:\Program Files\OrvakGame'
  [ "$launcher" = - ] || gd reg set "$install_key" LauncherClass sz "$launcher"
  [ "$plaza" = - ] || gd reg set "$install_key" PlazaClass sz "$plaza"
  # shellcheck disable=SC2086
  gui_testwindow "$name" --keep-open $windows
  local clients=$GUI_PID

  gui_start "$name-installer" "$DEDOVIZO"
  local installer=$GUI_PID
  local box
  box=$(gd msgbox --title "$app_title" --timeout 30000)
  expect_eq "$name: the question" "$startup_prompt" "$(gui_field "$box" text)"
  expect_eq "$name: Yes and No" "6:是(&Y),7:否(&N)" "$(gui_field "$box" buttons)"
  expect_true "$name: no installer window before the answer" no_installer_window
  gd press "$(gui_field "$box" hwnd)" "$answer"

  if [ "$answer" = yes ]; then
    local line
    line=$(wait_installer_window)
    expect_true "$name: the installer window shows" test -n "$line"
    [ -n "$line" ] && close_installer "$installer" "$(gui_field "$line" hwnd)"
  else
    gui_wait_exit "$installer" 60
    expect_eq "$name: the installer ends" 0 $?
    expect_true "$name: without showing its window" no_installer_window
  fi

  local class gets
  for class in $windows; do
    gets=$plazaGets
    [ "$class" = "$launcher" ] && gets=$launcherGets
    [ -z "$gets" ] || gui_wait_file_line "$TEST_TMP/$name.msgs" "posted $class ${gets%%|*}"
    expect_eq "$name: messages to $class" "$gets" \
      "$(grep "^posted $class " "$TEST_TMP/$name.msgs" | cut -d' ' -f3- | paste -sd'|')"
  done
  kill "$clients" 2>/dev/null
  wait "$clients" 2>/dev/null
}

run_case launcher-yes AppTestLauncher - AppTestLauncher yes "WM_CLOSE 0 0" ""
run_case launcher-no AppTestLauncher - AppTestLauncher no "WM_SHOWWINDOW 1 0" ""
run_case plaza-only-yes - AppTestPlaza AppTestPlaza yes "" "WM_CLOSE 0 0"
run_case launcher-gone-plaza-no AppTestNoWindow AppTestPlaza AppTestPlaza no "" "WM_SHOWWINDOW 1 0"
run_case both-no AppTestLauncher AppTestPlaza "AppTestLauncher AppTestPlaza" no "WM_SHOWWINDOW 1 0" ""
run_case both-yes AppTestLauncher AppTestPlaza "AppTestLauncher AppTestPlaza" yes "WM_CLOSE 0 0" ""

echo "-- no install key"
reset_install_key
gui_start no-key "$DEDOVIZO"
installer=$GUI_PID
line=$(wait_installer_window)
expect_true "no key: the installer window shows" test -n "$line"
expect_true "no key: without a question" no_message_box
gui_screenshot installer-window >/dev/null
close_installer "$installer" "$(gui_field "$line" hwnd)"
reset_install_key
gui_finish
