#include "sound/InitAppSound.h"

// The sound device does not exist yet: nothing to start.
void InitSound() {}
