#include "download/route/AddressMemory.h"

#include <cstring>
#include <map>
#include <mutex>

#include "download/route/Connection.h"

namespace {

// The names one installer asks for are few (its servers and a proxy); the memory is kept
// small all the same.
const size_t kMostNames = 32;

std::mutex g_lock;
std::map<std::string, sys::NetAddress> g_failedLast;

bool SameAddress(const sys::NetAddress& a, const sys::NetAddress& b) {
  return a.family == b.family && a.length == b.length &&
         std::memcmp(a.data, b.data, size_t(a.length)) == 0;
}

}  // namespace

void RankAddresses(const std::string& name, std::vector<sys::NetAddress>* addresses) {
  sys::NetAddress failed;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = g_failedLast.find(name);
    if (found == g_failedLast.end()) return;
    failed = found->second;
  }
  for (size_t i = 0; i + 1 < addresses->size(); ++i) {
    if (!SameAddress((*addresses)[i], failed)) continue;
    addresses->erase(addresses->begin() + long(i));
    addresses->push_back(failed);
    return;
  }
}

void NoteNoAnswer(int connection) {
  std::string name;
  sys::NetAddress address;
  if (StopRaisedFor(connection) || !PeerOf(connection, &name, &address)) return;
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_failedLast.size() >= kMostNames && !g_failedLast.count(name)) g_failedLast.clear();
  g_failedLast[name] = address;
}
