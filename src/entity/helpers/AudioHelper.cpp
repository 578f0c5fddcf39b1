/*
 * Keeps weighted sound sets per entity name and starts positioned sounds from them or from a given
 * sound name. LoadSounds must have read an entity's description before PlayEntitySound can find a
 * set for it; ChooseSound then draws the file with the same weighted draw as the animations. Both
 * play calls restart one cool-down, but only PlaySoundAt waits for it. A separate hook gives the
 * sound sources the world position of an entity's bone.
 */
#include "entity/helpers/AudioHelper.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "entity/abilities/AnimationAb.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/helpers/AnimationHelper.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "persons/animation/BasicBlender.h"
#include "persons/animation/SkeletonAnimator.h"
#include "base/files/XmlTree.h"
#include "sound/SoundSources.h"
#include "base/math/MathUtilRandom.h"

namespace {
CAudioHelper* g_audio = nullptr;
constexpr float kCoolDownSeconds = 2.0f;

// The bone's world position in the current track of the entity's animation
// player, for the sound sources that follow it.
bool EntityBonePosition(int32_t entityId, int32_t bone, float out[3]) {
  // Each link of the chain may be absent, so a null is carried down to the single test on the
  // bone. On false, `out` is not written.
  GameMgr* g = game();
  CEntity* e = g && g->m_pEM ? g->m_pEM->GetByID(entityId) : nullptr;
  CAnimationAb* ab = e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  BasicBlender* blender = ab ? ab->Blender() : nullptr;
  const SkeletonAnimator* track = blender ? blender->Current() : nullptr;
  const AnimationBone* b = track ? track->GetBone(bone) : nullptr;
  if (!b) return false;
  // The fourth row of the world matrix holds the translation in the row-vector layout of Direct3D.
  out[0] = b->world._41;
  out[1] = b->world._42;
  out[2] = b->world._43;
  return true;
}

}  // namespace

void RegisterSoundSourceBones() { SoundSourceBonePosition = &EntityBonePosition; }

CAudioHelper* GetAudioHelper() {
  // Created on first use, so the result is not null. A call after ReleaseAudioHelper builds a new
  // helper with no sets loaded.
  if (!g_audio) g_audio = new CAudioHelper;
  return g_audio;
}

void ReleaseAudioHelper() {
  delete g_audio;
  g_audio = nullptr;
}

CAudioHelper::CAudioHelper() {
  // PlaySoundAt refuses unforced sounds while the timer is not running, so it has to be started
  // here; the zero duration adds no initial wait.
  coolDown.running = true;
  coolDown.autoCheck = true;
  coolDown.duration = 0.0f;
  coolDown.startTime = GetStepTime()->now;
}

void CAudioHelper::LoadSounds(const CEntity* entity, const XmlNode* root) {
  if (!entity || !root) return;
  const XmlNode* sound = root->FindChild("Sound");
  // The first description with a "Sound" section wins for a name; later entities of that name
  // reuse its sets. A description without the section records nothing, so a later one can still
  // supply it.
  if (!sound || m_sets.count(entity->GetName())) return;
  SetsOfName& sets = m_sets[entity->GetName()];
  for (int i = 0; i < sound->GetChildCount(); ++i) {
    const XmlNode* setNode = sound->GetChild(i);
    std::string name = setNode->GetName();
    // Set names are stored in lower case, while ChooseSound compares exactly, so callers must ask
    // in lower case. Names differing only in case end up in one set.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    SoundSet& set = sets[name];
    for (int k = 0; k < setNode->GetChildCount(); ++k) {
      const XmlNode* entry = setNode->GetChild(k);
      const XmlAttribute* file = entry->FindAttribute("name");
      // A missing "prob" weighs 0 here, not 1 as in the animation draw. Such an entry can still be
      // chosen if it comes first in the set.
      set.push_back({file ? file->GetValue() : std::string(), ProbAttribute(entry, 0)});
    }
  }
}

const CAudioHelper::SetsOfName* CAudioHelper::FindSets(const std::string& entityName) const {
  const auto it = m_sets.find(entityName);
  return it == m_sets.end() ? nullptr : &it->second;
}

const SoundSetEntry* CAudioHelper::ChooseSound(const std::string& entityName, const std::string& set,
                                               int random) const {
  const SetsOfName* sets = FindSets(entityName);
  if (!sets) return nullptr;
  const auto it = sets->find(set);
  if (it == sets->end() || it->second.empty()) return nullptr;
  std::vector<int> weights;
  for (const SoundSetEntry& e : it->second) weights.push_back(e.weight);
  // The set is known to be non-empty, so the index is never -1. The pointer refers into m_sets and
  // lasts as long as the helper, since a loaded set is not changed again.
  return &it->second[size_t(ChooseByWeight(weights.data(), int(weights.size()), random))];
}

// Does not consult the cool-down, only restarts it, so an entity's sound holds back unforced
// PlaySoundAt calls for the next two seconds. The early returns leave the timer alone.
SoundSource* CAudioHelper::PlayEntitySound(const CEntity* entity, const std::string& set, float maxDistance,
                                           float volume, bool) {
  if (!entity) return nullptr;
  const SoundSetEntry* chosen = ChooseSound(entity->GetName(), set, EngineRand());
  if (!chosen) return nullptr;
  SoundSource* source = GetSoundSource(chosen->file, true, true, false);
  if (!source) return nullptr;
  const D3DXVECTOR3& p = entity->GetPosition();
  const float at[3] = {p.x, p.y, p.z};
  source->SetPlacement(at, 1000.0f, maxDistance, volume);
  source->Play(false, true, false, true);
  source->SetEmitterEntity(entity->GetID(), 0);
  coolDown.expired = false;
  coolDown.duration = kCoolDownSeconds;
  coolDown.startTime = GetStepTime()->now;
  return source;
}

// `force` skips the wait but not the restart at the end, so a forced sound also delays the
// unforced ones after it.
void CAudioHelper::PlaySoundAt(const std::string& sound, const D3DXVECTOR3& point, bool force) {
  if (coolDown.running) {
    if (coolDown.autoCheck) coolDown.Update();
    if (!coolDown.expired && !force) return;
  } else if (!force) {
    return;
  }
  SoundSource* source = GetSoundSource(sound, true, true, false);
  // With no source the cool-down is not restarted, so a failed sound does not block the next one.
  if (!source) return;
  const float at[3] = {point.x, point.y, point.z};
  source->SetPlacement(at, 0.0f, 5000.0f, 1.0f);
  source->Play(false, true, false, true);
  coolDown.Start(kCoolDownSeconds);
}
