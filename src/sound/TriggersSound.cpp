/*
 * Keeps the voice marks in a growable table whose lookup checks the index, so StopVoice ignores
 * unknown voices.
 */
#include "sound/TriggersSound.h"

#include <cstddef>

std::vector<SoundVoice> SoundVoices;

SoundVoice* GetSoundVoice(int32_t v) {
  if (v < 0 || static_cast<size_t>(v) >= SoundVoices.size()) return nullptr;
  return &SoundVoices[static_cast<size_t>(v)];
}

void StopVoice(int32_t voice) {
  if (SoundVoice* v = GetSoundVoice(voice)) v->playing = 0;
}
