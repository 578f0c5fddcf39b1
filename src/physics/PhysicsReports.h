// The scene's contact, contact-modify and trigger reports. They turn the
// SDK's callbacks into calls of the physics world's 24 x 24 handler tables,
// keyed by the actor groups of the two actors, and into the per-body contact
// handling of game bodies and ragdoll bodies. The SDK calls them while it
// fetches results, on the fetching thread (the game worker).
#pragma once

#include "platform/physx/physx.h"

class Physics;

class ContactReport : public NxUserContactReport {
 public:
  explicit ContactReport(Physics& world) : m_world(world) {}
  void onContactNotify(NxContactPair& pair, NxU32 events) override;

 private:
  Physics& m_world;
};

// Clamps the impulse of every submitted contact: minimum "mult1" x e,
// maximum "mult2" x e x e, e the length of the constraint's error vector.
class ContactModify : public NxUserContactModify {
 public:
  bool onContactConstraint(NxU32& changeFlags, const NxShape* shape0, const NxShape* shape1, NxU32 featureIndex0,
                           NxU32 featureIndex1, NxContactCallbackData& data) override;
};

class TriggerReport : public NxUserTriggerReport {
 public:
  explicit TriggerReport(Physics& world) : m_world(world) {}
  void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status) override;

 private:
  Physics& m_world;
};
