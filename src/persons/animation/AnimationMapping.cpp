/*
 * Turns the mapping element of a description into animation entries and keeps the clips they name.
 * The AnimationMapping constructor clones the element and walks the clone; each element with a
 * name becomes an entry, found later by its node or by its name, and its clip path is registered
 * with the holder under the owner's type. No clip is read at that point: GetClip loads it on the
 * first request that asks for loading. Registration therefore has to come before any request for
 * the same type and name.
 */
#include "persons/animation/AnimationMapping.h"

#include <boost/lexical_cast.hpp>
#include <cstdlib>

#include "base/log/LogMgr.h"
#include "base/files/ConfigFile.h"
#include "base/files/XmlTree.h"
#include "persons/animation/AnimCmd.h"
#include "persons/animation/AnimationClip.h"
#include "persons/animation/AnimationOwner.h"

namespace {

const char* const kHolderSource = ".\\Entity\\Ability\\Animation\\AnimationHolder";
const char* const kMappingSource = ".\\Entity\\Ability\\Animation\\AnimationMapping";

const std::string* Attribute(const XmlNode* node, const char* name) {
  const XmlAttribute* a = node->FindAttribute(name);
  return a ? &a->GetValue() : nullptr;
}

// Absent: the value stays; present: strict conversion of a number text, else bad.
void ReadInt(const XmlNode* node, const char* name, int& value, int bad) {
  const std::string* text = Attribute(node, name);
  if (!text) return;
  int v;
  // The conversion runs only for a number text, and v is read only when it succeeded. "12" gives
  // 12; a number too large for an int gives bad.
  value = IsNumberString(*text) && boost::conversion::try_lexical_convert(*text, v) ? v : bad;
}

void ReadFloat(const XmlNode* node, const char* name, float& value, float bad) {
  const std::string* text = Attribute(node, name);
  if (!text) return;
  value = ParseFloatOr(*text, bad);
}

// An absent attribute and an unusable one can end differently: a missing spinelookat keeps the
// entry's false, while "yes" gives the true that Load passes as bad.
void ReadBool(const XmlNode* node, const char* name, bool& value, bool bad) {
  const std::string* text = Attribute(node, name);
  if (!text) return;
  value = ParseBoolOrDefault(*text, bad, kMappingSource, __LINE__, name);
}

// atof, as these two attributes are read; a text that is no number at all
// gives 0 as before, and a warning row says why the animation stands still.
void ReadAtof(const XmlNode* node, const char* name, const std::string& entry, float& value) {
  const std::string* text = Attribute(node, name);
  if (!text) return;
  value = float(std::atof(text->c_str()));
  if (!IsNumberString(*text))
    LogWrite(3, LogFormat("animation \"%s\": %s \"%s\" is not a number (0 used)", entry.c_str(), name, text->c_str()),
             kMappingSource, __LINE__);
}

}  // namespace

bool ParseBoolOrDefault(const std::string& text, bool defaultValue, const char*, int, const char*) {
  if (text == "0") return false;
  if (text == "1") return true;
  return defaultValue;
}

// --- markers --------------------------------------------------------------

AnimationMarkerList::AnimationMarkerList(const XmlNode* element) {
  if (!element) return;
  for (int i = 0; i < element->GetChildCount(); ++i) {
    const XmlNode* child = element->GetChild(i);
    AnimationMarker m;
    m.name = child->GetName();
    if (const std::string* bone = Attribute(child, "bone")) m.bone = *bone;
    const std::string* start = Attribute(child, "start");
    const std::string* end = Attribute(child, "end");
    // A marker without both ends of its window is dropped; the attributes below are optional and
    // keep their defaults.
    if (!start || !end) continue;
    m.start = float(std::atof(start->c_str()));
    m.end = float(std::atof(end->c_str()));
    if (const std::string* t = Attribute(child, "tool_start")) m.toolStart = float(std::atof(t->c_str()));
    if (const std::string* t = Attribute(child, "tool_end")) m.toolEnd = float(std::atof(t->c_str()));
    if (const std::string* t = Attribute(child, "push_multiplier")) m.pushMultiplier = float(std::atof(t->c_str()));
    markers.push_back(m);
  }
}

// As the end is exclusive, windows 10..20 and 20..30 never overlap: time 20 belongs to the second.
// The result points into the markers vector, so changing that vector invalidates it.
const AnimationMarker* AnimationMarkerList::FindActive(const std::string& name, float time) const {
  for (const AnimationMarker& m : markers)
    if (m.name == name && m.start <= time && time < m.end) return &m;
  return nullptr;
}

// --- entries and the mapping ----------------------------------------------

AnimationMappingEntry::AnimationMappingEntry() = default;
// Defined here because unique_ptr needs the full types of the commands and markers to delete them,
// and the header only declares AnimationCommands.
AnimationMappingEntry::~AnimationMappingEntry() = default;

// The entries are keyed by nodes of the clone, so FindEntry finds nothing for a node of the
// caller's own element. The path must be read before Load, which builds every clip path from it.
AnimationMapping::AnimationMapping(const XmlNode* mapping, AnimationOwner* owner) {
  m_tree = XmlNode::Clone(mapping);
  if (!m_tree) return;
  if (const std::string* path = Attribute(m_tree, "path")) m_path = *path;
  Load(m_tree, owner);
}

AnimationMapping::~AnimationMapping() {
  m_entries.clear();
  if (m_tree) {
    m_tree->Destroy();
    delete m_tree;
  }
}

void AnimationMapping::Load(const XmlNode* parent, AnimationOwner* owner) {
  for (int i = 0; i < parent->GetChildCount(); ++i) {
    const XmlNode* child = parent->GetChild(i);
    const std::string* name = Attribute(child, "name");
    if (!name) {
      // An element without a name is a group: its children are read as if they stood here, at any
      // depth, and it adds nothing to the clip path.
      Load(child, owner);
      continue;
    }
    auto entry = std::make_unique<AnimationMappingEntry>();
    entry->name = *name;
    GetAnimationHolder()->Register(owner, entry->name, m_path + "/" + entry->name + ".anim");
    ReadInt(child, "prob", entry->probability, 1);
    // "end" is tested first because ReadInt would take it for a bad number and store -1. An absent
    // attribute also leaves -1.
    if (const std::string* loop = Attribute(child, "loop"); loop && *loop == "end")
      entry->loopTo = -2;
    else
      ReadInt(child, "loop", entry->loopTo, -1);
    ReadInt(child, "start", entry->start, -1);
    ReadInt(child, "end", entry->end, -1);
    ReadFloat(child, "lookat", entry->lookAt, 0.0f);
    ReadBool(child, "spinelookat", entry->spineLookAt, true);
    ReadBool(child, "headlookat", entry->headLookAt, true);
    ReadBool(child, "exit", entry->exit, false);
    ReadFloat(child, "cool_down", entry->coolDownTime, 0.0f);
    ReadAtof(child, "speed", entry->name, entry->speed);
    ReadAtof(child, "blend_time", entry->name, entry->blendTime);
    ReadBool(child, "blend_enable", entry->blendEnable, true);
    ReadBool(child, "ignore_action", entry->ignoreAction, false);
    ReadBool(child, "not_visible", entry->notVisible, false);
    ReadBool(child, "not_stop_sounds", entry->notStopSounds, false);
    ReadBool(child, "not_start_action", entry->notStartAction, false);
    ReadBool(child, "door_active", entry->doorActive, false);
    // Running and measured whenever an entry is chosen, so that it counts
    // as expired once its cool-down has passed.
    entry->coolDown.autoCheck = true;
    // Needs cool_down to have been read above, since the timer starts with that time.
    entry->coolDown.Start(entry->coolDownTime);
    if (const XmlNode* commands = child->FindChild("AnimCmd"))
      entry->commands = std::make_unique<AnimationCommands>(commands);
    if (const XmlNode* markers = child->FindChild("marker"))
      entry->markers = std::make_unique<AnimationMarkerList>(markers);
    // Entries that share a name all stay reachable by node, but by name only the last one read is
    // found.
    m_entries[child] = std::move(entry);
    m_names[*name] = child;
  }
}

const AnimationMappingEntry* AnimationMapping::FindEntry(const XmlNode* element) const {
  auto it = m_entries.find(element);
  return it == m_entries.end() ? nullptr : it->second.get();
}

AnimationMappingEntry* AnimationMapping::FindByName(const std::string& name) {
  auto it = m_names.find(name);
  if (it == m_names.end()) return nullptr;
  auto e = m_entries.find(it->second);
  return e == m_entries.end() ? nullptr : e->second.get();
}

const AnimationMappingEntry* AnimationMapping::FindByName(const std::string& name) const {
  // The cast is harmless because the other overload only looks things up.
  return const_cast<AnimationMapping*>(this)->FindByName(name);
}

// --- the clip cache -------------------------------------------------------

void AnimationHolder::Register(const AnimationOwner* owner, const std::string& name, const std::string& path) {
  if (!owner) return;
  auto& type = m_types[owner->typeName];
  // Keeps the existing slot along with a clip it may already hold, so another entity of the type
  // does not cause a reload.
  if (type.count(name)) return;
  type[name].path = path;
}

// Without load the returned slot may have no clip yet. Map nodes do not move, so the slot pointer
// stays good until the slot is erased or the holder is cleared.
AnimationHolder::Slot* AnimationHolder::GetClip(const AnimationOwner* owner, const std::string& name, bool load) {
  if (!owner) return nullptr;
  auto type = m_types.find(owner->typeName);
  if (type == m_types.end()) return nullptr;
  auto it = type->second.find(name);
  if (it == type->second.end()) return nullptr;
  Slot& slot = it->second;
  if (load && !slot.clip) {
    slot.clip = std::make_unique<AnimationClip>();
    if (!slot.clip->LoadFromFile(slot.path.c_str())) {
      LogWrite(1, LogFormat("missing animation ( %s | %s )", slot.path.c_str(), owner->descriptionFile.c_str()),
               kHolderSource, __LINE__);
      // Erased after the log row, which still reads the slot's path. Later requests return null
      // without trying the disk again until the name is registered anew.
      type->second.erase(it);
      return nullptr;
    }
  }
  return &slot;
}

// Destroys the clips too, so slot and clip pointers handed out before are no longer valid.
void AnimationHolder::Clear() { m_types.clear(); }

AnimationHolder* GetAnimationHolder() {
  static AnimationHolder holder;
  return &holder;
}
