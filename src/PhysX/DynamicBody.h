// Game dynamic bodies: the game-side owner of one physics actor (a level
// object made physical, a tool item lying in the world, a broken piece) and
// its owner record, which is the actor's user data. Minimal form until the
// bodies are built: a body owns its record and its actor, releases the actor
// and leaves the world's lists when it is destroyed, and takes contacts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/physx/physx.h"

class GameDynamicBody;

// The owner record of a body; the user data of its actor.
struct GameObject {
  int32_t kind = 0;      // 1 level object, 2 tool item, 6 level object with its own model, 7 crack piece
  int32_t objIndex = 0;  // level object row or tool item index; -1 for debris pieces
  int32_t modelIndex = -1;
  uint32_t lastContactEvents = 0;  // event bits of the latest contact report
  int32_t surface = 0;             // surface material reported by raycasts
  float scale[3] = {1, 1, 1};
  GameDynamicBody* body = nullptr;
  std::string name;
};

class GameDynamicBody {
 public:
  GameDynamicBody();
  virtual ~GameDynamicBody();
  GameDynamicBody(const GameDynamicBody&) = delete;
  GameDynamicBody& operator=(const GameDynamicBody&) = delete;

  // Builds the body's actor for level object `row`; false, with nothing
  // attached, when it cannot (always, until bodies are built from models).
  bool CreateForLevelObject(int32_t row, int32_t hardwareIndex, bool isStatic);
  // Points the actor's user data at the owner record and keeps the actor.
  void bindActor(NxActor* actor);
  // Contact of this body's actor with `other` (events: the pair's bits).
  virtual void onContact(NxActor* other, NxContactPair& pair, NxU32 events);

  GameObject* m_gameObject = nullptr;  // owned
  NxActor* m_actor = nullptr;
  uint32_t m_contactCount = 0;  // contacts taken (diagnostic)
};

// The trigger handler of the actor-group pair (2, 2): moving triggers that
// carry bodies. Nothing until moving triggers exist.
void DynamicBodyTriggerHandler(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status);
