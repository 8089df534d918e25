# Coming back after the installer ended at about 40% of the package: by the close button, and
# by being killed. Either way the package's part files stay in the temporary folder, and the
# next run's ranges start where they end (nginx's log shows the Range of each request); the
# installation then completes. What the two runs together cost, as nginx counts the body bytes
# it sent, is printed over the package's size and over both files', beside the cost of one
# run without a break.
. "$E2E_LIB"
e2e_init
# Every connection held to a rate, so that the window passes through 40% slowly enough for
# the test to end it there on a busy machine (four connections: about 1 MiB/s).
server_start 256k
QUARTER=$((PACKAGE_SIZE / 4))
BOTH_SIZES=$((COMPONENT_SIZE + PACKAGE_SIZE))

# log_lines: the access log's line count; the lines after a count are what came since.
log_lines() { wc -l <"$NGINX_DIR/access.log"; }
# package_lines FROM: the access log's lines for the package after the first FROM.
package_lines() { tail -n +$(($1 + 1)) "$NGINX_DIR/access.log" | grep -F "/download/OrvakQPSetup.exe HTTP"; }
# served FROM [FILE]: the body bytes nginx sent after the first FROM lines (for FILE alone).
served() {
  tail -n +$(($1 + 1)) "$NGINX_DIR/access.log" | grep -F "/download/${2:-}" |
    awk '{ for (i = 1; i <= NF; i++) if ($i ~ /HTTP\/1\.1"$/) { sum += $(i + 2); break } }
         END { print sum + 0 }'
}
# ratio BYTES SIZE: BYTES over SIZE, to three decimals.
ratio() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.3f", b / s }'; }
# range_starts FROM: the sorted starts of the package's ranges after the first FROM lines.
range_starts() {
  package_lines "$1" | grep -o 'range="bytes=[0-9]*-"' | grep -o '[0-9]*' | sort -n |
    tr '\n' ' ' | sed 's/ $//'
}
# resume_points: where each of the package's four parts ends in the file: its range's start
# plus its size.
resume_points() {
  local i size
  for i in 0 1 2 3; do
    size=$(stat -c %s "$UNIX_TEMP/OrvakQPSetup.exe_$i" 2>/dev/null) || size=0
    echo $((i * QUARTER + size))
  done | sort -n | tr '\n' ' ' | sed 's/ $//'
}

# end_at_40 WAY: a run of the installer ended by WAY ("close": the close button; "kill": the
# process killed) once the window shows about 40%, then a full run. Checks both and prints
# what they cost.
end_at_40() {
  local way=$1 from parts points before
  from=$(log_lines)
  installer_start
  gui_click "$(control 1)"
  expect_true "$way: about 40%" wait_status '^正在安装：(39|4[0-9]|5[0-5])%$' 120
  shot "$way-at-40"
  if [ "$way" = close ]; then
    gui_click "$(control 1003)"
  else
    kill -KILL "$APP_PID"
  fi
  expect_true "$way: installer ended" app_ended 30
  parts=$(part_files | grep -c '^OrvakQPSetup\.exe_')
  expect_eq "$way: the package's four parts stay" 4 "$parts"
  # The first run's requests are all in the log (nginx writes a line once a connection ends).
  for i in $(seq 1 150); do
    [ "$(package_lines "$from" | wc -l)" -ge 4 ] && break
    sleep 0.2
  done
  points=$(resume_points)
  before=$(log_lines)
  echo "$way: the first run left the package's parts ending at $points"

  rm -f "$SAMPLE_LOG"
  installer_start
  gui_click "$(control 1)"
  expect_completed
  for i in $(seq 1 50); do
    [ "$(package_lines "$before" | wc -l)" -ge 5 ] && break
    sleep 0.2
  done
  expect_eq "$way: the second run's ranges start where the parts end" "$points" \
    "$(range_starts "$before")"
  expect_eq "$way: one length request in the second run" 1 \
    "$(package_lines "$before" | grep -vc 'range="bytes=')"
  echo "$way: the package's requests (first run, then second), with the bytes sent:"
  package_lines "$from" | awk '{ for (i = 1; i <= NF; i++) if ($i ~ /HTTP\/1\.1"$/) print "  " $(i + 2), $(i + 3) }'
  local package all
  package=$(served "$from" OrvakQPSetup.exe)
  all=$(served "$from")
  echo "$way at 40%, then a full run: the package served $(ratio "$package" "$PACKAGE_SIZE")x" \
       "its size ($package bytes), both files $(ratio "$all" "$BOTH_SIZES")x theirs ($all bytes)"
  # The figure printed above is the measurement (about 1.03x here). What the close leaves in
  # flight, served but never written, grows with a loaded machine, so the check only tells a
  # resume from a download asked again from its start (about 1.45x).
  expect_true "$way: the package served at most 1.2x its size ($package bytes)" \
    test "$package" -le $((PACKAGE_SIZE * 120 / 100))
  close_clients_and_wait
}

# full_run: an installation from start to end, for the cost of a run without a break.
full_run() {
  local from package all
  from=$(log_lines)
  installer_start
  gui_click "$(control 1)"
  expect_completed
  sleep 1  # nginx writes a request's line once its connection has ended
  package=$(served "$from" OrvakQPSetup.exe)
  all=$(served "$from")
  echo "a run without a break: the package served $(ratio "$package" "$PACKAGE_SIZE")x its" \
       "size ($package bytes), both files $(ratio "$all" "$BOTH_SIZES")x theirs ($all bytes)"
  close_clients_and_wait
  rm -f "$SAMPLE_LOG"
}

full_run
end_at_40 close
end_at_40 kill
gui_finish
