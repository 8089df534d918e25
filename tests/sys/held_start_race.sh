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
# Where the file system cannot exchange two names at once, three renames do it.
python3 - "$base" <<'PY' &
import ctypes, errno, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
RENAME_EXCHANGE, AT_FDCWD = 2, -100
a, b, t = (os.path.join(sys.argv[1], n) for n in ("a", "b", "t"))
def swap():
    if libc.renameat2(AT_FDCWD, a.encode(), AT_FDCWD, b.encode(), RENAME_EXCHANGE) == 0:
        return
    if ctypes.get_errno() not in (errno.EINVAL, errno.ENOSYS):
        sys.exit("renameat2: " + os.strerror(ctypes.get_errno()))
    os.rename(a, t); os.rename(b, a); os.rename(t, b)
while True:
    swap()
    time.sleep(0.0003)
PY
swapper=$!
"$source/scripts/wine-run" "$tool" "Z:$(tr / '\\' <<<"$base")" "$count"
status=$?
kill -0 "$swapper" 2>/dev/null || { echo "FAIL: the swap stopped before the starts ended"; exit 1; }
exit $status
