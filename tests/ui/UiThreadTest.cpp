// The worker-thread rules: work handed to the UI thread, a UI thread that waits for a worker
// while handling its sends, and the application's message boxes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ScriptedDialog.h"
#include "sys/WideWin32.h"
#include "ui/UiThread.h"

namespace {

TEST(UiThread, WorkRunsOnTheWindowsThreadAndMayEndTheModalLoop) {
  ScriptedDialog dialog(IDD_TEST_MAIN);
  std::thread worker;
  DWORD ranOn = 0, workerRan = 0;
  bool delivered = false;
  dialog.onInit = [&](ScriptedDialog& d) {
    HWND hwnd = d.GetSafeHwnd();
    worker = std::thread([&, hwnd] {
      // Ending the dialog is not carried to the window's thread by Win32 itself.
      delivered = ui::RunOnUiThread(hwnd, [&] {
        ranOn = GetCurrentThreadId();
        dialog.EndDialog(42);
      });
      workerRan = GetCurrentThreadId();
    });
  };
  // The loop sits in GetMessage when the sent work ends it: it must wake up by itself.
  EXPECT_EQ(dialog.DoModal(), 42);
  worker.join();
  EXPECT_TRUE(delivered);
  EXPECT_EQ(ranOn, GetCurrentThreadId());
  EXPECT_NE(workerRan, ranOn);
}

TEST(UiThread, RunOnTheOwnThreadRunsAtOnceAndAGoneWindowRunsNothing) {
  HWND hwnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  int runs = 0;
  EXPECT_TRUE(ui::RunOnUiThread(hwnd, [&] { ++runs; }));
  EXPECT_EQ(runs, 1);
  DestroyWindow(hwnd);
  bool delivered = true;
  std::thread([&] { delivered = ui::RunOnUiThread(hwnd, [&] { ++runs; }); }).join();
  EXPECT_FALSE(delivered);
  EXPECT_EQ(runs, 1);
}

TEST(UiThread, WaitingUiThreadHandlesTheWorkersSends) {
  ScriptedDialog dialog(IDD_TEST_MAIN);
  bool signalled = false, pumped = false;
  std::string title;
  int ranOnUi = 0;
  dialog.onInit = [](ScriptedDialog& d) { PostMessageA(d.GetSafeHwnd(), kStepMessage, 0, 0); };
  dialog.onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != kStepMessage) return false;
    HWND hwnd = dialog.GetSafeHwnd();
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&, hwnd, done] {
      // Both calls block until this UI thread handles them, while it waits for the worker.
      SetWindowTextA(hwnd, "from the worker");
      ui::RunOnUiThread(hwnd, [&] { ++ranOnUi; });
      SetEvent(done);
    });
    signalled = ui::WaitPumping(done, 20000);
    worker.join();
    CloseHandle(done);

    std::atomic<bool> finished{false};
    std::thread second([&, hwnd] {
      ui::RunOnUiThread(hwnd, [&] { ++ranOnUi; });
      finished = true;
    });
    ui::PumpUntil([&] { return finished.load(); });
    pumped = finished;
    second.join();

    char text[64] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    title = text;
    dialog.EndDialog(IDOK);
    return true;
  };
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(signalled);
  EXPECT_TRUE(pumped);
  EXPECT_EQ(ranOnUi, 2);
  EXPECT_EQ(title, "from the worker");
}

TEST(UiThread, WaitPumpingGivesUpAfterItsTimeout) {
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(ui::WaitPumping(never, 30));
  SetEvent(never);
  EXPECT_TRUE(ui::WaitPumping(never, 30));
  CloseHandle(never);
}

// Finds the message box with the given title, reads its text and presses its button.
struct BoxAnswerer {
  std::string title, text;
  bool found = false;
  void Answer(const char* wantedTitle, int button) {
    for (int tries = 0; tries < 6000 && !found; ++tries) {  // at most a minute
      HWND box = FindWindowW(L"#32770", sys::Wide(wantedTitle).c_str());
      if (box && IsWindowVisible(box)) {
        wchar_t buffer[256] = {};
        GetWindowTextW(box, buffer, 256);
        title = sys::Utf8(buffer);
        GetDlgItemTextW(box, 0xFFFF, buffer, 256);
        text = sys::Utf8(buffer);
        found = true;
        PostMessageA(box, WM_COMMAND, button, 0);
      }
      Sleep(10);
    }
  }
};

TEST(MessageBoxApp, CarriesTheProgramNameOrTheSetTitle) {
  EXPECT_STREQ(ui::AppTitle(), "ui_tests") << "the file name without extension";
  struct Row {
    const char* setTitle;
    const char* expectedTitle;
    const char* text;
    UINT type;
    int answer;
  } rows[] = {
      {nullptr, "ui_tests", "对不起,只能运行一个安装实例！", MB_OK, IDOK},
      {"安装程序", "安装程序", "青枫游戏大厅正在运行，是否要重新安装?", MB_YESNO, IDNO},
  };
  for (const Row& row : rows) {
    if (row.setTitle) ui::SetAppTitle(row.setTitle);
    BoxAnswerer answerer;
    std::thread helper([&] { answerer.Answer(row.expectedTitle, row.answer); });
    const int result = ui::MessageBoxApp(row.text, row.type);
    helper.join();
    EXPECT_TRUE(answerer.found) << row.expectedTitle;
    EXPECT_EQ(answerer.text, row.text);
    EXPECT_EQ(result, row.answer);
  }
  ui::SetAppTitle(nullptr);
  EXPECT_STREQ(ui::AppTitle(), "ui_tests");
}

}  // namespace
