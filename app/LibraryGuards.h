// Process-wide start and stop of the two platform libraries the program uses: Windows
// Sockets 1.1 (the HTTP client) and GDI+ (decoding and drawing the skin pictures). Each is a
// static object of the application, started before the application runs and stopped at exit.
#pragma once
#include <windows.h>

class SocketLibraryGuard {
 public:
  // WSAStartup asking for 1.1; a start that grants another version is undone at once.
  SocketLibraryGuard();
  // WSACleanup, always (a failed start makes it a harmless error).
  ~SocketLibraryGuard();
  SocketLibraryGuard(const SocketLibraryGuard&) = delete;
  SocketLibraryGuard& operator=(const SocketLibraryGuard&) = delete;
};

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
