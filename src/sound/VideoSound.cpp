#include "sound/VideoSound.h"

// No music streams exist yet: nothing to remember.
void SaveMusicPosition() {}
void SaveAmbientStreamPosition() {}
