#include "tests/soak/SoakRun.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include <unistd.h>

#include "download/DownloadJob.h"
#include "download/trust/Sha256.h"
#include "sys/Files.h"
#include "tests/support/NginxServer.h"

namespace {

const unsigned kWatchMs = 10;
const unsigned kStopLimitMs = 30000;  // a stop that takes longer than this counts as hung

// The served file is a small shell script followed by random bytes: when the job's run phase
// starts it, it writes the digest of the file it was started from next to it. So a file that
// reached the run phase tells which bytes it held. Files shorter than the script are not run.
const std::string kScript = "#!/bin/sh\nsha256sum \"$0\" | cut -c1-64 > \"$0.ran\"\nexit 0\n";

std::string Content(uint64_t seed, uint32_t size) {
  std::mt19937_64 random(seed);
  std::string bytes;
  bytes.reserve(size);
  if (size >= kScript.size()) bytes = kScript;
  while (bytes.size() < size) bytes += static_cast<char>(random() & 0xFF);
  return bytes;
}

// Changes the served file under nginx's feet: written over in place, so that replies already
// under way (nginx keeps the file open) carry the new bytes from then on, or a short end.
bool OverwriteServed(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "r+be");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && fflush(f) == 0 &&
            ftruncate(fileno(f), static_cast<off_t>(bytes.size())) == 0;
  return fclose(f) == 0 && ok;
}

// Written beside and renamed over, so nginx never serves a half-written file.
bool WriteServed(const std::string& path, const std::string& bytes) {
  std::string temporary = path + ".new";
  FILE* f = fopen(temporary.c_str(), "wbe");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = fclose(f) == 0 && ok;
  return ok && rename(temporary.c_str(), path.c_str()) == 0;
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rbe");
  if (!f) return bytes;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  fclose(f);
  return bytes;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

// Stops the job on a helper thread, so that a stop which never returns shows as hung instead
// of holding the whole soak. False when it did not return in time (the job is then left alone).
bool StopWithin(CDownloadJob* job, unsigned ms) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread stopper([job, done] {
    job->Stop();
    *done = true;
  });
  for (unsigned waited = 0; waited < ms && !*done; waited += kWatchMs) sys::SleepMs(kWatchMs);
  if (!*done) {
    stopper.detach();
    return false;
  }
  stopper.join();
  return true;
}

// With SOAK_TRACE set, a replayed schedule shows every quarter second what the job is doing.
void Trace(const CDownloadJob& job, unsigned elapsed, int connections) {
  std::string line = "  " + std::to_string(elapsed) + " ms: item state " +
                     std::to_string(job.GetItem(0).State.load()) + ", " +
                     std::to_string(connections) + " connections, segments";
  const CHttpDownloader* downloader = job.GetDownloader();
  for (int i = 0; downloader && i < downloader->GetSegmentCount(); ++i) {
    CHttpDownloader::SegmentView v = downloader->GetSegment(i);
    line += " [" + std::to_string(v.Begin) + "," + std::to_string(v.End) + ") " +
            std::to_string(v.Received) + " s" + std::to_string(v.State);
  }
  fprintf(stderr, "%s\n", line.c_str());
}

const char* FailureName(JobFailure failure) {
  switch (failure) {
    case FailurePackageMismatch: return "the file kept failing its check";
    case FailureDisk: return "the disk refused the file";
    case FailureUntrusted: return "the server's TLS was refused";
    case FailureCertificateDates: return "the server's certificate was out of its dates";
    case FailureProgramNotStarted: return "the program did not start";
    case FailureProgramExitCode: return "the program ended with a non-zero exit code";
    default: return "no reason";
  }
}

}  // namespace

const char* OutcomeName(SoakResult::Outcome outcome) {
  switch (outcome) {
    case SoakResult::Identical: return "identical";
    case SoakResult::Refused: return "refused";
    case SoakResult::Damaged: return "DAMAGED";
    default: return "HUNG";
  }
}

SoakResult RunSchedule(const SoakSchedule& s, const SoakPlace& place) {
  SoakResult result;
  char name[64];
  snprintf(name, sizeof name, "Soak%llx_%d.exe", static_cast<unsigned long long>(s.runSeed), s.index);
  const std::string served = place.servedFolder + "/download/" + name;
  const std::string original = Content(s.contentSeed, s.fileSize);
  uint32_t otherSize = s.replacementSameSize ? s.fileSize : s.fileSize + 1 + s.fileSize / 3;
  const std::string replacement = Content(s.contentSeed + 1, otherSize);
  const std::string expected = Sha256::OfBytes(original.data(), original.size());
  bool runs = original.size() >= kScript.size();
  if (!WriteServed(served, original)) {
    result.outcome = SoakResult::Hung;
    result.note = "could not write the served file";
    return result;
  }

  // While it is up, the portal answers every request. Made before the proxy, whose threads
  // read it until the proxy is gone.
  std::atomic<bool> portalUp{false};
  FaultProxy proxy;
  auto plan = [&s, &portalUp](const FaultProxy::Request& r) {
    if (portalUp.load()) return s.portal.Plan(s.bytesPerSecond, r.target);
    return s.FaultFor(r.connection).Plan(s.bytesPerSecond, r.target);
  };
  if (!proxy.Start(place.serverPort, plan)) {
    result.note = "the proxy did not start";
    return result;
  }
  // Over HTTPS an nginx in front of the proxy ends TLS and passes each request on unbuffered,
  // so the proxy's faults reach the job inside TLS as they happen.
  NginxServer tlsFront;
  int port = proxy.Port();
  std::string folderUrl = "http://127.0.0.1/download/";
  if (s.overTls) {
    setenv("SSL_CERT_FILE", TestTlsFile("ca.pem").c_str(), 1);
    tlsFront.UseTls(TestTlsFile("server.pem"));
    if (!tlsFront.Start(std::string(), 0, PassOnDirectives(port))) {
      result.note = "the TLS front did not start: " + tlsFront.Error();
      return result;
    }
    port = tlsFront.Port();
    folderUrl = "https://localhost/download/";
  }
  // On the heap: a job whose stop never returns is left behind rather than destroyed.
  CDownloadJob* job = new CDownloadJob(4);
  job->SetServerPort(port);
  // The environment's proxy settings play no part; a proxy schedule over plain HTTP names the
  // fault proxy as the job's proxy (over HTTPS the proxy's going away is the server's, behind
  // the TLS front).
  sys::ProxySettings proxySettings;
  if (s.proxyGoneForMs && !s.overTls)
    proxySettings.Proxy = "127.0.0.1:" + std::to_string(proxy.Port());
  job->UseProxySettings(proxySettings);
  const int proxyPort = proxy.Port();
  bool proxyGone = false, proxyBack = false;
  int connectionsBefore = 0;
  job->AddItem(folderUrl + name, std::string(), s.fileSize, runs ? 1 : 0, std::string(),
               std::string(), expected);
  const DownloadItem& item = job->GetItem(0);

  uint32_t start = sys::TickCount();
  job->Start();
  bool replaced = false, restored = false, finished = false, failed = false, damaged = false;
  size_t pause = 0;
  bool paused = false;
  std::string localPath;
  const bool trace = getenv("SOAK_TRACE") != nullptr;
  unsigned nextTraceMs = 0;
  for (;;) {
    unsigned elapsed = sys::TickCount() - start;
    if (job->IsFinished()) {
      finished = true;
      break;
    }
    if (job->IsFailed()) {  // a fault of the content: the job has given up on its own
      failed = true;
      break;
    }
    if (elapsed >= s.deadlineMs) break;
    if (s.replacement != SoakSchedule::NoReplacement && !replaced && elapsed >= s.replaceAtMs) {
      OverwriteServed(served, replacement);
      replaced = true;
    }
    if (s.replacement == SoakSchedule::ReplaceThenRestore && replaced && !restored &&
        elapsed >= s.restoreAtMs) {
      OverwriteServed(served, original);
      restored = true;
    }
    if (s.proxyGoneForMs && !proxyGone && !proxyBack && elapsed >= s.proxyGoneAtMs) {
      connectionsBefore = proxy.Connections();
      proxy.Stop();
      proxyGone = true;
    }
    if (proxyGone && elapsed >= s.proxyGoneAtMs + s.proxyGoneForMs &&
        proxy.Start(place.serverPort, plan, proxyPort)) {
      proxyGone = false;
      proxyBack = true;
    }
    if (s.portalForMs)
      portalUp = elapsed >= s.portalAtMs && elapsed < s.portalAtMs + s.portalForMs;
    if (pause < s.pauses.size()) {
      const auto& p = s.pauses[pause];
      // Like the window's buttons: continue follows every pause, whatever the pause gave.
      if (!paused && elapsed >= p.first) {
        job->Pause();
        paused = true;
      } else if (paused && elapsed >= p.first + p.second) {
        job->Continue();
        paused = false;
        pause++;
      }
    }
    if (trace && elapsed >= nextTraceMs) {
      Trace(*job, elapsed, proxy.Connections());
      nextTraceMs += 250;
    }
    // Once the item is done its file has passed its check; it must be the served one.
    int32_t state = item.State.load();
    if ((state == ItemDone || state == ItemRunning) && localPath.empty()) {
      localPath = item.LocalPath;
      if (Sha256::OfFile(localPath) != expected) {
        damaged = true;
        result.note += "a file that is not the served one passed as done; ";
      }
    }
    sys::SleepMs(kWatchMs);
  }
  result.ms = sys::TickCount() - start;

  bool stopped = true;
  if (!finished) stopped = StopWithin(job, kStopLimitMs);
  if (stopped && localPath.empty() && item.State.load() == ItemDone) localPath = item.LocalPath;
  std::string destination = place.tempFolder + name;

  if (!stopped) {
    result.outcome = SoakResult::Hung;
    result.note += "the stop did not return";
  } else if (finished) {
    std::string got = Sha256::OfFile(item.LocalPath);
    if (got != expected) {
      damaged = true;
      result.note += "finished with a file that is not the served one; ";
    }
    if (runs) {
      std::string ran = Trimmed(ReadFile(item.LocalPath + ".ran"));
      if (ran.empty()) {
        damaged = true;
        result.note += "finished without running the file; ";
      } else if (ran != expected) {
        damaged = true;
        result.note += "the run phase started a file that is not the served one; ";
      }
    }
    result.outcome = damaged ? SoakResult::Damaged : SoakResult::Identical;
  } else {
    // A refusal is clean when nothing wrong was run or left where the file belongs.
    std::string ran = Trimmed(ReadFile(destination + ".ran"));
    if (!ran.empty()) {
      damaged = true;
      result.note += "a program ran although the download never finished; ";
    }
    if (sys::PathExists(destination) && Sha256::OfFile(destination) != expected) {
      damaged = true;
      result.note += "a wrong file was left at the destination; ";
    }
    if (failed && job->GetFailure() == FailurePackageMismatch && s.NotTheFileOnly()) {
      damaged = true;
      result.note += "ended failed for a file failing its check, though the served file never "
                     "changed: a reply that was not the file was taken for it; ";
    }
    if (damaged)
      result.outcome = SoakResult::Damaged;
    else if (failed) {
      result.outcome = SoakResult::Refused;
      result.note += std::string("the job ended failed: ") + FailureName(job->GetFailure());
    } else if (s.Persistent())
      result.outcome = SoakResult::Refused;
    else {
      result.outcome = SoakResult::Hung;
      result.note += "no file within " + std::to_string(s.deadlineMs) + " ms (" +
                     std::to_string(job->GetProgress().TotalReceived.load()) + " bytes); ";
    }
  }
  proxy.Stop();
  result.connections = connectionsBefore + proxy.Connections();
  if (stopped) {
    delete job;
    // Everything of this schedule goes, also the _tmp names a busy destination may have made.
    for (std::string path = destination; sys::PathExists(path) || sys::PathExists(path + "_0");
         path += "_tmp") {
      sys::RemoveFile(path);
      sys::RemoveFile(path + ".ran");
      for (int i = 0; i < 4; ++i) sys::RemoveFile(path + "_" + std::to_string(i));
    }
    sys::RemoveFile(destination + ".ran");
  }
  sys::RemoveFile(served);
  return result;
}
