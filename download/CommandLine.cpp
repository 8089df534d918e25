/*
 * Joins path and arguments, then cuts the whole.
 */
#include "download/CommandLine.h"

#include "text/Utf8.h"

std::string BuildCommandLine(const std::string& programPath, const std::string& arguments) {
  std::string line = "\"" + programPath + "\"";
  if (!arguments.empty()) line += " " + arguments + " ";
  // Quotes and spaces count towards the limit; the tail goes first.
  return Utf16Prefix(line, kCommandLineLimit);
}
