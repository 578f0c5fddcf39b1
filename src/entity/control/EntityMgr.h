// The registries of game objects that are not entities but run with the
// game: objects updated once per fixed step (UpdatableEntity), drawn once per
// frame (DrawableEntity) and deleted when they ask for it
// (SelfRemovableEntity). The interfaces enrol an object in their constructor
// and unroll it in their destructor (core/EntityRegistries.h), through the
// game object's EntityMgr.
//
// The step walks the lists on the game worker while the frame walks them on
// the main thread, and objects come and go on either: one lock (re-entrant,
// so a pass may create or delete objects) covers every list change and every
// walk, and a walk skips an object unrolled during it. An object is enrolled
// by its base part before its own constructor has run, and unrolled after
// its own destructor: code that makes or deletes such objects outside the
// registries' passes holds the lock around it (Hold), so that the other
// thread's pass never meets a half-made or half-gone object.
#pragma once

#include <mutex>
#include <vector>

#include "core/EntityRegistries.h"

class EntityMgr : public EntityRegistries {
 public:
  EntityMgr();
  ~EntityMgr();
  EntityMgr(const EntityMgr&) = delete;
  EntityMgr& operator=(const EntityMgr&) = delete;

  void EnrollUpdatable(UpdatableEntity* object) override;
  void EnrollDrawable(DrawableEntity* object) override;
  void EnrollSelfRemovable(SelfRemovableEntity* object) override;
  void UnrollUpdatable(UpdatableEntity* object) override;
  void UnrollDrawable(DrawableEntity* object) override;
  void UnrollSelfRemovable(SelfRemovableEntity* object) override;

  // Every updatable object, then the self-removable ones that ask for it are
  // deleted.
  void Update(float step);
  // Every drawable object, the physics debug geometry, then the debug queues.
  void Draw(float frameTime);
  void DeleteSelfRemovables();

  // The registries' lock, held while objects are made or deleted outside
  // the passes.
  std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock<std::recursive_mutex>(m_lock); }

  size_t UpdatableCount() const;
  size_t DrawableCount() const;
  size_t SelfRemovableCount() const;

 private:
  mutable std::recursive_mutex m_lock;
  std::vector<UpdatableEntity*> m_updatable;
  std::vector<DrawableEntity*> m_drawable;
  std::vector<SelfRemovableEntity*> m_selfRemovable;
  // Bumped by every unroll, so a walk knows when to look again.
  unsigned m_unrolls = 0;
};
