#include "sound/SceneSound.h"

#include <cstring>

#include "core/Config.h"

std::vector<SoundVoice> SoundVoices;

int RegisterSound(const char* file, float, float, int, uint8_t is3D, const float position[3], uint8_t loop, int, int,
                  int, int) {
  if (!SoundOn || !file || std::strlen(file) < 4) return -1;
  for (size_t i = 0; i < SoundVoices.size(); ++i)
    if (SoundVoices[i].file == file) return static_cast<int>(i);
  SoundVoice voice;
  voice.file = file;
  voice.looping = loop;
  if (position && is3D)
    for (int i = 0; i < 3; ++i) voice.position[i] = position[i];
  SoundVoices.push_back(voice);
  return static_cast<int>(SoundVoices.size() - 1);
}

SoundVoice* GetSoundVoice(int voice) {
  if (voice < 0 || voice >= static_cast<int>(SoundVoices.size())) return nullptr;
  return &SoundVoices[voice];
}

void StopVoice(int voice) {
  if (SoundVoice* v = GetSoundVoice(voice)) v->enabled = 0;
}

void SetupEaxZones() {}

void ClearSoundVoices() { SoundVoices.clear(); }
