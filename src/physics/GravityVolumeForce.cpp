/*
 * Turns a trigger event into one push: the trigger actor's user data is the volume's record, whose
 * direction and strength give the force.
 */
#include "physics/GravityVolumeForce.h"

#include <cmath>

#include "physics/level/LevelVolumes.h"
#include "world/SceneRecords.h"

void GravityForceHandler(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag) {
  auto* row = static_cast<LevelVolumeRecord*>(triggerShape.getActor().userData);
  NxActor& other = otherShape.getActor();
  if (!row || !row->Enabled() || !other.isDynamic() || other.readBodyFlag(NX_BF_KINEMATIC)) return;
  NxVec3 dir(row->F32(LevelVolumeLayout::kKnockDirection), row->F32(LevelVolumeLayout::kKnockDirection + 4),
             row->F32(LevelVolumeLayout::kKnockDirection + 8));
  // A zero direction is left at zero, since normalizing needs a length to divide by.
  if (dir.magnitude() > 0) dir.normalize();
  const NxVec3 force = dir * row->F32(LevelVolumeLayout::kKnockStrength);
  if (!force.isFinite()) return;
  other.addForce(force, NX_FORCE, true);
}
