# A package installer that fails: it ends with exit code 2, so the installation ends failed,
# the status line names the package and its code, and nothing is started; start tries again
# without fetching anything or running the component again. Then a package installer that
# reports success but installs nothing: the client is missing from the install folder, the text
# shows no code, and start runs the package installer again.
. "$E2E_LIB"
e2e_init
server_start
export ORVAK_SAMPLE_EXIT

ORVAK_SAMPLE_EXIT=OrvakQPSetup=2
installer_start
gui_click "$(control 1)"
expect_true "exit code text" wait_status '^游戏大厅安装失败\(错误2\)，请手动下载$' 120
shot package-exit-code-2
expect_failed_window "exit code 2"
# The button starts again, and its tooltip says so (it said pause while the file came).
xdotool mousemove 1270 1010
gui_mouse_to "$(control 1004)" 3 3
expect_eq "start's tooltip after the failure" 开始安装 "$(tooltip_of 1)"
expect_eq "component run once" 1 "$(sample_lines UnityWebPlayer | wc -l)"
expect_eq "package run once" 1 "$(sample_lines OrvakQPSetup | wc -l)"

# Start again: both files are complete and checked, and the component has ended with 0, so
# only the package runs again (and fails again).
requests=$(wc -l <"$NGINX_DIR/access.log")
from=$(status_count)
gui_click "$(control 1)"
expect_true "second start installs again" wait_status_since "$from" '^正在安装' 30
expect_true "second start fails again" \
  wait_status_since "$from" '^游戏大厅安装失败\(错误2\)，请手动下载$' 60
expect_failed_window "second start"
expect_eq "nothing fetched again" "$requests" "$(wc -l <"$NGINX_DIR/access.log")"
expect_eq "component not run again" 1 "$(sample_lines UnityWebPlayer | wc -l)"
expect_eq "package run again" 2 "$(sample_lines OrvakQPSetup | wc -l)"
gui_click "$(control 1003)"
expect_true "closed by the close button" app_ended 30

# A fresh installer whose package installer says 0 and installs nothing.
ORVAK_SAMPLE_EXIT=OrvakQPSetup=0
: >"$SAMPLE_LOG"
installer_start
gui_click "$(control 1)"
expect_true "missing client text" wait_status '^安装目录中未找到游戏，请重试或手动下载$' 120
shot client-missing
expect_failed_window "client missing"
expect_eq "no client in the install folder" no \
  "$(test -e "$UNIX_INSTALL/OrvakGame.exe" && echo yes || echo no)"
# Start again: the package installer runs again (here it again installs nothing).
from=$(status_count)
gui_click "$(control 1)"
expect_true "second start shows the text again" \
  wait_status_since "$from" '^安装目录中未找到游戏，请重试或手动下载$' 60
expect_eq "package run again" 2 "$(sample_lines OrvakQPSetup | wc -l)"
expect_eq "component not run again" 1 "$(sample_lines UnityWebPlayer | wc -l)"
gui_finish
