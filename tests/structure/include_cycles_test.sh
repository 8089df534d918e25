#!/usr/bin/env bash
# The include-cycle check: first on two small trees of its own (it must find a circle between
# folders and one between the units of one folder, and pass a tree without one), then on the
# product's sources. Usage: include_cycles_test.sh SOURCE_ROOT
set -u
root=$1
check=$(dirname "$0")/include_cycles.py
fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$fixture/circle/app" "$fixture/circle/ui" "$fixture/circle/skin"
echo '#include "ui/Window.h"' >"$fixture/circle/app/Main.cpp"
echo '#include "app/Main.h"' >"$fixture/circle/ui/Window.cpp"
: >"$fixture/circle/ui/Window.h"; : >"$fixture/circle/app/Main.h"
# A header and its source are one unit: A.cpp -> B.h and B.cpp -> A.h close a circle.
echo '#include "skin/B.h"' >"$fixture/circle/skin/A.cpp"
echo '#include "A.h"' >"$fixture/circle/skin/B.cpp"
: >"$fixture/circle/skin/A.h"; : >"$fixture/circle/skin/B.h"
out=$(python3 "$check" "$fixture/circle") && fail "a tree with circles passed: $out"
grep -q 'between folders: app -> ui -> app' <<<"$out" || fail "folder circle not named: $out"
grep -q 'between files: skin/A -> skin/B -> skin/A' <<<"$out" || fail "unit circle not named: $out"

mkdir -p "$fixture/line/app" "$fixture/line/ui"
echo '#include "ui/Window.h"' >"$fixture/line/app/Main.cpp"
printf '#include "ui/Window.h"\n#include <windows.h>\n#include "Settings.h"\n' >"$fixture/line/ui/Window.cpp"
: >"$fixture/line/ui/Window.h"
out=$(python3 "$check" "$fixture/line") || fail "a tree without circles failed: $out"

python3 "$check" "$root"
