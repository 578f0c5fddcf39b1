// The map screen: a picture of the level over a darkened backdrop with a
// blinking marker where the camera is; the game step pauses while it shows.
// MapScreenState and DrawMapScreen are declared in game/Interface.h.
#pragma once

#include <cstdint>

// Interface texture slots of the level's view map and of the backdrop.
constexpr int kMapViewSlot = 16;
constexpr int kMapBackdropSlot = 17;
constexpr const char* kMapBackdropFile = "textures/maps/map.dds";

// The marker's blink: alpha 0..1 and its direction (1 falling, 0 rising).
struct MapBlinkState {
  float alpha = 0.0f;
  uint8_t falling = 0;
};
extern MapBlinkState MapBlink;
// One blink step of `step` alpha: a falling alpha that drops below 0 becomes
// 0 and rises, a rising one that passes 1 becomes 1 and falls.
void StepMapBlink(MapBlinkState& blink, float step);

// The marker centre in screen pixels for the camera at (cameraX, cameraZ),
// with the world corners worldLeftTop/worldRightBottom (x, z, as the level
// stores them) and the picture corners picLeftTop/picRightBottom (on the
// 1024 x 768 virtual screen). False (no marker) for a calibration whose
// world corners share an x or a z, or whose values are not finite.
bool MapMarkerPosition(const float worldLeftTop[2], const float worldRightBottom[2], const float picLeftTop[2],
                       const float picRightBottom[2], float cameraX, float cameraZ, float screenWidth,
                       float screenHeight, float out[2]);

// Loads the level's view map and the backdrop into their texture slots.
void LoadMapScreen();
// Releases both textures and empties their slots.
void ReleaseMapScreen();

// Multiplies the whole frame by `textureFactor` (an untextured quad blended
// destination colour x source colour, zero destination factor). With
// `depthAlways` the depth test passes always, else it is off; depth writes
// are off while drawing and back on (less-or-equal) afterwards, blending off.
void DarkenScreen(uint32_t textureFactor, bool depthAlways);
