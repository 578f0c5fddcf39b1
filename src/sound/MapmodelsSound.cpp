/*
 * Keeps the last position and velocity set for each voice.
 */
#include "sound/MapmodelsSound.h"

std::vector<VoiceSpatialState> VoiceSpatialStates;

namespace {
// Indices outside 0 to 65535 give null and the setters ignore them. Growth can move the table, so
// use the pointer before the next call.
VoiceSpatialState* State(int32_t voice) {
  if (voice < 0 || voice > 65535) return nullptr;
  if (size_t(voice) >= VoiceSpatialStates.size()) VoiceSpatialStates.resize(size_t(voice) + 1);
  return &VoiceSpatialStates[size_t(voice)];
}
}  // namespace

void SetVoicePosition(int32_t voice, const float position[3]) {
  if (VoiceSpatialState* s = State(voice))
    for (int i = 0; i < 3; ++i) s->position[i] = position[i];
}

void SetVoiceVelocity(int32_t voice, const float velocity[3]) {
  if (VoiceSpatialState* s = State(voice))
    for (int i = 0; i < 3; ++i) s->velocity[i] = velocity[i];
}
