// Composition benchmark: the real installer window (template 102 with its picture, buttons,
// links and status line) is opened under the window system, and once its fade-in has ended the
// companion picture is composed 50 times in a row. Prints each composition's time and the
// median in milliseconds, then closes the window. A benchmark, not a test: nothing is asserted.
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "installer/CInstallerDlg.h"
#include "skin/GdiplusLibrary.h"
#include "ui/CommonControls.h"

namespace {

const int kCompositions = 50;
const UINT_PTR kFadeWatch = 1;
const UINT kFadeWatchMs = 50;

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

class ComposeBenchDialog : public CInstallerDlg {
 public:
  double median = 0;

 protected:
  BOOL OnInitDialog() override {
    BOOL result = CInstallerDlg::OnInitDialog();
    SetTimer(m_hWnd, kFadeWatch, kFadeWatchMs, nullptr);
    return result;
  }

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && wParam == kFadeWatch) {
      // Compositions during the fade would measure the fade thread's paints as well.
      if (m_nAlpha == 255) {
        KillTimer(m_hWnd, kFadeWatch);
        Measure();
        EndDialog(IDOK);
      }
      return 0;
    }
    return CInstallerDlg::WindowProc(msg, wParam, lParam);
  }

 private:
  void Measure() {
    std::vector<double> times;
    for (int i = 0; i < kCompositions; ++i) {
      LARGE_INTEGER before, after;
      QueryPerformanceCounter(&before);
      ComposeFakeWnd();
      QueryPerformanceCounter(&after);
      times.push_back(Milliseconds(before, after));
    }
    std::printf("compositions:");
    for (double t : times) std::printf(" %.2f", t);
    std::printf("\n");
    std::sort(times.begin(), times.end());
    median = (times[kCompositions / 2 - 1] + times[kCompositions / 2]) / 2;
    RECT rect;
    GetWindowRect(m_hWnd, &rect);
    std::printf("window %ldx%ld, %d compositions: median %.2f ms, min %.2f ms, max %.2f ms\n",
                rect.right - rect.left, rect.bottom - rect.top, kCompositions, median,
                times.front(), times.back());
  }
};

}  // namespace

int main() {
  // As the product does: GDI+ and the common controls from the system folder (the program
  // imports neither), a COM apartment for the picture decoder, then GDI+ started.
  if (!LoadGdiplus().Complete() || !ui::LoadCommonControls().Complete()) {
    std::printf("GDI+ or the common controls could not be loaded\n");
    return 1;
  }
  HRESULT com = CoInitialize(nullptr);
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  int status = 1;
  {
    ComposeBenchDialog dialog;
    dialog.DoModal();
    if (dialog.median > 0) status = 0;
  }
  Gdiplus::GdiplusShutdown(token);
  if (SUCCEEDED(com)) CoUninitialize();
  std::fflush(stdout);
  return status;
}
