// Sample runtime component installer (served as UnityWebPlayer.exe): records how it was
// started and ends at once with success, as a silent installer with nothing to do would, or
// with the code a test asks for (SampleExit.h).
#include <windows.h>

#include "tools/samples/SampleExit.h"
#include "tools/samples/SampleLog.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  samples::LogStart("UnityWebPlayer");
  DWORD code = 0;
  samples::RequestedExit("UnityWebPlayer", code);
  return static_cast<int>(code);
}
