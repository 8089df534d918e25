// The kept stretch of a picture against GDI+ stretching it straight onto a clear composition
// surface, byte for byte, on the installer's real background; and the skinned dialog keeping
// its stretch in step with the companion's size and its picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ProbeDialog.h"
#include "res/resource.h"
#include "skin/ResourcePicture.h"
#include "skin/ScaledPicture.h"

namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// The picture stretched the way a composition without the kept stretch draws it: straight onto
// a fresh surface through a GDI+ graphics on a memory context, without smoothing.
std::vector<uint32_t> StretchedStraight(HDC screen, GpImage* picture, int width, int height) {
  std::vector<uint32_t> pixels;
  void* bits = nullptr;
  HBITMAP surface = CreateSurface(screen, width, height, &bits);
  if (!surface) return pixels;
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ previous = SelectObject(memory, surface);
  GpGraphics* target = nullptr;
  GdipCreateFromHDC(memory, &target);
  GdipSetSmoothingMode(target, SmoothingModeNone);
  GdipDrawImageRectI(target, picture, 0, 0, width, height);
  GdipDeleteGraphics(target);
  GdiFlush();
  const uint32_t* first = static_cast<const uint32_t*>(bits);
  pixels.assign(first, first + static_cast<size_t>(width) * height);
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(surface);
  return pixels;
}

// "" when the kept pixels equal the straight stretch, else the first pixel that differs
// (x, y from the top-left; B, G, R, A bytes) and how many do.
std::string Compare(const uint32_t* kept, const std::vector<uint32_t>& straight, int width) {
  if (!kept) return "no pixels kept";
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < straight.size(); ++i) {
    if (kept[i] == straight[i]) continue;
    if (differing++ == 0) first = i;
  }
  if (!differing) return "";
  const int height = static_cast<int>(straight.size() / width);
  char text[160];
  std::snprintf(text, sizeof text, "%zu pixels differ, first at (%d,%d): kept %08lX, straight %08lX",
                differing, static_cast<int>(first % width),
                height - 1 - static_cast<int>(first / width),
                static_cast<unsigned long>(kept[first]),
                static_cast<unsigned long>(straight[first]));
  return text;
}

class ScaledPictureTest : public testing::Test {
 protected:
  void SetUp() override {
    screen = GetDC(nullptr);
    background = LoadResourcePicture(IDR_BACKGROUND, RT_BACKGROUND_TYPE);
    button = LoadResourcePicture(IDB_CLOSE, RT_BITMAP);
    ASSERT_NE(background, nullptr);
    ASSERT_NE(button, nullptr);
  }
  void TearDown() override {
    if (background) GdipDisposeImage(background);
    if (button) GdipDisposeImage(button);
    ReleaseDC(nullptr, screen);
  }
  HDC screen = nullptr;
  GpImage* background = nullptr;
  GpImage* button = nullptr;
};

TEST_F(ScaledPictureTest, KeptStretchEqualsTheStraightStretchAtEverySize) {
  // One after another through the same object, as a window changes size; the last row goes back
  // to the first size, which must be stretched again, not taken from an older size.
  struct Row {
    const char* name;
    int width, height;
  } rows[] = {
      {"the installer window under Wine", 503, 405},
      {"the picture's own size", 502, 371},
      {"shrunk", 463, 375},
      {"twice as large", 1005, 742},
      {"a corner only", 7, 3},
      {"one pixel", 1, 1},
      {"one row", 503, 1},
      {"back to the window", 503, 405},
  };
  ScaledPicture scaled;
  for (const Row& row : rows) {
    const uint32_t* kept = scaled.Pixels(screen, background, row.width, row.height);
    const std::vector<uint32_t> straight =
        StretchedStraight(screen, background, row.width, row.height);
    ASSERT_EQ(straight.size(), static_cast<size_t>(row.width) * row.height) << row.name;
    EXPECT_EQ(Compare(kept, straight, row.width), "") << row.name;
    EXPECT_EQ(scaled.Width(), row.width) << row.name;
    EXPECT_EQ(scaled.Height(), row.height) << row.name;
  }
}

TEST_F(ScaledPictureTest, KeptWhileSizeAndPictureStayStretchedAgainWhenEitherChanges) {
  ScaledPicture scaled;
  const uint32_t* first = scaled.Pixels(screen, background, 503, 405);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(scaled.Pixels(screen, background, 503, 405), first) << "the same size reuses";

  // Another picture at the same size: its own stretch, not the kept one.
  const uint32_t* other = scaled.Pixels(screen, button, 503, 405);
  EXPECT_EQ(scaled.Picture(), button);
  EXPECT_EQ(Compare(other, StretchedStraight(screen, button, 503, 405), 503), "");

  scaled.Forget();
  EXPECT_EQ(scaled.Picture(), nullptr);
  EXPECT_EQ(Compare(scaled.Pixels(screen, background, 503, 405),
                    StretchedStraight(screen, background, 503, 405), 503),
            "")
      << "after Forget";

  // Nothing to draw: no pixels, and nothing kept from before.
  EXPECT_EQ(scaled.Pixels(screen, nullptr, 503, 405), nullptr);
  EXPECT_EQ(scaled.Pixels(screen, background, 0, 405), nullptr);
  EXPECT_EQ(scaled.Pixels(screen, background, 503, -1), nullptr);
  EXPECT_EQ(scaled.Picture(), nullptr);
}

// The dialog whose stretch the test reads, and whose picture it replaces.
class ScaledProbe : public ProbeDialog {
 public:
  const ScaledPicture& Scaled() const { return m_scaledBackground; }
  using CSkinDialog::ComposeFakeWnd;
  using CSkinDialog::SetBackground;
};

TEST(SkinDialogStretch, FollowsTheCompanionsSizeAndANewPicture) {
  ScaledProbe dialog;
  struct Seen {
    int width, height;
    int keptWidth, keptHeight;
    GpImage* keptPicture;
    GpImage* picture;
  };
  std::vector<Seen> seen;
  auto look = [&](ScaledProbe& d) {
    RECT fake;
    GetWindowRect(d.FakeWnd(), &fake);
    seen.push_back({fake.right - fake.left, fake.bottom - fake.top, d.Scaled().Width(),
                    d.Scaled().Height(), d.Scaled().Picture(), d.Background()});
  };
  dialog.onSteady = [&](ProbeDialog& probe) {
    ScaledProbe& d = static_cast<ScaledProbe&>(probe);
    look(d);  // after the fade's compositions
    RECT r;
    GetWindowRect(d, &r);
    SetWindowPos(d, nullptr, 0, 0, r.right - r.left - 40, r.bottom - r.top - 30,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    d.ComposeFakeWnd();
    look(d);  // smaller
    d.SetBackground(LoadResourcePicture(IDB_CLOSE, RT_BITMAP));
    d.ComposeFakeWnd();
    look(d);  // a new picture
    d.EndDialog(IDOK);
  };
  ASSERT_EQ(dialog.DoModal(), IDOK);
  ASSERT_EQ(seen.size(), 3u);
  const char* names[] = {"steady", "after shrinking", "after a new picture"};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].keptWidth, seen[i].width) << names[i];
    EXPECT_EQ(seen[i].keptHeight, seen[i].height) << names[i];
    EXPECT_NE(seen[i].picture, nullptr) << names[i];
    EXPECT_EQ(seen[i].keptPicture, seen[i].picture) << names[i];
  }
  EXPECT_LT(seen[1].width, seen[0].width);
  EXPECT_NE(seen[2].picture, seen[1].picture);
}

}  // namespace
