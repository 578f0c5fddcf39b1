/*
 * Runs the rolling credits as a ring of text slots: StartCredits sizes the ring and opens the
 * file, and DrawCredits then steps it once per frame. Each step may read one line into the next
 * slot, then draws and raises the active ones. All of it works on the single g_credits, whose open
 * file also serves as the reading position.
 */
#include "game/CreditsScroller.h"

#include <cstring>

#include "LUA/LogMgr.h"
#include "core/Config.h"
#include "render/FrameClock.h"
#include "render/Font.h"
#include "render/ScreenDraw.h"
#include "sound/SoundStreams.h"

namespace {

const char* const kCreditsFile = "txt/credits.txt";
CreditsScroller g_credits;

void SetMusicPath(const char* path) {
  std::strncpy(MenuMusicName, path, sizeof MenuMusicName - 1);
  MenuMusicName[sizeof MenuMusicName - 1] = '\0';
}

// One UTF-16LE unit, false at the end of the file (an odd last byte is dropped).
bool ReadUnit(std::FILE* f, char16_t& unit) {
  unsigned char b[2];
  if (std::fread(b, 1, 2, f) != 2) return false;
  unit = static_cast<char16_t>(b[0] | (b[1] << 8));
  return true;
}

// Peeks one byte and puts it back, because the stream's own end flag is set only after a read has
// failed.
bool AtEnd(std::FILE* f) {
  const int c = std::fgetc(f);
  if (c == EOF) return true;
  std::ungetc(c, f);
  return false;
}

}  // namespace

CreditsScroller& Credits() { return g_credits; }

void CloseCredits() {
  if (g_credits.file) std::fclose(g_credits.file);
  g_credits.file = nullptr;
  SetMusicPath("music//menu.ogg");
}

void StartCredits() {
  CreditsScroller& c = g_credits;
  // About one slot per 30 pixels of height: 768 gives 25 slots, and at 32 pixels per line a slot
  // is reused after 800 pixels, when its old line has left the screen.
  int ring = static_cast<int>(ScreenHeight * 0.033333335f);
  if (ring > kCreditsSlots - 1) ring = kCreditsSlots;
  c.ringSize = ring < 0 ? 0 : ring;
  for (int i = 0; i < c.ringSize; ++i) {
    c.active[i] = 0;
    c.y[i] = ScreenHeight;
  }
  c.nextSlot = 0;
  c.timer = 0.0f;
  // Closes a file left from an earlier run. It also resets the music path, so the titles track has
  // to be set after it.
  CloseCredits();
  c.file = std::fopen(kCreditsFile, "rb");
  if (c.file)
    std::fseek(c.file, 2, SEEK_SET);
  else
    ENGINE_LOG(1, "credits: cannot open %s", kCreditsFile);
  SetMusicPath("sounds//Tracks//final_titres.ogg");
}

void ReadCreditsLine(char16_t* buffer) {
  buffer[0] = 0;
  std::FILE* f = g_credits.file;
  if (!f) return;
  if (AtEnd(f)) std::fseek(f, 2, SEEK_SET);
  int n = 0;
  char16_t unit;
  // A line longer than 255 units is split: its remainder comes out as the next line.
  while (n < kCreditsLineUnits - 1 && ReadUnit(f, unit)) {
    buffer[n++] = unit;
    if (unit == u'\n') break;
  }
  buffer[n] = 0;
}

void StepCredits(float speed, void (*drawLine)(const char16_t* text, float y)) {
  CreditsScroller& c = g_credits;
  c.timer -= speed;
  if (c.timer <= 0.0f) {
    const int slot = c.nextSlot < kCreditsSlots ? c.nextSlot : 0;
    ReadCreditsLine(c.text[slot]);
    c.active[slot] = 1;
    c.y[slot] = ScreenHeight;
    c.nextSlot = static_cast<uint8_t>(slot + 1 >= c.ringSize ? 0 : slot + 1);
    // The timer counts pixels of travel, not seconds, since StepCredits takes `speed` off it.
    c.timer = 32.0f;
  }
  for (int i = 0; i < c.ringSize; ++i) {
    if (!c.active[i]) continue;
    if (drawLine) drawLine(c.text[i], c.y[i]);
    c.y[i] -= speed;
  }
}

namespace {

void DrawCreditsLine(const char16_t* text, float y) {
  Font* font = FontCache[0] ? FontCache[0] : MainFont;
  if (!font) return;
  // The line end stays in the slot's text; the font is given the line alone.
  char16_t line[kCreditsLineUnits];
  int n = 0;
  for (; n < kCreditsLineUnits - 1 && text[n] && text[n] != u'\r' && text[n] != u'\n'; ++n) line[n] = text[n];
  line[n] = 0;
  if (n == 0) return;
  RECT rect{0, LONG(y), LONG(ScreenWidth), LONG(y) + font->LineHeight()};
  font->DrawTextWideCentered(0xFFC0C0C0u, line, 128, &rect);
}

}  // namespace

void DrawCredits() {
  // The menu below keeps a quarter of its brightness.
  DrawScreenShade(0.0f, 0.0f, ScreenWidth, ScreenHeight, 0xC0000000u);
  StepCredits(1.5f * AveragedFrameFactor.load(), DrawCreditsLine);
}
