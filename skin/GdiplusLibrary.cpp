#include "skin/GdiplusLibrary.h"

#include <objidl.h>
#include <gdiplus.h>

namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// Every GDI+ function the program calls, typed after the header's own declaration.
struct GdiplusFunctions {
  decltype(&GdiplusStartup) Startup;
  decltype(&GdiplusShutdown) Shutdown;
  decltype(&GdipLoadImageFromStream) LoadImageFromStream;
  decltype(&GdipCreateBitmapFromHBITMAP) CreateBitmapFromHBITMAP;
  decltype(&GdipGetImageWidth) GetImageWidth;
  decltype(&GdipGetImageHeight) GetImageHeight;
  decltype(&GdipDisposeImage) DisposeImage;
  decltype(&GdipCreateFromHDC) CreateFromHDC;
  decltype(&GdipSetSmoothingMode) SetSmoothingMode;
  decltype(&GdipDrawImageI) DrawImageI;
  decltype(&GdipDrawImageRectI) DrawImageRectI;
  decltype(&GdipDeleteGraphics) DeleteGraphics;
  decltype(&GdipCreatePen1) CreatePen1;
  decltype(&GdipDrawLineI) DrawLineI;
  decltype(&GdipDeletePen) DeletePen;
};

GdiplusFunctions g_gdiplus;
bool g_loaded = false;

}  // namespace

sys::SystemLibrary LoadGdiplus() {
  sys::SystemLibrary library("gdiplus.dll");
  library.Take("GdiplusStartup", g_gdiplus.Startup);
  library.Take("GdiplusShutdown", g_gdiplus.Shutdown);
  library.Take("GdipLoadImageFromStream", g_gdiplus.LoadImageFromStream);
  library.Take("GdipCreateBitmapFromHBITMAP", g_gdiplus.CreateBitmapFromHBITMAP);
  library.Take("GdipGetImageWidth", g_gdiplus.GetImageWidth);
  library.Take("GdipGetImageHeight", g_gdiplus.GetImageHeight);
  library.Take("GdipDisposeImage", g_gdiplus.DisposeImage);
  library.Take("GdipCreateFromHDC", g_gdiplus.CreateFromHDC);
  library.Take("GdipSetSmoothingMode", g_gdiplus.SetSmoothingMode);
  library.Take("GdipDrawImageI", g_gdiplus.DrawImageI);
  library.Take("GdipDrawImageRectI", g_gdiplus.DrawImageRectI);
  library.Take("GdipDeleteGraphics", g_gdiplus.DeleteGraphics);
  library.Take("GdipCreatePen1", g_gdiplus.CreatePen1);
  library.Take("GdipDrawLineI", g_gdiplus.DrawLineI);
  library.Take("GdipDeletePen", g_gdiplus.DeletePen);
  g_loaded = library.Complete();
  // GDI+ may decode pictures through the imaging component, which it loads by name on first use
  // (Wine looks in the program's folder first for that). Once loaded from the system folder,
  // every later request by that name gets this copy. Older systems decode in GDI+ itself, so
  // its absence is no fault.
  if (g_loaded) sys::LoadSystemLibrary("windowscodecs.dll");
  return library;
}

bool GdiplusLoaded() { return g_loaded; }

// The header declares these as ordinary (not imported) functions, so callers link against the
// definitions here, which pass each call on through the table.
namespace Gdiplus {
extern "C" {

GpStatus WINGDIPAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                   GdiplusStartupOutput* output) {
  return g_gdiplus.Startup(token, input, output);
}
VOID WINGDIPAPI GdiplusShutdown(ULONG_PTR token) { g_gdiplus.Shutdown(token); }

}  // extern "C"

namespace DllExports {
extern "C" {

GpStatus WINGDIPAPI GdipLoadImageFromStream(IStream* stream, GpImage** image) {
  return g_gdiplus.LoadImageFromStream(stream, image);
}
GpStatus WINGDIPAPI GdipCreateBitmapFromHBITMAP(HBITMAP bitmap, HPALETTE palette,
                                                GpBitmap** result) {
  return g_gdiplus.CreateBitmapFromHBITMAP(bitmap, palette, result);
}
GpStatus WINGDIPAPI GdipGetImageWidth(GpImage* image, UINT* width) {
  return g_gdiplus.GetImageWidth(image, width);
}
GpStatus WINGDIPAPI GdipGetImageHeight(GpImage* image, UINT* height) {
  return g_gdiplus.GetImageHeight(image, height);
}
GpStatus WINGDIPAPI GdipDisposeImage(GpImage* image) { return g_gdiplus.DisposeImage(image); }
GpStatus WINGDIPAPI GdipCreateFromHDC(HDC dc, GpGraphics** graphics) {
  return g_gdiplus.CreateFromHDC(dc, graphics);
}
GpStatus WINGDIPAPI GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode) {
  return g_gdiplus.SetSmoothingMode(graphics, mode);
}
GpStatus WINGDIPAPI GdipDrawImageI(GpGraphics* graphics, GpImage* image, INT x, INT y) {
  return g_gdiplus.DrawImageI(graphics, image, x, y);
}
GpStatus WINGDIPAPI GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y,
                                       INT width, INT height) {
  return g_gdiplus.DrawImageRectI(graphics, image, x, y, width, height);
}
GpStatus WINGDIPAPI GdipDeleteGraphics(GpGraphics* graphics) {
  return g_gdiplus.DeleteGraphics(graphics);
}
GpStatus WINGDIPAPI GdipCreatePen1(ARGB color, REAL width, GpUnit unit, GpPen** pen) {
  return g_gdiplus.CreatePen1(color, width, unit, pen);
}
GpStatus WINGDIPAPI GdipDrawLineI(GpGraphics* graphics, GpPen* pen, INT x1, INT y1, INT x2,
                                  INT y2) {
  return g_gdiplus.DrawLineI(graphics, pen, x1, y1, x2, y2);
}
GpStatus WINGDIPAPI GdipDeletePen(GpPen* pen) { return g_gdiplus.DeletePen(pen); }

}  // extern "C"
}  // namespace DllExports
}  // namespace Gdiplus
