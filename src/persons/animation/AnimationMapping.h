// The animations an entity can play, read from the "mapping" element of the
// "AnimationAb" section of its description: per entry the clip file, frame
// range, loop rule, speed, blending, look-at switches, timed commands and
// named markers. AnimationHolder caches the clip of every animation file for
// the program's run, shared by all entities of the same type, and loads a
// clip on its first request.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/AlarmTimer.h"

class AnimationClip;
class AnimationCommands;
class XmlNode;
struct AnimationOwner;

struct AnimationMarker {
  std::string name;
  std::string bone;
  float start = 0, end = 0;
  float toolStart = -30.0f, toolEnd = 180.0f;
  float pushMultiplier = 1.0f;
};

class AnimationMarkerList {
 public:
  // The children of a "marker" element, in document order.
  explicit AnimationMarkerList(const XmlNode* element);
  // The first marker of exactly this name whose window holds the time
  // (start <= time < end), or null.
  const AnimationMarker* FindActive(const std::string& name, float time) const;
  std::vector<AnimationMarker> markers;
};

struct AnimationMappingEntry {
  AnimationMappingEntry();
  ~AnimationMappingEntry();
  std::string name;
  int probability = 1;
  int loopTo = -1;
  int start = -1;
  int end = -1;
  float speed = 1.0f;
  float lookAt = 0.0f;
  bool spineLookAt = false;
  bool headLookAt = true;
  bool exit = false;
  bool blendEnable = true;
  bool ignoreAction = false;
  bool notVisible = false;
  bool doorActive = false;
  bool notStartAction = false;
  bool notStopSounds = false;
  float blendTime = 0.2f;
  float coolDownTime = 0.0f;
  // The cool-down timer: started at creation, restarted on every play.
  CAlarmTimer coolDown;
  std::unique_ptr<AnimationCommands> commands;
  std::unique_ptr<AnimationMarkerList> markers;
};

class AnimationMapping {
 public:
  // Copies the mapping element, reads "path" and every entry.
  AnimationMapping(const XmlNode* mapping, AnimationOwner* owner);
  ~AnimationMapping();
  AnimationMapping(const AnimationMapping&) = delete;
  AnimationMapping& operator=(const AnimationMapping&) = delete;

  const AnimationMappingEntry* FindEntry(const XmlNode* element) const;
  const AnimationMappingEntry* FindByName(const std::string& name) const;
  AnimationMappingEntry* FindByName(const std::string& name);
  const std::string& Path() const { return m_path; }
  const XmlNode* Element() const { return m_tree; }

 private:
  void Load(const XmlNode* parent, AnimationOwner* owner);

  XmlNode* m_tree = nullptr;
  std::string m_path;
  std::map<const XmlNode*, std::unique_ptr<AnimationMappingEntry>> m_entries;
  std::map<std::string, const XmlNode*> m_names;
};

class AnimationHolder {
 public:
  struct Slot {
    std::string path;
    std::unique_ptr<AnimationClip> clip;
  };
  // Records the clip path of the owner's type under the animation name
  // unless that type already has it (the first registration wins).
  void Register(const AnimationOwner* owner, const std::string& name, const std::string& path);
  // The slot of the owner's type and name, or null; with load set, a slot
  // without a clip loads it first (a failed load removes the slot).
  Slot* GetClip(const AnimationOwner* owner, const std::string& name, bool load);
  // Forgets every type (tests).
  void Clear();

 private:
  std::map<std::string, std::map<std::string, Slot>> m_types;
};

// The program's holder, created on first use.
AnimationHolder* GetAnimationHolder();

// "0" and "1" give false and true; anything else the default. The last
// three arguments only name the caller.
bool ParseBoolOrDefault(const std::string& text, bool defaultValue, const char* sourceFile, int line,
                        const char* keyName);
