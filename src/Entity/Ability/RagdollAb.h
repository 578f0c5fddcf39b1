// The ragdoll ability (slot 6): builds the person's ragdoll as soon as it is
// available and keeps its bodies kinematic, following the animated
// skeleton, so that a dying person is handed over to physics in the pose it
// has. The contact handler plays the fall sound when a dying body hits the
// ground hard.
// The player's person never becomes a ragdoll: for it the ability keeps the
// same bone bodies as its hit boxes only (kinematic, colliding with
// nothing, met by rays such as the projectiles'), following the pose the
// persons' update gives it, and saves nothing of them.
#pragma once

#include "Entity/Entity.h"
#include "platform/physx/physx.h"

class CRagdollAb : public CAbility {
 public:
  CRagdollAb() { name = "CRagdollAb"; }
  ~CRagdollAb() override;
  void Update() override;
  void Deactivate() override;
  // The saved record; a loaded ragdoll is built again when the entity
  // archive installs the ability (Entity/EntitySaveArchive.cpp).
  void Serialize(EntityArchive& ar) override;

  // Releases and rebuilds the person's ragdoll, kinematic.
  void EnableRagdoll();
  // The name scripts reach EnableRagdoll by.
  void StartRagdoll() { EnableRagdoll(); }
  void DisableRagdoll();
  // Saved-game load: builds the ragdoll of that person again, kinematic.
  void RestoreRagdoll(int person);
  // Hands the ragdoll over to the simulation (ragdoll state 2): the bodies
  // stop following the animation and the drawn model follows them. Builds
  // the ragdoll first when there is none. False without ragdoll bodies.
  bool SwitchToSimulated();

  bool IsRagdollOn() const { return ragdollOn; }
  int GetPersonIndex() const { return personIndex; }

  bool IsHitBodiesOn() const { return hitBodies; }

  bool ragdollOn = false;
  bool startPending = false;
  int personIndex = -1;

 private:
  // The player's hit bodies: built once its person is in the world with a
  // pose, released when it leaves it, moved to the pose every update.
  void UpdateHitBodies(CEntity& player);
  bool hitBodies = false;
  // Builds the person's ragdoll kinematic (when asked) and marks it on.
  void BuildKinematic(int person, bool build);
};

// The contact report's handler for ragdoll bodies: passes start-touch and
// touch events on to RagdollContactHandler.
void RagdollContactFilter(NxActor* ragdollActor, NxActor* otherActor, NxContactPair& pair, NxU32 events);
void RagdollContactHandler(NxActor* ragdollActor, NxActor* otherActor, NxContactPair& pair, NxU32 events);
