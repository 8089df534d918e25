// The current user's proxy settings as the system's HTTP stack reads them (WinHTTP), and the
// automatic configuration (a script's URL, or detection on the network) run through it.
#include "sys/Proxy.h"

#include <windows.h>
#include <winhttp.h>

#include "sys/WideWin32.h"
#include "sys/WinHttpWin32.h"

namespace sys {

namespace {

// How long each step of fetching a configuration script may take (resolve, connect, send,
// receive): the job waits for the answer before its first request.
const int kScriptStepMs = 5000;

struct WinHttp {
  decltype(&WinHttpGetIEProxyConfigForCurrentUser) GetUserConfig = nullptr;
  decltype(&WinHttpOpen) Open = nullptr;
  decltype(&WinHttpSetTimeouts) SetTimeouts = nullptr;
  decltype(&WinHttpGetProxyForUrl) GetProxyForUrl = nullptr;
  decltype(&WinHttpCloseHandle) CloseHandle = nullptr;
  bool complete = false;
};

// Filled once, by whichever thread asks first (start-up, or the job thread of a program that
// did not load it at start-up).
const WinHttp& Functions() {
  static const WinHttp functions = [] {
    WinHttp f;
    // What WinHTTP loads by bare name later, when it detects or runs a configuration script
    // (the script's engine, the adapters' and the name service's helpers): taken from the
    // system folder first, so that those loads find them in the process and never take a DLL
    // of that name from the program's folder. A system without one of them still works.
    for (const char* helper : {"iphlpapi.dll", "dnsapi.dll", "jsproxy.dll"})
      LoadSystemLibrary(helper);
    SystemLibrary library("winhttp.dll");
    library.Take("WinHttpGetIEProxyConfigForCurrentUser", f.GetUserConfig);
    library.Take("WinHttpOpen", f.Open);
    library.Take("WinHttpSetTimeouts", f.SetTimeouts);
    library.Take("WinHttpGetProxyForUrl", f.GetProxyForUrl);
    library.Take("WinHttpCloseHandle", f.CloseHandle);
    f.complete = library.Complete();
    return f;
  }();
  return functions;
}

// Takes a string WinHTTP allocated for the caller, and frees it.
std::string Take(LPWSTR text) {
  if (!text) return std::string();
  std::string utf8 = Utf8(text);
  GlobalFree(text);
  return utf8;
}

}  // namespace

bool LoadWinHttp() { return Functions().complete; }

bool ReadProxySettings(ProxySettings* settings) {
  *settings = ProxySettings();
  const WinHttp& f = Functions();
  if (!f.complete) return false;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
  if (!f.GetUserConfig(&config)) return false;
  settings->AutoDetect = config.fAutoDetect != FALSE;
  settings->AutoConfigUrl = Take(config.lpszAutoConfigUrl);
  settings->Proxy = Take(config.lpszProxy);
  settings->Bypass = Take(config.lpszProxyBypass);
  return true;
}

ScriptAnswer ProxyFromScript(const ProxySettings& settings, const std::string& url,
                             std::string* proxy, std::string* bypass) {
  const WinHttp& f = Functions();
  if (!f.complete || (!settings.AutoDetect && settings.AutoConfigUrl.empty()))
    return ScriptAnswer::Failed;
  HINTERNET session = f.Open(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return ScriptAnswer::Failed;
  f.SetTimeouts(session, kScriptStepMs, kScriptStepMs, kScriptStepMs, kScriptStepMs);
  std::wstring scriptUrl = Wide(settings.AutoConfigUrl);
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  if (!settings.AutoConfigUrl.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = scriptUrl.c_str();
  }
  if (settings.AutoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  // No credentials are offered to the script's server.
  options.fAutoLogonIfChallenged = FALSE;
  WINHTTP_PROXY_INFO info = {};
  std::wstring wideUrl = Wide(url);
  ScriptAnswer answer = ScriptAnswer::Failed;
  if (f.GetProxyForUrl(session, wideUrl.c_str(), &options, &info)) {
    std::string named = Take(info.lpszProxy);
    std::string passed = Take(info.lpszProxyBypass);
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !named.empty()) {
      *proxy = named;
      *bypass = passed;
      answer = ScriptAnswer::Proxy;
    } else {
      answer = ScriptAnswer::Direct;
    }
  }
  f.CloseHandle(session);
  return answer;
}

}  // namespace sys
