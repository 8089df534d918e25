# What the start-up and settings tests share: the texts and the key of the installer, and
# running it until its window shows. Sourced after tests/gui/lib.sh.
install_key='Software\OrvakGame\Install'
installer_title='青枫棋牌大厅 - 安装向导'
startup_prompt='青枫游戏大厅正在运行，是否要重新安装?'
second_copy_message='对不起,只能运行一个安装实例！'
app_title=dedovizo

reset_install_key() { gd reg del "$install_key" >/dev/null 2>&1; return 0; }

# The installer window's line, once it shows (the process under test is the only one on the
# shared display that can show it).
wait_installer_window() { gd wait --title "$installer_title" --visible --timeout 30000; }

# True while no installer window exists.
no_installer_window() { ! gd find --title "$installer_title" >/dev/null 2>&1; }

# True while no message box of the installer is shown.
no_message_box() { ! gd find --class '#32770' --title "$app_title" --visible >/dev/null 2>&1; }

# close_installer PID HWND: WM_CLOSE to the installer window; true when the process then ends.
close_installer() {
  gd post "$2" WM_CLOSE
  gui_wait_exit "$1" 60
}
