// The older menus' sliding sprite button.
#include <algorithm>

#include "core/Config.h"
#include "device/FrameClock.h"
#include "game/menu/SpriteMenu.h"
#include "game/screens/LegacyScreens.h"
#include "scene/FixedFrame.h"

// Slides a sprite or text button between an outer and an inner x position and lights a linked
// button once it has arrived. Init turns layout numbers for a 1024 x 768 screen into real pixels
// and must run before Update, which divides by the scales stored there. Each Update moves first,
// then draws.
void MenuButton::Init(const int32_t* rect, float startX, float top, float out, float in, int32_t normal,
                      int32_t high, bool hover) {
  scaleX = ScreenWidth / 1024.0f;
  scaleY = ScreenHeight / 768.0f;
  if (rect) {
    hitRect[0] = static_cast<int32_t>(rect[0] * scaleX);
    hitRect[1] = static_cast<int32_t>(rect[1] * scaleY);
    hitRect[2] = static_cast<int32_t>(rect[2] * scaleX);
    hitRect[3] = static_cast<int32_t>(rect[3] * scaleY);
  } else {
    std::fill(hitRect, hitRect + 4, 0);
  }
  x = startX * scaleX;
  y = top * scaleY;
  outX = out * scaleX;
  inX = in * scaleX;
  normalSprite = normal;
  highSprite = high;
  hoverDriven = hover ? 1 : 0;
  enabled = 1;
  textMode = 0;
  std::fill(text, text + 64, u'\0');
  highlighted = 0;
  hasLinked = 0;
  linked = nullptr;
  colour = -1;
}

bool MenuButton::IsMouseOver() const {
  if (!enabled) return false;
  const float cx = MouseCursor[0], cy = MouseCursor[1];
  return cx >= hitRect[0] && cx <= hitRect[2] && cy >= hitRect[1] && cy <= hitRect[3];
}

void MenuButton::Update() {
  if (!enabled) return;
  if (hoverDriven) {
    const float cx = MouseCursor[0], cy = MouseCursor[1];
    const bool inside = cx >= hitRect[0] && cx <= hitRect[2] && cy > hitRect[1] && cy < hitRect[3];
    slideOut = inside ? 0 : 1;
  }
  MenuButton* other = hasLinked ? linked : nullptr;
  // The linked button's light is cleared on each pass and set again below only while this one
  // rests at inX. The exact comparison holds because min and max clamp the last step onto the
  // target.
  if (other) other->highlighted = 0;
  const float step = speed * FrameFactor.load();
  const float target = slideOut ? outX : inX;
  x = x < target ? std::min(x + step, target) : std::max(x - step, target);
  if (!slideOut && x == inX && other) other->highlighted = 1;
  if (textMode) {
    char16_t line[129] = {};
    std::copy(text, text + 64, line);
    // Text is passed in 1024 x 768 coordinates, so the scaling is undone; sprites take pixels.
    DrawLegacyMenuText(line, x / scaleX, y / scaleY, static_cast<uint32_t>(colour));
  } else {
    DrawLegacySprite(highlighted ? highSprite : normalSprite, x, y, blend, static_cast<uint32_t>(colour), scaleX,
                     scaleY);
  }
}
