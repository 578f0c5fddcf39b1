// Sound sources are not built yet: no file gives a source, so nothing plays.
#include "sound/SoundSource.h"

SoundSource* GetSoundSource(const char*, bool, bool, bool) { return nullptr; }

void PlaySoundAtListener(SoundSource* source, float, float, float) {
  if (source) source->playing = true;
}
