/*
 * Creates a static box actor for each level volume row of the wanted kinds and files it in the
 * matching list of the physics world. The public builders hand Build a small table of kinds with
 * their groups and flags; Build walks the rows, gets the actor from CreateVolumeActor and applies
 * the table entry. The lists are only appended to, so a second call adds a second set of actors.
 */
#include "physics/level/LevelVolumeActors.h"

#include <initializer_list>
#include <vector>

#include "physics/level/LevelVolumes.h"
#include "physics/Physics.h"
#include "world/SceneRecords.h"

namespace {

struct VolumeActorKind {
  int32_t kind;
  bool activeOnly;     // inactive rows get no actor
  const char* name;    // trigger name, null for the blocking zones
  uint16_t shapeGroup;
  uint16_t actorGroup;
  bool allShapes;      // trigger flags on every shape (else shape 0 only)
  bool passive;        // no collision, raycasts or response
};

// Trigger names live for the program, so actor names stay valid.
const char* const kWater = "water";
const char* const kLadder = "ladder";
const char* const kGravity = "gravity";
const char* const kDamage = "damage zone";

void Build(std::initializer_list<VolumeActorKind> kinds, std::vector<NxActor*>& list) {
  for (size_t j = 0; j < LevelVolumeRecords.size(); ++j) {
    LevelVolumeRecord& row = LevelVolumeRecords[j];
    const VolumeActorKind* match = nullptr;
    for (const VolumeActorKind& k : kinds)
      if (row.kind == k.kind) match = &k;
    if (!match) continue;
    const VolumeActorKind& k = *match;
    // Two states count here: CreateVolumeActor refuses a row that is Disabled(), while one that is
    // merely not Enabled() still gets an actor unless activeOnly is set.
    if (k.activeOnly && !row.Enabled()) continue;
    NxActor* actor = CreateVolumeActor(int(j), 1);
    if (!actor) continue;
    if (k.name) actor->setName(k.name);
    const NxU32 count = actor->getNbShapes();
    NxShape* const* shapes = actor->getShapes();
    for (NxU32 i = 0; i < count; ++i) shapes[i]->setGroup(k.shapeGroup);
    // Only kinds with a name become triggers; the blocking zones keep their shape flags.
    if (k.name) {
      for (NxU32 i = 0; i < (k.allShapes ? count : 1u); ++i) {
        shapes[i]->setFlag(NX_TRIGGER_ENABLE, true);
        if (k.passive)
          for (NxShapeFlag f : {NX_SF_DISABLE_COLLISION, NX_SF_DISABLE_RAYCASTING, NX_SF_DISABLE_RESPONSE})
            shapes[i]->setFlag(f, true);
      }
    }
    actor->setGroup(k.actorGroup);
    // A kind 4 row that is switched off still gets its actor, with collision disabled. Kind 19
    // rows do not get this flag.
    if (k.kind == 4 && !row.Enabled()) actor->raiseActorFlag(NX_AF_DISABLE_COLLISION);
    list.push_back(actor);
    // The actor keeps the row's address, so the row must not move while the actor is in use.
    actor->userData = &row;
  }
}

}  // namespace

void CreateVolumeBodiesKind19And4(Physics& w) {
  Build({{19, false, nullptr, 21, kActorGroupVolumeBody19, false, false},
         {4, false, nullptr, 25, kActorGroupVolumeBody4, false, false}},
        w.m_volumeBodies);
}
void CreateVolumeBodiesKind21(Physics& w) {
  Build({{21, true, nullptr, 22, kActorGroupVolumeBody21, false, false}}, w.m_volumeBodies);
}
void CreateVolumeBodiesKind23(Physics& w) {
  Build({{23, true, nullptr, 28, kActorGroupVolumeBody23, false, false}}, w.m_volumeBodies);
}
void CreateWaterTriggers(Physics& w) {
  Build({{5, false, kWater, 23, kActorGroupWater, false, false}}, w.m_waterTriggers);
}
void CreateLadderTriggers(Physics& w) {
  // Ladder, gravity and damage triggers share shape group 24; their actor groups tell them apart.
  Build({{3, false, kLadder, 24, kActorGroupLadder, true, true}}, w.m_ladderTriggers);
}
void CreateGravityTriggers(Physics& w) {
  Build({{0, false, kGravity, 24, kActorGroupGravity, true, true}}, w.m_gravityTriggers);
}
void CreateDamageZoneTriggers(Physics& w) {
  Build({{9, false, kDamage, 24, kActorGroupDamage, true, true}}, w.m_damageTriggers);
}

void CreateVolumeActors(Physics& w) {
  CreateVolumeBodiesKind19And4(w);
  CreateVolumeBodiesKind21(w);
  CreateVolumeBodiesKind23(w);
  CreateWaterTriggers(w);
  CreateLadderTriggers(w);
  CreateGravityTriggers(w);
  CreateDamageZoneTriggers(w);
}
