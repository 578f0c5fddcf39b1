// The ragdoll ability (slot 6, every person but the player): builds the
// person's ragdoll as soon as it is available and keeps its bodies
// kinematic, following the animated skeleton, so that a dying person is
// handed over to physics in the pose it has. The contact handler plays the
// fall sound when a dying body hits the ground hard.
#pragma once

#include "entity/Entity.h"
#include "platform/physx/physx.h"

class CRagdollAb : public CAbility {
 public:
  CRagdollAb() { name = "CRagdollAb"; }
  ~CRagdollAb() override;
  void Update() override;
  void Deactivate() override;
  // The saved record; a loaded ragdoll is built again when the entity
  // archive installs the ability (entity/EntitySaveArchive.cpp).
  void Serialize(EntityArchive& ar) override;

  // Releases and rebuilds the person's ragdoll, kinematic.
  void EnableRagdoll();
  // The name scripts reach EnableRagdoll by.
  void StartRagdoll() { EnableRagdoll(); }
  void DisableRagdoll();
  // Saved-game load: builds the ragdoll of that person again, kinematic.
  void RestoreRagdoll(int person);
  // A saved game's simulated ragdoll, its bodies already where they lay: the
  // person is dying again and posed from its bodies, and the entity stands
  // where its root body lies (the person record's place is the model's
  // origin while the bodies pose it).
  void ResumeSimulated();
  // Hands the ragdoll over to the simulation (ragdoll state 2): the bodies
  // stop following the animation and the drawn model follows them. Builds
  // the ragdoll first when there is none. False without ragdoll bodies.
  bool SwitchToSimulated();

  bool IsRagdollOn() const { return ragdollOn; }
  int GetPersonIndex() const { return personIndex; }

  bool ragdollOn = false;
  bool startPending = false;
  int personIndex = -1;

 private:
  // Builds the person's ragdoll kinematic (when asked) and marks it on.
  void BuildKinematic(int person, bool build);
};

// The contact report's handler for ragdoll bodies: passes start-touch and
// touch events on to RagdollContactHandler.
void RagdollContactFilter(NxActor* ragdollActor, NxActor* otherActor, NxContactPair& pair, NxU32 events);
void RagdollContactHandler(NxActor* ragdollActor, NxActor* otherActor, NxContactPair& pair, NxU32 events);
