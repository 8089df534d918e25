// A picture stretched to one size, kept as the pixels of a 32-bit surface so that each
// composition copies them instead of stretching again (the stretch is most of a composition's
// cost under Wine). The pixels are exactly what GDI+ draws when it stretches the picture onto a
// clear surface, so a composition that starts from them looks the same as one that stretches.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes of a width x height surface of 32-bit pixels.
size_t SurfaceBytes(int width, int height);

// A 32-bit bottom-up device-independent surface whose pixels start clear (fully transparent);
// none for an empty size. The caller deletes it (DeleteObject).
HBITMAP CreateSurface(HDC screen, int width, int height, void** bits);

class ScaledPicture {
 public:
  // The picture stretched to width x height: premultiplied pixels of a bottom-up surface,
  // SurfaceBytes(width, height) long. Stretched on the first call for a size and a picture and
  // reused while both stay the same; none when there is nothing to draw or the drawing failed.
  // The picture is not owned; a different picture (or the same one changed) calls Forget first.
  const uint32_t* Pixels(HDC screen, Gdiplus::GpImage* picture, int width, int height);

  // Drops the kept pixels: the next call stretches again.
  void Forget();

  // What the kept pixels are of (none and 0 x 0 while nothing is kept).
  Gdiplus::GpImage* Picture() const { return m_picture; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

 private:
  bool Stretch(HDC screen, Gdiplus::GpImage* picture, int width, int height);

  std::vector<uint32_t> m_pixels;
  Gdiplus::GpImage* m_picture = nullptr;
  int m_width = 0;
  int m_height = 0;
};
