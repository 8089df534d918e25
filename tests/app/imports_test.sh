# dedovizo.exe is a 32-bit GUI program that imports only DLLs the system always takes from its
# own folder (its known DLLs), so no DLL lying beside it can stand in for one at start. Every
# other system DLL is loaded at run time from the system folder; the C++ runtime and threads
# are linked in.
set -u
exe=${1:?usage: imports_test.sh dedovizo.exe}
failures=0
allowed=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll msvcrt.dll ws2_32.dll "
echo "dedovizo.exe: $(stat -c %s "$exe") bytes"
imports=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || { echo "FAIL: no import table read"; exit 1; }
for dll in $imports; do
  if [[ $allowed == *" $dll "* ]]; then
    echo "ok: imports $dll"
  else
    echo "FAIL: imports $dll, which is not a known DLL (load it at run time from the system folder)"
    failures=$((failures + 1))
  fi
done
kind=$(file -b "$exe")
if [[ $kind == "PE32 executable (GUI) Intel 80386"* ]]; then
  echo "ok: $kind"
else
  echo "FAIL: not a 32-bit GUI program: $kind"
  failures=$((failures + 1))
fi
exit $((failures > 0))
