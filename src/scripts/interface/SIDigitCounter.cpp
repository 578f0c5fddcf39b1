/*
 * Shows a number through a row of images that the counter creates, draws and deletes itself.
 * Exactly ten sprites must be added first; SetValue then picks one for each place and hands the
 * places their rectangle, colour and blend settings. The setters for colour and alpha just store,
 * so a change reaches the places at the next SetValue that succeeds. The sprites are borrowed, so
 * ForgetSprite has to run when one is destroyed.
 */
#include "scripts/interface/SIDigitCounter.h"

#include <string>

#include "base/log/LogMgr.h"
#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIStaticImage.h"

namespace {
bool g_loggedTooMany = false;
bool g_loggedNoTen = false;
bool g_loggedTooBig = false;
}  // namespace

SIDigitCounter::SIDigitCounter(const std::string& name, uint8_t count, SIInterfaceElement* parent, float x1,
                               float y1, float x2, float y2)
    : SIInterfaceElement(kSIDigitCounter, name, parent), counterRect{x1, y1, x2, y2}, digitCount(count) {
  ownsDigits = count > 0;
  digitWidth = count ? (x2 - x1) / count : 0.0f;
  for (uint8_t i = 0; i < count; ++i) {
    // Not registered with the manager: drawn and destroyed by the counter.
    SIStaticImage* image = new SIStaticImage("digit", nullptr, nullptr);
    image->alphaTest = 1;
    image->blendType = 1;
    if (parent) {
      image->metricsMode = kMetricsInherited;
      image->parent = parent;
    }
    digitImages.push_back(image);
  }
  if (ownsDigits) metricsMode = kMetricsInherited;
}

SIDigitCounter::~SIDigitCounter() {
  if (WidgetsBeingRead) return;
  for (SIStaticImage* image : digitImages) {
    if (!image) continue;
    // The places are in no parent's list and no registry.
    image->parent = nullptr;
    image->name.clear();
    delete image;
  }
  digitImages.clear();
}

void SIDigitCounter::SetColor(const SIColor& c) {
  digitColor = c;
  color = c;
}

void SIDigitCounter::SetAlpha(float a) {
  digitColor.a = a;
  color.a = a;
}

// Running SetValue again lays the places out in the new rectangle. The cast restores values above
// 2147483647, which are held as negative numbers.
void SIDigitCounter::SetRect(float x1, float y1, float x2, float y2) {
  counterRect = {x1, y1, x2, y2};
  SetValue(static_cast<uint32_t>(value));
}

void SIDigitCounter::SetMetricsMode(int mode) {
  metricsMode = mode;
  for (SIStaticImage* image : digitImages) image->SetMetricsMode(mode);
}

// The order of adding sets the meaning: the first sprite stands for 0, the tenth for 9.
void SIDigitCounter::AddSprite(SISprite* sprite) {
  if (!sprite) return;
  digitSprites.push_back(sprite);
  if (digitSprites.size() > 10 && !g_loggedTooMany) {
    g_loggedTooMany = true;
    ENGINE_LOG(4, "ERROR, Digit counter vector has a more than 10 digits");
  }
}

void SIDigitCounter::SetValue(uint32_t v) {
  if (digitSprites.size() != 10) {
    if (!g_loggedNoTen) {
      g_loggedNoTen = true;
      ENGINE_LOG(3, "digit counter has no 10 digits");
    }
    return;
  }
  // Three places give a limit of 1000, so 999 is shown and 1000 is refused with the old number
  // kept. Ten places or more need no test, as the largest uint32_t, 4294967295, has ten digits.
  if (digitCount < 10) {
    uint64_t limit = 1;
    for (int i = 0; i < digitCount; ++i) limit *= 10;
    if (v >= limit) {
      if (!g_loggedTooBig) {
        g_loggedTooBig = true;
        ENGINE_LOG(3, "Error. your value to digit counter [%s] is more than setted number of digits", name.c_str());
      }
      return;
    }
  }
  value = static_cast<int32_t>(v);
  color = digitColor;
  digitWidth = digitCount ? (counterRect.x2 - counterRect.x1) / digitCount : 0.0f;
  const std::string s = std::to_string(v);
  size_t remaining = s.size();
  // Filled from the right: 42 in three places puts 2 in the last and 4 in the middle, while the
  // first keeps the zero sprite.
  for (int i = static_cast<int>(digitImages.size()) - 1; i >= 0; --i) {
    SIStaticImage* image = digitImages[static_cast<size_t>(i)];
    image->sprite = digitSprites[0];
    image->SetRect(counterRect.x1 + i * digitWidth, counterRect.y1, counterRect.x1 + (i + 1) * digitWidth,
                   counterRect.y2);
    image->alphaTest = digitAlphaTest;
    image->blendType = digitBlendType;
    image->SetColor(digitColor);
    if (remaining > 0) {
      const char c = s[--remaining];
      if (c >= '1' && c <= '9') image->sprite = digitSprites[static_cast<size_t>(c - '0')];
    }
  }
}

// The index stays put after an erase, so a sprite listed twice goes completely. A list that no
// longer holds ten makes SetValue refuse, and Draw skips the emptied places.
void SIDigitCounter::ForgetSprite(const SISprite* sprite) {
  for (size_t i = 0; i < digitSprites.size();) {
    if (digitSprites[i] == sprite)
      digitSprites.erase(digitSprites.begin() + static_cast<long>(i));
    else
      ++i;
  }
  for (SIStaticImage* image : digitImages)
    if (image->sprite == sprite) image->sprite = nullptr;
}

void SIDigitCounter::Draw(float dt) {
  if (!visible) return;
  for (SIStaticImage* image : digitImages)
    if (image->sprite) image->Draw(dt);
}
