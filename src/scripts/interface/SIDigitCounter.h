// An unsigned number shown with a fixed count of digit places, each place a
// static image with one of ten digit sprites; right-aligned, zero-padded.
#pragma once

#include <string>
#include <vector>

#include "scripts/interface/SIInterfaceElement.h"

class SISprite;
class SIStaticImage;

class SIDigitCounter : public SIInterfaceElement {
 public:
  SIDigitCounter(const std::string& name, uint8_t digitCount, SIInterfaceElement* parent, float x1, float y1,
                 float x2, float y2);
  SIDigitCounter() : SIInterfaceElement(kSIDigitCounter, std::string(), nullptr) {}
  ~SIDigitCounter() override;

  SIColor GetColor() const override { return digitColor; }
  void SetColor(const SIColor& c) override;
  float GetAlpha() const override { return digitColor.a; }
  void SetAlpha(float a) override;
  void SetRect(float x1, float y1, float x2, float y2) override;
  void SetMetricsMode(int mode) override;
  void Draw(float dt) override;

  void AddSprite(SISprite* sprite);
  void SetValue(uint32_t v);
  // A sprite being destroyed leaves the digit list and the places.
  void ForgetSprite(const SISprite* sprite);

  bool ownsDigits = false;
  std::vector<SISprite*> digitSprites;
  std::vector<SIStaticImage*> digitImages;
  SIRect counterRect;
  uint8_t digitCount = 0;
  float digitWidth = 0.0f;
  uint8_t digitAlphaTest = 1;
  uint8_t digitBlendType = 1;
  SIColor digitColor;
  int32_t value = 0;
};
