// The player controller's cursors on the widget layer: the element set made
// once per widget manager, the frame animation of the animated cursors, the
// plain cursor's placement with the pick under it, the picking direction
// and the trap installation's progress bar.
#include <cstdio>

#include "core/Config.h"
#include "game/PlayerController.h"
#include "game/PlayerOrderHooks.h"
#include "scene/FixedFrame.h"
#include "scene/WorldDraw.h"
#include "scene/visibility/FrameVisibility.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIStaticImage.h"

namespace {

// MakeAnimatedCursor cuts this many tiles and AnimateCursors wraps at this many frames, so both
// must keep using the same number. It fills an 8 by 8 grid of 32-pixel tiles exactly; more frames
// would read below the 256-pixel texture.
constexpr int kCursorFrames = 64;
constexpr float kCursorFrameTime = 0.05f;
constexpr int kQueueCursors = 17;
constexpr int kQueueProgressFill = 2;
// The progress bar: its width and height as fractions of the screen, and
// the fill sprite's width in texture pixels.
constexpr float kBarWidth = 0.078125f, kBarHeight = 0.011230469f;
constexpr int kBarSpritePixels = 200;

// An image set of 64 frames cut row by row from a 256 x 256 texture of
// 32 x 32 tiles.
void MakeAnimatedCursor(const std::string& set, const char* spriteFormat, const char* texture) {
  addImageSet(set, "");
  for (int k = 0; k < kCursorFrames; ++k) {
    char sprite[64];
    std::snprintf(sprite, sizeof sprite, spriteFormat, k);
    // The column is k modulo 8 and the row is k divided by 8. Frame 10 gives x = 64 and y = 32, so
    // its sprite spans (64, 32) to (96, 64).
    const int x = 32 * (k % 8), y = 32 * (k / 8);
    addScriptSprite(sprite, texture, x, y, x + 32, y + 32);
    imageSetAddSprite(set, sprite);
  }
}

// Called once the set has its sprites, so that index 0 exists when it is made current.
void CursorLook(const std::string& set) {
  siElementSetBlendType(set, 1);
  imageSetSetCurrent(set, 0);
  siElementSetRenderQueue(set, kQueueCursors);
}

}  // namespace

// RunStep calls this every step, so the usual path is the lookup that finds the set and returns.
// The names start empty, which forces the first build. A widget manager that does not know the
// cursor set gets the whole group built again.
void PlayerController::CreateCursorElements() {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  if (!cursorSetName.empty() && manager->Lookup(cursorSetName, -1)) return;
  cursorSetName = "hud_cursors";
  specialCursorName = "hud_cursor_special_1";
  moveCursorName = "hud_move_cursor";
  useCursorName = "hud_use_cursor";
  progressBackName = "progressBack";
  progressFillName = "progressBack2";

  addImageSet(cursorSetName, "");
  const struct {
    const char* sprite;
    const char* texture;
  } basic[] = {{"simple_cursor", "textures/Interface/cursors/cursor_base.dds"},
               {"cursor_move", "textures/Interface/cursors/cursor_move.dds"},
               {"cursor_interactive", "textures/Interface/cursors/cursor_interactive.dds"}};
  for (const auto& b : basic) {
    addScriptSprite(b.sprite, b.texture, 0, 0, 32, 32);
    imageSetAddSprite(cursorSetName, b.sprite);
  }
  CursorLook(cursorSetName);
  MakeAnimatedCursor(specialCursorName, "cursor_special_%i", "textures/Interface/cursors/transition.dds");
  MakeAnimatedCursor(moveCursorName, "cursor_move_%i", "textures/Interface/cursors/walk.dds");
  CursorLook(moveCursorName);
  CursorLook(specialCursorName);
  MakeAnimatedCursor(useCursorName, "cursor_use_%i", "textures/Interface/cursors/cursor_interactive.dds");
  CursorLook(useCursorName);

  // The "sprite" suffix is a contract with StepTrapInstallation, which looks the fill sprite up
  // under the same composed name to change its width.
  const std::string backSprite = progressBackName + "sprite", fillSprite = progressFillName + "sprite";
  addScriptSprite(backSprite, "textures/Interface/hud.dds", 0, 0, 205, 27);
  addStaticImage(progressBackName, backSprite, "");
  siElementSetBlendType(progressBackName, 1);
  addScriptSprite(fillSprite, "textures/Interface/hud.dds", 0, 29, 205, 56);
  addStaticImage(progressFillName, fillSprite, "");
  siElementSetBlendType(progressFillName, 1);
  siElementSetRenderQueue(progressFillName, kQueueProgressFill);
  // The bars show only while a trap is being installed.
  siElementHide(progressBackName);
  siElementHide(progressFillName);
}

void PlayerController::AnimateCursors(float step) {
  const std::string* sets[3] = {&specialCursorName, &moveCursorName, &useCursorName};
  for (int i = 0; i < 3; ++i) {
    cursorTimers[i] += step;
    // A loop rather than a single test, so a long step skips frames instead of slowing the
    // animation. With a timer at 0 and a step of 0.12 the frame advances twice and 0.02 is carried
    // into the next step.
    while (cursorTimers[i] > kCursorFrameTime) {
      int frame = imageSetGetCurrent(*sets[i]) + 1;
      // Frame 63 is followed by 0, and a negative result also restarts at 0, before the value is
      // converted to unsigned.
      if (frame > kCursorFrames - 1 || frame < 0) frame = 0;
      imageSetSetCurrent(*sets[i], uint32_t(frame));
      cursorTimers[i] -= kCursorFrameTime;
    }
  }
}

// The mouse position becomes the top left corner, and pixels are divided by the screen size
// because elements are placed in screen fractions. On an 800 x 600 screen, size 45 at (400, 300)
// gives 0.5, 0.5, 0.55625, 0.575.
void PlayerController::PlaceCursor(const std::string& element, float size) const {
  const float x = MouseState.posX, y = MouseState.posY, w = ScreenWidth, h = ScreenHeight;
  siElementSetPosition(element, x / w, y / h, (x + size) / w, (y + size) / h);
}

void PlayerController::UpdateCursor(float step) {
  const float x = MouseState.posX, y = MouseState.posY, w = ScreenWidth, h = ScreenHeight;
  PlaceCursor(cursorSetName, float(cursorSize));
  imageSetSetCurrent(cursorSetName, 0);
  // Over the interface strips (the bottom bar, the item column at the
  // right) the plain cursor shows and nothing is picked.
  if (y / h > 0.84f || (x / w > 0.89f && y / h > 0.72f)) {
    imageSetSetCurrent(moveCursorName, 0);
    imageSetSetCurrent(specialCursorName, 0);
    return;
  }
  const D3DXVECTOR3 direction = ScreenToWorldDirection();
  // PickUnderCursor can return before its own reset when slowed time has a zero multiplier, so the
  // entity is cleared here as well.
  entityUnderCursor = -1;
  PickUnderCursor(eye, direction);

  // The hero standing idle fidgets after ten seconds.
  const PlayerOrderHooks& hooks = GetPlayerOrderHooks();
  // A missing hook counts as not standing, which keeps the timer at zero. Any other behaviour also
  // restarts the ten seconds.
  if (!hooks.behaviorType || hooks.behaviorType(PlayerOrderHeroId()) != kBehaviorTypeStay) {
    idleTime = 0.0f;
    return;
  }
  idleTime += step;
  if (idleTime > 10.0f && hooks.playAnimation) hooks.playAnimation(PlayerOrderHeroId(), "fun_stay");
}

// Undoes the projection for a point at view depth 1. The cursor is mapped to -1..1, with y flipped
// because screen y grows downwards, then divided by the projection scales. At the screen centre
// both offsets are 0 and the result is the forward axis alone; at the right edge the sideways part
// is 1 / _11.
D3DXVECTOR3 PlayerController::ScreenToWorldDirection(float x, float y, float width, float height,
                                                     const D3DXMATRIX& view, const D3DXMATRIX& projection) {
  const float a = -(2.0f * y / height - 1.0f) / projection._22;
  const float b = (2.0f * x / width - 1.0f) / projection._11;
  D3DXMATRIX inverse;
  // A view matrix that cannot be inverted falls back to the identity, so the direction is then
  // built on the world axes.
  if (!D3DXMatrixInverse(&inverse, nullptr, &view)) D3DXMatrixIdentity(&inverse);
  // With row vectors, the first three rows of the inverted view are the camera's right, up and
  // forward axes in world space.
  const D3DXVECTOR3 right(inverse._11, inverse._12, inverse._13), up(inverse._21, inverse._22, inverse._23),
      forward(inverse._31, inverse._32, inverse._33);
  return right * b + up * a + forward;
}

D3DXVECTOR3 PlayerController::ScreenToWorldDirection() const {
  D3DXMATRIX projection;
  FrameProjection(&projection);
  return ScreenToWorldDirection(MouseState.posX, MouseState.posY, ScreenWidth, ScreenHeight, FrameViewMatrix,
                                projection);
}

void PlayerController::StepTrapInstallation(float step) {
  // A duration of zero or less finishes in the first step.
  float ratio = trapDuration > 0.0f ? trapProgress / trapDuration : 1.0f;
  if (ratio > 1.0f) ratio = 1.0f;
  siElementShow(progressBackName);
  siElementShow(progressFillName);

  const PlayerOrderHooks& hooks = GetPlayerOrderHooks();
  float hero[3] = {0, 0, 0};
  if (hooks.position) hooks.position(PlayerOrderHeroId(), hero);
  // The bar hangs 240 units above the hero's position and follows him, since it is projected again
  // each step.
  const D3DXVECTOR3 above(hero[0], hero[1] + 240.0f, hero[2]);
  D3DVIEWPORT9 viewport{0, 0, DWORD(ScreenWidth), DWORD(ScreenHeight), 0.0f, 1.0f};
  D3DXMATRIX projection, world;
  FrameProjection(&projection);
  D3DXMatrixIdentity(&world);
  D3DXVECTOR3 screen;
  D3DXVec3Project(&screen, &above, &viewport, &projection, &FrameViewMatrix, &world);

  // Half the bar width is subtracted to centre it over the projected point. On a screen 800 pixels
  // wide the bar is 62.5 pixels wide and starts 31.25 pixels to the left.
  const float left = screen.x / ScreenWidth - kBarWidth / 2.0f, top = screen.y / ScreenHeight;
  siElementSetPosition(progressBackName, left, top, left + kBarWidth, top + kBarHeight);
  siElementSetPosition(progressFillName, left, top, left + ratio * kBarWidth, top + kBarHeight);
  // The sprite is cut by the same ratio as the element, so the fill is uncovered from the left
  // rather than squeezed. A ratio of 0.25 shows 50 texture pixels.
  if (SISprite* fill = FindScriptSprite(progressFillName + "sprite")) fill->x2 = fill->x1 + int(ratio * kBarSpritePixels);

  // Progress is added after drawing, so the first step shows an empty bar when the duration is
  // positive. A duration of 2 with steps of 0.5 finishes in the fourth step.
  trapProgress += step;
  if (trapDuration <= trapProgress) {
    // Cleared before the script runs, so a script that starts another installation keeps its own
    // flag. The bars hidden afterwards are shown again by the next step.
    installing = 0;
    if (hooks.stay) hooks.stay(PlayerOrderHeroId());
    RunInstallTrapScript();
    siElementHide(progressBackName);
    siElementHide(progressFillName);
  }
}
