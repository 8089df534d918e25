// A program that says which file it was started from: it writes the mark its image holds, as
// mapped into its own memory, to the file its one argument names. The swap race's driver puts
// this program and a copy whose mark is changed in two folders it keeps swapping.
#include <windows.h>

#include <cstdio>

// Found in the file by its prefix; the copy changes the rest.
extern "C" volatile const char kRaceMark[] = "RACE-MARK:held-file";

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* log = std::fopen(argv[1], "wb");
  if (!log) return 1;
  std::fputs(const_cast<const char*>(kRaceMark), log);
  std::fclose(log);
  return 0;
}
