/*
 * Enrols and unrolls objects through one shared slot, which each constructor and destructor reads
 * afresh.
 */
#include "core/EntityRegistries.h"

EntityRegistries*& EntityRegistriesSlot() {
  static EntityRegistries* registries = nullptr;
  return registries;
}

UpdatableEntity::UpdatableEntity() {
  // The derived part is not built yet, so enrolling must only store the pointer and not call
  // Update.
  if (EntityRegistries* m = EntityRegistriesSlot()) m->EnrollUpdatable(this);
}
UpdatableEntity::~UpdatableEntity() {
  // May pass an object that was built while the slot was null and so never enrolled.
  if (EntityRegistries* m = EntityRegistriesSlot()) m->UnrollUpdatable(this);
}
DrawableEntity::DrawableEntity() {
  if (EntityRegistries* m = EntityRegistriesSlot()) m->EnrollDrawable(this);
}
DrawableEntity::~DrawableEntity() {
  if (EntityRegistries* m = EntityRegistriesSlot()) m->UnrollDrawable(this);
}
SelfRemovableEntity::SelfRemovableEntity() {
  if (EntityRegistries* m = EntityRegistriesSlot()) m->EnrollSelfRemovable(this);
}
SelfRemovableEntity::~SelfRemovableEntity() {
  if (EntityRegistries* m = EntityRegistriesSlot()) m->UnrollSelfRemovable(this);
}
