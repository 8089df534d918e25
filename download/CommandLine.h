// The command line that starts a downloaded program: its path in quotes (temporary folders
// often hold spaces), then, when there are arguments, one space, the arguments and a trailing
// space. Cut to 259 characters (UTF-16 units, never inside a character), as the platform's
// path buffer allows.
#pragma once
#include <string>

const size_t kCommandLineLimit = 259;

std::string BuildCommandLine(const std::string& programPath, const std::string& arguments);
