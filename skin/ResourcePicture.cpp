#include "skin/ResourcePicture.h"

#include <cstring>

#include "ui/Window.h"

namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

GpImage* LoadBitmapPicture(UINT id, HMODULE module) {
  HBITMAP dib = LoadBitmapA(module, MAKEINTRESOURCEA(id));
  if (!dib) return nullptr;
  GpBitmap* bitmap = nullptr;
  // GDI+ copies the pixels, so the device-dependent bitmap can go at once.
  const GpStatus status = GdipCreateBitmapFromHBITMAP(dib, nullptr, &bitmap);
  DeleteObject(dib);
  if (status != Ok) {
    if (bitmap) GdipDisposeImage(bitmap);
    return nullptr;
  }
  return bitmap;
}

GpImage* LoadEncodedPicture(UINT id, LPCSTR type, HMODULE module) {
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  const DWORD size = resource ? SizeofResource(module, resource) : 0;
  HGLOBAL loaded = size ? LoadResource(module, resource) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return nullptr;

  // The image may decode from its stream whenever it needs the pixels, so it reads a copy of
  // its own; the stream frees the copy when its last reference (the image's) goes.
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  void* target = copy ? GlobalLock(copy) : nullptr;
  if (!target) {
    if (copy) GlobalFree(copy);
    return nullptr;
  }
  std::memcpy(target, bytes, size);
  GlobalUnlock(copy);
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(copy, TRUE, &stream) != S_OK) {
    GlobalFree(copy);
    return nullptr;
  }
  GpImage* image = nullptr;
  const GpStatus status = GdipLoadImageFromStream(stream, &image);
  stream->Release();
  if (status != Ok) {
    if (image) GdipDisposeImage(image);
    return nullptr;
  }
  return image;
}

}  // namespace

GpImage* LoadResourcePicture(UINT id, LPCSTR type, HMODULE module) {
  if (!module) module = ui::ResourceModule();
  id = LOWORD(id);
  if (IS_INTRESOURCE(type) && LOWORD(reinterpret_cast<ULONG_PTR>(type)) ==
                                  LOWORD(reinterpret_cast<ULONG_PTR>(RT_BITMAP))) {
    return LoadBitmapPicture(id, module);
  }
  return LoadEncodedPicture(id, type, module);
}
