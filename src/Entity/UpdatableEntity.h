// Objects updated once per game step through the entity manager's update
// list: the constructor enrols the object, the destructor removes it.
#pragma once

class UpdatableEntity {
 public:
  UpdatableEntity();
  virtual ~UpdatableEntity();
  UpdatableEntity(const UpdatableEntity&) = delete;
  UpdatableEntity& operator=(const UpdatableEntity&) = delete;
  virtual bool Update(float dt) = 0;
};

// Runs Update of every enrolled object in enrolment order (the game step).
void UpdateUpdatableEntities(float dt);
