#include "download/route/Connection.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "sys/Files.h"

namespace {

// What a peek reads ahead at most: one TLS record's worth.
const int kPeekChunk = 16 * 1024;
// A wait is cut into slices this long, so that a stop raised meanwhile ends it promptly even
// where the stop's shutdown does not wake the wait itself. Each slice wakes its thread: on a
// slow line four segments spend their time waiting, and shorter slices cost CPU for nothing.
const unsigned kStopCheckMs = 100;

// The socket as the bottom layer of every chain.
class SocketLayer : public Layer {
 public:
  explicit SocketLayer(int socket) : Layer(nullptr), Socket(socket) {}
  int Send(const void* data, int length) override { return sys::NetSend(Socket, data, length); }
  int Receive(void* data, int length) override { return sys::NetRecv(Socket, data, length); }

 private:
  int Socket;
};

struct Entry {
  int Socket = kNoConnection;
  // Changed only under the table's lock; read by the owner without it.
  std::atomic<StopFlag*> Stop{nullptr};
  std::unique_ptr<Layer> Top;
  std::string Ahead;  // bytes read by a peek, not yet received
  std::string PeerName;
  sys::NetAddress PeerAddress;
  bool PeerKnown = false;
};

std::unique_ptr<Entry> NewEntry(int socket, StopFlag* stop) {
  std::unique_ptr<Entry> entry(new Entry);
  entry->Socket = socket;
  entry->Stop.store(stop);
  entry->Top.reset(new SocketLayer(socket));
  return entry;
}

// A handful of connections at a time (one per segment, the length request, the attempts of
// a connect race).
std::mutex g_lock;
std::unordered_map<int, std::unique_ptr<Entry>> g_connections;

// The connection's entry, or null for a socket the table does not hold. Only the owner's
// thread adds or removes its entry, so the pointer stays good while that thread uses it.
Entry* Find(int connection) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto found = g_connections.find(connection);
  return found == g_connections.end() ? nullptr : found->second.get();
}

bool Raised(const Entry* entry) {
  StopFlag* stop = entry ? entry->Stop.load() : nullptr;
  return stop && stop->load() != 0;
}

int Pending(const Entry* entry) { return int(entry->Ahead.size()) + entry->Top->Pending(); }

int TakeAhead(Entry* entry, void* data, int length) {
  int take = length < int(entry->Ahead.size()) ? length : int(entry->Ahead.size());
  std::memcpy(data, entry->Ahead.data(), size_t(take));
  entry->Ahead.erase(0, size_t(take));
  return take;
}

unsigned SliceOf(unsigned ms, uint32_t started) {
  uint32_t spent = sys::TickCount() - started;
  if (spent >= ms) return 0;
  return ms - spent < kStopCheckMs ? ms - spent : kStopCheckMs;
}

}  // namespace

bool EnterConnection(int socket, StopFlag* stop) {
  std::unique_ptr<Entry> entry = NewEntry(socket, stop);
  std::lock_guard<std::mutex> hold(g_lock);
  // Read under the lock: RaiseStop sets the flag before it takes the lock, so either it finds
  // this connection in the table or this sees the flag.
  if (stop && stop->load()) return false;
  g_connections[socket] = std::move(entry);
  return true;
}

void AddLayer(int connection,
              const std::function<std::unique_ptr<Layer>(std::unique_ptr<Layer>)>& make) {
  Entry* entry = Find(connection);
  if (entry) entry->Top = make(std::move(entry->Top));
}

void NotePeer(int connection, const std::string& name, const sys::NetAddress& address) {
  Entry* entry = Find(connection);
  if (!entry) return;
  entry->PeerName = name;
  entry->PeerAddress = address;
  entry->PeerKnown = true;
}

bool PeerOf(int connection, std::string* name, sys::NetAddress* address) {
  Entry* entry = Find(connection);
  if (!entry || !entry->PeerKnown) return false;
  *name = entry->PeerName;
  *address = entry->PeerAddress;
  return true;
}

bool MoveUnderStop(int connection, StopFlag* flag) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (flag->load()) return false;
  auto found = g_connections.find(connection);
  if (found == g_connections.end()) {
    g_connections[connection] = NewEntry(connection, flag);  // a socket made elsewhere, plain
    return true;
  }
  StopFlag* current = found->second->Stop.load();
  if (current && current->load()) return false;  // already shut down by its stop
  found->second->Stop.store(flag);
  return true;
}

void RaiseStop(StopFlag* flag) {
  flag->store(1);
  std::lock_guard<std::mutex> hold(g_lock);
  for (const auto& connection : g_connections) {
    if (connection.second->Stop.load() == flag) sys::NetShutdown(connection.second->Socket);
  }
}

bool StopRaisedFor(int connection) { return Raised(Find(connection)); }

int ConnectionSend(int connection, const void* data, int length) {
  Entry* entry = Find(connection);
  return entry ? entry->Top->Send(data, length) : sys::NetSend(connection, data, length);
}

int ConnectionReceive(int connection, void* data, int length) {
  Entry* entry = Find(connection);
  if (!entry) return sys::NetRecv(connection, data, length);
  if (!entry->Ahead.empty()) return TakeAhead(entry, data, length);
  return entry->Top->Receive(data, length);
}

int ConnectionPeek(int connection, void* data, int length) {
  Entry* entry = Find(connection);
  if (!entry) return sys::NetPeek(connection, data, length);
  if (entry->Ahead.empty()) {
    char chunk[kPeekChunk];
    int got = entry->Top->Receive(chunk, sizeof chunk);
    if (got <= 0) return got;
    entry->Ahead.assign(chunk, size_t(got));
  }
  int show = length < int(entry->Ahead.size()) ? length : int(entry->Ahead.size());
  std::memcpy(data, entry->Ahead.data(), size_t(show));
  return show;
}

int ConnectionPending(int connection) {
  Entry* entry = Find(connection);
  return entry ? Pending(entry) : 0;
}

bool WaitToReceive(int connection, unsigned ms) {
  Entry* entry = Find(connection);
  uint32_t started = sys::TickCount();
  for (;;) {
    if (Raised(entry)) return false;
    // Bytes a layer already holds never make the socket readable again.
    if (entry && Pending(entry) > 0) return true;
    unsigned slice = SliceOf(ms, started);
    if (slice == 0) return false;
    // Where the stop's shutdown does wake the wait, the socket looks readable: still stopped.
    if (sys::NetWaitReadable(connection, slice)) return !Raised(entry);
  }
}

void CloseConnection(int connection) {
  Entry* entry = Find(connection);
  // The layers end their parts while the socket is still open and in the table: its number
  // cannot have been given to another connection yet, and a stop can still shut it down.
  if (entry) {
    entry->Top->Close(Raised(entry));
    entry->Top.reset();
  }
  std::unique_ptr<Entry> gone;
  std::lock_guard<std::mutex> hold(g_lock);
  auto found = g_connections.find(connection);
  if (found != g_connections.end()) {
    gone = std::move(found->second);
    g_connections.erase(found);
  }
  sys::NetClose(connection);
}
