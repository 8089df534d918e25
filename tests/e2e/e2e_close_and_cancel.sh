# Ways out during the download: the close button stops the job before the window goes, and the
# part files stay for the next run to resume (e2e_close_and_resume); WM_CLOSE does the same; Esc
# ends the dialog. Nothing is run.
. "$E2E_LIB"
e2e_init
# Each connection slowed at the gate after 1 MiB: every way out comes while the download runs.
server_start_gated 1048576

# The close button.
installer_start
gui_click "$(control 1)"
wait_status '^正在安装：[1-9][0-9]*%$' 60 >/dev/null
for i in $(seq 1 50); do [ -n "$(part_files)" ] && break; sleep 0.1; done
expect_true "part files while downloading" test -n "$(part_files)"
shot downloading
gui_click "$(control 1003)"
expect_true "installer ended after close" app_ended 30
expect_true "part files kept by close" test -n "$(part_files)"

# WM_CLOSE (as from the taskbar).
installer_start
gui_click "$(control 1)"
wait_status '^正在安装：[1-9][0-9]*%$' 60 >/dev/null
gd post "$DLG" WM_CLOSE >/dev/null
expect_true "installer ended after WM_CLOSE" app_ended 30
expect_true "part files kept by WM_CLOSE" test -n "$(part_files)"

# Esc, with the window active.
installer_start
gui_click "$(control 1)"
wait_status '^正在安装：[1-9][0-9]*%$' 60 >/dev/null
gd post "$DLG" 256 27 0 >/dev/null  # WM_KEYDOWN VK_ESCAPE, as the keyboard would
expect_true "installer ended after Esc" app_ended 30

expect_eq "nothing was run" "" "$(cat "$SAMPLE_LOG" 2>/dev/null)"
gui_finish
