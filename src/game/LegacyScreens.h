// The older, sprite-based screens' routines: the legacy sprite and glyph
// tables (game/Interface.h declares their setters), drawing from them, the
// bitmap font, the save slot's screenshot and the texture slots of the sprite
// menu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/Interface.h"

// Slots of InterfaceTextureIndices the sprite menu uses.
constexpr int kLegacyPageSlot = 2;      // the menu's pages
constexpr int kLegacyPictureSlot = 3;   // the menu picture (sprite 400)
constexpr int kLegacySettingsSlot = 14; // the options page's picture
constexpr int kLegacyButtonsSlot = 15;  // the main menu's bars and labels
constexpr int kLegacyFontSlot = 16;     // the bitmap font's glyphs

// The pictures the sprite menu loads into those slots.
extern const char* const kLegacyPageFile;
extern const char* const kLegacyPictureFile;
extern const char* const kLegacyButtonsFile;
extern const char* const kLegacySettingsFile;

// Draws legacy sprite `id` at (x, y) in screen pixels scaled by (scaleX,
// scaleY); nothing for an empty sprite or an empty texture slot.
void DrawLegacySprite(int id, float x, float y, uint8_t blend, uint32_t colour, float scaleX, float scaleY);
// Draws sprite `id` stretched over the whole screen.
void DrawLegacySpriteFullScreen(int id, uint8_t blend);

// The bitmap font: font sprites 14..237 hold the glyphs of characters 32..255
// (sprite = character - 18, modulo 256), texture rectangles on the font's
// picture in slot kLegacyFontSlot. The font keeps its sprites in a table of
// its own: the numbers 14..237 of the legacy sprite table belong to the HUD's
// and the menus' sprites as well.
extern const char* const kBitmapFontPicture;
extern const char* const kBitmapFontTable;
// Reads the glyph table: one glyph a line, "code x y width height" (decimal;
// code 32 to 255, a rectangle inside 4096 x 4096, width and height 1 to 512);
// empty lines and lines starting with '#' are skipped. A line that breaks
// these rules or repeats a code is skipped with a log row naming the file and
// the line. Replaces the glyphs held; returns the number of glyphs read.
int ParseBitmapFontTable(const std::string& text, const char* fileName);
// Loads the font's picture and glyph table once (a missing file is logged
// with its name; the text is then not drawn). True when both are there.
bool LoadBitmapFont();
// The glyph sprite of a character (null: the font has none).
const LegacySprite* BitmapFontGlyph(unsigned char c);
// Where each glyph of a text goes: at screen pixel (x, y), scaled by
// (scaleX, scaleY).
struct BitmapGlyphPlace {
  const LegacySprite* glyph;
  float x, y, scaleX, scaleY;
};
// The glyphs of the text up to its first control character placed from
// (x, y) of the 1024 x 768 virtual screen: the pen starts at the truncated
// screen pixel and moves right by each glyph's scaled width; characters
// without a glyph are skipped.
std::vector<BitmapGlyphPlace> LayOutBitmapText(const char* text, float x, float y, float scaleX, float scaleY);
// Draws the text as LayOutBitmapText places it, alpha blended in `colour`.
void DrawBitmapText(const char* text, float x, float y, float scaleX, float scaleY, uint32_t colour);
// Width in screen pixels of the text drawn at scale 1 on a 1024-wide screen.
float BitmapTextWidth(const char* text);
// A UTF-16 text as the bitmap font's narrow text (characters above 255
// become '?').
std::string BitmapFontText(const std::u16string& text);

// Loads the screenshot of save slot `slot` (released first); false when the
// slot has no saved game a load would take (a refused header is logged) or
// the picture does not load.
bool LoadSaveScreenshot(int32_t slot);
// The current legacy save slot (the last LoadSaveScreenshot's; 1 at start).
int32_t LegacySaveSlot();
// True while a screenshot is loaded.
bool SaveScreenshotShown();
// Draws the loaded screenshot stretched over the rectangle (x1, y1) to
// (x2, y2) of the 1024 x 768 virtual screen; nothing when none is loaded.
void DrawSaveScreenshot(float x1, float y1, float x2, float y2);
// Releases the options page's picture (slot 14).
void ReleasePageTexture();
// Releases the menu's bars and pages (slots 15 and 2) and the screenshot.
void ReleaseLegacyMenuTextures();
// Loads the menu's pictures, lays out the main menu's buttons and sets the
// menu's sprites.
void InitLegacyMenuSprites();
// True once InitLegacyMenuSprites ran and until the textures are released.
bool LegacyMenuSpritesReady();
// The sprite menu's new-game entry: the new-game page's sprites and its
// three choice boxes.
void PrepareNewGamePage();
// The sprite menu's new game (menu state 7): the level of "startLevel.txt".
void StartNewGameFromSpriteMenu();
// The file name of a level trigger's path: the path is cut three characters
// after its first dot (in place), then the name between the last separator
// ('\\' or '/') before the last dot and that dot is copied to the output
// (at most outputSize - 1 characters). False, and nothing copied, for a
// missing path or output, a path without a dot or a separator, or a name of
// fewer than two characters.
bool ExtractFileTitle(char* path, char* output, size_t outputSize);
