// The map screen: a picture of the current level over a darkened backdrop,
// with a blinking marker where the camera is. While it is up the frame draws
// it instead of the world and the game step pauses. The level file names the
// picture ("VIEWMAP") and calibrates it with two world corners and the
// matching picture corners ("MAP3DCOORD…", "MAP2DCOORD…").
#pragma once

#include <cstdint>

// The level's calibration: world corners (x, z, as the level file stores
// them: negated) and picture corners in the 1024 x 768 virtual screen.
struct MapCalibration {
  float worldLeftTop[2] = {0.0f, 0.0f};
  float worldRightBottom[2] = {0.0f, 0.0f};
  float pictureLeftTop[2] = {0.0f, 0.0f};
  float pictureRightBottom[2] = {0.0f, 0.0f};
};

// The marker's centre on a screen of the given size for the camera at world
// (x, z); false when the calibration's world corners share an x or a z (a
// level without calibration keys), so that no marker is drawn.
bool MapMarkerPosition(const MapCalibration& c, float cameraX, float cameraZ, float screenWidth,
                       float screenHeight, float out[2]);

// The marker's blink: alpha 0..1, falling or rising by frameFactor x 0.05.
struct MapBlink {
  float alpha = 0.0f;
  uint8_t falling = 0;
  void Step(float frameFactor);
};
extern MapBlink MapMarkerBlink;

// Loads the level's picture and the backdrop "textures/maps/map.dds".
void LoadMapScreen();
// Releases both pictures.
void ReleaseMapScreen();
// Opens the map screen in play, or closes it when it is up.
void ToggleMapScreen();
// Once per frame: the press of the map action opens or closes the map.
void UpdateMapScreenKey();
// The action slot whose key opens the map in play.
constexpr int kMapActionSlot = 50;
