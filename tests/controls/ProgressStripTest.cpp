// The progress strip: the width for a percent as a table, and the real strip from the
// program's template 130 on a dialog, set on a place of the test's own and sized from the UI
// thread and from a worker thread. Where the installer window puts it is checked on the real
// window (tests/e2e/e2e_window_wiring.sh).
#include <gtest/gtest.h>

#include <thread>

#include "ControlsHost.h"
#include "ControlsTestIds.h"
#include "installer/CProgressStrip.h"
#include "res/resource.h"

using namespace controls_test;

namespace {

int Width(const RECT& r) { return r.right - r.left; }

// The strip's height in these tests (the installer window chooses its own).
const int kHeight = 8;

struct PercentCase {
  uint32_t percent;
  int width;
};
// At a full width of 460 pixels. The factor 0.01 in single precision lies just below 0.01,
// so a product that is a multiple of 100 loses a pixel.
const PercentCase kAt460[] = {
    {0, 0},   {1, 4},     {5, 22},   {7, 32},    {10, 45},  {33, 151},
    {50, 229}, {99, 455}, {100, 459}, {101, 464}, {65546, 45},  // only the low 16 bits count
    {65536, 0},
};

}  // namespace

TEST(ProgressStripWidth, PercentOfTheFullWidth) {
  for (const PercentCase& c : kAt460) {
    EXPECT_EQ(c.width, CProgressStrip::RightEdgeForPercent(460, c.percent, 0)) << c.percent;
    EXPECT_EQ(14 + c.width, CProgressStrip::RightEdgeForPercent(460, c.percent, 14)) << c.percent;
  }
  // Before SetFullWidth the full width is 0 and every percent gives nothing.
  for (uint32_t percent : {0u, 50u, 100u, 65535u}) {
    EXPECT_EQ(20, CProgressStrip::RightEdgeForPercent(0, percent, 20));
  }
  // Other widths: floor(w * p / 100), one less where w * p is a multiple of 100.
  EXPECT_EQ(99, CProgressStrip::RightEdgeForPercent(100, 100, 0));
  EXPECT_EQ(460, CProgressStrip::RightEdgeForPercent(461, 100, 0));
  EXPECT_EQ(3, CProgressStrip::RightEdgeForPercent(7, 50, 0));
}

class ProgressStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Open());
    ASSERT_TRUE(strip.Create(host));
    // On the host's marker, with no width and a height of the test's own, then told its
    // created width.
    const RECT created = RectIn(host, strip);
    createdWidth = Width(created);
    createdHeight = created.bottom - created.top;
    place = RectIn(host, host.Item(IDC_HOST_PLACE));
    MoveWindow(strip, place.left, place.top, 0, kHeight, TRUE);
    strip.SetFullWidth(createdWidth);
    ShowWindow(strip, SW_SHOW);
    PumpPending();
  }

  HostDialog host;
  CProgressStrip strip;
  int createdWidth = 0, createdHeight = 0;
  RECT place = {};
};

TEST_F(ProgressStripTest, TemplateMakesAChildPanelWithTheFullFill) {
  EXPECT_EQ(host.GetSafeHwnd(), GetParent(strip));
  EXPECT_TRUE(GetWindowLongA(strip, GWL_STYLE) & WS_CHILD);
  ASSERT_NE(nullptr, strip.FillWindow());
  EXPECT_EQ(IDC_PROGRESS_FILL, GetDlgCtrlID(strip.FillWindow()));
  // Fill stretched to the full width, at the strip's corner.
  const RECT fill = RectIn(strip, strip.FillWindow());
  EXPECT_EQ(0, fill.left);
  EXPECT_EQ(0, fill.top);
  EXPECT_EQ(createdWidth, Width(fill));
  EXPECT_EQ(static_cast<uint32_t>(createdWidth), strip.FullWidth());
  // Where the strip stands, as the percent steps need it.
  EXPECT_EQ(place.left, strip.StripRect().left);
  EXPECT_EQ(place.top, strip.StripRect().top);
  EXPECT_EQ(place.top + kHeight, strip.StripRect().bottom);
  RecordProperty("created_width", createdWidth);
  RecordProperty("created_height", createdHeight);
  printf("progress strip from template 130: %d x %d pixels\n", createdWidth, createdHeight);
}

TEST_F(ProgressStripTest, PercentSetsTheVisibleWidth) {
  strip.SetFullWidth(460);
  for (const PercentCase& c : kAt460) {
    strip.SetPercent(c.percent);
    const RECT now = RectIn(host, strip);
    EXPECT_EQ(c.width, Width(now)) << c.percent;
    EXPECT_EQ(place.left, now.left);
    EXPECT_EQ(place.top, now.top);
    EXPECT_EQ(kHeight, now.bottom - now.top);
    // The fill keeps the full width; the strip only clips it.
    EXPECT_EQ(460, Width(RectIn(strip, strip.FillWindow())));
  }
}

TEST_F(ProgressStripTest, WorkerThreadSetsPercentWhileTheWindowThreadPumps) {
  strip.SetFullWidth(460);
  std::atomic<bool> done{false};
  std::thread monitor([&] {
    for (uint32_t percent = 0; percent <= 50; ++percent) strip.SetPercent(percent);
    done = true;
  });
  const bool finished = PumpUntil([&] { return done.load(); });
  monitor.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(229, Width(RectIn(host, strip)));
  PumpPending();
  // The left part of the fill picture shows; past the strip's right edge it does not.
  SaveScreenshot(host, "progress-strip-50");
  HBITMAP picture = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr),
      MAKEINTRESOURCEA(IDB_PROGRESS_FILL), IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(nullptr, picture);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(memory, picture);
  const int y = 4;
  for (int x : {2, 100, 228}) {
    EXPECT_EQ(GetPixel(memory, x, y), WindowPixel(host, place.left + x, place.top + y)) << x;
  }
  for (int x : {240, 300, 450}) {
    EXPECT_NE(GetPixel(memory, x, y), WindowPixel(host, place.left + x, place.top + y)) << x;
  }
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(picture);
}
