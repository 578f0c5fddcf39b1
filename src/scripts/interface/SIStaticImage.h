// Pictures of the widget layer: a sprite is a named texel rectangle on a
// texture; a static image draws one sprite into its rectangle (flashing,
// texture scrolling, colour interpolation, fading, rotation, blending, alpha
// test); an image set draws the current one of a list of sprites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scripts/interface/SIInterfaceElement.h"

class SISprite {
 public:
  SISprite() = default;
  SISprite(const std::string& name, const std::string& textureName, int32_t slot)
      : name(name), textureName(textureName), textureSlot(slot) {}
  // Takes itself out of the manager's sprite registry.
  ~SISprite();
  SISprite(const SISprite&) = delete;
  SISprite& operator=(const SISprite&) = delete;

  // After a save was read: loads the texture again and takes its slot.
  void ResolveTexture();
  // The corners' distance, limited to the 32-bit range (no overflow for any corners).
  int32_t Width() const { return Span(x1, x2); }
  int32_t Height() const { return Span(y1, y2); }

  std::string name;
  std::string textureName;
  int32_t textureSlot = -1;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;

 private:
  static int32_t Span(int32_t from, int32_t to) {
    const int64_t d = int64_t(to) - int64_t(from);
    return int32_t(d < INT32_MIN ? INT32_MIN : (d > INT32_MAX ? INT32_MAX : d));
  }
};

// The smallest 2^i (i 0..14) not below n; 0 above 16384.
int32_t NextPowerOfTwo(int32_t n);

class SIStaticImage : public SIInterfaceElement {
 public:
  SIStaticImage(const std::string& name, SISprite* sprite, SIInterfaceElement* parent);
  SIStaticImage() : SIInterfaceElement(kSIStaticImage, std::string(), nullptr) {}
  void Draw(float dt) override;
  // One textured quad in pixels; the source rectangle in texels.
  void DrawQuad(const SIRect& destination, int srcLeft, int srcTop, int srcWidth, int srcHeight, uint32_t colour);

  SISprite* sprite = nullptr;
};

class SIImageSet : public SIStaticImage {
 public:
  SIImageSet(const std::string& name, SIInterfaceElement* parent);
  SIImageSet() { type = kSIImageSet; }
  void Draw(float dt) override;

  void AddSprite(SISprite* s) {
    if (s) sprites.push_back(s);
  }
  int GetCurrent() const { return sprites.empty() ? -1 : current; }
  std::string GetCurrentName() const;
  int SetCurrent(int index);
  int SetCurrentName(const std::string& spriteName);
  // The sprite list loses every pointer to `s` (a sprite being destroyed).
  void ForgetSprite(const SISprite* s);

  std::vector<SISprite*> sprites;
  int32_t current = -1;
};
