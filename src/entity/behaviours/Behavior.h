// The behaviour base (one activity of an entity, a small state machine run
// by the behaviour ability) and the behaviour factory by name.
#pragma once

#include <cstdint>
#include <string>

#include "base/NameFactory.h"

class CEntity;
class EntityArchive;
class XmlNode;
struct CEvent;

class CBehavior {
 public:
  CBehavior() = default;
  virtual ~CBehavior() = default;
  CBehavior(const CBehavior&) = delete;
  CBehavior& operator=(const CBehavior&) = delete;

  virtual void Attach(CEntity* entity) { owner = entity; }
  virtual bool Query() { return false; }
  // True when the behaviour has finished.
  virtual bool Update() { return true; }
  // Takes a newer request of the same type id; the base drops it.
  virtual void Absorb(CBehavior* newer) { delete newer; }
  virtual int OwnerID() const;
  virtual void Start() {}
  virtual void DebugDisplay() {}
  virtual bool HandleEvent(CEvent&) { return false; }
  virtual void Reattach(CEntity* entity) { owner = entity; }
  // The saved-game record, one operation for both directions
  // (EntityArchive::Loading tells which): the base part (class name,
  // interruptible, reserved, type id); a derived class calls its base's
  // Serialize first and then goes through its own fields in their order.
  // A loaded behaviour is made by its class's constructor without arguments
  // (its factory creator with no element), filled here and then re-attached
  // to its owner through Reattach, which also finds the entities it names
  // again by their saved IDs.
  virtual void Serialize(EntityArchive& ar);

  // One step of the playing animation: its root motion goes to the owner,
  // then whether the animation has finished. Without an animation ability
  // the first reports not finished, the second finished.
  bool AnimationStep();
  bool AnimationStepOrDone();
  // Queues the debug label 200 units above the owner.
  void DrawLabelText(const std::string& text) const;

  uint8_t interruptible = 1;
  int reserved = -1;
  int typeId = -1;
  CEntity* owner = nullptr;
  std::string className;
};

// Behaviour creators by name (exact, case-sensitive); a creator takes the
// description's "behavior" node.
class BehaviorFactory : public NameFactory<CBehavior, const XmlNode*> {
 public:
  static BehaviorFactory& Instance();
};

// Registers the behaviours the program has, in their fixed order.
void RegisterStartupBehaviors();

// An empty behaviour of a saved class, by class name, for the saved-game
// reader: "CBehavior" itself, else the factory's creator of that class with
// no element; null for a class the program does not have.
CBehavior* CreateSavedBehavior(const std::string& className);
