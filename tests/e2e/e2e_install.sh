# The whole installation, as a user sees it: the window fades in, the tooltips, start; the
# folder line, agreement box and change-path button leave, the status line grows 200 pixels
# and counts up; both packages come down in four ranges each, run in order with their
# arguments, the client and its companion start from the install folder, the window closes.
. "$E2E_LIB"
e2e_init
# Each connection slowed at the gate at 1 MiB, then at 2.5 MiB, so that the count-up can be
# watched: about a third, then three quarters of the bytes.
server_start_gated 1048576

installer_start
shot window-appears
# The dialog itself stays at opacity 5; what the user sees is its companion picture.
expect_eq "dialog opacity" "alpha=5" "$(gd alpha "$DLG" | cut -d' ' -f1)"
expect_true "companion window shown" bash -c "grep -q 'class=\"FakeWnd' <<<'$(gd find --visible)'"
expect_eq "folder line" "$INSTALL_DIR" "$(gd text "$DLG" 1008)"
expect_eq "folder label" "安装路径" "$(status_text)"
sleep 1
shot faded-in

# Tooltips: the real pointer over each picture button.
for pair in "1006:最小化" "1003:关闭" "1:开始安装" "1007:同意" "1009:浏览"; do
  id=${pair%%:*}; want=${pair#*:}
  gui_mouse_to "$(control "$id")"
  tip=""
  for i in $(seq 1 30); do
    tip=$(gd find --class tooltips_class32 --visible 2>/dev/null | grep -o 'text="[^"]*"' | head -1)
    [ "$tip" = "text=\"$want\"" ] && break
    sleep 0.2
  done
  expect_eq "tooltip of $id" "text=\"$want\"" "$tip"
  [ "$id" = 1 ] && shot tooltip-start
done

status_before=$(control_rect 1004)
from=$(status_count)
click_ms=$(date +%s%3N)
gui_click "$(control 1)"

# The status line takes over: 200 pixels wider, and the install controls leave the view.
wait_status '^正在安装' 20 >/dev/null
IFS=, read -r l t r b <<<"$status_before"
expect_eq "status line rect" "$l,$t,$((r + 200)),$b" "$(control_rect 1004)"
for id in 1008 1007 1009; do
  expect_eq "control $id out of view" "-1,-1,1,1" "$(control_pos "$id")"
done
shot installing
expect_true "held at the gate's first step" wait_status '^正在安装：[2-9][0-9]%$' 60
gate_open 2621440
expect_true "held at the gate's second step" wait_status '^正在安装：[6-9][0-9]%$' 60
shot downloading
gate_open

# The status line counts up and ends with the completion texts (the watch records them all; a
# screenshot is taken along the way).
deadline=$(( $(date +%s) + 150 ))  # a safety net against a hung installer, not a measure
shot_configuring=no
while gui_running "$APP_PID" && [ "$(date +%s)" -lt "$deadline" ]; do
  latest=$(status_history "$from" | tail -1)
  if [ "$shot_configuring" = no ] && [ "$latest" = "安装完成,正在为您配置游戏..." ]; then
    shot configuring; shot_configuring=yes
  fi
  sleep 0.1
done
mapfile -t seen < <(status_history "$from")
printf 'status line: %s\n' "${seen[@]}"
last=-1 rising=yes
for text in "${seen[@]}"; do
  p=$(percent_of "$text")
  [ -z "$p" ] && continue
  [ "$p" -lt "$last" ] && rising=no
  last=$p
done
expect_eq "percent never fell" yes "$rising"
percents=$(printf '%s\n' "${seen[@]}" | grep -c '^正在安装：[0-9]*%$')
expect_true "the status line counted up ($percents percent texts)" test "$percents" -ge 3
expect_eq "completion texts" "安装完成,正在为您配置游戏... 正在为您启动游戏.." \
  "$(printf '%s\n' "${seen[@]}" | grep -v '^正在安装' | tail -2 | tr '\n' ' ' | sed 's/ $//')"

wait_sample OrvakGame 60
client_ms=$(date +%s%3N)
echo "start-to-client: $((client_ms - click_ms)) ms"
expect_true "installer ended" app_ended 30
wait_sample DeroDuviZev 20
gd wait --class OrvakGameWindow --visible --timeout 10000 >/dev/null
gd wait --class DeroDuviZevWindow --visible --timeout 10000 >/dev/null
shot clients-started

# The server: each package fetched in four segments; the first begins at 0 and reads on from
# the length request's reply (no Range line), the others start at their quarters.
for f in "UnityWebPlayer.exe:$COMPONENT_SIZE" "OrvakQPSetup.exe:$PACKAGE_SIZE"; do
  name=${f%%:*}; size=${f#*:}; q=$((size / 4))
  expect_eq "$name requests" 4 "$(server_requests "$name" | wc -l)"
  expect_eq "$name ranges" "bytes=$q- bytes=$((2 * q))- bytes=$((3 * q))-" \
    "$(server_requests "$name" | grep -o 'range="bytes=[0-9]*-"' | sed 's/range="//; s/"//' | sort -t= -k2 -n | tr '\n' ' ' | sed 's/ $//')"
done

# The samples: the component first, then the package, each from the temporary folder with its
# arguments; then the client and its companion with the install folder as working folder.
expect_program_order
expect_eq "component command line" "\"$TEMP_DIR\\UnityWebPlayer.exe\"  /S " \
  "$(sample_lines UnityWebPlayer | cut -f2)"
expect_eq "package command line" "\"$TEMP_DIR\\OrvakQPSetup.exe\" /VERYSILENT /SILENT " \
  "$(sample_lines OrvakQPSetup | cut -f2)"
expect_eq "client working folder" "$INSTALL_DIR" "$(sample_lines OrvakGame | cut -f3)"
expect_eq "companion working folder" "$INSTALL_DIR" "$(sample_lines DeroDuviZev | cut -f3)"
expect_true "client installed" test -f "$UNIX_INSTALL/OrvakGame.exe"
expect_true "companion installed" test -f "$UNIX_INSTALL/DeroDuviZev.exe"
expect_eq "downloaded package intact" "$(sha256sum <"$WWW/download/OrvakQPSetup.exe")" \
  "$(sha256sum <"$UNIX_TEMP/OrvakQPSetup.exe")"
gui_finish
