// Game, interface and save services the frame drivers call. Minimal homes
// until the interface, weapon and saved-game code exist: each keeps the
// state the frames read and draws nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "game/InterfaceFrame.h"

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
// Set by the action keys' poll when the screenshot action (slot 12) was
// pressed; the frame that saves the screenshot clears it.
extern std::atomic<uint8_t> ScreenshotActionPressed;

void UpdateActiveItemMode();
void DrawMapScreen();
void UpdateHudMessages();
void ResetSelectAimColor();
void DrawHitDirectionMarkers();
void ShowHudMessage(const char16_t* text);
// The save slots (ClearSaveSlot, SaveGame ...).
#include "LUA/Control/SaveSlots.h"
