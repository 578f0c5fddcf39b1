// A playing sound source as the interface keeps it (the sound sources are
// not built yet: a source only knows whether it plays).
#pragma once

class SoundSource {
 public:
  void Stop() { playing = false; }
  bool playing = false;
};

// A sound source for a sound file: not 3D, not queued, not forced new for
// the interface. Null while the file is missing or no sound device plays.
SoundSource* GetSoundSource(const char* file, bool is3D, bool queued, bool forceNew);
// Places a source at the listener (minimum and maximum distance, volume
// scale) and plays it once from the start.
void PlaySoundAtListener(SoundSource* source, float minDistance, float maxDistance, float volume);
