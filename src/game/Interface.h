// Menus, HUD and screens as the rest of the engine calls them: the in-game
// interface and its dialogs, the HUD messages and markers, the map screen,
// the page screens, the older sprite menu with its sprite table and cursor,
// and the key tokens (the in-game interface is game/interface/, the message
// line and the voiced dialog lines game/hud/HudMessages.h). The hit
// direction markers and the level start's cursor calls are stand-ins
// (game/InterfaceStandIn.cpp) that draw nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "game/hud/HudMessages.h"
#include "game/interface/GameInterface.h"

struct IDirect3DSurface9;

// --- the in-game interface and the HUD ---
// 0 the in-game interface, 1 the map screen; other values show neither.
extern uint8_t MapScreenState;
// The menu's cursor offset (added on the path without post-processing).
extern float MenuCursorOffset[2];
void DrawMapScreen();
void DrawHitDirectionMarkers();
// The in-game interface (GetGameInterface, its update, items, dialogs and
// its part of the main hero's save file) is game/interface/GameInterface.h.

// --- the older sprite menu ---
// Sprite (texture page and rectangle) and glyph hit rectangle tables, filled
// by the scene set-up, the sprite menu and the page screens, drawn by the
// routines of game/screens/LegacyScreens.h.
struct LegacySprite {
  int page = 0;  // index into the interface texture slots (InterfaceTextureIndices)
  int x = 0, y = 0, width = 0, height = 0;
};
constexpr int kLegacySpriteCount = 1024;
// Stores entry `slot`; a slot outside the table is ignored.
void SetMenuSprite(int slot, int page, int left, int top, int width, int height);
// Entry `id` (null outside the table).
const LegacySprite* GetLegacySprite(int id);
// A screen rectangle in pixels (hit tests and placing), edges included.
struct LegacyGlyphRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
constexpr int kLegacyGlyphRectCount = 512;
// Stores rectangle `slot`; a slot outside the table is ignored.
void SetGlyphRect(int slot, int left, int top, int right, int bottom);
// Rectangle `id` (null outside the table).
const LegacyGlyphRect* GetGlyphRect(int id);
// The interface's cursor, and its flag to ignore the first click.
void SetGameCursor(int x, int y);
void IgnoreFirstInterfaceClick();
// Draws the mouse cursor texture at the position.
void DrawMouseCursor(int x, int y);
// The menu state machine, run once per frame while a menu is up: the
// front-end menu on the widget layer, or without the widget manager the
// older sprite menu (game/menu/SpriteMenu.h).
void MenuStateMachine();
// Resets the menu (the benchmark end).
void ResetMenu();
// The menu manager's save folder, where the deferred renderer's environment
// cube ("cubetemp.dds") is written: the profile folder of the user data
// folder, ending with a separator; empty without a user data folder.
const char* MenuSaveFolderText();
// The 2D screen offset of the menu drawing, in pixels.
extern float MenuScreenOffsetX;
extern float MenuScreenOffsetY;

// --- screens, dialog lines and texts ---
// The full-screen page screens are game/screens/PageScreens.h.
// The page menu state of the full-screen page screen.
extern int32_t PageMenuState;
void LoadKeyTokens(const char* name);
