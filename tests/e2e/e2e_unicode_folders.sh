# Folder names that no ANSI code page holds (a Korean user name, an emoji), under code page 936:
# the temporary folder set as a user profile sets it (TEMP, TMP), and an install folder picked
# in the folder chooser. The whole installation completes: the downloaded files are the
# served ones, Path stores the folder as picked, and the client and its companion start from
# it with it as their working folder.
. "$E2E_LIB"
e2e_init
name="게임 한글😀"
TEMP_DIR=$(winpath "$TEST_TMP/$name")
UNIX_TEMP=$(unix_name "$TEST_TMP/$name")
mkdir -p "$UNIX_TEMP"
gd reg set Environment TEMP sz "$TEMP_DIR" >/dev/null
gd reg set Environment TMP sz "$TEMP_DIR" >/dev/null
pick=$TEST_TMP/pick
mkdir -p "$pick/$name"
server_start 300k
installer_start

choose_folder "$pick" "Right"
INSTALL_DIR="$(winpath "$pick/$name")\\OrvakGame"
UNIX_INSTALL=$(unix_name "$pick/$name/OrvakGame")
expect_true "folder line shows the choice" gui_wait_text "$DLG" 1008 "$INSTALL_DIR"
expect_eq "Path stores it" "REG_SZ $INSTALL_DIR" "$(gd reg get "$INSTALL_KEY" Path)"
shot chosen

gui_click "$(control 1)"
expect_completed
expect_eq "component downloaded intact" "$(sha256sum <"$WWW/download/UnityWebPlayer.exe")" \
  "$(sha256sum <"$UNIX_TEMP/UnityWebPlayer.exe")"
expect_eq "component run from the temporary folder" "\"$TEMP_DIR\\UnityWebPlayer.exe\"  /S " \
  "$(sample_lines UnityWebPlayer | cut -f2)"
expect_true "client installed there" test -f "$UNIX_INSTALL/OrvakGame.exe"
expect_eq "client working folder" "$INSTALL_DIR" "$(sample_lines OrvakGame | cut -f3)"
expect_eq "companion working folder" "$INSTALL_DIR" "$(sample_lines DeroDuviZev | cut -f3)"
expect_eq "client started from it" "\"$INSTALL_DIR\\OrvakGame.exe\"" \
  "$(sample_lines OrvakGame | cut -f2)"
gui_finish
