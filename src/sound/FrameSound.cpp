/*
 * Both save calls are empty, so calling them changes nothing.
 */
#include "sound/FrameSound.h"

void SaveMusicPosition() {}
void SaveAmbientStreamPosition() {}
