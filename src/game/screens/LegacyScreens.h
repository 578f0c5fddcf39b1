// The older sprite-based screens: drawing from the legacy sprite table
// (game/Interface.h) through the interface texture slots
// (InterfaceTextureIndices), the bitmap font, the save-slot screenshot, the
// page and menu texture releases, the sprite menu's sprite set-up and the
// sprite menu's new game.
#pragma once

#include <cstdint>

struct IDirect3DTexture9;

// Interface texture slots the older screens use.
constexpr int kLegacyHudSlot = 0;
constexpr int kLegacyMenuSlot = 2;
constexpr int kLegacyPageSlot = 14;
constexpr int kLegacyOptionsSlot = 15;

// Releases interface texture slot `slot`'s texture and empties the slot (a
// slot outside the table is ignored).
void ReleaseLegacySlot(int slot);
// The loaded texture of interface texture slot `slot` (null when the slot is
// outside the table, empty or not loaded).
IDirect3DTexture9* LegacySlotTexture(int slot);
// Draws legacy sprite `id` at (x, y) scaled, with the blend kind and colour of
// DrawScreenImage; false (nothing drawn) when the sprite or its texture is
// missing.
bool DrawLegacySprite(int id, float x, float y, uint8_t blendKind, uint32_t colour, float scaleX, float scaleY);

// Bitmap text on the 1024 x 768 virtual screen: sprite (c - 18) mod 256 for
// each character c, up to the first character below 32.
void DrawBitmapText(const char* text, float x, float y, float scaleX, float scaleY, uint32_t colour);
// Draws interface texture slot `slot`'s texture over the screen rectangle (the
// top half of a texture that is not square). -1 when nothing was drawn (no
// slot, no texture, no device), else the device's result.
int32_t DrawTextureQuad(int slot, float x1, float y1, float x2, float y2);

// The legacy save slot whose screenshot was asked for last.
extern int32_t LegacySaveSlot;
// The loaded save-slot screenshot (null when none).
IDirect3DTexture9* SaveScreenshotTexture();
// Releases the previous screenshot, then loads "scr.dds" of save slot `slot`
// when the slot has a header. 0 when there is none, else the load result.
int32_t LoadSaveScreenshot(int32_t slot);

// Releases interface slot 14's texture and empties the slot.
void ReleasePageTexture();
// Releases interface slots 15 and 2 and the save screenshot.
void ReleaseLegacyMenuTextures();
// The sprite menu's sprites (200-205, 402-407).
void InitLegacyMenuSprites();
// The sprite menu's new-game entry: the page texture released, sprites
// 500-504 set, the options controls replaced by three check boxes sharing
// NewGameChoice (cleared).
void PrepareNewGamePage();

// The level a new game starts, with the command line's start-level switch
// set, and the hard-wired one for that case.
constexpr const char* kCommandLineStartLevel = "levels/l02/l2_00.txt";
// The sprite menu's new game: game state cleared, the working save slot
// emptied, the calendar reset and the start level requested.
void StartNewGame();
