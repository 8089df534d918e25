// The job's choice of route for a file: the proxy its settings give, and a direct connection
// when that proxy cannot be reached or wants a password. The rest of the job: DownloadJob.cpp.
#include "download/DownloadJob.h"

// The file's proxy could not be reached or wants a password, which is never sent.
bool CDownloadJob::ProxyStoodInTheWay(const Outcome& met) const {
  return ItemRoute.Used &&
         (met.What == Fault::ProxyUnreachable || met.What == Fault::ProxyAuthRequired);
}

// A proxy setting is often left behind by a program that is gone (an accelerator, a VPN), and
// the server may well be reached without it: the file tries it direct at once. True when the
// file has begun direct. When the direct try reached the server, the rest of the file goes
// direct, and *met becomes what that try met; when it could not connect either, the proxy stays
// the file's route (it may come back), and *met, the proxy's fault, is what the window names.
bool CDownloadJob::StartDirect(DownloadItem* item, Outcome* met) {
  ProxyRoute proxy = ItemRoute;
  sys::ProxySettings chosenUnder = ItemProxySettings;
  // Empty settings: a redirect to another server goes direct too.
  ItemRoute = ProxyRoute();
  ItemProxySettings = sys::ProxySettings();
  if (StartItem(item)) return true;
  Outcome direct = Downloader.load()->LengthOutcome();
  if (direct.What == Fault::NoConnection || direct.What == Fault::None) {
    ItemRoute = proxy;
    ItemProxySettings = chosenUnder;
    return false;
  }
  *met = direct;
  return false;
}

// The segments broke on the file's proxy: they go on from their parts direct, if the server
// can be reached so; else the file waits and begins again on its route.
void CDownloadJob::ResumeDirect(DownloadItem* item) {
  CHttpDownloader* downloader = Downloader.load();
  NoteProgress();
  Outcome broken = BrokenOutcome();
  downloader->StopWorkers();
  item->State.store(ItemPending);
  if (StartDirect(item, &broken)) {
    Begun(item);
    return;
  }
  if (CountedOut(broken, item)) return;
  WaitBeforeRetry(broken);
  StartUntilBegun(item);
}

void CDownloadJob::UseProxySettings(const sys::ProxySettings& settings) {
  OwnProxySettings = true;
  ProxyConfig = settings;
}

// A new item: its bookkeeping starts afresh, and its route is chosen for its URL, once: the
// length request, every segment and every restart of the item go the same way, unless its
// proxy stands in the way and the server is reached without it (StartDirect).
void CDownloadJob::BeginItem(DownloadItem* item) {
  Attempts.Begin(SegmentCount, item->LocalPath);
  ItemProxySettings = ProxyConfig;
  if (!OwnProxySettings) sys::ReadProxySettings(&ItemProxySettings);
  ItemRoute = ProxyRouteFor(ItemProxySettings, item->Url, &StopRequested);
}
