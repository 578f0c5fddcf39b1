// Voice services the level-object sounds call besides RegisterSound and
// StopVoice: the 3D position and velocity of a voice. Minimal home until the
// sound system's voice table owns them: the values are kept per voice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct VoiceSpatialState {
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
};
// Indexed by voice; grows as voices are placed.
extern std::vector<VoiceSpatialState> VoiceSpatialStates;

void SetVoicePosition(int32_t voice, const float position[3]);
void SetVoiceVelocity(int32_t voice, const float velocity[3]);
