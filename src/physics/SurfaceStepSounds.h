// The step-sound set of each surface material (0..63), as the footstep
// command picks it: the step-sound material of the material's row.
#pragma once

// The set of the material, or -1 for a material outside 0..63.
int SurfaceStepSoundSet(int material);
// Test hook: material's set (a negative set restores the table's value).
void SetSurfaceStepSoundSetForTest(int material, int set);
