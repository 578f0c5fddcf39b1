// Timed animation commands: the attributes of an entry's "AnimCmd" element,
// each one command (sounds, footsteps, speech events, tools, meshes on
// bones, thrown meshes, face morphs, firing, script code), kept in lists by
// frame number. The animation ability runs the commands of the frames the
// playing animation passed during a step, forwards or backwards.
#pragma once

#include <string>
#include <vector>

#include "persons/PersonsHooks.h"

class XmlNode;
struct AnimationOwner;

enum AnimationCommandKind {
  kCmdPlaySound = 0,
  kCmdPlayEventSound = 1,
  kCmdActivateTool = 2,
  kCmdFootstep = 3,
  kCmdScript = 4,
  kCmdAttachMesh = 5,
  kCmdDetachMesh = 6,
  kCmdThrowPhysMesh = 7,
  kCmdPlayMorph = 8,
  kCmdActivateWeapon = 9,
  kCmdActivateIfVisible = 10,
};

constexpr int kAnimationCommandWords = 9;

struct AnimationCommand {
  int type = -1;
  int wordCount = 0;
  std::string words[kAnimationCommandWords];
};

struct AnimationFrameKey {
  int frame = 0;
  std::vector<AnimationCommand> commands;
};

class AnimationCommands {
 public:
  // Every attribute of the element (may be null) as one command.
  explicit AnimationCommands(const XmlNode* element);
  // Name and value are lower-cased; a name holding none of the command
  // words is ignored.
  void AddAttribute(std::string name, std::string value);
  // Runs the commands of every frame f with a <= f < b (a and b swapped
  // when playing backwards); nothing when they are equal.
  void Run(float from, float to);
  void Execute(const AnimationCommand& command);

  // Frame keys in the order their frames first appeared.
  std::vector<AnimationFrameKey> keys;
  AnimationOwner* owner = nullptr;
};

// The sound description of speech events: no name, flags 0, radius 4000,
// volume 1.
void InitEventSound(EventSound* sound);

// The command type of an attribute name (lower case), or -1.
int AnimationCommandType(const std::string& name);
