# An installer that trusts the packages' publisher instead of one digest (built with only the
# test publisher's key pinned): it installs the signed samples; then a newer package signed by
# the same key is put on the server, and a fresh install takes it (a digest pin would refuse
# it); then an unsigned replacement is refused: the window says the server's package is not
# this program's, and the file never runs.
. "$E2E_LIB"
e2e_init
PINNED_DEDOVIZO=$PUBLISHER_DEDOVIZO
server_start

# install_round NAME: one installation from the start button to the installer's end, with
# the clients it started closed again, so that the next round finds none running.
install_round() {
  installer_start
  gui_click "$(control 1)"
  expect_true "$1: client started" wait_sample_count OrvakGame "$2" 120
  expect_true "$1: installer ended" app_ended 30
  shot "$1"
  close_clients_and_wait
}
package_digest() { sha256sum <"$1" | cut -d' ' -f1; }

install_round signed-by-publisher 1
expect_eq "package run once" 1 "$(sample_lines OrvakQPSetup | wc -l)"

cp "$SAMPLES_VARIANTS/OrvakQPSetup-newer.exe" "$WWW/download/OrvakQPSetup.exe"
install_round newer-version 2
expect_eq "newer package run" 2 "$(sample_lines OrvakQPSetup | wc -l)"
expect_eq "the newer package was the one downloaded" \
  "$(package_digest "$SAMPLES_VARIANTS/OrvakQPSetup-newer.exe")" \
  "$(package_digest "$UNIX_TEMP/OrvakQPSetup.exe")"

cp "$SAMPLES_VARIANTS/OrvakQPSetup-unsigned.exe" "$WWW/download/OrvakQPSetup.exe"
installer_start
gui_click "$(control 1)"
expect_true "mismatch reported" wait_status '^服务器上的安装包与本程序不符' 180
shot unsigned-refused
expect_eq "unsigned package never run" 2 "$(sample_lines OrvakQPSetup | wc -l)"
expect_true "unsigned package deleted" test ! -e "$UNIX_TEMP/OrvakQPSetup.exe"
gui_click "$(control 1003)"
expect_true "closed by the close button" app_ended 30
gui_finish
