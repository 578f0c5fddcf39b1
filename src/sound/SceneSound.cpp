/*
 * Keeps the scene flag in the voice itself; without a voice, writes are dropped and reads give 0.
 */
#include "sound/SceneSound.h"

#include "sound/TriggersSound.h"

void SetupEaxZones() {}

void SetVoiceSceneFlag(int32_t voice, uint8_t flag) {
  if (SoundVoice* v = GetSoundVoice(voice)) v->sceneFlag = flag;
}

uint8_t GetVoiceSceneFlag(int32_t voice) {
  const SoundVoice* v = GetSoundVoice(voice);
  return v ? v->sceneFlag : 0;
}
