#include "download/route/ConnectionStop.h"

#include <mutex>
#include <vector>

#include "sys/Net.h"

namespace {

struct Listed {
  int socket;
  StopFlag* flag;
};

// A handful of connections at a time (one per segment and the length request): a short
// vector searched in full is plenty.
std::mutex g_lock;
std::vector<Listed> g_listed;

}  // namespace

bool ListUnderStop(int socket, StopFlag* flag) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Read under the lock: RaiseStop sets the flag before it takes the lock, so either it finds
  // this socket in the list or this sees the flag.
  if (flag->load()) return false;
  g_listed.push_back({socket, flag});
  return true;
}

bool MoveUnderStop(int socket, StopFlag* flag) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (flag->load()) return false;
  for (Listed& listed : g_listed) {
    if (listed.socket != socket) continue;
    if (listed.flag->load()) return false;  // already shut down by its stop
    listed.flag = flag;
    return true;
  }
  g_listed.push_back({socket, flag});
  return true;
}

void CloseListed(int socket) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (size_t i = 0; i < g_listed.size(); ++i) {
    if (g_listed[i].socket == socket) {
      g_listed[i] = g_listed.back();
      g_listed.pop_back();
      break;
    }
  }
  sys::NetClose(socket);
}

bool StopRaisedFor(int socket) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (const Listed& listed : g_listed) {
    if (listed.socket == socket) return listed.flag->load() != 0;
  }
  return false;
}

void RaiseStop(StopFlag* flag) {
  flag->store(1);
  std::lock_guard<std::mutex> hold(g_lock);
  for (const Listed& listed : g_listed) {
    if (listed.flag == flag) sys::NetShutdown(listed.socket);
  }
}
