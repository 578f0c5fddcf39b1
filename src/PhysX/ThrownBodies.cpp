#include "PhysX/ThrownBodies.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::vector<ThrownBodyRequest> g_bodies;
}  // namespace

void CreateThrownBody(const ThrownBodyRequest& request) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_bodies.size() < 4096) g_bodies.push_back(request);
}

std::vector<ThrownBodyRequest> TakeThrownBodies() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::vector<ThrownBodyRequest> out;
  out.swap(g_bodies);
  return out;
}
