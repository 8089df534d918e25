// fetch: downloads one file through the download job, the way the installer does, and prints
// the downloaded file's path as the last line of its standard output. Progress goes to the
// standard error: a bar on a terminal, one plain line per second otherwise. Exit 0 when the
// file is there (and passed its SHA-256 check when one was given), 1 with a one-line reason
// when the job failed (the file keeps failing its check, the disk refuses it) or the file could
// not be had within the give-up time, 2 for a bad command line, 130 when interrupted. A server
// that ignores ranges makes the job fall back to one connection; a line says so when it does,
// and another says where a redirect of the length request sent it.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "download/DownloadJob.h"
#include "download/route/ProxyRoute.h"
#include "sys/Files.h"
#include "tools/fetch/FetchOptions.h"
#include "download/http/HttpClient.h"
#include "tools/fetch/FetchMonitor.h"
#include "tools/fetch/FetchProgress.h"
#include "tools/fetch/FetchTimeline.h"
#include "tools/fetch/FetchWatch.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

// The job leaves the merged file's parts behind for a later restart; a finished fetch has no
// use for them.
void RemovePartFiles(const CDownloadJob& job) {
  const CHttpDownloader* downloader = job.GetDownloader();
  if (!downloader) return;
  for (int i = 0; i < downloader->GetSegmentCount(); ++i)
    sys::RemoveFile(downloader->GetSegment(i).PartPath);
}

int Fail(const std::string& reason) {
  fprintf(stderr, "fetch: %s\n", reason.c_str());
  return 1;
}

std::string FailureText(JobFailure failure) {
  switch (failure) {
    case FailurePackageMismatch:
      return "the file on the server does not match its SHA-256 (it failed its check three "
             "times in a row)";
    case FailureDisk:
      return "the file could not be written (no room, or the temporary folder is not writable)";
    case FailureUntrusted:
      return "the server's TLS connection could not be trusted (its certificate failed the check, "
             "or the handshake failed, three times in a row)";
    case FailureCertificateDates:
      return "the server's certificate is outside its dates by this computer's clock (three "
             "times in a row): the clock may be wrong";
    case FailureRedirectLoop:
      return "the server's redirects go round in a loop, or on for more than 5 hops";
    case FailureProgramNotStarted: return "the downloaded program could not be started";
    case FailureProgramExitCode: return "the downloaded program ended with a non-zero exit code";
    default: return "the job failed";
  }
}

// The URL the length request was last redirected to, once it differs from the one told.
std::string NewRedirect(const CDownloadJob& job, const std::string& told) {
  const CHttpDownloader* downloader = job.GetDownloader();
  std::string url = downloader ? downloader->RedirectedTo() : std::string();
  return url == told ? std::string() : url;
}

// True once the job fetches the file over one connection although more were asked for.
bool FellBackToOneConnection(const CDownloadJob& job) {
  const CHttpDownloader* downloader = job.GetDownloader();
  return downloader && job.GetSegmentCount() > 1 && downloader->GetSegmentCount() == 1;
}

}  // namespace

int main(int argc, char** argv) {
  FetchOptions options;
  std::string error;
  if (!ParseFetchOptions(argc, argv, &options, &error)) {
    fprintf(stderr, "fetch: %s\n%s\n", error.c_str(), kFetchUsage);
    return 2;
  }
  CDownloadJob job(options.segments);
  job.SetServerPort(options.port);
  sys::ProxySettings proxySettings;
  if (!options.proxy.empty()) {
    proxySettings.Proxy = options.proxy;
    job.UseProxySettings(proxySettings);
  } else {
    sys::ReadProxySettings(&proxySettings);
  }
  // The job chooses the same route on its own; this is only for saying which it is.
  ProxyRoute route = ProxyRouteFor(proxySettings, options.url);
  if (route.Used)
    fprintf(stderr, "fetch: through the proxy %s:%d\n", route.Host.c_str(), route.Port);
  job.AddItem(options.url, std::string(), 0, 0, std::string(), std::string(), options.sha256);
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
#ifdef SIGXFSZ
  // A file-size limit must fail a write, which the job handles, not kill the driver.
  std::signal(SIGXFSZ, SIG_IGN);
#endif

  uint32_t started = sys::TickCount();
  if (!job.Start()) return Fail("the download job could not start its thread");
  FetchProgress progress(stderr, isatty(fileno(stderr)) != 0);
  std::string host, folderUrl, fileName;
  SplitUrl(options.url, host, folderUrl, fileName);
  FetchTimeline timeline(sys::TempFolder() + fileName);
  FetchWatch watch;
  std::unique_ptr<FetchMonitor> monitor;
  if (options.monitor) monitor.reset(new FetchMonitor(stderr, started));
  bool toldFallBack = false;
  std::string toldRedirect;
  for (;;) {
    uint32_t elapsed = sys::TickCount() - started;
    bool finished = job.IsFinished();  // looked at first: the snapshot then shows the end
    bool failed = job.IsFailed();
    FetchSnapshot now = TakeSnapshot(job);
    timeline.Observe(now, elapsed);
    if (monitor) monitor->Observe(job, sys::TickCount(), elapsed);
    // Told before the end is: a fast download may start and end between two looks.
    if (!toldFallBack && FellBackToOneConnection(job)) {
      toldFallBack = true;
      fprintf(stderr, "%sfetch: the server ignores ranges: fell back to one connection for the "
              "whole file\n", isatty(fileno(stderr)) ? "\n" : "");
    }
    std::string redirect = NewRedirect(job, toldRedirect);
    if (!redirect.empty()) {
      toldRedirect = redirect;
      fprintf(stderr, "%sfetch: redirected to %s\n", isatty(fileno(stderr)) ? "\n" : "",
              redirect.c_str());
    }
    if (finished) {
      progress.Finish(now, elapsed);
      break;
    }
    if (failed) {
      progress.Finish(now, elapsed);
      if (monitor) monitor->Failed(job, elapsed);
      job.Stop();
      return Fail("failed: " + FailureText(job.GetFailure()));
    }
    progress.Observe(now, elapsed);
    if (g_interrupted) {
      job.Stop();  // the parts stay: the next run resumes them
      fprintf(stderr, "\nfetch: interrupted\n");
      return 130;
    }
    if (options.giveUpMs && elapsed >= options.giveUpMs) {
      progress.Finish(now, elapsed);
      if (monitor) fprintf(stderr, "fetch: monitor: %s\n", monitor->Summary().c_str());
      job.Stop();
      return Fail("gave up after " + std::to_string(options.giveUpMs / 1000) + " s: " +
                  progress.Reason());
    }
    // The wait ends in time for the next progress line, so the lines keep their second.
    unsigned watchMs = watch.NextMs(now, elapsed);
    uint32_t drawDue = progress.MsToNextDraw(sys::TickCount() - started);
    sys::SleepMs(drawDue < watchMs ? (drawDue > 0 ? drawDue : 1) : watchMs);
  }

  const DownloadItem& item = job.GetItem(0);
  if (item.State.load() != ItemDone || item.LocalPath.empty() || !sys::PathExists(item.LocalPath))
    return Fail("the job ended without a file");
  uint32_t endMs = sys::TickCount() - started;
  double seconds = endMs / 1000.0;
  uint32_t size = item.Size.load();
  fprintf(stderr, "fetch: %u bytes in %.3f s (%.1f MB/s)%s; %s\n", static_cast<unsigned>(size),
          seconds, seconds > 0 ? size / seconds / 1e6 : 0.0,
          options.sha256.empty() ? "" : ", SHA-256 checked", timeline.Summary(endMs).c_str());
  if (monitor) fprintf(stderr, "fetch: monitor: %s\n", monitor->Summary().c_str());
  RemovePartFiles(job);
  printf("%s\n", item.LocalPath.c_str());
  return 0;
}
