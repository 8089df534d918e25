#include "download/NotifyUrl.h"

#include <windows.h>
#include <wininet.h>

#include "sys/WinInetWin32.h"

namespace {

// WinInet is loaded at the first request, not at start-up: an item without a notification URL
// (the installer's are) never needs it, so a system without it installs as well.
bool WinInetLoaded() {
  static const bool loaded = sys::LoadWinInet().Complete();
  return loaded;
}

}  // namespace

bool RequestNotifyUrl(const std::string& url, int /*fallbackPort*/) {
  if (!WinInetLoaded()) return false;
  HINTERNET internet = InternetOpenA("DownLoadCallBack", INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                     nullptr, 0);
  if (!internet) return false;
  bool ok = false;
  HINTERNET request =
      InternetOpenUrlA(internet, url.c_str(), nullptr, 0, INTERNET_FLAG_DONT_CACHE, 0);
  if (request) {
    DWORD status = 0;
    DWORD length = sizeof status;
    if (HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                       &length, nullptr))
      ok = status == 200;
    InternetCloseHandle(request);
  }
  InternetCloseHandle(internet);
  return ok;
}
