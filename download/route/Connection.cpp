#include "download/route/Connection.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "download/route/ConnectionStop.h"
#include "download/route/ReceiveLimits.h"
#include "sys/Net.h"

namespace {

// A TLS session delivers a record only once the whole of it has come (up to 16 KiB), so its
// receive blocks inside the record on a slow line. It may block as long as the low-speed rule
// lets a connection stay quiet: a line that brings a KiB in that time keeps its connection. A
// stop still ends the receive at once by shutting the socket down.
const unsigned kTlsReceiveLimitMs = ReceiveLimits().LowSpeedWindowMs;
// What a peek reads ahead from a session at most: one record's worth.
const int kPeekChunk = 16 * 1024;

struct TlsConnection {
  std::unique_ptr<sys::TlsSession> Session;
  std::string Ahead;  // decrypted bytes read by a peek, not yet received
};

std::mutex g_lock;
std::unordered_map<int, std::unique_ptr<TlsConnection>> g_tls;

// The connection's TLS state, or null for a plain one. Only its owner's thread adds or removes
// its entry, so the pointer stays good while that thread uses it.
TlsConnection* Find(int connection) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto found = g_tls.find(connection);
  return found == g_tls.end() ? nullptr : found->second.get();
}

int TakeAhead(TlsConnection* tls, void* data, int length) {
  int take = length < int(tls->Ahead.size()) ? length : int(tls->Ahead.size());
  std::memcpy(data, tls->Ahead.data(), size_t(take));
  tls->Ahead.erase(0, size_t(take));
  return take;
}

}  // namespace

sys::TlsResult StartTls(int connection, const std::string& hostName, unsigned deadlineMs) {
  // Every write through a session is a record and a segment of its own, the request a few
  // small ones. Held for the acknowledgement of the one before, which the server delays while
  // the request is incomplete, a request would wait tens of milliseconds. The bytes and their
  // order do not change; only when they leave.
  sys::NetSetNoDelay(connection);
  sys::TlsResult result = sys::TlsConnectionLost;
  std::unique_ptr<sys::TlsSession> session =
      sys::TlsConnect(connection, hostName, deadlineMs, &result,
                      [connection] { return StopRaisedFor(connection); });
  if (!session) return result;
  sys::NetSetReceiveTimeout(connection, kTlsReceiveLimitMs);
  std::unique_ptr<TlsConnection> tls(new TlsConnection);
  tls->Session = std::move(session);
  std::lock_guard<std::mutex> hold(g_lock);
  g_tls[connection] = std::move(tls);
  return sys::TlsOk;
}

int ConnectionSend(int connection, const void* data, int length) {
  TlsConnection* tls = Find(connection);
  if (!tls) return sys::NetSend(connection, data, length);
  return tls->Session->Send(data, length);
}

int ConnectionReceive(int connection, void* data, int length) {
  TlsConnection* tls = Find(connection);
  if (!tls) return sys::NetRecv(connection, data, length);
  if (!tls->Ahead.empty()) return TakeAhead(tls, data, length);
  return tls->Session->Receive(data, length);
}

int ConnectionPeek(int connection, void* data, int length) {
  TlsConnection* tls = Find(connection);
  if (!tls) return sys::NetPeek(connection, data, length);
  if (tls->Ahead.empty()) {
    char chunk[kPeekChunk];
    int got = tls->Session->Receive(chunk, sizeof chunk);
    if (got <= 0) return got;
    tls->Ahead.assign(chunk, size_t(got));
  }
  int show = length < int(tls->Ahead.size()) ? length : int(tls->Ahead.size());
  std::memcpy(data, tls->Ahead.data(), size_t(show));
  return show;
}

int ConnectionBuffered(int connection) {
  TlsConnection* tls = Find(connection);
  if (!tls) return 0;
  return int(tls->Ahead.size()) + tls->Session->Buffered();
}

void CloseConnectionSocket(int connection) {
  std::unique_ptr<TlsConnection> tls;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = g_tls.find(connection);
    if (found != g_tls.end()) {
      tls = std::move(found->second);
      g_tls.erase(found);
    }
  }
  // The session goes while the socket is still open: its number cannot have been given to
  // another connection yet.
  if (tls) {
    if (!StopRaisedFor(connection)) tls->Session->Shutdown();
    tls.reset();
  }
  CloseListed(connection);
}
