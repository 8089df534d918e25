// The paths of the programs started after the installation: the install folder, a backslash
// and the program's file name, as the shell is given them.
#pragma once
#include <string>

namespace installer {

extern const char kClientProgram[];     // "OrvakGame.exe"
extern const char kCompanionProgram[];  // "DeroDuviZev.exe"

// Longest program path the shell takes, in UTF-16 units (MAX_PATH with its terminating NUL).
const size_t kMaxProgramPath = 259;

// folder + "\" + program into path (UTF-8). False, and path empty, when the result would not
// fit: a path cut short would name some other file, so nothing must be started then.
bool ProgramPath(const std::string& folder, const char* program, std::string& path);

}  // namespace installer
