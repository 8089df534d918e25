# An install folder so long that "<folder>\OrvakGame.exe" does not fit the shell's 259
# characters: the path is not cut into another one; nothing is started, the status line says
# why, and the window stays open until the user closes it. The path is checked before the
# client's presence: the sample package installer, which cannot write there, is told to report
# success without installing.
. "$E2E_LIB"
e2e_init
export ORVAK_SAMPLE_EXIT=OrvakQPSetup=0
long='C:\'$(printf 'a%.0s' $(seq 1 236))'\OrvakGame'  # 249 characters
gd reg set "$INSTALL_KEY" Path sz "$long" >/dev/null
server_start
installer_start
expect_eq "folder line" "$long" "$(gd text "$DLG" 1008)"
gui_click "$(control 1)"
expect_true "path too long reported" wait_status '^安装路径过长' 120
shot path-too-long
sleep 2
expect_true "window stays open" gui_running "$APP_PID"
expect_eq "no client started" "" "$(sample_lines OrvakGame)$(sample_lines DeroDuviZev)"
gui_click "$(control 1003)"
expect_true "closed by the close button" app_ended 30
gui_finish
