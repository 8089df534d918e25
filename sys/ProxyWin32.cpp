// The current user's proxy settings as the system's HTTP stack reads them (WinHTTP), and the
// automatic configuration (a script's URL, or detection on the network) run through it.
#include "sys/Proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "sys/Files.h"
#include "sys/WideWin32.h"
#include "sys/WinHttpWin32.h"

namespace sys {

namespace {

// How long each step of fetching a configuration script may take (resolve, connect, send,
// receive). The steps do not bound the whole call: a script may run for ever, or arrive a few
// bytes a second. What does bound it is the answer's own deadline, counted from the first ask.
const int kScriptStepMs = 5000;
const unsigned kScriptAnswerMs = 5000;
// The longest a wait for the answer goes without looking at the caller's stop.
const unsigned kStopSliceMs = 100;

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

// Runs the configuration through WinHTTP for url; blocks as long as WinHTTP does.
ScriptAnswer AskWinHttp(const WinHttp& f, const ProxySettings& settings, const std::string& url,
                        std::string* proxy, std::string* bypass) {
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

// The one question to one configuration in this run, asked on a thread of its own: WinHTTP's
// call cannot be cancelled, and nothing bounds it. Queries are never freed, so a thread still
// inside the call when the program ends (with it) touches nothing that has gone.
struct ScriptQuery {
  // What the thread asks, copied when the query is made.
  ProxySettings settings;
  std::string url;
  uint32_t deadline = 0;  // TickCount() past which no answer is taken
  // Set under lock: by the thread when the call returned in time (answer, proxy, bypass), or by
  // a waiter once the deadline passed, after which the thread's answer is dropped.
  std::mutex lock;
  std::condition_variable done;
  bool answered = false;
  bool expired = false;
  ScriptAnswer answer = ScriptAnswer::Failed;
  std::string proxy, bypass;
};

void RunQuery(ScriptQuery* query) {
  std::string proxy, bypass;
  ScriptAnswer answer = AskWinHttp(Functions(), query->settings, query->url, &proxy, &bypass);
  std::lock_guard<std::mutex> hold(query->lock);
  if (query->expired) return;
  query->answer = answer;
  query->proxy = proxy;
  query->bypass = bypass;
  query->answered = true;
  query->done.notify_all();
}

bool SameConfiguration(const ProxySettings& a, const ProxySettings& b) {
  return a.AutoDetect == b.AutoDetect && a.AutoConfigUrl == b.AutoConfigUrl;
}

// The query for the configuration that settings name, made (and its thread started) by the
// first ask; null when no thread could be started. A changed configuration is asked afresh.
ScriptQuery* QueryFor(const ProxySettings& settings, const std::string& url) {
  static std::mutex lock;
  static ScriptQuery* current = nullptr;
  std::lock_guard<std::mutex> hold(lock);
  if (current && SameConfiguration(current->settings, settings)) return current;
  ScriptQuery* query = new ScriptQuery;
  query->settings = settings;
  query->url = url;
  query->deadline = TickCount() + kScriptAnswerMs;
  try {
    std::thread(RunQuery, query).detach();
  } catch (const std::system_error&) {
    delete query;
    return nullptr;
  }
  current = query;
  return current;
}

// Waits for the query's answer until its deadline, or until stop is raised (that caller alone
// gives up; the answer still counts for the next).
ScriptAnswer AwaitAnswer(ScriptQuery* query, const std::atomic<int32_t>* stop, std::string* proxy,
                         std::string* bypass) {
  std::unique_lock<std::mutex> hold(query->lock);
  for (;;) {
    if (query->answered) {
      if (query->answer == ScriptAnswer::Proxy) {
        *proxy = query->proxy;
        *bypass = query->bypass;
      }
      return query->answer;
    }
    if (query->expired || (stop && stop->load())) return ScriptAnswer::Failed;
    int32_t left = static_cast<int32_t>(query->deadline - TickCount());
    if (left <= 0) {
      query->expired = true;
      return ScriptAnswer::Failed;
    }
    unsigned slice = static_cast<unsigned>(left) < kStopSliceMs ? left : kStopSliceMs;
    query->done.wait_for(hold, std::chrono::milliseconds(slice));
  }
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
                             std::string* proxy, std::string* bypass,
                             const std::atomic<int32_t>* stop) {
  if (!Functions().complete || (!settings.AutoDetect && settings.AutoConfigUrl.empty()))
    return ScriptAnswer::Failed;
  ScriptQuery* query = QueryFor(settings, url);
  if (!query) return ScriptAnswer::Failed;
  return AwaitAnswer(query, stop, proxy, bypass);
}

}  // namespace sys
