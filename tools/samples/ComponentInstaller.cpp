// Sample runtime component installer (served as UnityWebPlayer.exe): records how it was
// started and ends at once with success, as a silent installer with nothing to do would.
#include <windows.h>

#include "tools/samples/SampleLog.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  samples::LogStart("UnityWebPlayer");
  return 0;
}
