// Positioned one-shot sounds: a sound file (or a loaded voice) played once
// in 3D at a point with its distances, volume and emitting person. The 3D
// sound sources are not built yet: requests are kept in a list that the
// tests read.
#pragma once

#include <string>
#include <vector>

struct PositionedSoundRequest {
  std::string file;  // sound file, lower case (empty when a voice is played)
  int voice = -1;    // loaded voice index, -1 when a file is played
  float position[3] = {0, 0, 0};
  float minDistance = 0.0f;
  float maxDistance = 0.0f;
  float volume = 1.0f;
  int emitterPerson = -1;
  bool queued = true;  // loaded by the sound thread (every owner but the player)
};

// Plays the request's file or voice once from the start.
void PlayPositionedSound(const PositionedSoundRequest& request);
// Whether the sound system is on.
bool SoundSystemOn();
// The requests since the last call (tests).
std::vector<PositionedSoundRequest> TakePositionedSoundRequests();
