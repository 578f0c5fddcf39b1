// The animation ability of an entity as the animation code needs it: it
// owns the entity's animation mapping (the "mapping" element of the
// "AnimationAb" section of the entity description) and its animation player,
// plays entries with their cool-down timers, runs the timed commands of the
// playing entry, and in its post-step hook advances the player and
// publishes the pose into the person's model instance. The entity layer is
// not built yet: one ability is made per person from the person's model.
#pragma once

#include <memory>
#include <string>

#include "persons/AnimationOwner.h"
#include "persons/BasicBlender.h"

class AnimationMapping;
struct AnimationMappingEntry;

class CAnimationAb {
 public:
  // Reads the mapping of the person's description (the model's folder and
  // base name with ".xml"); without one the ability has no mapping.
  explicit CAnimationAb(int person);
  ~CAnimationAb();
  CAnimationAb(const CAnimationAb&) = delete;
  CAnimationAb& operator=(const CAnimationAb&) = delete;

  bool HasMapping() const { return m_mapping != nullptr; }
  // Makes the entry current, restarts its cool-down timer and plays it.
  void PlayAnimation(const AnimationMappingEntry* entry);
  // The entry of that name; false when the mapping has none.
  bool PlayAnimation(const std::string& name);
  // Runs the commands of the current entry over the frames the current
  // track passed in its last advance.
  void Update();
  // With a mapping, for an enabled entity that is not the player: the
  // player's step and the published pose.
  void PostStep();
  void CancelBlend() { m_blender.DropBlendTrack(); }
  // The person's animation number n names the n-th entry of its mapping in
  // document order; false when there is no such entry.
  bool PlayAnimationNumber(int number);

  AnimationOwner& Owner() { return m_owner; }
  BasicBlender& Blender() { return m_blender; }
  const AnimationMappingEntry* CurrentEntry() const { return m_owner.playing; }

 private:
  AnimationOwner m_owner;
  std::unique_ptr<AnimationMapping> m_mapping;
  BasicBlender m_blender;
};

// The entity type name and description file of a model file name:
// "models/guard.msh" gives "guard" and "models/guard.xml".
std::string EntityTypeName(const std::string& modelFile);
std::string EntityDescriptionFile(const std::string& modelFile);

// The abilities of the persons, one per person slot, made on the first game
// step that sees the person (the entity layer will own them instead). The
// update runs the commands; the post-step hook the player and the pose.
void UpdatePersonAnimationAbilities();
void PostStepPersonAnimationAbilities();
// Forgets every ability (the persons are released).
void ReleasePersonAnimationAbilities();
// The ability of a person slot, or null (tests and the console).
CAnimationAb* GetPersonAnimationAbility(int person);
// Asks the person's ability to play its animation number `number` at its
// next step (triggers and scripts run on another thread than the step);
// false for a slot outside the person table or a negative number.
bool RequestPersonAnimation(int person, int number);
