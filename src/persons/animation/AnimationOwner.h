// What the animation code reads of the entity it animates: the person it
// drives, where the entity stands and faces, its type and description names,
// and what its other abilities tell the animation player (the entry playing,
// the perceived target, the player's position). The entity layer keeps these
// fields current before each animation step; tests fill them directly.
#pragma once

#include <string>

class AnimationMapping;
class SkeletonAnimator;
struct AnimationMappingEntry;
struct PersonRecord;
struct ModelRecord;

// The inventory's current item as the firing command uses it.
struct AnimationFireItem {
  std::string fireBone;       // bone of the animator the shots leave from
  float muzzle[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // muzzle offset from that bone
  int pellets = 1;
  int spread = 0;             // whole degrees
  float damage = 0.0f;
  int flashModel = -1;
  float flashScale = 1.0f;
  std::string shotPhrase;     // empty: none
};

struct AnimationOwner {
  int person = -1;              // index in the person table, -1 none
  float position[3] = {0, 0, 0};  // centimetres
  float heading = 0.0f;           // radians
  bool isPlayer = false;
  // The entity type name (base name of the person's model file or its
  // override name) and the description file name (model folder and base
  // name with ".xml").
  std::string typeName;
  std::string descriptionFile;
  // The animation ability's mapping and the entry it plays (may be null).
  AnimationMapping* mapping = nullptr;
  const AnimationMappingEntry* playing = nullptr;
  // The perception ability's current target, when it has one.
  bool hasTarget = false;
  bool targetIsPlayer = false;
  float targetPosition[3] = {0, 0, 0};
  // The point the perception ability perceives its target at.
  float perceivedTargetPoint[3] = {0, 0, 0};
  // The current track of the owner's animation player and the current item.
  const SkeletonAnimator* animator = nullptr;
  const AnimationFireItem* currentItem = nullptr;
  // The player entity's position (centimetres), when a player exists.
  bool hasPlayer = false;
  float playerPosition[3] = {0, 0, 0};

  // The person record, or null for an index outside the table.
  PersonRecord* Person() const;
  // The person's model (its model index), or null.
  ModelRecord* Model() const;
  // Copies position and heading from the person record (when it exists).
  void FollowPerson();
};
