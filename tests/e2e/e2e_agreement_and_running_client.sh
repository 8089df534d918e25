# Before the installation: with the agreement box unticked, start and Enter do nothing; ticked
# again, start asks about a running client ("远帆游戏大厅正在运行，是否要重新安装?"): No leaves
# the window ready and the client is asked to show itself, Yes closes the client and installs.
# The About box from the system menu.
. "$E2E_LIB"
e2e_init
server_start

installer_start
gui_click "$(control 1007)"
gui_click "$(control 1)"
gd post "$DLG" 256 13 0 >/dev/null  # WM_KEYDOWN VK_RETURN
sleep 2
shot agreement-unticked
expect_eq "start does nothing without the agreement" "安装路径" "$(status_text)"
expect_eq "no request without the agreement" "0" "$(wc -l <"$NGINX_DIR/access.log")"

# The About box from the system menu.
gd post "$DLG" WM_SYSCOMMAND 16 >/dev/null
about=$(gd wait --class '#32770' --title '关于 RIzedidore' --visible --timeout 10000)
expect_true "About box shown" test -n "$about"
shot about-box
gd post "$(gui_field "$about" hwnd)" WM_COMMAND 1 >/dev/null
gd wait-gone "$(gui_field "$about" hwnd)" --timeout 10000 >/dev/null

# Ticked again, with a running client whose class the install key names.
gui_click "$(control 1007)"
gui_testwindow client OrvakTestLauncher
gd reg set "$INSTALL_KEY" LauncherClass sz OrvakTestLauncher >/dev/null
gui_click "$(control 1)"
box=$(gd msgbox --title dedovizo --timeout 10000)
expect_eq "running-client question" "远帆游戏大厅正在运行，是否要重新安装?" "$(gui_field "$box" text)"
shot running-client-question
gd answer no --title dedovizo --timeout 10000 >/dev/null
sleep 1
expect_eq "No: still ready" "安装路径" "$(status_text)"
expect_true "No: the client was asked to show itself" \
  gui_wait_file_line "$TEST_TMP/client.msgs" "posted OrvakTestLauncher WM_SHOWWINDOW 1 0" 10

gui_click "$(control 1)"
gd msgbox --title dedovizo --timeout 10000 >/dev/null
gd answer yes --title dedovizo --timeout 10000 >/dev/null
expect_true "Yes: the client was asked to close" \
  gui_wait_file_line "$TEST_TMP/client.msgs" "posted OrvakTestLauncher WM_CLOSE 0 0" 10
expect_true "installation ran" wait_sample OrvakGame 120
expect_true "installer ended" app_ended 30
gui_finish
