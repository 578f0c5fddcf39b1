/*
 * Turns file names built from a folder and fixed patterns into registered voices, and plays the
 * menu's own set. LoadPersonSoundSet derives its paths through the two path helpers and writes
 * voice indices into tables the caller owns, with -1 where a file gave no voice. LoadMenuSounds
 * fills MenuSoundIds, which PlayMenuSound and ApplyMenuSoundsVolume then read, so it has to run
 * before either has an effect. Loading and playing do nothing while SoundEnabled is clear.
 */
#include "sound/SoundSets.h"

#include <cstdio>

#include "sound/SoundDevice.h"
#include "sound/VoiceTable.h"

int32_t MenuSoundIds[64] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Until the surface materials are loaded: every material number, each with
// steps from the "global" folder.
std::vector<StepSoundMaterial> StepSoundMaterials = [] {
  std::vector<StepSoundMaterial> all;
  for (int32_t n = 0; n < 64; ++n) all.push_back({"default", n, true});
  return all;
}();

namespace {

const char* const kMenuSoundFiles[13] = {
    "sounds/menu/cancel2.wav",  "sounds/menu/Bott1.wav",    "sounds/menu/Bott2.wav",
    "sounds/menu/Bott2.wav",    "sounds/menu/galka_on.wav", "sounds/menu/galka_off.wav",
    "sounds/menu/line1.wav",    "sounds/menu/line2.wav",    "sounds/menu/click1.wav",
    "sounds/menu/08x_Base_Panel_off.wav", "sounds/menu/08x_Map_on.wav", "sounds/menu/08x_Map_off.wav",
    "sounds/menu/scream.wav"};

int32_t RegisterPersonSound(const std::string& name, const float position[3]) {
  D3DXVECTOR3 p(position[0], position[1], position[2]);
  const int32_t v = RegisterSound(name.c_str(), 1000.0f, 2500.0f, 0, 1, &p, 0, 1, 1, 0, 0);
  if (SoundVoice* voice = GetSoundVoice(v)) voice->CutPending = 1;
  return v;
}

std::string Numbered(const char* pattern, int n) {
  char name[32];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

// Counts only up to the first -1: voices 5, 7, -1, 9 give 2, and the 9 is left out.
void CountLeading(PersonCryGroup& g) {
  g.count = 0;
  while (g.count < 4 && g.voices[g.count] != -1) ++g.count;
}

}  // namespace

// With the name "wood", both "a/steps/global" and "a/steps" become "a/steps/wood/". A path without
// "/steps" comes back unchanged.
std::string SetStepsSubfolder(const std::string& path, const std::string& name) {
  const size_t at = path.find("/steps");
  if (at == std::string::npos) return path;
  const size_t sep = path.find('/', at + 1);
  if (sep == std::string::npos) return path + "/" + name + "/";
  return path.substr(0, sep + 1) + name + "/";
}

// The slash before "steps" stays, so "a/steps/global" with "hscream1.wav" gives "a/hscream1.wav".
std::string SetFileBesideSteps(const std::string& path, const std::string& fileName) {
  const size_t at = path.find("/steps");
  if (at == std::string::npos) return path;
  return path.substr(0, at + 1) + fileName;
}

void LoadPersonSoundSet(int32_t steps[64][8], PersonCries& cries, const float position[3], const char* folder,
                        bool loadSteps) {
  if (!SoundEnabled) return;
  static const float kOrigin[3] = {0, 0, 0};
  if (!position) position = kOrigin;
  std::string base = folder ? folder : "";
  // A folder of nine characters or fewer, null included, is replaced by the default one. A longer
  // one gets forward slashes, because the path helpers search for "/steps".
  if (base.size() > 9) {
    for (char& c : base)
      if (c == '\\') c = '/';
  } else {
    base = "sounds/persons/hero/steps/global";
  }
  if (loadSteps) {
    for (const StepSoundMaterial& m : StepSoundMaterials) {
      if (m.number < 0 || m.number >= 64) continue;
      int32_t* slots = steps[m.number];
      // A material without steps clears all eight slots. One with steps writes only slots 0 to 3
      // and 7, so 4 to 6 keep what the caller had there.
      if (!m.hasSteps) {
        for (int k = 0; k < 8; ++k) slots[k] = -1;
        continue;
      }
      std::string path = SetStepsSubfolder(base, m.name);
      // The first step file decides for the whole material: if it gives no voice, the other steps
      // and the jump sound come from "global" too.
      if (RegisterPersonSound(path + Numbered("step_%2.2d.wav", 1), position) == -1)
        path = SetStepsSubfolder(base, "global");
      for (int k = 0; k < 4; ++k) slots[k] = RegisterPersonSound(path + Numbered("step_%2.2d.wav", k + 1), position);
      slots[7] = RegisterPersonSound(path + "jump.wav", position);
    }
  }
  cries.hscream.count = 0;
  for (int k = 0; k < 4; ++k) {
    const int32_t v = RegisterPersonSound(SetFileBesideSteps(base, Numbered("hscream%1.1d.wav", k + 1)), position);
    if (v == -1) break;
    cries.hscream.voices[k] = v;
    ++cries.hscream.count;
  }
  // These groups are not loaded here; their counts are recomputed from the voices they already
  // hold.
  for (PersonCryGroup* g : {&cries.fall, &cries.scream, &cries.rand2, &cries.rand3, &cries.death}) CountLeading(*g);
}

void LoadMenuSounds() {
  if (!SoundEnabled) return;
  const D3DXVECTOR3 origin(0, 0, 0);
  for (int id = 0; id < 13; ++id)
    MenuSoundIds[id] = RegisterSound(kMenuSoundFiles[id], 0.0f, 100000.0f, 0, 1, &origin, 0, 1, 0, 0, 0);
  // The bound is 12, not 13: the last menu sound is not marked exempt.
  for (int id = 0; id < 12; ++id) MarkVoiceSlowMotionExempt(MenuSoundIds[id]);
}

void PlayMenuSound(int id) {
  if (!SoundEnabled || id < 0 || id >= 64) return;
  const int32_t index = MenuSoundIds[id];
  SoundVoice* v = GetSoundVoice(index);
  if (!v || !v->Buffer) return;
  // A repeated request rewinds the voice that is already playing instead of starting it anew.
  if (v->Buffer->GetStatus() & dsound::kStatusPlaying) {
    v->Buffer->SetCurrentPosition(0);
    return;
  }
  v->Buffer->SetCurrentPosition(0);
  v->Active = 1;
  v->RewindOnStart = 1;
  const float at[3] = {ListenerPosition.x, ListenerPosition.y, ListenerPosition.z};
  SetVoicePosition(index, at);
  PlayVoice(index, 0, true, -1.0f);
}

void ApplyMenuSoundsVolume() {
  if (!SoundEnabled) return;
  for (int32_t index : MenuSoundIds) {
    SoundVoice* v = GetSoundVoice(index);
    if (v && v->Buffer) ApplyEffectsVolumeToVoice(index);
  }
}
