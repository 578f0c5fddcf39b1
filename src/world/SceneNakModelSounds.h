// Level-object sounds the row preparation and the per-frame update use: the
// three state sounds and the material hit sound.
#pragma once

// Registers the object's start, loop and stop sounds from stateSoundFile.
void LoadNakModelStateSounds(int object);
// Plays one hit sound; -1 when none could be played.
int PlayMaterialHitSound(const float position[3], int material, int variant, int kind);
