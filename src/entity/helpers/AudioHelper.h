// NPC sounds: named weighted sound sets read from the "Sound" section of an
// entity description (once per entity name), played at an entity for the
// speaker brain, and single sounds played at a point under one shared
// two-second cool-down.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/AlarmTimer.h"
#include "base/winapi/d3dx_math.h"

class CEntity;
class SoundSource;
class XmlNode;

struct SoundSetEntry {
  std::string file;
  int weight = 0;
};

class CAudioHelper {
 public:
  using SoundSet = std::vector<SoundSetEntry>;
  using SetsOfName = std::map<std::string, SoundSet>;

  CAudioHelper();
  void LoadSounds(const CEntity* entity, const XmlNode* root);
  SoundSource* PlayEntitySound(const CEntity* entity, const std::string& set, float maxDistance, float volume,
                               bool force);
  void PlaySoundAt(const std::string& sound, const D3DXVECTOR3& point, bool force);

  // The sets of an entity name, null when none were read.
  const SetsOfName* FindSets(const std::string& entityName) const;
  // The file drawn from a set (the shared-end weighted draw), null when the
  // set is missing or empty.
  const SoundSetEntry* ChooseSound(const std::string& entityName, const std::string& set, int random) const;

  CAlarmTimer coolDown;

 private:
  std::map<std::string, SetsOfName> m_sets;
};

CAudioHelper* GetAudioHelper();
void ReleaseAudioHelper();
// Lets the sound sources follow the bones of entities (start-up).
void RegisterSoundSourceBones();
