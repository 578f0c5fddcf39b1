// The physics callback objects and the physics memory lock that exist from
// start-up to exit. The physics world hands the report objects to the
// simulation; they keep no state of their own yet.
#pragma once

#include <mutex>
#include <vector>

// Told when a character controller hits a shape.
class MoverHitReport {};

// Collects the shapes that a raycast hits.
class RaycastReport {
 public:
  std::vector<const void*> hits;
};

// Published at start-up, null before and after.
extern MoverHitReport* g_MoverHitReport;
extern RaycastReport* g_RaycastReport;

// Allocates one report object of each kind and publishes it; the release
// frees them and clears the pointers.
void CreatePhysicsReports();
void ReleasePhysicsReports();

// The lock around the physics memory allocator (a critical-section wrapper).
class MemMutex {
 public:
  void Lock() { m_lock.lock(); }
  void Unlock() { m_lock.unlock(); }

 private:
  std::recursive_mutex m_lock;
};
// The lock around the physics memory allocator, from start-up to exit.
extern MemMutex g_MemMutex;
