# The installer under one ANSI code page (CODE_PAGE, chosen by the host locale WINE_LOCALE that
# scripts/wine-run gives Wine): every text it sets is read back through the wide calls and must
# be the program's own text; the ready and the downloading window are photographed, and under
# any code page but 936 compared pixel for pixel with the 936 run's pictures; then a whole
# installation runs.
. "$E2E_LIB"
: "${CODE_PAGE:?}" "${WINE_LOCALE:?}"
e2e_init
REFERENCE=$(dirname "$ARTIFACTS")/e2e_code_page_936

# Pictures of the window in a state that is the same in every run: the pointer away from it,
# and while downloading, the package held at 2,000,000 bytes of each of its four ranges, which
# the status line shows as 51 percent. Past that the ranges go on at 50 bytes a second, sent as
# they come (postpone_output 0): too slow to move the bar by a pixel before the picture, yet
# enough that the window never sees five seconds without a byte and shows the network text.
# Only the four ranges' first requests get their 2,000,000 bytes at full speed: a resume (its
# range starts elsewhere) trickles from its first byte, or one broken connection, which makes
# every range resume, would complete the package and run both installers in this window.
# The folder line shows a folder of the same name in every run.
gd reg set "$INSTALL_KEY" Path sz 'D:\游戏 安装\OrvakGame' >/dev/null
hold=$TEST_TMP/hold.conf
cat >"$hold" <<'CONF'
location = /download/OrvakQPSetup.exe {
  set $fast 0;
  if ($http_range ~ "^(|bytes=(3595546|7191092|10786638)-)$") { set $fast 2000000; }
  limit_rate_after $fast; limit_rate 50; postpone_output 0;
}
CONF
"$PACKAGE_SERVER" start "$NGINX_DIR" "$WWW" 80 "$hold" >/dev/null ||
  { echo "FAIL: the package server did not start on port 80"; exit 1; }
installer_start
xdotool mousemove 0 0
sleep 2
gui_screenshot "code-page-$CODE_PAGE-ready" >/dev/null

expect_eq "window title" "$INSTALLER_TITLE" "$(gd text "$DLG")"
expect_eq "folder label" "安装路径" "$(status_text)"
expect_eq "folder line" 'D:\游戏 安装\OrvakGame' "$(gd text "$DLG" 1008)"
expect_eq "agreement link" "我已阅读并同意使用协议" "$(gd text "$DLG" 1010)"
expect_eq "package link" "手动下载完整安装包" "$(gd text "$DLG" 1011)"
for pair in "1006:最小化" "1003:关闭" "1:开始安装" "1007:同意" "1009:浏览" \
            "1010:http://$PINNED_SITE_HOST/" "1011:http://$PINNED_PACKAGE_HOST/download/OrvakQPSetup.exe"; do
  expect_eq "tooltip of ${pair%%:*}" "${pair#*:}" "$(tooltip_of "${pair%%:*}")"
done

gui_start second "$PINNED_DEDOVIZO"
second=$GUI_PID
box=$(gd msgbox --title dedovizo --timeout 30000)
expect_eq "second start's message" 'text="对不起,只能运行一个安装实例！"' \
  "$(grep -o 'text="[^"]*"' <<<"$box")"
gd answer ok --title dedovizo >/dev/null
gui_wait_exit "$second" 30 >/dev/null

gui_click "$(control 1)"
xdotool mousemove 0 0
expect_true "held at 51 percent" wait_status '^正在安装：51%$' 60
sleep 1
gui_screenshot "code-page-$CODE_PAGE-downloading" >/dev/null
gui_click "$(control 1003)"
expect_true "closed by the close button" app_ended 30
# Closed in the middle of the package: nothing may have run. Should the held download have
# completed after all, what the window showed and what the server was asked say how; the
# installation below then checks its own records alone.
ran=$(sample_order)
expect_eq "nothing ran before the close" "" "$ran"
if [ -n "$ran" ]; then
  status_history | sed 's/^/  status line: /'
  server_requests OrvakQPSetup.exe | sed 's/^/  request: /'
fi
server_stop
rm -f "$SAMPLE_LOG"

if [ "$CODE_PAGE" != 936 ]; then
  for picture in ready downloading; do
    ours=$ARTIFACTS/code-page-$CODE_PAGE-$picture.png
    theirs=$REFERENCE/code-page-936-$picture.png
    if [ ! -f "$theirs" ]; then
      expect_true "the 936 run's $picture picture ($theirs)" test -f "$theirs"
      continue
    fi
    differ=$(compare -metric AE "$ours" "$theirs" "$ARTIFACTS/$picture-difference.png" 2>&1 >/dev/null)
    expect_eq "$picture window as under 936: pixels that differ" 0 "$differ"
  done
fi

# The whole installation, every status text read back.
rm -f "$UNIX_TEMP"/*
gd reg set "$INSTALL_KEY" Path sz "$INSTALL_DIR" >/dev/null
server_start 300k
installer_start
from=$(status_count)
gui_click "$(control 1)"
expect_completed
mapfile -t seen < <(status_history "$from")
printf 'status line: %s\n' "${seen[@]}"
bad=$(printf '%s\n' "${seen[@]}" | grep -vxE '正在安装\.\.\.|正在安装：[0-9]+%|安装完成,正在为您配置游戏\.\.\.|正在为您启动游戏\.\.' || true)
expect_eq "every status text is one of the program's" "" "$bad"
expect_eq "completion texts" "安装完成,正在为您配置游戏... 正在为您启动游戏.." \
  "$(printf '%s\n' "${seen[@]}" | grep -v '^正在安装' | tail -2 | tr '\n' ' ' | sed 's/ $//')"
expect_eq "client working folder" "$INSTALL_DIR" "$(sample_lines OrvakGame | cut -f3)"
gui_finish
