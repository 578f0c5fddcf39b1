#include "Entity/UpdatableEntity.h"

#include <algorithm>
#include <vector>

// The entity manager's update list (the entity manager itself is not built
// yet): enrolment order, no ownership.
namespace {
std::vector<UpdatableEntity*>& UpdateList() {
  static std::vector<UpdatableEntity*> list;
  return list;
}
}  // namespace

UpdatableEntity::UpdatableEntity() { UpdateList().push_back(this); }

UpdatableEntity::~UpdatableEntity() {
  auto& list = UpdateList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void UpdateUpdatableEntities(float dt) {
  const std::vector<UpdatableEntity*> list = UpdateList();
  for (UpdatableEntity* entity : list) entity->Update(dt);
}
