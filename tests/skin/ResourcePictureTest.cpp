// Pictures from the executable's real resources: the background PNG with its alpha, the
// bitmap strips, and what a missing or undecodable resource gives.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "skin/ResourcePicture.h"

namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// The zeros stay if a size call fails, so the comparison with the expected size fails instead of
// reading garbage.
struct Size {
  UINT width = 0, height = 0;
};

Size SizeOf(GpImage* image) {
  Size size;
  GdipGetImageWidth(image, &size.width);
  GdipGetImageHeight(image, &size.height);
  return size;
}

// The cast holds for pictures made of pixels, which is what the tests here load; a metafile would
// not be a GpBitmap. After a failed read the result is 0, fully transparent black.
ARGB PixelOf(GpImage* image, int x, int y) {
  ARGB pixel = 0;
  EXPECT_EQ(GdipBitmapGetPixel(static_cast<GpBitmap*>(image), x, y, &pixel), Ok);
  return pixel;
}

// An ARGB value has its alpha in the top byte: 0xFF102030 gives 255.
BYTE AlphaOf(ARGB pixel) { return static_cast<BYTE>(pixel >> 24); }

TEST(ResourcePicture, LoadsPicturesAtTheirSizes) {
  struct Row {
    const char* name;
    // The last row sets a bit above the low 16 and expects the same picture as the plain id.
    UINT id;
    LPCSTR type;
    UINT width, height;
    bool alphaFormat;
  } rows[] = {
      {"background PNG", IDR_BACKGROUND, RT_BACKGROUND_TYPE, 502, 371, true},
      {"start strip", IDB_START, RT_BITMAP, 267, 24, false},
      {"progress fill", IDB_PROGRESS_FILL, RT_BITMAP, 460, 10, false},
      {"close strip", IDB_CLOSE, RT_BITMAP, 66, 21, false},
      {"high bits of the id are ignored", 0x10000 | IDB_CLOSE, RT_BITMAP, 66, 21, false},
  };
  for (const Row& row : rows) {
    GpImage* image = LoadResourcePicture(row.id, row.type);
    // ASSERT rather than EXPECT, because the GDI+ calls below need an image.
    ASSERT_NE(image, nullptr) << row.name;
    const Size size = SizeOf(image);
    EXPECT_EQ(size.width, row.width) << row.name;
    EXPECT_EQ(size.height, row.height) << row.name;
    PixelFormat format = 0;
    GdipGetImagePixelFormat(image, &format);
    EXPECT_EQ((format & PixelFormatAlpha) != 0, row.alphaFormat) << row.name;
    // The caller owns the loaded image and disposes of it.
    GdipDisposeImage(image);
  }
}

TEST(ResourcePicture, BackgroundCornersAreTransparentAndItsMiddleOpaque) {
  GpImage* image = LoadResourcePicture(IDR_BACKGROUND, RT_BACKGROUND_TYPE);
  ASSERT_NE(image, nullptr);
  // Coordinates start at 0, so the last column and row are one less than the width and height.
  const int right = BACKGROUND_WIDTH - 1, bottom = BACKGROUND_HEIGHT - 1;
  for (POINT corner : {POINT{0, 0}, POINT{right, 0}, POINT{0, bottom}, POINT{right, bottom}}) {
    EXPECT_EQ(AlphaOf(PixelOf(image, corner.x, corner.y)), 0)
        << "corner " << corner.x << "," << corner.y;
  }
  EXPECT_EQ(AlphaOf(PixelOf(image, BACKGROUND_WIDTH / 2, BACKGROUND_HEIGHT / 2)), 255);
  GdipDisposeImage(image);
}

// The strip's own pixels, read through GDI from a section of the same resource.
COLORREF GdiPixel(UINT id, int x, int y) {
  // LR_CREATEDIBSECTION keeps the resource's own pixel format. Without it the bitmap would be
  // converted for the display, and the expected colours could differ from the stored ones.
  HBITMAP dib = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id),
                                                IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, dib);
  const COLORREF colour = GetPixel(dc, x, y);
  // The old bitmap goes back first, since a bitmap still selected into a context cannot be
  // deleted.
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(dib);
  return colour;
}

// The strip is 267 wide, three cells of 89, so x = 44, 133 and 222 fall in the middle of each
// cell. The fourth point lies near a corner of the first.
TEST(ResourcePicture, BitmapPixelsOutliveTheDeviceDependentBitmap) {
  GpImage* image = LoadResourcePicture(IDB_START, RT_BITMAP);
  ASSERT_NE(image, nullptr);
  // The three cells differ, so sample each of them.
  for (POINT point : {POINT{44, 12}, POINT{133, 12}, POINT{222, 12}, POINT{5, 3}}) {
    const ARGB pixel = PixelOf(image, point.x, point.y);
    const COLORREF expected = GdiPixel(IDB_START, point.x, point.y);
    EXPECT_EQ(AlphaOf(pixel), 255) << "a bitmap has no alpha: drawn opaque";
    // The two formats order their channels differently: the ARGB value 0xFF102030 corresponds to
    // the COLORREF 0x00302010. The channels are therefore taken out one by one and put together
    // again by RGB.
    EXPECT_EQ(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF), expected)
        << point.x << "," << point.y;
  }
  GdipDisposeImage(image);
}

TEST(ResourcePicture, TwoLoadsAreIndependent) {
  GpImage* first = LoadResourcePicture(IDR_BACKGROUND, RT_BACKGROUND_TYPE);
  GpImage* second = LoadResourcePicture(IDR_BACKGROUND, RT_BACKGROUND_TYPE);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // Disposed of before the second is used: if both shared pixels or a stream, the drawing below
  // would fail or come out empty.
  GdipDisposeImage(first);

  // The survivor still draws: into a small 32-bit surface, its middle lands opaque.
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 50, 50, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP surface = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, surface);
  GpGraphics* graphics = nullptr;
  ASSERT_EQ(GdipCreateFromHDC(dc, &graphics), Ok);
  EXPECT_EQ(GdipDrawImageRectI(graphics, second, 0, 0, 50, 50), Ok);
  // Deleted before the pixels are read and before its context goes, so that GDI+ has finished
  // drawing.
  GdipDeleteGraphics(graphics);
  // 32-bit rows need no padding, so the pixel at column 25 of row 25 has the index 25 * 50 + 25 =
  // 1275. The section starts out as zeros, so an alpha of 255 can only come from the drawing.
  const DWORD middle = static_cast<const DWORD*>(bits)[25 * 50 + 25];
  EXPECT_EQ(middle >> 24, 255u);
  EXPECT_NE(middle & 0xFFFFFF, 0u);
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(surface);
  GdipDisposeImage(second);
}

TEST(ResourcePicture, MissingOrUndecodableResourceGivesNone) {
  // The first three rows name resources that cannot be found; the manifest row is about data that
  // is no image. Both kinds must end in nullptr.
  struct Row {
    const char* name;
    UINT id;
    LPCSTR type;
  } rows[] = {
      {"no such picture", 999, RT_BACKGROUND_TYPE},
      {"no such bitmap", 999, RT_BITMAP},
      {"no such type", IDR_BACKGROUND, "NOPE"},
      {"a manifest is no picture", 1, RT_MANIFEST},
  };
  for (const Row& row : rows) {
    GpImage* image = LoadResourcePicture(row.id, row.type);
    EXPECT_EQ(image, nullptr) << row.name;
    // Reached with an image only when the expectation has failed; it keeps that failure from
    // leaking the picture.
    if (image) GdipDisposeImage(image);
  }
}

}  // namespace
