// The credits scroller.
#include "game/menu/Credits.h"

#include <cstring>

#include "base/files/FileSystem.h"
#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "device/FrameClock.h"
#include "device/Font.h"
#include "device/RenderDevice.h"
#include "game/screens/LegacyScreens.h"
#include "game/screens/MapScreen.h"
#include "sound/SoundStreams.h"

CreditsScrollerState CreditsScroller;

namespace credits_scroller {

constexpr const char* kCreditsFile = "txt/credits.txt";
constexpr const char* kCreditsMusic = "sounds//Tracks//final_titres.ogg";
constexpr const char* kMenuMusic = "music//menu.ogg";
// The byte-order mark before the first line.
constexpr long kFirstLineAt = 2;
constexpr uint32_t kCreditsTextColour = 0xffc0c0c0u;
constexpr uint8_t kCreditsAlphaRef = 128;
// The darkened picture keeps a quarter of its brightness.
constexpr uint32_t kCreditsDarkening = 0x40404040u;

void SetMenuMusic(const char* path) {
  std::strncpy(MenuMusicName, path, sizeof MenuMusicName - 1);
  MenuMusicName[sizeof MenuMusicName - 1] = 0;
}

// One UTF-16LE unit; false at the end of the file (a lone trailing byte is
// no unit).
bool ReadUnit(std::FILE* file, char16_t* unit) {
  const int lo = std::fgetc(file);
  if (lo == EOF) return false;
  const int hi = std::fgetc(file);
  if (hi == EOF) return false;
  *unit = static_cast<char16_t>(lo | (hi << 8));
  return true;
}

}  // namespace credits_scroller

int32_t CreditsRingSize(float screenHeight) {
  int32_t n = static_cast<int32_t>(screenHeight * 0.033333335f);
  if (n > 99) n = kCreditsSlots;
  // A ring of no slots would let the next-slot index run past the table.
  if (n < 1) n = 1;
  return n;
}

int ReadCreditsLineFrom(std::FILE* file, char16_t buffer[kCreditsLineUnits]) {
  buffer[0] = 0;
  if (!file) return 0;
  char16_t unit = 0;
  if (!credits_scroller::ReadUnit(file, &unit)) {
    // At the end: the credits loop from the first line.
    std::clearerr(file);
    if (std::fseek(file, credits_scroller::kFirstLineAt, SEEK_SET) != 0) return 0;
    if (!credits_scroller::ReadUnit(file, &unit)) return 0;
  }
  int n = 0;
  buffer[n++] = unit;
  while (unit != u'\n' && n < kCreditsLineUnits - 1 && credits_scroller::ReadUnit(file, &unit)) buffer[n++] = unit;
  buffer[n] = 0;
  return n;
}

bool ReadCreditsLine(char16_t buffer[kCreditsLineUnits]) {
  return ReadCreditsLineFrom(CreditsScroller.file, buffer) > 0;
}

void CloseCredits() {
  CreditsScrollerState& c = CreditsScroller;
  if (c.file) std::fclose(c.file);
  c.file = nullptr;
  credits_scroller::SetMenuMusic(credits_scroller::kMenuMusic);
}

void StartCredits() {
  CreditsScrollerState& c = CreditsScroller;
  const float height = static_cast<float>(ScreenHeight);
  c.ringSize = CreditsRingSize(height);
  for (int i = 0; i < c.ringSize; ++i) {
    c.active[i] = 0;
    c.y[i] = height;
  }
  // A ring smaller than the last one must not leave the next slot outside it.
  if (c.nextSlot >= c.ringSize) c.nextSlot = 0;
  CloseCredits();
  c.file = std::fopen(ResolveDiskPath(credits_scroller::kCreditsFile).c_str(), "rb");
  if (!c.file)
    ENGINE_LOG(3, "credits file %s is missing or unreadable", credits_scroller::kCreditsFile);
  else if (std::fseek(c.file, credits_scroller::kFirstLineAt, SEEK_SET) != 0)
    ENGINE_LOG(3, "credits file %s is too short", credits_scroller::kCreditsFile);
  credits_scroller::SetMenuMusic(credits_scroller::kCreditsMusic);
}

void DrawCredits() {
  CreditsScrollerState& c = CreditsScroller;
  const float width = static_cast<float>(ScreenWidth);
  const float height = static_cast<float>(ScreenHeight);
  if (RenderDevice.device) {
    // The sprite menu's picture; the front-end menu has drawn its own
    // background already, which is then darkened as it is.
    DrawLegacySprite(400, 0.0f, 0.0f, 0, 0xffffffffu, width / 1024.0f, height / 768.0f);
    DarkenScreen(credits_scroller::kCreditsDarkening, true);
  }
  const float speed = 1.5f * FrameFactor.load();
  c.timer -= speed;
  if (c.timer <= 0.0f) {
    const int slot = c.nextSlot < c.ringSize ? c.nextSlot : 0;
    ReadCreditsLine(c.text[slot]);
    c.active[slot] = 1;
    c.y[slot] = height;
    c.nextSlot = static_cast<uint8_t>(slot + 1 >= c.ringSize ? 0 : slot + 1);
    c.timer = kCreditsLineSpacing;
  }
  Font* font = RenderDevice.device ? MainFont : nullptr;
  for (int i = 0; i < c.ringSize && i < kCreditsSlots; ++i) {
    if (!c.active[i]) continue;
    if (font && c.text[i][0]) {
      const LONG top = static_cast<LONG>(c.y[i]);
      const RECT r{0, top, static_cast<LONG>(width), top + static_cast<LONG>(font->LineHeight())};
      font->DrawTextWideCentered(credits_scroller::kCreditsTextColour, c.text[i], credits_scroller::kCreditsAlphaRef,
                                 &r);
    }
    c.y[i] -= speed;
  }
}
