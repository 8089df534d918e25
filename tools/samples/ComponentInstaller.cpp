// Sample runtime component installer (served as UnityWebPlayer.exe): records how it was
// started and ends with success, as a silent installer with nothing to do would, or with the
// code a test asks for (SampleExit.h). A test that needs the installers' phase to last names a
// file in ORVAK_SAMPLE_HOLD: the component then runs for as long as that file exists (at most
// two minutes).
#include <windows.h>

#include "tools/samples/SampleExit.h"
#include "tools/samples/SampleLog.h"

namespace {

const DWORD kLongestHoldMs = 120000;

void WaitWhileHeld() {
  char hold[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableA("ORVAK_SAMPLE_HOLD", hold, sizeof hold);
  if (n == 0 || n >= sizeof hold) return;
  const DWORD start = GetTickCount();
  while (GetFileAttributesA(hold) != INVALID_FILE_ATTRIBUTES &&
         GetTickCount() - start < kLongestHoldMs) {
    Sleep(50);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  samples::LogStart("UnityWebPlayer");
  WaitWhileHeld();
  DWORD code = 0;
  samples::RequestedExit("UnityWebPlayer", code);
  return static_cast<int>(code);
}
