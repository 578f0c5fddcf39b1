// A playing sound source as the interface keeps it (the sound sources are
// not built yet: a source only knows whether it plays).
#pragma once

class SoundSource {
 public:
  void Stop() { playing = false; }
  bool playing = false;
};
