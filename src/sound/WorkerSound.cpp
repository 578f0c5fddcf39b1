#include "sound/WorkerSound.h"

// No 3D sound exists yet.
void UpdateSoundListener() {}
