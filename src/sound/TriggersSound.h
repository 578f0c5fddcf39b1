// The voice table that trigger actions, level objects and the scene file
// switch. Minimal home until the sound system owns it.
#pragma once

#include <cstdint>
#include <vector>

struct SoundVoice {
  uint8_t enabled = 0;
  uint8_t looping = 0;
  uint8_t playing = 0;
  uint8_t restartRequest = 0;
  uint8_t finished = 0;
  uint8_t sceneFlag = 0;  // the voice flag the scene file gives the voice
};
extern std::vector<SoundVoice> SoundVoices;
// Voice v, or null.
SoundVoice* GetSoundVoice(int32_t v);
void StopVoice(int32_t voice);
// The level's point sounds are the scene table LevelSoundPointRecords
// (world/SceneRecords.h).
