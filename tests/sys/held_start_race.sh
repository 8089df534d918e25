# The held start against a folder swap made on the host's side, below Wine: two folders, a and
# b, each with a program that writes its own mark, swapped in one atomic step every few hundred
# microseconds while held_start_race starts a\prog.exe COUNT times. Only the held file may ever
# run; the line with the counts is the figure (how many rounds the swap made the check refuse).
#   held_start_race.sh SOURCE RACE_TOOL RACE_MARK [COUNT]
set -u
source=$1 tool=$2 mark=$3 count=${4:-200}
base=$(mktemp -d "${TMPDIR:-/tmp}/held-start-race.XXXXXX")
trap 'kill "$swapper" 2>/dev/null; wait "$swapper" 2>/dev/null; rm -rf "$base"' EXIT
mkdir "$base/a" "$base/b"
cp "$mark" "$base/a/prog.exe"
python3 - "$mark" "$base/b/prog.exe" <<'PY'
import sys
image = open(sys.argv[1], "rb").read()
assert image.count(b"RACE-MARK:held-file") == 1
open(sys.argv[2], "wb").write(image.replace(b"RACE-MARK:held-file", b"RACE-MARK:other-one"))
PY
python3 - "$base" <<'PY' &
import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
RENAME_EXCHANGE = 2
a, b = (os.path.join(sys.argv[1], n).encode() for n in ("a", "b"))
while True:
    if libc.renameat2(-100, a, -100, b, RENAME_EXCHANGE) != 0:
        sys.exit("renameat2: " + os.strerror(ctypes.get_errno()))
    time.sleep(0.0003)
PY
swapper=$!
"$source/scripts/wine-run" "$tool" "Z:$(tr / '\\' <<<"$base")" "$count"
