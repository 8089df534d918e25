#!/usr/bin/env bash
# make-delay-lib.sh NAME SYSTEM_LIB OUT_DIR: a delay-load import library OUT_DIR/libNAME.a for
# NAME.dll with every function of the MinGW import library SYSTEM_LIB. The program's imports
# then load when first called, through LoadLibraryA, after the program has kept DLL loading to
# the system folder; nothing but kernel32 and the C runtime is loaded before that.
set -eu
name=$1 system_lib=$2 out=$3
mkdir -p "$out"
def=$out/$name.def
{
  echo "LIBRARY $name.dll"
  echo "EXPORTS"
  i686-w64-mingw32-nm -g "$system_lib" | sed -n 's/^[0-9a-fA-F]* I __imp__\(.*\)$/\1/p' | sort -u
} >"$def"
# -k: the DLL exports the stdcall names without their @N suffix.
i686-w64-mingw32-dlltool -k --dllname "$name.dll" --def "$def" --output-delaylib "$out/lib$name.a"
