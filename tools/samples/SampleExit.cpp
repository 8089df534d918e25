/*
 * Reads an exit code from one environment variable, leaving code untouched unless the whole value
 * is well formed.
 */
#include "tools/samples/SampleExit.h"

namespace samples {

bool RequestedExit(const char* program, DWORD& code) {
  char value[128];
  DWORD n = GetEnvironmentVariableA("ORVAK_SAMPLE_EXIT", value, sizeof value);
  // Zero means unset or empty; a count reaching the buffer size means the value did not fit.
  if (n == 0 || n >= sizeof value) return false;
  const int nameLength = lstrlenA(program);
  if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, value, nameLength, program,
                     nameLength) != CSTR_EQUAL ||
      value[nameLength] != '=')
    return false;
  const char* digits = value + nameLength + 1;
  if (!*digits) return false;
  unsigned long long parsed = 0;
  for (const char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    parsed = parsed * 10 + static_cast<unsigned>(*p - '0');
    // Checked after each digit, so parsed cannot overflow: 4294967295 passes, 4294967296 is
    // refused.
    if (parsed > 0xFFFFFFFFull) return false;
  }
  code = static_cast<DWORD>(parsed);
  return true;
}

}  // namespace samples
