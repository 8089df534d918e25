# The component, checked and held while the package still comes, is changed on this computer
# before it is started (by a program outside Wine, which its hold does not stop). The status
# line says so while the installer waits and fetches it again, nothing runs from the changed
# file, and the installation completes with the server's files.
. "$E2E_LIB"
e2e_init
# 200 KB/s a connection: the component is complete and checked long before the package, and the
# programs run; fetched again it takes about a second, so that the text stands for longer than
# the window's slowest cycle (a second while a program runs).
server_start 200k
installer_start
gui_click "$(control 1)"
component=$UNIX_TEMP/UnityWebPlayer.exe
# The package's parts are there once the component is done and the package has begun.
for i in $(seq 1 600); do
  [ -e "$UNIX_TEMP/OrvakQPSetup.exe_0" ] && break
  sleep 0.1
done
expect_true "the component checked, the package under way" test -e "$UNIX_TEMP/OrvakQPSetup.exe_0"
expect_eq "the component is the server's" "$(sha256sum <"$WWW/download/UnityWebPlayer.exe")" \
  "$(sha256sum <"$component")"
printf 'changed' >>"$component"
expect_true "the changed text" wait_status '^安装文件在启动前被修改，正在重新下载...$' 120
shot changed-before-start
expect_completed
expect_eq "the component fetched twice" 8 "$(server_requests UnityWebPlayer.exe | wc -l)"
expect_eq "the component run is the server's" "$(sha256sum <"$WWW/download/UnityWebPlayer.exe")" \
  "$(sha256sum <"$component")"
gui_finish
