/*
 * Ties Winsock and GDI+ to object lifetimes.
 */
#include "app/LibraryGuards.h"

#include <winsock.h>
#include <objidl.h>
#include <gdiplus.h>

SocketLibraryGuard::SocketLibraryGuard() {
  WSADATA data;
  const WORD version11 = MAKEWORD(1, 1);
  // WSAStartup can succeed yet grant a lower version, such as 1.0.
  if (WSAStartup(version11, &data) == 0 && data.wVersion != version11) WSACleanup();
}

SocketLibraryGuard::~SocketLibraryGuard() { WSACleanup(); }

GdiplusToken::GdiplusToken() {
  Gdiplus::GdiplusStartupInput input;  // version 1, no callback, nothing suppressed
  Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
}

// Every GDI+ object must be deleted before this.
GdiplusToken::~GdiplusToken() { Gdiplus::GdiplusShutdown(m_token); }
