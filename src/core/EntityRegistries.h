// The interfaces of the game objects that are not entities but run with the
// game: objects updated once per fixed step (UpdatableEntity), drawn once per
// frame (DrawableEntity) and deleted when they ask for it
// (SelfRemovableEntity). The interfaces enrol an object in their constructor
// and unroll it in their destructor, through the registries of the running
// game (the game object's EntityMgr, which puts itself in the slot below).
#pragma once

class UpdatableEntity {
 public:
  UpdatableEntity();
  virtual ~UpdatableEntity();
  UpdatableEntity(const UpdatableEntity&) = delete;
  UpdatableEntity& operator=(const UpdatableEntity&) = delete;
  virtual bool Update(float step) = 0;
};

class DrawableEntity {
 public:
  DrawableEntity();
  virtual ~DrawableEntity();
  DrawableEntity(const DrawableEntity&) = delete;
  DrawableEntity& operator=(const DrawableEntity&) = delete;
  virtual void Draw(float frameTime) = 0;
};

class SelfRemovableEntity {
 public:
  SelfRemovableEntity();
  virtual ~SelfRemovableEntity();
  SelfRemovableEntity(const SelfRemovableEntity&) = delete;
  SelfRemovableEntity& operator=(const SelfRemovableEntity&) = delete;
  virtual bool WantsRemoval() = 0;
};

// The lists the interfaces enrol in and unroll from.
class EntityRegistries {
 public:
  virtual void EnrollUpdatable(UpdatableEntity* object) = 0;
  virtual void EnrollDrawable(DrawableEntity* object) = 0;
  virtual void EnrollSelfRemovable(SelfRemovableEntity* object) = 0;
  virtual void UnrollUpdatable(UpdatableEntity* object) = 0;
  virtual void UnrollDrawable(DrawableEntity* object) = 0;
  virtual void UnrollSelfRemovable(SelfRemovableEntity* object) = 0;

 protected:
  ~EntityRegistries() = default;
};

// The registries of the running game; null while no game runs (objects made
// then are enrolled nowhere).
EntityRegistries*& EntityRegistriesSlot();
