/*
 * Keeps three lists of enrolled objects and runs the update, draw and removal passes over them.
 * Update and Draw walk a copy of their list under the recursive lock, so an object's own code can
 * enrol or unroll others on the same thread. The unroll counter tells a walk when its copy may
 * hold objects that are gone. The update and draw lists do not own their objects; self-removable
 * ones are deleted here, in Update or when the manager is destroyed.
 */
#include "entity/control/EntityMgr.h"

#include <algorithm>

#include "base/log/LogMgr.h"
#include "core/ConsoleVars.h"
#include "entity/helpers/WaypointSearch.h"
#include "physics/DebugDraw.h"
#include "core/PhysicsSwitch.h"

namespace {

template <class T>
bool Contains(const std::vector<T*>& list, const T* object) {
  return std::find(list.begin(), list.end(), object) != list.end();
}

template <class T>
bool RemoveAll(std::vector<T*>& list, const T* object) {
  // std::remove moves the kept pointers forward and returns the new end, so an unchanged end means
  // the object was not in the list. Duplicates go together.
  const auto end = std::remove(list.begin(), list.end(), object);
  if (end == list.end()) return false;
  list.erase(end, list.end());
  return true;
}

}  // namespace

EntityMgr::EntityMgr() { ENGINE_LOG(2, "Creating EntityMgr"); }

EntityMgr::~EntityMgr() {
  ENGINE_LOG(2, "Destroying EntityMgr");
  // DeleteSelfRemovables takes the same lock again, which works because it is recursive.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_selfRemovable.empty()) {
    ENGINE_LOG(3, "SelfRemovableEntities list contains [%d] elements", int(m_selfRemovable.size()));
    DeleteSelfRemovables();
  }
}

void EntityMgr::EnrollUpdatable(UpdatableEntity* object) {
  if (!object) {
    ENGINE_LOG(3, "Can't enroll empty updatable entity");
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Enrolling twice is not filtered: the object would be updated twice a step, and one unroll
  // removes both entries.
  m_updatable.push_back(object);
}

void EntityMgr::EnrollDrawable(DrawableEntity* object) {
  if (!object) {
    ENGINE_LOG(3, "Can't enroll empty drawable entity");
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_drawable.push_back(object);
}

void EntityMgr::EnrollSelfRemovable(SelfRemovableEntity* object) {
  if (!object) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_selfRemovable.push_back(object);
}

void EntityMgr::UnrollUpdatable(UpdatableEntity* object) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!RemoveAll(m_updatable, object)) {
    ENGINE_LOG(3, "Can't unroll not enrolled updatable entity");
    return;
  }
  ++m_unrolls;
}

void EntityMgr::UnrollDrawable(DrawableEntity* object) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!RemoveAll(m_drawable, object)) {
    ENGINE_LOG(3, "Can't unroll not enrolled drawable entity");
    return;
  }
  ++m_unrolls;
}

void EntityMgr::UnrollSelfRemovable(SelfRemovableEntity* object) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (RemoveAll(m_selfRemovable, object)) ++m_unrolls;
}

void EntityMgr::Update(float step) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // A copy to walk: an update may enrol or unroll objects. One that was
  // unrolled meanwhile is not called.
  const std::vector<UpdatableEntity*> walk = m_updatable;
  // The list is searched only once the counter has moved. If A's update unrolls B, the counter
  // goes from 0 to 1, B is no longer found in the list and is skipped. Objects enrolled during the
  // walk wait for the next step.
  const unsigned unrolls = m_unrolls;
  for (UpdatableEntity* object : walk)
    if (m_unrolls == unrolls || Contains(m_updatable, object)) object->Update(step);
  // Gathered first, because deleting an object can change m_selfRemovable while it is being
  // walked.
  std::vector<SelfRemovableEntity*> finished;
  for (SelfRemovableEntity* object : m_selfRemovable)
    if (object->WantsRemoval()) finished.push_back(object);
  // Deleting one object may already have destroyed another that is waiting here, so each is looked
  // up again before its delete.
  for (SelfRemovableEntity* object : finished)
    if (Contains(m_selfRemovable, object)) {
      delete object;
      // Takes out the pointer if the destructor did not unroll it; only the address is compared.
      RemoveAll(m_selfRemovable, object);
    }
}

void EntityMgr::Draw(float frameTime) {
  {
    // The inner block releases the lock before the debug geometry is drawn.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::vector<DrawableEntity*> walk = m_drawable;
    const unsigned unrolls = m_unrolls;
    for (DrawableEntity* object : walk)
      if (m_unrolls == unrolls || Contains(m_drawable, object)) object->Draw(frameTime);
  }
  if (cv::pdebug) DrawWaypointGraph();
  // The scene's debug geometry while the world visualises, then the queues.
  if (PhysicsEnabled()) DrawPhysicsDebug();
  else GetDebugDraw()->Flush();
}

void EntityMgr::DeleteSelfRemovables() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The front is read afresh each round, since a destructor may remove or enrol other objects.
  while (!m_selfRemovable.empty()) {
    SelfRemovableEntity* first = m_selfRemovable.front();
    delete first;
    // A destructor that did not unroll would loop for ever.
    RemoveAll(m_selfRemovable, first);
  }
}

size_t EntityMgr::UpdatableCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_updatable.size();
}
size_t EntityMgr::DrawableCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_drawable.size();
}
size_t EntityMgr::SelfRemovableCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_selfRemovable.size();
}
