/*
 * Joins folder and program name, handing over the path only when it fits.
 */
#include "installer/core/ClientPath.h"

#include "text/Utf8.h"

namespace installer {

const char kClientProgram[] = "OrvakGame.exe";
const char kCompanionProgram[] = "DeroDuviZev.exe";

bool ProgramPath(const std::string& folder, const char* program, std::string& path) {
  std::string full = folder + "\\" + program;
  // A Chinese character, three bytes in UTF-8, counts as one unit here.
  if (Utf16Length(full) > kMaxProgramPath) {
    path.clear();
    return false;
  }
  path = full;
  return true;
}

}  // namespace installer
