// The skinned dialog on the installer's template and picture, under Wine: the companion window
// (class name, styles, place, following), the dialog's opacity, the fade, the plain fallback,
// the compositions' triggers and which dialog each window of a tree composes.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "ProbeDialog.h"

namespace {

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(value));
  return text;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const RECT& r) {
  char text[64];
  std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
  return text;
}

RECT RectOf(HWND hwnd) {
  RECT rect = {};
  GetWindowRect(hwnd, &rect);
  return rect;
}

// The windows of a dialog's tree, the dialog first.
void CollectTree(HWND hwnd, std::vector<HWND>* out) {
  out->push_back(hwnd);
  for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    CollectTree(child, out);
}

TEST(SkinDialog, CompanionWindowClassStylesAndPlace) {
  const DWORD ticksBefore = GetTickCount();
  ProbeDialog dialog;
  const DWORD ticksAfter = GetTickCount();
  RECT dialogSteady = {}, fakeSteady = {};
  DWORD exStyle = 0, style = 0, dialogExStyle = 0;
  HWND owner = nullptr, dialogHwnd = nullptr;
  BYTE opacity = 0;
  DWORD layeredFlags = 0;
  COLORREF key = 1;
  WNDCLASSEXA companionClass = {};
  BOOL classFound = FALSE;
  dialog.onSteady = [&](ProbeDialog& d) {
    HWND fake = d.FakeWnd();
    exStyle = GetWindowLongA(fake, GWL_EXSTYLE);
    style = GetWindowLongA(fake, GWL_STYLE);
    owner = GetWindow(fake, GW_OWNER);
    dialogHwnd = d;
    dialogExStyle = GetWindowLongA(d, GWL_EXSTYLE);
    GetLayeredWindowAttributes(d, &key, &opacity, &layeredFlags);
    companionClass.cbSize = sizeof companionClass;
    classFound = GetClassInfoExA(GetModuleHandleA(nullptr), d.FakeClassName().c_str(),
                                 &companionClass);
    dialogSteady = RectOf(d);
    fakeSteady = RectOf(fake);
    d.EndDialog(IDOK);
  };
  ASSERT_EQ(dialog.DoModal(), IDOK);

  // "FakeWnd", tick count, process id, thread id (upper-case hex), template id (decimal).
  bool nameMatches = false;
  const std::string tail = Hex(GetCurrentProcessId()) + Hex(GetCurrentThreadId()) + "102";
  for (DWORD tick = ticksBefore; tick <= ticksAfter && !nameMatches; ++tick)
    nameMatches = dialog.FakeClassName() == "FakeWnd" + Hex(tick) + tail;
  EXPECT_TRUE(nameMatches) << dialog.FakeClassName();

  // Asked for no-activate, layered, window edge and transparent (0x08080120); the system keeps
  // the window edge only for framed windows, so it may drop that one bit.
  EXPECT_EQ(exStyle | WS_EX_WINDOWEDGE, 0x08080120u);
  EXPECT_EQ(style & ~WS_CLIPSIBLINGS, 0x90000000u) << "popup, visible";
  EXPECT_EQ(owner, dialogHwnd) << "owned by the dialog, so it stays above it";
  EXPECT_TRUE(dialogExStyle & WS_EX_LAYERED);
  EXPECT_EQ(opacity, 5);
  EXPECT_EQ(layeredFlags, static_cast<DWORD>(LWA_ALPHA));
  EXPECT_EQ(key, 0u);
  ASSERT_TRUE(classFound);
  EXPECT_EQ(companionClass.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(companionClass.hCursor, LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(companionClass.hbrBackground, nullptr);
  EXPECT_EQ(companionClass.hIcon, nullptr);
  EXPECT_EQ(companionClass.cbClsExtra + companionClass.cbWndExtra, 0);
  EXPECT_FALSE(GetClassInfoExA(GetModuleHandleA(nullptr), dialog.FakeClassName().c_str(),
                               &companionClass))
      << "the class is unregistered when the dialog goes";

  // Created 32 pixels above the dialog with its size; after the centring move, exactly over it.
  RECT expectedAtInit = dialog.dialogAtInit;
  OffsetRect(&expectedAtInit, 0, -32);
  EXPECT_TRUE(SameRect(dialog.fakeAtInit, expectedAtInit)) << Describe(dialog.fakeAtInit);
  EXPECT_TRUE(SameRect(fakeSteady, dialogSteady))
      << Describe(fakeSteady) << " vs " << Describe(dialogSteady);
  EXPECT_FALSE(SameRect(dialogSteady, dialog.dialogAtInit)) << "the dialog was centred";
}

TEST(SkinDialog, FadesInOnceInNineStepsAboutSixtyMillisecondsApart) {
  ProbeDialog dialog;
  bool hiddenWithDialog = false, shownWithDialog = false;
  dialog.onSteady = [&](ProbeDialog& d) {
    ShowWindow(d, SW_HIDE);
    hiddenWithDialog = !IsWindowVisible(d.FakeWnd());
    ShowWindow(d, SW_SHOW);
    shownWithDialog = IsWindowVisible(d.FakeWnd()) != FALSE;
    d.EndDialog(IDOK);
  };
  ASSERT_EQ(dialog.DoModal(), IDOK);
  const std::vector<int> expected = {30, 60, 90, 120, 150, 180, 210, 240, 255};
  EXPECT_EQ(dialog.fadeLevels, expected) << "hiding and showing again does not fade again";
  for (size_t i = 1; i < dialog.fadeTicks.size(); ++i) {
    // Each step sleeps 60 ms; a slow machine only makes the gaps longer. The tick count moves
    // in steps of about 16 ms, so a gap can read as 44.
    EXPECT_GE(dialog.fadeTicks[i] - dialog.fadeTicks[i - 1], 40u) << "step " << i;
  }
  EXPECT_EQ(dialog.Alpha(), 255);
  EXPECT_TRUE(hiddenWithDialog);
  EXPECT_TRUE(shownWithDialog);
}

TEST(SkinDialog, CompanionFollowsMovesAndSizes) {
  ProbeDialog dialog;
  struct Step {
    const char* name;
    int dx, dy, dw, dh;
  } steps[] = {{"move right and down", 37, 23, 0, 0},
               {"move left and up", -50, -11, 0, 0},
               {"shrink", 0, 0, -40, -30},
               {"grow and move", 12, 5, 25, 10}};
  std::vector<std::string> failures;
  dialog.onSteady = [&](ProbeDialog& d) {
    for (const Step& step : steps) {
      RECT r = RectOf(d);
      SetWindowPos(d, nullptr, r.left + step.dx, r.top + step.dy,
                   r.right - r.left + step.dw, r.bottom - r.top + step.dh,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      const RECT now = RectOf(d), fake = RectOf(d.FakeWnd());
      if (!SameRect(now, fake)) failures.push_back(std::string(step.name) + ": " + Describe(fake) +
                                                   " vs " + Describe(now));
      // Raising the companion must not activate it: the dialog keeps the keyboard.
      if (GetActiveWindow() != d.GetSafeHwnd())
        failures.push_back(std::string(step.name) + ": the dialog lost the activation");
    }
    d.EndDialog(IDOK);
  };
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(failures.empty()) << failures.front();
}

BOOL CALLBACK CountCompanions(HWND hwnd, LPARAM counter) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  if (std::string(name).rfind("FakeWnd", 0) == 0) ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

TEST(SkinDialog, WithoutPictureStaysAPlainDialogThatStillFades) {
  ProbeDialog dialog(4711);  // no such picture
  EXPECT_EQ(dialog.Background(), nullptr);
  DWORD exStyle = 0;
  bool watched = true;
  int companions = 0;
  dialog.onSteady = [&](ProbeDialog& d) {
    exStyle = GetWindowLongA(d, GWL_EXSTYLE);
    watched = ui::WatcherOf(d) != nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &CountCompanions, reinterpret_cast<LPARAM>(&companions));
    d.EndDialog(IDOK);
  };
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.FakeWnd(), nullptr);
  EXPECT_FALSE(exStyle & WS_EX_LAYERED);
  EXPECT_FALSE(watched) << "nothing watched";
  EXPECT_EQ(companions, 0);
  EXPECT_EQ(dialog.fadeLevels.size(), 9u) << "the nine paints are ordinary paints";
}

// Counts the snapshots (WM_PRINT) one control is asked for.
class PrintCounter : public ui::Window {
 public:
  int prints = 0;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_PRINT) ++prints;
    return DefaultProc(msg, wParam, lParam);
  }
};

TEST(SkinDialog, EachTriggerComposesOnceAndHiddenChildrenAreSkipped) {
  ProbeDialog dialog;
  struct Row {
    const char* name;
    void (*trigger)(HWND dialog, HWND status, HWND button);
    int snapshots;
  } rows[] = {
      {"a paint of the dialog", [](HWND d, HWND, HWND) { SendMessageA(d, WM_PAINT, 0, 0); }, 1},
      {"a control-colour request",
       [](HWND d, HWND status, HWND) {
         HDC dc = GetDC(status);
         SendMessageA(d, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                      reinterpret_cast<LPARAM>(status));
         ReleaseDC(status, dc);
       },
       1},
      // The button asks the dialog for its colours while it paints, then its paint ends:
      // two triggers, each one composition (the snapshots' own paints start none).
      {"a paint of a control", [](HWND, HWND, HWND button) {
         RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
       }, 2},
      {"the capture taken and released",
       [](HWND, HWND, HWND button) {
         SetCapture(button);
         ReleaseCapture();
       },
       1},
      {"a mouse move is no trigger", [](HWND d, HWND, HWND) {
         SendMessageA(d, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
       }, 0},
      {"a hidden control is not snapshot", [](HWND d, HWND status, HWND) {
         ShowWindow(status, SW_HIDE);
         SendMessageA(d, WM_PAINT, 0, 0);
       }, 0},
  };
  PrintCounter status;
  std::vector<std::string> failures;
  dialog.onSteady = [&](ProbeDialog& d) {
    HWND statusHwnd = GetDlgItem(d, IDC_STATUS);
    HWND button = GetDlgItem(d, IDC_CHANGE_PATH);
    // Bound after the skin began watching the control, so it sees every snapshot request.
    status.SubclassWindow(statusHwnd);
    for (const Row& row : rows) {
      status.prints = 0;
      row.trigger(d, statusHwnd, button);
      if (status.prints != row.snapshots)
        failures.push_back(std::string(row.name) + ": " + std::to_string(status.prints));
    }
    d.EndDialog(IDOK);
  };
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST(SkinDialog, TwoDialogsEachComposeForTheirOwnTreeAndLeaveNoRecord) {
  const size_t recordsBefore = ui::SubclassRecordCount();
  ProbeDialog first;
  std::vector<HWND> firstTree, secondTree;
  size_t firstRight = 0, secondRight = 0, recordsWithSecond = 0, recordsAfterSecond = 0;
  first.onSteady = [&](ProbeDialog& d) {
    const size_t recordsWithFirst = ui::SubclassRecordCount();
    ProbeDialog* second = new ProbeDialog(IDR_BACKGROUND, d);
    if (second->Create(nullptr)) {
      CollectTree(d, &firstTree);
      CollectTree(*second, &secondTree);
      for (HWND hwnd : firstTree) firstRight += first.ComposesFor(hwnd) && !second->ComposesFor(hwnd);
      for (HWND hwnd : secondTree) secondRight += second->ComposesFor(hwnd) && !first.ComposesFor(hwnd);
      recordsWithSecond = ui::SubclassRecordCount() - recordsWithFirst;
    }
    delete second;  // destroys its windows; their records go with them
    recordsAfterSecond = ui::SubclassRecordCount() - recordsWithFirst;
    d.EndDialog(IDOK);
  };
  ASSERT_EQ(first.DoModal(), IDOK);
  ASSERT_FALSE(firstTree.empty());
  ASSERT_FALSE(secondTree.empty());
  EXPECT_EQ(firstRight, firstTree.size());
  EXPECT_EQ(secondRight, secondTree.size());
  EXPECT_EQ(recordsWithSecond, secondTree.size()) << "one record for each window of the tree";
  EXPECT_EQ(recordsAfterSecond, 0u);
  EXPECT_EQ(ui::SubclassRecordCount(), recordsBefore) << "every record left with its window";
}

}  // namespace
