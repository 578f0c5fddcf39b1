// Sound records that trigger actions switch: the voice table and the level's
// point sounds. Minimal homes until the sound system owns them.
#pragma once

#include <cstdint>
#include <vector>

struct SoundVoice {
  uint8_t enabled = 0;
  uint8_t looping = 0;
  uint8_t playing = 0;
  uint8_t restartRequest = 0;
  uint8_t finished = 0;
};
extern std::vector<SoundVoice> SoundVoices;
// Voice v, or null.
SoundVoice* GetSoundVoice(int32_t v);
void StopVoice(int32_t voice);

// A point sound of the scene.
struct LevelSoundPoint {
  uint8_t enabled = 0;
  int32_t voice = -1;
};
extern std::vector<LevelSoundPoint> LevelSoundPoints;
