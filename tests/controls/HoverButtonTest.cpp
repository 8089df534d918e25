// The picture button: cell arithmetic, sizes at a scale, the drawn cell for each state, real
// pointer hover / press / leave, the tooltip, and a strip loaded from a worker thread.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <thread>

#include "ControlsHost.h"
#include "ControlsTestIds.h"
#include "res/resource.h"
#include "skin/CHoverButton.h"
#include "ui/FocusCue.h"

using namespace controls_test;

namespace {

// The test strips' cell colours, as GetPixel gives them and as PrintClient gives them.
const COLORREF kNormal = RGB(200, 40, 40);
const COLORREF kHover = RGB(40, 200, 40);
const COLORREF kPressed = RGB(40, 40, 200);
unsigned Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
const unsigned kUnusedColumn = 0xFF00FF;
const unsigned kSentinel = 0x123456;

// Counts what reaches the button: its paints (reflected WM_DRAWITEM) and pointer moves.
class CountingButton : public CHoverButton {
 public:
  int draws = 0;
  int moves = 0;

 protected:
  bool OnReflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (msg == WM_DRAWITEM) ++draws;
    return CHoverButton::OnReflect(msg, wParam, lParam, result);
  }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_MOUSEMOVE) ++moves;
    return CHoverButton::WindowProc(msg, wParam, lParam);
  }
};

TOOLINFOA ToolInfo(HWND tip, HWND owner, char* text) {
  TOOLINFOA info = {};
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  info.hwnd = owner;
  info.uId = 1;
  info.lpszText = text;
  SendMessageA(tip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

class HoverButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Open());
    ASSERT_TRUE(host.Bind(IDC_HOST_BUTTON, button));
    // The pointer starts well away from the buttons.
    ASSERT_TRUE(MovePointerTo(host, 280, 300));
    PumpPending();
  }
  void TearDown() override {
    MovePointerTo(host, 280, 300);
    PumpPending();
  }
  COLORREF Centre() {
    RECT client;
    GetClientRect(button, &client);
    return WindowPixel(button, client.right / 2, client.bottom / 2);
  }
  bool PaintedAs(COLORREF colour) {
    return PumpUntil([&] { return Centre() == colour; });
  }

  HostDialog host;
  CountingButton button;
};

}  // namespace

TEST(HoverButtonCells, CellWidthScaledSizeAndSourceColumn) {
  struct Case {
    int stripWidth, stripHeight;
    float scale;
    int cell, drawWidth, drawHeight;
  };
  const Case cases[] = {
      {267, 24, 1.0f, 89, 89, 24},   // start, pause, continue pictures
      {267, 24, 1.5f, 89, 133, 36},  // 133.5 truncated
      {100, 10, 1.0f, 33, 33, 10},   // column 99 never shown
      {66, 21, 1.0f, 22, 22, 21},    // minimise, close
      {75, 21, 1.0f, 25, 25, 21},    // agreement box
      {282, 29, 1.0f, 94, 94, 29},   // change path
      {282, 29, 1.09f, 94, 102, 31},
      {2, 5, 3.0f, 0, 0, 15},        // narrower than three cells: nothing to draw
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stripWidth << "x" << c.stripHeight << " at " << c.scale);
    const int cell = CHoverButton::CellWidth(c.stripWidth);
    EXPECT_EQ(c.cell, cell);
    EXPECT_EQ(c.drawWidth, CHoverButton::ScaledLength(cell, c.scale));
    EXPECT_EQ(c.drawHeight, CHoverButton::ScaledLength(c.stripHeight, c.scale));
  }
  // Pressed wins over hover; the cells of a 267 strip start at 0, 89 and 178.
  EXPECT_EQ(0, CHoverButton::CellSourceX(false, false, 89));
  EXPECT_EQ(89, CHoverButton::CellSourceX(false, true, 89));
  EXPECT_EQ(178, CHoverButton::CellSourceX(true, false, 89));
  EXPECT_EQ(178, CHoverButton::CellSourceX(true, true, 89));
}

TEST_F(HoverButtonTest, LoadStripResizesInPlaceAndRaisesAboveSiblings) {
  struct Case {
    UINT id;
    float scaleX, scaleY;
    int width, height, cell, stripHeight;
  };
  const Case cases[] = {
      {IDB_TEST_STRIP267, 1.5f, 1.5f, 133, 36, 89, 24},
      {IDB_TEST_STRIP100, 1.0f, 1.0f, 33, 10, 33, 10},
      {IDB_TEST_STRIP66, 2.0f, 1.25f, 44, 26, 22, 21},
      {IDB_START, 1.0f, 1.0f, 89, 24, 89, 24},          // the program's own pictures
      {IDB_CHANGE_PATH, 1.2f, 1.2f, 112, 34, 94, 29},
      {0x10000 | IDB_MINIMIZE, 1.0f, 1.0f, 22, 21, 22, 21},  // only the low 16 bits count
      {9999, 1.0f, 1.0f, 0, 0, 0, 0},                   // no such bitmap: an empty button
  };
  HWND sibling = host.Item(IDC_HOST_SIBLING);
  const RECT place = RectIn(host, button);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bitmap " << c.id);
    SetWindowPos(sibling, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ASSERT_NE(button.GetSafeHwnd(), GetWindow(host, GW_CHILD));
    EXPECT_TRUE(button.LoadStrip(c.id, c.scaleX, c.scaleY));
    const RECT now = RectIn(host, button);
    EXPECT_EQ(place.left, now.left);
    EXPECT_EQ(place.top, now.top);
    EXPECT_EQ(c.width, now.right - now.left);
    EXPECT_EQ(c.height, now.bottom - now.top);
    EXPECT_EQ(c.width, button.DrawWidth());
    EXPECT_EQ(c.height, button.DrawHeight());
    EXPECT_EQ(c.cell, button.StateWidth());
    EXPECT_EQ(c.stripHeight, button.StripHeight());
    EXPECT_EQ(button.GetSafeHwnd(), GetWindow(host, GW_CHILD)) << "raised above its siblings";
  }
}

TEST_F(HoverButtonTest, AButtonParkedOutOfViewKeepsItsSizeWhenItsPictureChanges) {
  button.LoadStrip(IDB_AGREE_CHECKED, 1.0f, 1.0f);
  // Parked as the installer parks its controls during an installation, then given a new
  // picture: it stays 1 x 1 at (-1, -1), and draws the new cells once it is back in view.
  SetWindowPos(button, nullptr, -1, -1, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE);
  button.LoadStrip(IDB_TEST_STRIP267, 1.5f, 1.5f);
  const RECT parked = RectIn(host, button);
  EXPECT_EQ(-1, parked.left);
  EXPECT_EQ(-1, parked.top);
  EXPECT_EQ(1, parked.right - parked.left);
  EXPECT_EQ(1, parked.bottom - parked.top);
  EXPECT_EQ(133, button.DrawWidth());
  EXPECT_EQ(89, button.StateWidth());

  // Partly in view is in view: the picture's size again.
  SetWindowPos(button, nullptr, -5, 10, 20, 20, SWP_NOZORDER | SWP_NOACTIVATE);
  button.LoadStrip(IDB_TEST_STRIP267, 1.0f, 1.0f);
  const RECT back = RectIn(host, button);
  EXPECT_EQ(89, back.right - back.left);
  EXPECT_EQ(24, back.bottom - back.top);
}

TEST_F(HoverButtonTest, DrawsOnlyTheCellOfItsState) {
  // Before any strip the button draws nothing of its own.
  {
    const std::vector<unsigned> pixels = PrintClient(button, 40, 20, kSentinel);
    for (unsigned p : pixels) {
      ASSERT_NE(Rgb(kNormal), p);
      ASSERT_NE(Rgb(kHover), p);
      ASSERT_NE(Rgb(kPressed), p);
    }
  }
  struct Case {
    UINT id;
    bool hover, pressed;
    COLORREF colour;
  };
  const Case cases[] = {
      {IDB_TEST_STRIP267, false, false, kNormal},  {IDB_TEST_STRIP267, true, false, kHover},
      {IDB_TEST_STRIP267, false, true, kPressed},  {IDB_TEST_STRIP267, true, true, kPressed},
      {IDB_TEST_STRIP100, false, false, kNormal},  {IDB_TEST_STRIP100, true, false, kHover},
      {IDB_TEST_STRIP100, true, true, kPressed},   // column 99 lies past the last cell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bitmap " << c.id << " hover " << c.hover << " pressed "
                                    << c.pressed);
    button.LoadStrip(c.id, 1.0f, 1.0f);
    SendMessageA(button, c.hover ? WM_MOUSEHOVER : WM_MOUSELEAVE, 0, 0);
    SendMessageA(button, BM_SETSTATE, c.pressed, 0);
    ASSERT_EQ(c.hover, button.IsHover() != FALSE);
    const int width = button.DrawWidth(), height = button.DrawHeight();
    const std::vector<unsigned> pixels = PrintClient(button, width, height, kSentinel);
    int wrong = 0;
    for (unsigned p : pixels) wrong += p != Rgb(c.colour) || p == kUnusedColumn;
    EXPECT_EQ(0, wrong) << "of " << width * height << " pixels";
  }
  SendMessageA(button, BM_SETSTATE, FALSE, 0);
}

// The focus frame: only on the focused button, only once the keyboard has moved the focus
// (a window starts with its cues hidden), and in the snapshot the skin takes (WM_PRINTCLIENT).
TEST_F(HoverButtonTest, FocusFrameShowsOnceTheKeyboardMovesTheFocus) {
  button.LoadStrip(IDB_TEST_STRIP267, 1.0f, 1.0f);
  const int width = button.DrawWidth(), height = button.DrawHeight();
  auto framePixels = [&] {
    int other = 0;
    for (unsigned p : PrintClient(button, width, height, kSentinel)) other += p != Rgb(kNormal);
    return other;
  };
  SetFocus(button);
  PumpPending();
  EXPECT_EQ(0, framePixels()) << "a mouse user sees no frame";
  MSG tab = {host, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  ui::ShowFocusCueOnKeyboard(host, tab);
  EXPECT_GT(framePixels(), width) << "the dotted frame after Tab";
  SetFocus(nullptr);
  PumpPending();
  EXPECT_EQ(0, framePixels()) << "no frame without the focus";
}

TEST_F(HoverButtonTest, RealPointerHoversPressesAndLeaves) {
  button.LoadStrip(IDB_TEST_STRIP267, 1.0f, 1.0f);
  InvalidateRect(button, nullptr, TRUE);
  ASSERT_TRUE(PaintedAs(kNormal));
  EXPECT_FALSE(button.IsTracking());

  ASSERT_TRUE(MovePointerTo(button, 44, 12));
  ASSERT_TRUE(PumpUntil([&] { return button.IsHover() != FALSE; }));
  EXPECT_TRUE(button.IsTracking());
  ASSERT_TRUE(PaintedAs(kHover));
  PumpPending();

  // Moving within the hovered button asks for nothing new and repaints nothing.
  const int draws = button.draws, moves = button.moves;
  ASSERT_TRUE(MovePointerTo(button, 50, 14));
  ASSERT_TRUE(PumpUntil([&] { return button.moves > moves; }));
  PumpPending();
  EXPECT_EQ(draws, button.draws);
  EXPECT_TRUE(button.IsTracking());
  EXPECT_TRUE(button.IsHover());

  // Pressed while hovered shows cell 2; released, still over the button, cell 1 again.
  ASSERT_TRUE(Xdo("mousedown 1"));
  ASSERT_TRUE(PaintedAs(kPressed));
  ASSERT_TRUE(Xdo("mouseup 1"));
  ASSERT_TRUE(PaintedAs(kHover));
  EXPECT_TRUE(button.IsHover());
  EXPECT_TRUE(PumpUntil([&] { return host.clicks == 1; }));

  ASSERT_TRUE(MovePointerTo(host, 280, 300));
  ASSERT_TRUE(PumpUntil([&] { return !button.IsHover() && !button.IsTracking(); }));
  EXPECT_TRUE(PaintedAs(kNormal));

  // Entering again brings the hover look again: once per entry.
  ASSERT_TRUE(MovePointerTo(button, 10, 10));
  EXPECT_TRUE(PaintedAs(kHover));
}

TEST_F(HoverButtonTest, RealArtworkCellsOnScreen) {
  // The program's start picture at a scale, for the eye: normal, hover, pressed screenshots.
  button.LoadStrip(IDB_START, 1.5f, 1.5f);
  InvalidateRect(button, nullptr, TRUE);
  PumpPending();
  RECT client;
  GetClientRect(button, &client);
  ASSERT_EQ(133, client.right);
  ASSERT_EQ(36, client.bottom);
  // A pixel row through the picture: its colours tell the three cells apart.
  auto row = [&] {
    std::vector<COLORREF> pixels;
    for (int x = 4; x < client.right - 4; x += 3) pixels.push_back(WindowPixel(button, x, 6));
    return pixels;
  };
  const std::vector<COLORREF> normal = row();
  SaveScreenshot(host, "hover-button-normal");

  ASSERT_TRUE(MovePointerTo(button, 60, 18));
  ASSERT_TRUE(PumpUntil([&] { return button.IsHover() && row() != normal; }));
  const std::vector<COLORREF> hover = row();
  SaveScreenshot(host, "hover-button-hover");

  ASSERT_TRUE(Xdo("mousedown 1"));
  ASSERT_TRUE(PumpUntil([&] { return row() != hover && row() != normal; }));
  SaveScreenshot(host, "hover-button-pressed");
  ASSERT_TRUE(Xdo("mouseup 1"));
  EXPECT_TRUE(PumpUntil([&] { return row() == hover; }));
}

TEST_F(HoverButtonTest, ToolTipHoldsOneToolWithTheLastText) {
  button.SetToolTipText(nullptr, TRUE);
  EXPECT_EQ(nullptr, button.ToolTipWindow()) << "no text: nothing created";

  button.LoadStrip(IDB_TEST_STRIP267, 1.0f, 1.0f);
  button.SetToolTipText("最小化", TRUE);
  HWND tip = button.ToolTipWindow();
  ASSERT_NE(nullptr, tip);
  button.LoadStrip(IDB_TEST_STRIP267, 1.5f, 1.5f);
  button.SetToolTipText("开始安装", TRUE);
  EXPECT_EQ(tip, button.ToolTipWindow());
  EXPECT_EQ(1, SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0));
  EXPECT_EQ(std::string("开始安装"), ToolText(tip, button));
  char text[256] = "";
  const TOOLINFOA info = ToolInfo(tip, button, text);
  // The tool covers the client rectangle of the first call, before the button grew.
  EXPECT_EQ(0, info.rect.left);
  EXPECT_EQ(0, info.rect.top);
  EXPECT_EQ(89, info.rect.right);
  EXPECT_EQ(24, info.rect.bottom);

  // The pointer resting on the button brings the tooltip up with that text.
  ASSERT_TRUE(MovePointerTo(button, 30, 10));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }));
  wchar_t current[256] = L"";
  TOOLINFOW shown = {};
  shown.cbSize = TTTOOLINFOW_V2_SIZE;
  shown.lpszText = current;
  ASSERT_TRUE(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&shown)));
  EXPECT_EQ(1u, shown.uId);
  EXPECT_EQ(std::wstring(L"开始安装"), current);
  SaveScreenshot(host, "hover-button-tooltip");
}

TEST_F(HoverButtonTest, LoadStripFromAWorkerThreadWhileTheButtonPaints) {
  button.LoadStrip(IDB_TEST_STRIP267, 1.0f, 1.0f);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) {
      button.LoadStrip(i % 2 ? IDB_TEST_STRIP267 : IDB_TEST_STRIP100, 2.0f, 2.0f);
      InvalidateRect(button, nullptr, TRUE);
    }
    done = true;
  });
  const bool finished = PumpUntil([&] { return done.load(); });
  worker.join();
  ASSERT_TRUE(finished);
  PumpPending();
  RECT client;
  GetClientRect(button, &client);
  EXPECT_EQ(178, client.right);  // the last strip: 267 wide, cells of 89, twice
  EXPECT_EQ(48, client.bottom);
  EXPECT_TRUE(PaintedAs(kNormal)) << std::hex << Centre();
}
