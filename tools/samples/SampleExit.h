// A test's way to make a sample installer fail: the environment variable ORVAK_SAMPLE_EXIT,
// "<program>=<code>" (for instance "OrvakQPSetup=3"), makes the sample of that name end at
// once with that exit code after recording its start, installing nothing. A code of 0 gives an
// installer that reports success without installing. The samples inherit the variable from the
// program that starts them.
#pragma once
#include <windows.h>

namespace samples {

// True, with code set, when ORVAK_SAMPLE_EXIT names `program` with a decimal code.
bool RequestedExit(const char* program, DWORD& code);

}  // namespace samples
