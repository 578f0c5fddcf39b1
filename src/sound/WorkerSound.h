// Sound services the game worker calls.
#pragma once

// Per-frame update of the listener from the camera and of the playing 3D voices.
void UpdateSoundListener();
