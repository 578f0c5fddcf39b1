// Game, interface and save services the frame drivers call. Minimal homes
// until the interface, weapon and saved-game code exist: each keeps the
// state the frames read and draws nothing.
#pragma once

#include <cstdint>

struct IDirect3DSurface9;

// 0 the in-game interface, 1 the map screen; other values show neither.
extern uint8_t MapScreenState;
// The two player-state flags of the weapon code that hold off an autosave.
extern uint8_t PlayerStateFlags[2];
// The hero's active item kind (804 and 800 draw a full-screen image).
extern int32_t ActiveItemKind;
// The aim cursor chosen by the scripts (index into the cursor textures), its
// colour, and the level volume under the aim (-1 none).
extern int32_t AimCursorIndex;
extern uint32_t AimColour;
extern int32_t AimVolumeIndex;
// The menu's cursor offset (added on the path without post-processing).
extern float MenuCursorOffset[2];
// The save thumbnail surface (null when none was made).
extern IDirect3DSurface9* SaveThumbnailSurface;
// Set for the frame in which the screenshot action (action slot 12) was pressed.
extern uint8_t ScreenshotActionPressed;

void UpdateActiveItemMode();
void DrawInterfaceFrame();
void DrawMapScreen();
void UpdateHudMessages();
void MenuFrame();
void ResetSelectAimColor();
void DrawHitDirectionMarkers();
void ShowHudMessage(const char16_t* text);
void ClearSaveSlot();
void SaveGame(int slot, int mode);
