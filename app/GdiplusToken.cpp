#include "app/GdiplusToken.h"

#include <objidl.h>
#include <gdiplus.h>

#include "skin/GdiplusLibrary.h"

GdiplusToken::GdiplusToken() {
  // Without the library the program only reports what is missing and ends.
  if (!GdiplusLoaded()) return;
  Gdiplus::GdiplusStartupInput input;  // version 1, no callback, nothing suppressed
  Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
}

GdiplusToken::~GdiplusToken() {
  if (GdiplusLoaded()) Gdiplus::GdiplusShutdown(m_token);
}
