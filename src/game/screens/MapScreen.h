// The map screen: a picture of the level over a darkened backdrop with a
// blinking marker where the camera is; the game step pauses while it shows.
// MapScreenState and DrawMapScreen are declared in game/Interface.h.
#pragma once

// Loads the level's view map and the backdrop into their texture slots.
void LoadMapScreen();
// Releases both textures and empties their slots.
void ReleaseMapScreen();
