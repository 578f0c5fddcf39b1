// The step-sound set of each surface material (0..63), as the footstep
// command picks it. The surface material table is not built yet: every
// material uses the set of its own number unless a test sets another.
#pragma once

// The set of the material, or -1 for a material outside 0..63.
int SurfaceStepSoundSet(int material);
// Test hook: material's set (a negative set restores the default).
void SetSurfaceStepSoundSetForTest(int material, int set);
