// Binding windows to objects: subclassing, the previous procedure, destruction and the
// PreTranslateMessage chain, on real windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Window.h"

namespace {

// Logs what reaches a bound object but changes nothing: each message is passed on to DefaultProc,
// so the window keeps behaving as the control it was.
class Recorder : public ui::Window {
 public:
  std::vector<UINT> seen;
  int ncDestroyed = 0;
  // The answer PreTranslateMessage gives; TRUE claims the message and ends the chain.
  BOOL translate = FALSE;
  std::vector<UINT> pretranslated;
  BOOL PreTranslateMessage(MSG* msg) override {
    pretranslated.push_back(msg->message);
    return translate;
  }
  using Window::m_hWnd;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    seen.push_back(msg);
    return DefaultProc(msg, wParam, lParam);
  }
  void PostNcDestroy() override { ++ncDestroyed; }
};

// Makes a child when a parent is given and a popup otherwise, so a call without arguments yields a
// top-level window that the test must destroy itself.
HWND MakeStatic(HWND parent = nullptr, DWORD style = 0) {
  return CreateWindowExA(0, "STATIC", "start", style | (parent ? WS_CHILD : WS_POPUP), 0, 0, 50,
                         20, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Holds at most 63 characters and the terminating zero; longer text would come back cut.
std::string TextOf(HWND hwnd) {
  char text[64] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

bool Contains(const std::vector<UINT>& list, UINT value) {
  for (UINT item : list)
    if (item == value) return true;
  return false;
}

TEST(Window, BindsOnceAndForwardsToThePreviousProcedure) {
  HWND hwnd = MakeStatic();
  ASSERT_TRUE(hwnd);
  // Taken before the bind, to show later that unbinding puts back exactly this procedure.
  const LONG_PTR original = GetWindowLongPtrA(hwnd, GWLP_WNDPROC);
  Recorder first, second;
  EXPECT_FALSE(first.SubclassWindow(nullptr));
  ASSERT_TRUE(first.SubclassWindow(hwnd));
  EXPECT_FALSE(second.SubclassWindow(hwnd)) << "a window holds one object";
  EXPECT_EQ(ui::Window::FromHandle(hwnd), &first);

  // The static's own procedure still stores and returns the text.
  SetWindowTextA(hwnd, "changed");
  EXPECT_EQ(TextOf(hwnd), "changed");
  EXPECT_TRUE(Contains(first.seen, WM_SETTEXT));

  EXPECT_EQ(first.UnsubclassWindow(), hwnd);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), original);
  EXPECT_EQ(ui::Window::FromHandle(hwnd), nullptr);
  EXPECT_TRUE(second.SubclassWindow(hwnd)) << "free again after the unbind";
  DestroyWindow(hwnd);
}

TEST(Window, DestructionUnbindsAndCallsPostNcDestroyOnce) {
  HWND hwnd = MakeStatic();
  Recorder object;
  ASSERT_TRUE(object.SubclassWindow(hwnd));
  // DestroyWindow sends WM_NCDESTROY before it returns, so the checks can follow directly without
  // a message loop.
  DestroyWindow(hwnd);
  EXPECT_EQ(object.ncDestroyed, 1);
  EXPECT_EQ(object.m_hWnd, nullptr);
  EXPECT_EQ(ui::Window::FromHandle(hwnd), nullptr);
  EXPECT_TRUE(Contains(object.seen, WM_NCDESTROY));
}

// A procedure put over ours by a subclassing of someone else's.
WNDPROC g_belowOuter = nullptr;
int g_outerCalls = 0;
LRESULT CALLBACK OuterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ++g_outerCalls;
  // Goes through CallWindowProcA because the value SetWindowLongPtrA returns may be a special
  // handle and not an address that can be called directly.
  return CallWindowProcA(g_belowOuter, hwnd, msg, wParam, lParam);
}

TEST(Window, UnbindUnderAnotherSubclassKeepsTheWindowWorking) {
  HWND hwnd = MakeStatic();
  Recorder object;
  ASSERT_TRUE(object.SubclassWindow(hwnd));
  // The call returns the procedure it displaces, here the one the binding installed, so OuterProc
  // keeps forwarding to it even after the object is unbound.
  g_belowOuter = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OuterProc)));
  // Putting the original procedure back here would cut OuterProc out of the window. The binding's
  // procedure has to stay underneath and pass messages on to the static's own.
  object.UnsubclassWindow();
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&OuterProc))
      << "the outer procedure stays in place";

  object.seen.clear();
  g_outerCalls = 0;
  SetWindowTextA(hwnd, "after");
  EXPECT_EQ(TextOf(hwnd), "after") << "messages still reach the static's own procedure";
  EXPECT_GT(g_outerCalls, 0);
  EXPECT_TRUE(object.seen.empty()) << "the unbound object sees nothing";
  DestroyWindow(hwnd);
  EXPECT_EQ(object.ncDestroyed, 0);
}

struct CountingWatcher : ui::MessageWatcher {
  std::vector<UINT> seen;
  void AfterMessage(HWND, UINT msg) override { seen.push_back(msg); }
};

TEST(Window, AWatcherHearsTheWindowWithOrWithoutABoundObject) {
  // Counts are compared with this starting value, so records held elsewhere in the program do not
  // matter.
  const size_t recordsBefore = ui::SubclassRecordCount();
  HWND hwnd = MakeStatic();
  const LONG_PTR original = GetWindowLongPtrA(hwnd, GWLP_WNDPROC);
  Recorder first, second;
  CountingWatcher watcher, other;
  ASSERT_TRUE(first.SubclassWindow(hwnd));
  ui::WatchMessages(hwnd, &watcher);
  EXPECT_EQ(ui::SubclassRecordCount(), recordsBefore + 1) << "one record for object and watcher";
  SetWindowTextA(hwnd, "both");
  EXPECT_TRUE(Contains(first.seen, WM_SETTEXT));
  EXPECT_TRUE(Contains(watcher.seen, WM_SETTEXT));

  first.UnsubclassWindow();
  first.seen.clear();
  // Both logs are emptied so that the checks below see only messages sent after the object was
  // unbound.
  watcher.seen.clear();
  SetWindowTextA(hwnd, "watched");
  EXPECT_EQ(TextOf(hwnd), "watched") << "the static's own procedure still runs";
  EXPECT_TRUE(Contains(watcher.seen, WM_SETTEXT));
  EXPECT_TRUE(first.seen.empty());

  ASSERT_TRUE(second.SubclassWindow(hwnd)) << "a watched window takes an object";
  EXPECT_EQ(ui::Window::FromHandle(hwnd), &second);
  second.UnsubclassWindow();
  // The other watcher was never attached to this window, so the call must change nothing.
  ui::StopWatching(hwnd, &other);
  EXPECT_EQ(ui::WatcherOf(hwnd), &watcher) << "only the window's own watcher is taken off";
  ui::StopWatching(hwnd, &watcher);
  // The procedure goes back only now: object and watcher share one subclassing, and the watcher
  // was the last to leave.
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), original) << "released with the last one";
  EXPECT_EQ(ui::SubclassRecordCount(), recordsBefore);

  // Watched again and destroyed without StopWatching, so destruction alone has to drop the record.
  ui::WatchMessages(hwnd, &watcher);
  DestroyWindow(hwnd);
  EXPECT_EQ(ui::SubclassRecordCount(), recordsBefore) << "the record goes with the window";
}

TEST(Window, PreTranslateChainAsksChildThenParentsUpToTheTopLevel) {
  HWND owner = MakeStatic();
  // For a WS_POPUP window the handle in the parent position becomes its owner, not its parent. The
  // chain must therefore stop at this window and leave the owner unasked.
  HWND top = CreateWindowExA(0, "STATIC", "top", WS_POPUP, 0, 0, 100, 100, owner, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  HWND middle = MakeStatic(top);
  HWND leaf = MakeStatic(middle);
  Recorder ownerObject, topObject, middleObject, leafObject;
  ASSERT_TRUE(ownerObject.SubclassWindow(owner));
  ASSERT_TRUE(topObject.SubclassWindow(top));
  ASSERT_TRUE(middleObject.SubclassWindow(middle));
  ASSERT_TRUE(leafObject.SubclassWindow(leaf));

  // Built by hand and given straight to the chain, so no queue or dispatch adds further calls to
  // the counts.
  MSG msg = {leaf, WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
  EXPECT_FALSE(ui::PreTranslateChain(&msg));
  EXPECT_EQ(leafObject.pretranslated.size(), 1u);
  EXPECT_EQ(middleObject.pretranslated.size(), 1u);
  EXPECT_EQ(topObject.pretranslated.size(), 1u);
  EXPECT_TRUE(ownerObject.pretranslated.empty()) << "the owner is not a parent";

  // The second pass asks leaf, then middle, which claims the message: their counts rise to 2 while
  // top stays at 1.
  middleObject.translate = TRUE;
  EXPECT_TRUE(ui::PreTranslateChain(&msg));
  EXPECT_EQ(leafObject.pretranslated.size(), 2u);
  EXPECT_EQ(middleObject.pretranslated.size(), 2u);
  EXPECT_EQ(topObject.pretranslated.size(), 1u) << "the first TRUE ends the chain";
  // Destroying the top window takes middle and leaf with it, as they are its children.
  DestroyWindow(top);
  DestroyWindow(owner);
}

}  // namespace
