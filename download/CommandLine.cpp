#include "download/CommandLine.h"

std::string BuildCommandLine(const std::string& programPath, const std::string& arguments) {
  std::string line = "\"" + programPath + "\"";
  if (!arguments.empty()) line += " " + arguments + " ";
  if (line.size() > kCommandLineLimit) line.resize(kCommandLineLimit);
  return line;
}
