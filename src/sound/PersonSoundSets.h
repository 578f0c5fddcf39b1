// The person sound sets that person creation loads: the step sounds per
// surface material and the voice lists of a person. Until the sound sets
// exist, loading leaves every voice at -1 (no sound).
#pragma once

#include <cstdint>

// Fills the person's step sound table (64 surface materials x 8 voices) from
// the step folder when loadStepSounds is set; -1 for every voice here.
void LoadPersonStepSounds(int32_t (*stepSounds)[8], const char* stepFolder, bool loadStepSounds);
