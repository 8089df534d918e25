# A package installer that fails: it ends with exit code 3, so the installation ends failed,
# with the installer's code on the status line, and nothing is started; start tries again
# without fetching anything or running the component again. Then a package installer that
# reports success but installs nothing: the client is missing from the install folder, and the
# text names the installer's exit code, 0.
. "$E2E_LIB"
e2e_init
server_start
export ORVAK_SAMPLE_EXIT

ORVAK_SAMPLE_EXIT=OrvakQPSetup=3
installer_start
gui_click "$(control 1)"
expect_true "exit code text" wait_status '^安装程序返回错误3，请重试或手动下载$' 120
shot exit-code-3
expect_failed_window "exit code 3"
expect_eq "component run once" 1 "$(sample_lines UnityWebPlayer | wc -l)"
expect_eq "package run once" 1 "$(sample_lines OrvakQPSetup | wc -l)"

# Start again: both files are complete and checked, and the component has ended with 0, so
# only the package runs again (and fails again).
requests=$(wc -l <"$NGINX_DIR/access.log")
from=$(status_count)
gui_click "$(control 1)"
expect_true "second start installs again" wait_status_since "$from" '^正在安装' 30
expect_true "second start fails again" \
  wait_status_since "$from" '^安装程序返回错误3，请重试或手动下载$' 60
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
expect_true "missing client text" wait_status '^游戏未安装成功\(返回0\)，请重试或手动下载$' 120
shot client-missing
expect_failed_window "client missing"
expect_eq "no client in the install folder" no \
  "$(test -e "$UNIX_INSTALL/OrvakGame.exe" && echo yes || echo no)"
gui_finish
