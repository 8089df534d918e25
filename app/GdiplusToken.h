// Process-wide start and stop of GDI+, which decodes and draws the skin pictures: a static
// object of the application, started before the application runs and shut down at exit.
#pragma once
#include <windows.h>

class GdiplusToken {
 public:
  // GdiplusStartup version 1, no debug callback, background thread and external codecs kept;
  // its result is not looked at.
  GdiplusToken();
  ~GdiplusToken();  // GdiplusShutdown with the token
  GdiplusToken(const GdiplusToken&) = delete;
  GdiplusToken& operator=(const GdiplusToken&) = delete;

 private:
  ULONG_PTR m_token = 0;
};
