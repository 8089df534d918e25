// What the sample programs leave behind for the tests and the demo: one line per start,
// "<program>\t<command line>\t<working folder>\t<tick count>\r\n", appended to the file
// named by the environment variable ORVAK_SAMPLE_LOG, else to OrvakSamples.log in the
// temporary folder.
// Text is UTF-8, taken through the wide calls, so that any folder name is recorded as it is.
// Each line goes out in one write, its
// end last, so a reader that takes only ended lines never sees half of one.
#pragma once
#include <windows.h>

namespace samples {

// Appends the line for this process, named `program`.
void LogStart(const char* program);
// The folder of a path (everything before its last backslash), written into folder.
void FolderOf(const char* path, char* folder, DWORD size);

}  // namespace samples
