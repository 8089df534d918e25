#include "app/GdiplusToken.h"

#include <objidl.h>
#include <gdiplus.h>

GdiplusToken::GdiplusToken() {
  Gdiplus::GdiplusStartupInput input;  // version 1, no callback, nothing suppressed
  Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
}

GdiplusToken::~GdiplusToken() { Gdiplus::GdiplusShutdown(m_token); }
