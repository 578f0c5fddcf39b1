/*
 * Defines interface state shared with the frame code, with its starting values, and gives six
 * interface calls empty bodies, so calling them changes and draws nothing.
 */
#include "game/FrameGame.h"

uint8_t MapScreenState = 0;
uint8_t PlayerStateFlags[2] = {0, 0};
int32_t ActiveItemKind = 0;
int32_t AimCursorIndex = 1;
uint32_t AimColour = 0xFFFFFFFFu;
int32_t AimVolumeIndex = -1;
float MenuCursorOffset[2] = {0.0f, 0.0f};
IDirect3DSurface9* SaveThumbnailSurface = nullptr;
std::atomic<uint8_t> ScreenshotActionPressed{0};

void UpdateActiveItemMode() {}
void DrawMapScreen() {}
void UpdateHudMessages() {}
void ResetSelectAimColor() {}
void DrawHitDirectionMarkers() {}
void ShowHudMessage(const char16_t*) {}
