// Every text the status line can show fits it: measured under Wine with the dialog's own font,
// on the installer's real template, in the width the line has during the installation (the
// folder label it replaces, 200 pixels wider). A text that does not fit is cut off on screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/core/FailureStatus.h"
#include "installer/core/ProgressTracker.h"
#include "installer/core/StatusTexts.h"
#include "res/resource.h"

using namespace installer;

namespace {

const int kWidening = 200;  // the status line is the folder label made this much wider

// The texts are UTF-8 inside; the window shows them through the wide calls.
std::wstring Wide(const std::string& text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

INT_PTR CALLBACK PlainDialog(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

std::string Formatted(const char* format, int value) {
  char text[160];
  snprintf(text, sizeof text, format, value);
  return text;
}

// Each text at its longest: the widest numbers it can carry.
std::vector<std::string> EveryStatusText() {
  std::vector<std::string> texts = {
      kStatusStarting, PercentStatus(99), PercentStatus(100), kStatusConfiguring,
      kStatusRestarted, kStatusNoNetwork, kStatusLaunching, kStatusPathTooLong,
      Formatted(kStatusServerAnsweredFormat, 503), kStatusReplyRefused, kStatusNotAvailable,
      kStatusDiskWaiting, kStatusLengthUnusable, kStatusOldProtocol, kStatusProxyUnreachable,
      kStatusProxyAuth, kStatusFileChanged, kStatusIntercepted, ClientMissingStatus(),
      kFailedOther};
  const JobFailure failures[] = {FailureProgramNotStarted, FailureProgramExitCode,
                                 FailurePackageMismatch, FailureDisk, FailureRedirectLoop,
                                 FailureUntrusted, FailureCertificateDates, FailureFileChanged,
                                 FailureNone};
  const uint32_t codes[] = {65535, 0xC0000005u};
  for (JobFailure failure : failures)
    for (int item : {kComponentItem, kPackageItem})
      for (uint32_t code : codes) texts.push_back(FailureStatus(failure, item, code));
  return texts;
}

TEST(StatusLine, EveryTextFitsTheWidenedLineInTheDialogFont) {
  HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_INSTALLER),
                                   nullptr, PlainDialog, 0);
  ASSERT_TRUE(dialog);
  HWND status = GetDlgItem(dialog, IDC_STATUS);
  ASSERT_TRUE(status);
  RECT client;
  GetClientRect(status, &client);
  const int width = client.right + kWidening;
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(status, WM_GETFONT, 0, 0));
  ASSERT_TRUE(font);
  HDC dc = GetDC(status);
  HGDIOBJ previous = SelectObject(dc, font);
  int widest = 0;
  std::string widestText;
  for (const std::string& text : EveryStatusText()) {
    SIZE extent = {0, 0};
    const std::wstring wide = Wide(text);
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
    EXPECT_LE(extent.cx, width) << "cut off: " << extent.cx << " of " << width
                                << " pixels: " << text;
    if (extent.cx > widest) {
      widest = extent.cx;
      widestText = text;
    }
  }
  SelectObject(dc, previous);
  ReleaseDC(status, dc);
  DestroyWindow(dialog);
  printf("status line: %d pixels; widest text %d pixels: %s\n", width, widest,
         widestText.c_str());
}

}  // namespace
