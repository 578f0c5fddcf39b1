// Music and ambience services the frame drivers call; minimal homes until
// the sound system keeps stream positions.
#pragma once

void SaveMusicPosition();
void SaveAmbientStreamPosition();
