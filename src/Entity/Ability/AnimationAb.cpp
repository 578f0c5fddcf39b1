/*
 * Gives each person slot an animation ability, made when a pass first meets a record in use with a
 * model instance and dropped when that no longer holds. The update pass takes the slot's requested
 * number, plays that entry and runs the timed commands over the frames the current track last
 * passed. The post-step pass then advances the blender and publishes the pose. One lock guards
 * both the ability table and the requests, which other threads may write.
 */
#include "Entity/Ability/AnimationAb.h"

#include <algorithm>
#include <mutex>

#include "Entity/WorkerGameMgr.h"
#include "core/FileSystem.h"
#include "core/XmlTree.h"
#include "persons/AnimCmd.h"
#include "persons/AnimationMapping.h"
#include "persons/ModelTable.h"
#include "persons/PersonTable.h"

namespace {

// The name without its folders and without everything from its first dot.
std::string BaseName(const std::string& file) {
  // Folders are cut before the dot is searched, so a dot in a folder name does no harm:
  // "a.b/guard.lod.msh" gives "guard".
  const size_t slash = file.find_last_of("/\\");
  std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  const size_t dot = base.find('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

}  // namespace

std::string EntityTypeName(const std::string& modelFile) { return BaseName(modelFile); }

std::string EntityDescriptionFile(const std::string& modelFile) {
  const size_t slash = modelFile.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : modelFile.substr(0, slash + 1);
  return folder + BaseName(modelFile) + ".xml";
}

CAnimationAb::CAnimationAb(int person) : m_blender(&m_owner) {
  m_owner.person = person;
  const PersonRecord* record = m_owner.Person();
  if (!record) return;
  m_owner.FollowPerson();
  m_owner.isPlayer = person == MainHeroPersons[0];
  // The description record names the model (persons of the scene file);
  // otherwise the model the person was created from.
  std::string model = PersonModelFile(*record);
  if (model.empty() && m_owner.Model()) model = m_owner.Model()->file;
  m_owner.typeName = EntityTypeName(model);
  m_owner.descriptionFile = EntityDescriptionFile(model);
  char path[kMaxFileNameLength + 1];
  // Each early return from here on leaves the type name and description file set but m_mapping
  // null, a state that the playing methods and PostStep test for.
  if (!NormalizeConfinedPath(m_owner.descriptionFile.c_str(), path, sizeof path)) return;
  if (!DiskPathExists(path)) return;
  XmlNode* tree = LoadXmlTree(path);
  if (!tree) return;
  if (const XmlNode* mapping = tree->FindByPath("AnimationAb/mapping")) {
    m_mapping = std::make_unique<AnimationMapping>(mapping, &m_owner);
    m_owner.mapping = m_mapping.get();
  }
  tree->Destroy();
  delete tree;
}

// Defined here because the header only forward-declares AnimationMapping, and unique_ptr needs the
// complete type to delete it.
CAnimationAb::~CAnimationAb() = default;

void CAnimationAb::PlayAnimation(const AnimationMappingEntry* entry) {
  if (!entry) return;
  m_owner.playing = entry;
  // The given entry is const, so the cool-down is set on this ability's own entry of the same
  // name. An entry whose name the mapping lacks still plays, without a timer.
  if (AnimationMappingEntry* e = m_mapping ? m_mapping->FindByName(entry->name) : nullptr) {
    e->coolDownStart = GetStepTime()->now;
    e->coolDownDuration = e->coolDownTime;
  }
  m_blender.Play(entry);
}

bool CAnimationAb::PlayAnimation(const std::string& name) {
  const AnimationMappingEntry* entry = m_mapping ? m_mapping->FindByName(name) : nullptr;
  if (!entry) return false;
  PlayAnimation(entry);
  return true;
}

namespace {
// The entries below `node` in document order; the number counts down to the
// one wanted.
const XmlNode* NumberedEntry(const XmlNode* node, int& number) {
  // An element without a name is a group: it is searched but not counted. For children A, a group
  // of B and C, then D, number 2 counts down past A and B and returns C. The number is a reference
  // so that the count carries on across the recursion.
  for (int i = 0; i < node->GetChildCount(); ++i) {
    const XmlNode* child = node->GetChild(i);
    if (!child->FindAttribute("name")) {
      if (const XmlNode* found = NumberedEntry(child, number)) return found;
    } else if (number-- == 0) {
      return child;
    }
  }
  return nullptr;
}
}  // namespace

bool CAnimationAb::PlayAnimationNumber(int number) {
  if (!m_mapping || number < 0 || !m_mapping->Element()) return false;
  const XmlNode* element = NumberedEntry(m_mapping->Element(), number);
  const AnimationMappingEntry* entry = element ? m_mapping->FindEntry(element) : nullptr;
  if (!entry) return false;
  PlayAnimation(entry);
  return true;
}

void CAnimationAb::Update() {
  const AnimationMappingEntry* entry = m_owner.playing;
  const SkeletonAnimator* track = m_blender.Current();
  // Commands need both a playing entry and a current track, since the track supplies the frame
  // range.
  if (!entry || !entry->commands || !track) return;
  entry->commands->owner = &m_owner;
  entry->commands->Run(track->previousFrame, track->currentFrame);
}

void CAnimationAb::PostStep() {
  const PersonRecord* record = m_owner.Person();
  if (!m_mapping || m_owner.isPlayer || !record || !record->inUse) return;
  m_owner.FollowPerson();
  m_blender.Update();
  m_blender.ApplyToInstance();
}

namespace {

struct PersonAbility {
  const PersonRecord* record = nullptr;  // the record the ability was made for
  std::unique_ptr<CAnimationAb> ability;
};
// Made and stepped by the game worker, released by the level load; the two
// never run at once, the lock keeps it so.
std::mutex g_abilitiesLock;
PersonAbility g_abilities[kPersonTableSize];
// Animation numbers asked for each slot, -1 none; taken by the next step.
struct AnimationRequests {
  int number[kPersonTableSize];
  // Static storage starts at zero, which would read as a request for entry 0 in every slot.
  AnimationRequests() {
    for (int& r : number) r = -1;
  }
} g_requests;

// The caller must hold g_abilitiesLock. A different record pointer in the slot means another
// person, so the old ability with its mapping and player is replaced; a person no longer usable
// loses its ability here.
CAnimationAb* AbilityOf(int i) {
  const PersonRecord* record = PersonTable[i];
  PersonAbility& slot = g_abilities[i];
  if (!record || !record->inUse || !record->ModelInstance) {
    slot = PersonAbility();
    return nullptr;
  }
  if (slot.record != record || !slot.ability) {
    slot.record = record;
    slot.ability = std::make_unique<CAnimationAb>(i);
  }
  return slot.ability.get();
}

}  // namespace

void UpdatePersonAnimationAbilities() {
  std::lock_guard<std::mutex> lock(g_abilitiesLock);
  for (int i = 0; i < kPersonTableSize && i < std::max<int>(PersonCount, 0); ++i)
    if (CAnimationAb* ability = AbilityOf(i)) {
      // The request is cleared even if its number names no entry, so it is tried once. While the
      // person has no ability it stays waiting.
      if (g_requests.number[i] >= 0) ability->PlayAnimationNumber(g_requests.number[i]);
      g_requests.number[i] = -1;
      ability->Update();
    }
}

void PostStepPersonAnimationAbilities() {
  std::lock_guard<std::mutex> lock(g_abilitiesLock);
  for (int i = 0; i < kPersonTableSize && i < std::max<int>(PersonCount, 0); ++i)
    if (CAnimationAb* ability = AbilityOf(i)) ability->PostStep();
}

void ReleasePersonAnimationAbilities() {
  std::lock_guard<std::mutex> lock(g_abilitiesLock);
  for (PersonAbility& slot : g_abilities) slot = PersonAbility();
  // Requests are dropped too, or the next person in the slot would play them.
  for (int& r : g_requests.number) r = -1;
}

CAnimationAb* GetPersonAnimationAbility(int person) {
  if (person < 0 || person >= kPersonTableSize) return nullptr;
  std::lock_guard<std::mutex> lock(g_abilitiesLock);
  // This may create the ability. The lock covers the lookup only, not the later use of the
  // returned pointer.
  return AbilityOf(person);
}

bool RequestPersonAnimation(int person, int number) {
  if (person < 0 || person >= kPersonTableSize || number < 0) return false;
  std::lock_guard<std::mutex> lock(g_abilitiesLock);
  // A newer request overwrites one not yet taken.
  g_requests.number[person] = number;
  return true;
}
