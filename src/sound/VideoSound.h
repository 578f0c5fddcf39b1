// Music and ambience position services the full-screen video uses (minimal
// homes until the sound code owns them).
#pragma once

// Remembers the music stream's play position.
void SaveMusicPosition();
// Remembers the ambient stream's play position.
void SaveAmbientStreamPosition();
