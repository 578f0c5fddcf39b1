// Sound services the scene file and the level objects call: voice
// registration, the voice records they touch, EAX zone set-up and the
// material hit sounds. Minimal forms until the sound system exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SoundVoice {
  std::string file;
  uint8_t enabled = 0;
  uint8_t looping = 0;
  uint8_t finished = 0;
  uint8_t flag = 0;  // the byte the scene loader sets after registering
  float position[3] = {0, 0, 0};
};
extern std::vector<SoundVoice> SoundVoices;

// Finds or registers an effect sound; -1 when sound is off or the name is
// shorter than 4 characters.
int RegisterSound(const char* file, float minDistance, float maxDistance, int volume, uint8_t is3D,
                  const float position[3], uint8_t loop, int flag = 0, int reuse = 0, int category = 0,
                  int loadNow = 0);
// The voice record or null for a bad index.
SoundVoice* GetSoundVoice(int voice);
void StopVoice(int voice);
// Prepares the EAX zones read from the scene file.
void SetupEaxZones();
// Empties the voice table (level change, tests).
void ClearSoundVoices();
