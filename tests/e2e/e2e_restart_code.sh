# A runtime component whose installer ends with 3010 (installed, a restart needed): that is a
# success, so the package installer runs and the installation completes as usual.
. "$E2E_LIB"
e2e_init
server_start
export ORVAK_SAMPLE_EXIT=UnityWebPlayer=3010
installer_start
gui_click "$(control 1)"
expect_true "completion" wait_status '^安装完成,正在为您配置游戏...$' 180
shot component-3010-completion
expect_completed
expect_eq "component run once" 1 "$(sample_lines UnityWebPlayer | wc -l)"
expect_eq "package run once" 1 "$(sample_lines OrvakQPSetup | wc -l)"
gui_finish
