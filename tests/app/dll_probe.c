/* Loads a DLL by name the way a program that restricts nothing does, so a test can show that
   a DLL planted beside a program is picked up from the program's folder unless the program
   restricts its DLL search. Exit code 0 when LoadLibraryA gave a module, 1 when not. */
#include <windows.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  return LoadLibraryA(argv[1]) ? 0 : 1;
}
