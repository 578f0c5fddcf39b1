// Menus, HUD and screens as the rest of the engine calls them: the in-game
// interface (game/GameInterface.h), the message line and voiced dialog
// lines (game/HudMessages.cpp), the game cursor, the hit-direction markers
// and the mouse cursor (game/InterfaceFrame.cpp), the older sprite menu's
// sprite table (game/LegacyScreens.cpp) and its state machine
// (game/SpriteMenu.cpp), with the menu's reset and screen offsets.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>

#include "game/GameInterface.h"

struct IDirect3DSurface9;

// --- the in-game interface and the HUD ---
// 0 the in-game interface, 1 the map screen; other values show neither.
extern uint8_t MapScreenState;
// The menu's cursor offset (added on the path without post-processing).
extern float MenuCursorOffset[2];
void DrawMapScreen();
// Once a frame: the dialog line (band, subtitle, voice) and the message line.
void UpdateHudMessages();
// The markers of the last hits on the hero at the screen centre, each
// turned toward where its shot came from and fading out over a second.
void DrawHitDirectionMarkers();
// A hit on the hero by a shot flying along `direction` (world, any length).
void AddHitDirectionMarker(const float direction[3]);
// Takes every marker off (each level run: the game clock starts again).
void ClearHitDirectionMarkers();
// Shows the text (at most 1023 characters) in the message line.
void ShowHudMessage(const char16_t* text);

// --- the older sprite menu ---
// Sprite (texture page and rectangle) and glyph hit rectangle tables.
struct LegacySprite {
  int page = 0;  // index into the HUD texture slots
  int x = 0, y = 0, width = 0, height = 0;
};
constexpr int kLegacySpriteCount = 1024;
void SetMenuSprite(int slot, int page, int left, int top, int width, int height);
// Entry `id` (null outside the table).
const LegacySprite* GetLegacySprite(int id);
void SetGlyphRect(int slot, int left, int top, int right, int bottom);
// The game cursor when play starts: it starts at the centre of the screen
// (the loading screen's cursor is not carried over), and the click that left
// the loading screen gives no order.
void SetGameCursor(int x, int y);
void IgnoreFirstInterfaceClick();
// Draws the mouse cursor texture at the position.
void DrawMouseCursor(int x, int y);
// The menu state machine, run once per frame while a menu is up: an open
// page screen, else the front-end menu (the widget layer's update and the
// menu's) or, while the widget interface is off, the older sprite menu.
void MenuStateMachine();
// The benchmark end's reset of the menus before the front-end menu is built
// again: no load or key capture stays pending, the credits are off, and the
// sprite menu and its save and load pages lay themselves out afresh.
void ResetMenu();
// The menu manager's save folder, where the deferred renderer's environment
// cube ("cubetemp.dds") is written: the profile folder of the user data
// folder, ending with a separator; empty without a user data folder.
const char* MenuSaveFolderText();
// The 2D screen offset of the menu drawing, in pixels.
extern float MenuScreenOffsetX;
extern float MenuScreenOffsetY;

// --- screens, dialog lines and texts ---
// The full-screen page screens (a frame of an open page screen).
void UpdatePageScreen();
// The page menu state of the full-screen page screen.
extern int32_t PageMenuState;
// Shows entry `line` of "txt/levels_help.txt" in the message line.
void ShowLevelHelpText(int32_t line);
// The voiced dialog line state: running, its voice, the trigger that owns it
// (-1 free) and the speaker a trigger chose.
extern std::atomic<uint8_t> DialogPlaying;
extern int32_t DialogVoice;
extern int32_t DialogOwnerTrigger;
extern int32_t DialogSpeakerOverride;
// Starts dialog line `line` spoken by person `speaker` (-1: at the camera).
void StartDialogTrig(int32_t line, int32_t speaker);
int32_t GetDialogTriggerMode();
// A level load: the dialog and message lines stop.
void ResetDialogTriggerMode();
// Seconds the current subtitle stays on screen without a voice.
extern float SubtitleDisplayTime;
