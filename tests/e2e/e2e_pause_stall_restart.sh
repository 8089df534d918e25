# Pause and continue during the download; the network text after 5 seconds without progress
# (paused, then the server stopped) and the percent text again when bytes come back; the
# installation then completes. (A package that fails its check: e2e_mismatch_then_retry.)
. "$E2E_LIB"
e2e_init
# Each connection slowed at the gate after 1 MiB, so that the download is still going when the
# server goes away, however long the steps before take on a busy machine.
server_start_gated 1048576
installer_start
gui_click "$(control 1)"
# A percent of the package's own (the first file is the first 4%), so that the pause stops its
# segments. (A pause between the two files: the job's own tests.)
wait_status '^正在安装：([5-9]|[1-3][0-9])%$' 60 >/dev/null
# The start button's tooltip names what a press does now, as its picture does.
xdotool mousemove 1270 1010
expect_eq "tooltip while downloading" 暂停安装 "$(tooltip_of 1)"

# Pause: the pause picture turns into continue, nothing arrives, and after 5 s the network text.
gui_click "$(control 1)"
xdotool mousemove 1270 1010
expect_eq "tooltip while paused" 继续安装 "$(tooltip_of 1)"
# Onto the button again from the status line, so that its tooltip sees the pointer arrive.
gui_mouse_to "$(control 1004)" 3 3
gui_mouse_to "$(control 1)" 3 3
gd wait --class tooltips_class32 --visible --timeout 6000 >/dev/null && shot paused-tooltip
xdotool mousemove 1270 1010
expect_true "network text while paused" wait_status '^网络异常，请检查网您的网络连接...$' 15
shot paused
gui_click "$(control 1)"
expect_true "percent text after continue" wait_status '^正在安装：[0-9]+%$' 15
shot continued

# The server goes away: the network text; it comes back: the percent text. It comes back
# behind a closed gate, so that the rest of the file cannot arrive within one of the window's
# cycles and leave no percent text to see; the gate opens once the text is there.
server_stop
expect_true "network text without a server" wait_status '^网络异常，请检查网您的网络连接...$' 20
shot no-server
server_start_gated 0
expect_true "percent text with the server back" wait_status '^正在安装：[0-9]+%$' 30
gate_open

expect_completed
gui_finish
