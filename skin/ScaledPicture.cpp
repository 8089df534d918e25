/*
 * Stretches a picture through GDI+ onto a temporary 32-bit surface and keeps a copy of the
 * resulting pixels for later calls. Pixels compares the picture pointer and the size with those of
 * the kept copy and calls Stretch only when one differs. Stretch empties the copy first and fills
 * it only after a successful draw, so a failure leaves nothing kept and the next call tries again.
 * The pointer Pixels returns lasts until the next stretch or Forget changes the vector.
 */
#include "skin/ScaledPicture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

size_t SurfaceBytes(int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

HBITMAP CreateSurface(HDC screen, int width, int height, void** bits) {
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(SurfaceBytes(width, height));
  return CreateDIBSection(screen, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

const uint32_t* ScaledPicture::Pixels(HDC screen, GpImage* picture, int width, int height) {
  const bool kept = !m_pixels.empty() && m_picture == picture && m_width == width &&
                    m_height == height;
  if (!kept && !Stretch(screen, picture, width, height)) return nullptr;
  return m_pixels.data();
}

void ScaledPicture::Forget() {
  m_pixels.clear();
  m_picture = nullptr;
  m_width = m_height = 0;
}

bool ScaledPicture::Stretch(HDC screen, GpImage* picture, int width, int height) {
  Forget();
  if (!picture) return false;
  void* bits = nullptr;
  HBITMAP surface = CreateSurface(screen, width, height, &bits);
  if (!surface) return false;
  // Drawn as a composition draws it: onto a clear surface of the same kind, through a GDI+
  // graphics on a memory context, without smoothing.
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ previous = SelectObject(memory, surface);
  GpGraphics* target = nullptr;
  if (GdipCreateFromHDC(memory, &target) == Ok) {
    GdipSetSmoothingMode(target, SmoothingModeNone);
    const bool drawn = GdipDrawImageRectI(target, picture, 0, 0, width, height) == Ok;
    GdipDeleteGraphics(target);
    GdiFlush();  // the pixels are read directly below
    if (drawn) {
      const uint32_t* first = static_cast<const uint32_t*>(bits);
      // The byte count becomes a pixel count again: 10 x 4 gives 160 bytes, so 40 values are
      // copied before the surface goes.
      m_pixels.assign(first, first + SurfaceBytes(width, height) / sizeof(uint32_t));
      m_picture = picture;
      m_width = width;
      m_height = height;
    }
  }
  // The surface must leave the context first: GDI does not delete a bitmap that is still selected.
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(surface);
  return !m_pixels.empty();
}
