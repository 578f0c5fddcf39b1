/*
 * Draws sprites, bitmap text and save pictures in screen pixels and manages the textures behind
 * them. A sprite names a page, InterfaceTextureIndices turns the page into a model texture slot,
 * and ModelTextureTable gives the texture; a gap in that chain means nothing is drawn.
 * InitLegacyMenuSprites sets up the menu's pictures and sprites, and ReleaseLegacyMenuTextures
 * drops the pictures but leaves the font loaded. Glyphs live in a table apart from the sprites,
 * filled by LoadBitmapFont and read by layout, drawing and width measuring.
 */
#include "game/LegacyScreens.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "LUA/LogMgr.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/FileSystem.h"
#include "game/Interface.h"
#include "game/Menu.h"
#include "game/OptionsPage.h"
#include "game/SpriteMenu.h"
#include "game/save/SaveSlots.h"
#include "render/ScreenDraw.h"
#include "render/TextureTables.h"

// The 2D offset of the sprite menu's drawing and hit rectangles, pixels.
float MenuScreenOffsetX = 0.0f;
float MenuScreenOffsetY = 0.0f;

const char* const kLegacyPageFile = "textures/Interface/menu_pages.dds";
const char* const kLegacyPictureFile = "textures/Interface/menu.dds";
const char* const kLegacyButtonsFile = "textures/Interface/menu_buttons.dds";
const char* const kLegacySettingsFile = "textures/Interface/settings.dds";
const char* const kBitmapFontPicture = "textures/Interface/menu_font.dds";
const char* const kBitmapFontTable = "textures/Interface/menu_font.txt";

namespace {

LegacySprite g_sprites[kLegacySpriteCount];
struct GlyphRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
GlyphRect g_glyphs[kLegacySpriteCount];
int32_t g_screenshotSlot = -1;
int32_t g_saveSlot = 1;
bool g_spritesReady = false;
// The new-game page's shared choice.
int32_t g_newGameChoice = 0;

// Both indices are checked because an empty page holds -1. The placeholder counts as no texture,
// so callers test only for null.
IDirect3DTexture9* SlotTexture(int page) {
  if (page < 0 || page >= kInterfaceTextureCount) return nullptr;
  const int32_t slot = InterfaceTextureIndices[page];
  if (slot < 0 || slot >= kModelTextureTableSize) return nullptr;
  IDirect3DTexture9* t = ModelTextureTable[slot].texture;
  return t == kTexturePlaceholder ? nullptr : t;
}

// The -1 matters as much as the release, because LoadSlot loads only into a page whose index is
// negative. The page number is not checked, so callers must pass a valid one.
void ReleaseSlot(int page) {
  int32_t& slot = InterfaceTextureIndices[page];
  if (slot >= 0) ReleaseModelTexture(slot);
  slot = -1;
}

// The bitmap font's sprites by font sprite number (width 0: no glyph).
LegacySprite g_fontSprites[256];
// Tried and ready are kept apart so that a failed load is remembered too and not repeated by later
// calls.
bool g_fontTried = false, g_fontReady = false;

// Character 32 gives 14 and 255 gives 237. Below 18 the mask wraps the negative result, so 0
// becomes 238 and every byte stays inside the 256 entries.
int FontSprite(unsigned char c) { return (int(c) - 18) & 0xFF; }

void DrawSprite(const LegacySprite& s, float x, float y, uint8_t blend, uint32_t colour, float scaleX, float scaleY) {
  if (s.width <= 0 || s.height <= 0) return;
  IDirect3DTexture9* texture = SlotTexture(s.page);
  if (!texture) return;
  const int source[4] = {s.x, s.y, s.width, s.height};
  DrawScreenImage(texture, x, y, source, blend, 0, colour, scaleX, scaleY, 0.0f, 0.0f, 0, 0.0f);
}

// A whole decimal number of the line (no sign, at most 9 digits).
bool ReadNumber(const char*& at, const char* end, int& value) {
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the value cannot overflow; a
  // tenth digit, or no digit at all, fails the number.
  int digits = 0;
  value = 0;
  for (; at < end && *at >= '0' && *at <= '9'; ++at) {
    if (++digits > 9) return false;
    value = value * 10 + (*at - '0');
  }
  return digits > 0;
}

void LoadSlot(int page, const char* file) {
  int32_t& slot = InterfaceTextureIndices[page];
  if (slot < 0) slot = CreateMdlTexture(file);
  if (slot < 0) ENGINE_LOG(1, "sprite menu: no picture \"%s\"", file);
}

}  // namespace

void SetMenuSprite(int slot, int page, int left, int top, int width, int height) {
  if (slot < 0 || slot >= kLegacySpriteCount) return;
  g_sprites[slot] = LegacySprite{page, left, top, width, height};
}

const LegacySprite* GetLegacySprite(int id) {
  if (id < 0 || id >= kLegacySpriteCount) return nullptr;
  return &g_sprites[id];
}

void SetGlyphRect(int slot, int left, int top, int right, int bottom) {
  if (slot < 0 || slot >= kLegacySpriteCount) return;
  g_glyphs[slot] = GlyphRect{left, top, right, bottom};
}

void DrawLegacySprite(int id, float x, float y, uint8_t blend, uint32_t colour, float scaleX, float scaleY) {
  if (const LegacySprite* s = GetLegacySprite(id)) DrawSprite(*s, x, y, blend, colour, scaleX, scaleY);
}

void DrawLegacySpriteFullScreen(int id, uint8_t blend) {
  const LegacySprite* s = GetLegacySprite(id);
  // The size test also guards the divisions below. Sprite 200, 1024 x 768, on a 1920 x 1080 screen
  // is scaled by 1.875 and 1.40625.
  if (!s || s->width <= 0 || s->height <= 0) return;
  DrawLegacySprite(id, 0.0f, 0.0f, blend, 0xFFFFFFFFu, ScreenWidth / float(s->width), ScreenHeight / float(s->height));
}

int ParseBitmapFontTable(const std::string& text, const char* fileName) {
  // Old glyphs go first, since a width above 0 is what marks a character as already defined.
  for (LegacySprite& s : g_fontSprites) s = LegacySprite{};
  int count = 0, lineNumber = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
    if (!lineEnd) lineEnd = end;
    ++lineNumber;
    const char* p = at;
    // The cursor moves to the next line before parsing, so a plain continue is enough to skip a
    // bad line.
    at = lineEnd < end ? lineEnd + 1 : end;
    const char* stop = lineEnd;
    if (stop > p && stop[-1] == '\r') --stop;
    while (p < stop && (*p == ' ' || *p == '\t')) ++p;
    if (p == stop || *p == '#') continue;
    int v[5];
    bool ok = true;
    // Once a number fails, the rest are not read and hold no value; the false `ok` stops the range
    // test before it looks at them.
    for (int& n : v) ok = ok && ReadNumber(p, stop, n);
    while (ok && p < stop && (*p == ' ' || *p == '\t')) ++p;
    ok = ok && p == stop && v[0] >= 32 && v[0] <= 255 && v[3] >= 1 && v[3] <= 512 && v[4] >= 1 && v[4] <= 512 &&
         v[1] + v[3] <= 4096 && v[2] + v[4] <= 4096;
    LegacySprite* glyph = ok ? &g_fontSprites[FontSprite(static_cast<unsigned char>(v[0]))] : nullptr;
    // A refused line has a null glyph, so `!ok` has to be tested before the width.
    if (!ok || glyph->width > 0) {
      ENGINE_LOG(3, "bitmap font table [%s] line %d refused%s", fileName, lineNumber,
                 ok ? ": its character has a glyph already" : "");
      continue;
    }
    *glyph = LegacySprite{kLegacyFontSlot, v[1], v[2], v[3], v[4]};
    ++count;
  }
  return count;
}

bool LoadBitmapFont() {
  if (g_fontTried) return g_fontReady;
  g_fontTried = true;
  int length = 0;
  FILE* f = OpenDataFile(kBitmapFontTable, "rb", &length, nullptr);
  if (!f) {
    ENGINE_LOG(3, "bitmap font table [%s] not found: menu texts are not drawn", kBitmapFontTable);
    return false;
  }
  std::string text;
  // The table is a few kilobytes; a larger file is no glyph table.
  constexpr int kMaxTable = 1 << 20;
  // An empty or oversized file leaves the text empty, so the parser returns 0 and the font stays
  // unready.
  if (length > 0 && length <= kMaxTable) {
    text.resize(size_t(length));
    text.resize(std::fread(&text[0], 1, text.size(), f));
  }
  std::fclose(f);
  if (length > kMaxTable) ENGINE_LOG(3, "bitmap font table [%s] refused: larger than 1 MB", kBitmapFontTable);
  if (ParseBitmapFontTable(text, kBitmapFontTable) == 0) return false;
  LoadSlot(kLegacyFontSlot, kBitmapFontPicture);
  g_fontReady = InterfaceTextureIndices[kLegacyFontSlot] >= 0;
  return g_fontReady;
}

const LegacySprite* BitmapFontGlyph(unsigned char c) {
  const LegacySprite& s = g_fontSprites[FontSprite(c)];
  return s.width > 0 ? &s : nullptr;
}

std::vector<BitmapGlyphPlace> LayOutBitmapText(const char* text, float x, float y, float scaleX, float scaleY) {
  std::vector<BitmapGlyphPlace> places;
  if (!text) return places;
  const float w = ScreenWidth / 1024.0f;
  const float h = ScreenHeight * 0.0013020834f;
  // The pen's start is cut to a whole pixel, but its advance keeps the fraction. On a 2048-wide
  // screen w is 2: x 10.3 starts at 20, and a glyph 12 wide at scale 1 moves the pen by 24.
  float penX = float(int(w * x));
  const float penY = float(int(h * y));
  // Reading the bytes as unsigned keeps characters 128 to 255 above the stop value; the
  // terminating 0 ends the loop like a control character.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c >= 32; ++c) {
    const LegacySprite* glyph = BitmapFontGlyph(*c);
    if (!glyph) continue;
    places.push_back(BitmapGlyphPlace{glyph, penX, penY, w * scaleX, h * scaleY});
    penX += float(glyph->width) * w * scaleX;
  }
  return places;
}

void DrawBitmapText(const char* text, float x, float y, float scaleX, float scaleY, uint32_t colour) {
  if (!g_fontReady) return;
  for (const BitmapGlyphPlace& p : LayOutBitmapText(text, x, y, scaleX, scaleY))
    DrawSprite(*p.glyph, p.x, p.y, 1, colour, p.scaleX, p.scaleY);
}

// Sums unscaled glyph widths, so a caller applies its own scale. It stops and skips as
// LayOutBitmapText does, which keeps measuring and drawing in step.
float BitmapTextWidth(const char* text) {
  float width = 0.0f;
  if (!text) return width;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c >= 32; ++c)
    if (const LegacySprite* glyph = BitmapFontGlyph(*c)) width += float(glyph->width);
  return width;
}

std::string BitmapFontText(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(c < 256 ? char(c) : '?');
  return out;
}

bool LoadSaveScreenshot(int32_t slot) {
  if (g_screenshotSlot >= 0) ReleaseModelTexture(g_screenshotSlot);
  g_screenshotSlot = -1;
  // The slot is recorded even when the load then fails, so LegacySaveSlot names the slot last
  // asked for.
  g_saveSlot = slot;
  if (CheckSaveSlotHeader(slot) != SlotHeaderState::kValid) return false;
  const std::string picture = SaveSlotFolder(slot) + "scr.dds";
  g_screenshotSlot = CreateMdlTexture(picture.c_str(), 0, 0.0f, 1);
  if (g_screenshotSlot < 0) ENGINE_LOG(3, "save screenshot [%s] not loaded", picture.c_str());
  return g_screenshotSlot >= 0;
}

int32_t LegacySaveSlot() { return g_saveSlot; }

bool SaveScreenshotShown() { return g_screenshotSlot >= 0; }

void DrawSaveScreenshot(float x1, float y1, float x2, float y2) {
  if (g_screenshotSlot < 0) return;
  IDirect3DTexture9* texture = ModelTextureTable[g_screenshotSlot].texture;
  // The scale needs the texture's real size: a rectangle 256 units wide on a 2048-wide screen
  // covers 512 pixels, so a 512 pixel texture gets scale 1.
  D3DSURFACE_DESC desc{};
  if (!texture || texture == kTexturePlaceholder || FAILED(texture->GetLevelDesc(0, &desc)) || !desc.Width ||
      !desc.Height)
    return;
  const float w = ScreenWidth / 1024.0f, h = ScreenHeight / 768.0f;
  DrawScreenImage(texture, float(int(x1 * w)), float(int(y1 * h)), nullptr, 0, 0, 0xFFFFFFFFu,
                  (x2 - x1) * w / float(desc.Width), (y2 - y1) * h / float(desc.Height), 0.0f, 0.0f, 0, 0.0f);
}

void ReleasePageTexture() { ReleaseSlot(kLegacySettingsSlot); }

void ReleaseLegacyMenuTextures() {
  // The settings picture has its own ReleasePageTexture, and the font's slot must stay filled
  // because LoadBitmapFont loads only once.
  ReleaseSlot(kLegacyButtonsSlot);
  ReleaseSlot(kLegacyPageSlot);
  ReleaseSlot(kLegacyPictureSlot);
  if (g_screenshotSlot >= 0) ReleaseModelTexture(g_screenshotSlot);
  g_screenshotSlot = -1;
  g_spritesReady = false;
}

bool LegacyMenuSpritesReady() { return g_spritesReady; }

void InitLegacyMenuSprites() {
  // Releasing first empties the indices, so on a repeated call LoadSlot reads the pictures again
  // instead of keeping the old ones.
  ReleaseLegacyMenuTextures();
  LoadSlot(kLegacyButtonsSlot, kLegacyButtonsFile);
  LoadSlot(kLegacyPictureSlot, kLegacyPictureFile);
  LoadSlot(kLegacyPageSlot, kLegacyPageFile);
  LoadBitmapFont();
  InitMainMenuButtons();
  struct Entry {
    int id, page, x, y, width, height;
  };
  static const Entry kSprites[] = {
      {200, 2, 0, 0, 1024, 768},  {201, 2, 0, 788, 1024, 48}, {202, 2, 0, 840, 1024, 48},
      {203, 2, 0, 892, 192, 31},  {204, 2, 0, 928, 192, 31},  {205, 2, 0, 964, 192, 31},
      {402, 3, 0, 0, 512, 384},   {403, 2, 0, 961, 346, 63},  {404, 3, 878, 962, 146, 62},
      {405, 3, 0, 960, 24, 24},   {406, 2, 454, 624, 180, 63}, {407, 2, 634, 624, 168, 63},
  };
  for (const Entry& e : kSprites) SetMenuSprite(e.id, e.page, e.x, e.y, e.width, e.height);
  g_spritesReady = true;
  ENGINE_LOG(1, "sprite menu: main menu");
}

void PrepareNewGamePage() {
  ReleasePageTexture();
  SetMenuSprite(500, kLegacySettingsSlot, 0, 0, 512, 316);
  SetMenuSprite(501, kLegacySettingsSlot, 6, 358, 26, 36);
  SetMenuSprite(502, kLegacySettingsSlot, 4, 317, 200, 37);
  SetMenuSprite(503, kLegacySettingsSlot, 0, 972, 227, 16);
  SetMenuSprite(504, kLegacySettingsSlot, 40, 1008, 13, 16);
  ClearOptionsControls();
  g_newGameChoice = 0;
  // The three boxes share one choice variable and sit at heights 382, 415 and 448 with the numbers
  // 50, 51 and 52.
  for (int i = 0; i < 3; ++i) AddCheckBox(&g_newGameChoice, 420.0f, 382.0f + 33.0f * float(i), 28.0f, 31.0f, 50 + i);
}

void StartNewGameFromSpriteMenu() {
  // The level the settings name to start with ("startLevel.txt").
  StartNewGame(StartLevelName);
}

bool ExtractFileTitle(char* path, char* output, size_t outputSize) {
  if (!path || !output || outputSize == 0) return false;
  char* firstDot = std::strchr(path, '.');
  if (!firstDot) return false;
  // Cut three characters after the first dot, within the text.
  const size_t rest = std::strlen(firstDot + 1);
  // The cut counts from the first dot, even one in a folder name, and changes the caller's text
  // even if false is returned later. "maps/cave.level" becomes "maps/cave.lev".
  if (rest > 3) firstDot[4] = '\0';
  char* lastDot = std::strrchr(path, '.');
  char* start = lastDot;
  while (start > path && start[-1] != '\\' && start[-1] != '/') --start;
  // The search ran back to the start without meeting a separator, so a bare name such as
  // "cave.lev" is refused.
  if (start == path) return false;
  const size_t length = size_t(lastDot - start);
  if (length < 2) return false;
  const size_t copied = std::min(length, outputSize - 1);
  std::memcpy(output, start, copied);
  output[copied] = '\0';
  return true;
}
