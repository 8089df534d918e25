// Pictures among the program's resources, as GDI+ images that can be measured and drawn with
// alpha. GDI+ must be running (the application starts it before any window and stops it last).
#pragma once
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

// A new GDI+ image of resource `id` (its low 16 bits) of `type` from `module` (none: the
// program's resource module, ui::ResourceModule()).
// - type RT_BITMAP: the bitmap resource, copied into a GDI+ bitmap (no alpha); the pixels stay
//   valid after the device-dependent bitmap is gone.
// - any other type (a name such as "IMG"): the resource's bytes, decoded by GDI+ (PNG with
//   alpha, among others) from a private copy that lives as long as the image.
// Returns none when the resource is missing or cannot be decoded, so a caller never mistakes
// an empty picture for a real one. The caller owns the image: GdipDisposeImage.
Gdiplus::GpImage* LoadResourcePicture(UINT id, LPCSTR type, HMODULE module = nullptr);
