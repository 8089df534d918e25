// GDI+ runs for the whole test program, as the application runs it for the whole process, and
// like the application the program first loads GDI+ and the common controls from the system
// folder.
// COM is initialised on the test thread first: without it, decoding a PNG under Wine waits
// about ten seconds for a COM service that never starts (measured: 10.4 s against 9 ms).
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include "skin/GdiplusLibrary.h"
#include "ui/CommonControls.h"

namespace {

class GdiplusEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(LoadGdiplus().Complete());
    ASSERT_TRUE(ui::LoadCommonControls().Complete());
    CoInitialize(nullptr);
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
  }
  void TearDown() override {
    Gdiplus::GdiplusShutdown(m_token);
    CoUninitialize();
  }

 private:
  ULONG_PTR m_token = 0;
};

testing::Environment* const g_gdiplus = testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

}  // namespace
