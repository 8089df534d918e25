#include "installer/core/ClientPath.h"

namespace installer {

const char kClientProgram[] = "OrvakGame.exe";
const char kCompanionProgram[] = "DeroDuviZev.exe";

bool ProgramPath(const std::string& folder, const char* program, std::string& path) {
  std::string full = folder + "\\" + program;
  if (full.size() > kMaxProgramPath) {
    path.clear();
    return false;
  }
  path = full;
  return true;
}

}  // namespace installer
