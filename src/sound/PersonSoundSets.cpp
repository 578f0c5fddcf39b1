/*
 * Sets all 64 x 8 entries to -1, ignoring folder and flag.
 */
#include "sound/PersonSoundSets.h"

void LoadPersonStepSounds(int32_t (*stepSounds)[8], const char*, bool) {
  for (int material = 0; material < 64; ++material)
    for (int k = 0; k < 8; ++k) stepSounds[material][k] = -1;
}
