// The mouse side of the player controller: the cursors (image sets of the
// widget layer), the pick ray through the cursor, and the hero's orders it
// gives: walk along the waypoint web, act on a usable entity, fire at a
// hostile person, orders kept while the hero is busy, the timed trap
// installation with its bar, and the start of the scripted fight.
#include <cmath>
#include <mutex>
#include <string>

#include "LUA/LogMgr.h"
#include "LUA/SIInterfaceElement.h"
#include "LUA/SIManager.h"
#include "LUA/SIStaticImage.h"
#include "LUA/ScriptInterface.h"
#include "LUA/scripts.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/StepTime.h"
#include "game/GameInterface.h"
#include "game/Interface.h"
#include "game/PlayerController.h"
#include "render/FixedFrame.h"
#include "render/FrameVisibility.h"
#include "render/WorldDraw.h"
#include "world/TriggerActions.h"

extern "C" {
#include <lua.h>
}

// Set from the start, so the first StepOrders puts the cursor in the middle of the screen.
uint8_t CursorRecentreRequest = 1;

namespace {

// Used until a world is bound and again after a null is passed to SetHeroWorld, so g_world can be
// used without a null test.
HeroWorld g_quietWorld;
HeroWorld* g_world = &g_quietWorld;

constexpr float kFrameSeconds = 0.05f;  // 20 cursor frames a second
const char* const kWarily = "warily";

// Puts the widget's top left corner on the given pixel. Widget positions are fractions of the
// screen: x = 400 on a width of 800 becomes 0.5. A screen without size is skipped, as it would
// divide by zero.
void PlaceAtCursor(const std::string& name, float x, float y) {
  const float w = ScreenWidth, h = ScreenHeight;
  if (w <= 0 || h <= 0) return;
  const float s = float(PlayerController::kCursorSize);
  siElementSetPosition(name, x / w, y / h, (x + s) / w, (y + s) / h);
}

ScripInterfaceManager* Widgets() { return GetWidgetManager(); }

bool Exists(const std::string& name) {
  ScripInterfaceManager* m = Widgets();
  return m && m->Lookup(name, -1);
}

void ClearSelectedItem() { GetGameInterface()->ClearSelectedItem(); }

// Whether the cursor (fractions of the screen) lies on a shown widget that
// takes input (button, check box, bar, switcher, list box, text edit): a
// click there is the widget's, not an order.
bool OverInputWidget(float fx, float fy) {
  ScripInterfaceManager* m = Widgets();
  if (!m) return false;
  // Held for the whole walk, because an element erased meanwhile would invalidate the iterator.
  std::lock_guard<std::recursive_mutex> lock(m->RegistryLock());
  for (const auto& entry : m->Elements()) {
    const SIInterfaceElement* w = entry.second;
    if (!w) continue;
    switch (w->type) {
      case kSIButton: case kSICheck: case kSIBar: case kSISwitcher: case kSIListBox: case kSITextEdit:
        break;
      default:
        continue;
    }
    bool shown = true;
    // A widget is shown only if it and all its parents are visible; the walk up stops at the first
    // hidden one.
    for (const SIInterfaceElement* p = w; p && shown; p = p->parent) shown = p->visible;
    const SIRect& r = w->absRect;
    if (shown && fx >= r.x1 && fx <= r.x2 && fy >= r.y1 && fy <= r.y2) return true;
  }
  return false;
}

// The click that left the loading screen: no order until its buttons are up.
bool g_ignoreClick = false;

}  // namespace

// Ignores its arguments and only asks the next StepOrders to centre the cursor.
void SetGameCursor(int, int) { CursorRecentreRequest = 1; }
// Stays in force until StepOrders finds both buttons up.
void IgnoreFirstInterfaceClick() { g_ignoreClick = true; }

// The world is not owned here: the caller must keep it alive until another one, or null, is set.
void SetHeroWorld(HeroWorld* world) { g_world = world ? world : &g_quietWorld; }
HeroWorld& GetHeroWorld() { return *g_world; }

// True in the bottom 16 percent of the screen and in a taller block at the lower right. On 1000 x
// 1000, (100, 850) and (900, 730) are inside, (100, 730) is not. A screen without size counts as
// covered, so no pick is made.
bool CursorOverInterfaceStrips(float x, float y, float width, float height) {
  if (width <= 0 || height <= 0) return true;
  return y / height > 0.84f || (x / width > 0.89f && y / height > 0.72f);
}

void PlayerController::HideCursors() {
  PlayerController& c = Get();
  c.recentre = 1;
  // The test for existence lets this run before the cursor widgets have been made.
  for (const std::string* name : {&c.cursorSetName, &c.specialCursorName, &c.moveCursorName, &c.useCursorName})
    if (Exists(*name)) siElementHide(*name);
}

// Clearing the name makes the animation play once and releases the orders that wait while it is
// set.
void PlayerController::SendQueuedCommand() {
  PlayerController& c = Get();
  if (c.unhideAnimation.empty()) return;
  g_world->PlayHeroAnimation(c.unhideAnimation);
  c.unhideAnimation.clear();
}

// Called on every step, but the existing cursor set makes later calls return at once. Without a
// widget manager it does nothing and is tried again on the next step.
void PlayerController::CreateCursorElements() {
  if (!Widgets() || Exists(cursorSetName)) return;
  addImageSet(cursorSetName, "");
  const char* const plain[3][2] = {{"simple_cursor", "textures/Interface/cursors/cursor_base.dds"},
                                   {"cursor_move", "textures/Interface/cursors/cursor_move.dds"},
                                   {"cursor_interactive", "textures/Interface/cursors/cursor_interactive.dds"}};
  for (const auto& p : plain) {
    addScriptSprite(p[0], p[1], 0, 0, 32, 32);
    imageSetAddSprite(cursorSetName, p[0]);
  }
  const auto sheet = [](const std::string& set, const char* prefix, const char* texture) {
    addImageSet(set, "");
    // Cuts a sheet of 8 x 8 frames, 32 pixels each, row by row: k = 10 is column 2, row 1, the
    // square from (64, 32) to (96, 64).
    for (int k = 0; k < 64; ++k) {
      const std::string sprite = prefix + std::to_string(k);
      const int x = 32 * (k % 8), y = 32 * (k / 8);
      addScriptSprite(sprite, texture, x, y, x + 32, y + 32);
      imageSetAddSprite(set, sprite);
    }
  };
  sheet(specialCursorName, "cursor_special_", "textures/Interface/cursors/transition.dds");
  sheet(moveCursorName, "cursor_move_", "textures/Interface/cursors/walk.dds");
  sheet(useCursorName, "cursor_use_", "textures/Interface/cursors/cursor_interactive.dds");
  for (const std::string* name : {&cursorSetName, &specialCursorName, &moveCursorName, &useCursorName}) {
    siElementSetBlendType(*name, 1);
    imageSetSetCurrent(*name, 0);
    siElementSetRenderQueue(*name, 17);
  }
  addScriptSprite(progressBackName + "sprite", "textures/Interface/hud.dds", 0, 0, 205, 27);
  addStaticImage(progressBackName, progressBackName + "sprite", "");
  siElementSetBlendType(progressBackName, 1);
  siElementHide(progressBackName);
  // StepTrapProgress looks this sprite up by the same composed name to change its width, so the
  // suffix must agree in both places.
  addScriptSprite(progressFillName + "sprite", "textures/Interface/hud.dds", 0, 29, 205, 56);
  addStaticImage(progressFillName, progressFillName + "sprite", "");
  siElementSetBlendType(progressFillName, 1);
  siElementSetRenderQueue(progressFillName, 2);
  siElementHide(progressFillName);
}

void PlayerController::StepCursorAnimation(float step) {
  const std::string* names[3] = {&specialCursorName, &moveCursorName, &useCursorName};
  for (int i = 0; i < 3; ++i) {
    cursorTimers[i] += step;
    int frame = imageSetGetCurrent(*names[i]);
    // Takes off whole frames and keeps the rest for the next step, so the speed does not depend on
    // the step length. From a timer at 0, a step of 0.12 s moves two frames on and leaves 0.02 s.
    while (cursorTimers[i] > kFrameSeconds) {
      ++frame;
      if (frame > 63 || frame < 0) frame = 0;
      cursorTimers[i] -= kFrameSeconds;
    }
    // A negative index is replaced by 0, as the cast would make it a huge unsigned number.
    imageSetSetCurrent(*names[i], uint32_t(frame < 0 ? 0 : frame));
  }
}

// One step of the mouse control. The cursor is reset and the presses are found first, since the
// stored orders, the pick and the trap bar that follow build on them.
void PlayerController::StepOrders(float step) {
  CreateCursorElements();
  if (CursorRecentreRequest) {
    MouseCursor[0] = ScreenWidth * 0.5f;
    MouseCursor[1] = ScreenHeight * 0.5f;
    CursorRecentreRequest = 0;
  }
  StepCursorAnimation(step);
  // Each step starts with only the plain cursor shown; the pick further down swaps in another if
  // it finds a target.
  siElementHide(specialCursorName);
  siElementHide(moveCursorName);
  siElementHide(useCursorName);
  siElementShow(cursorSetName);
  // A press counts only in the step in which the button goes down, so holding it gives one order,
  // not one per step.
  leftPress = MouseState.b1Down && !PrevMouseState.b1Down;
  rightPress = MouseState.b2Down && !PrevMouseState.b2Down;
  if (g_ignoreClick) {
    if (!MouseState.b1Down && !MouseState.b2Down) g_ignoreClick = false;
    leftPress = rightPress = false;
  }
  // While control is blocked the plain cursor still follows the mouse, but nothing is picked,
  // stored orders wait and the trap installation stands still.
  if (HeroControlBlocked.load()) {
    PlaceAtCursor(cursorSetName, MouseCursor[0], MouseCursor[1]);
    imageSetSetCurrent(cursorSetName, 0);
  } else {
    // Stored orders run before the pick, so they are handled ahead of a click made in this step.
    // The action goes first; the move asks again whether the hero is free.
    RunPendingAction();
    RunPendingMove();
    UpdateCursor(step);
    StepTrapProgress(step);
  }
  // The fight and the walk go on even while control is blocked, except that a fight in state 2 is
  // not stepped.
  if (fightState != 2) g_world->StepFight(fightState);
  g_world->StepHeroWalk(step);
}

void PlayerController::UpdateCursor(float step) {
  const float x = MouseCursor[0], y = MouseCursor[1];
  PlaceAtCursor(cursorSetName, x, y);
  imageSetSetCurrent(cursorSetName, 0);
  // Over the interface no ray is cast, so a click there gives the hero no order.
  if (CursorOverInterfaceStrips(x, y, ScreenWidth, ScreenHeight) ||
      OverInputWidget(x / ScreenWidth, y / ScreenHeight)) {
    imageSetSetCurrent(moveCursorName, 0);
    imageSetSetCurrent(specialCursorName, 0);
    return;
  }
  entityUnderCursor = -1;
  entityUnderCursorText = -1;
  PickUnderCursor(D3DXVECTOR3(GameCameraEye[0], GameCameraEye[1], GameCameraEye[2]), ScreenToWorldDirection());
  if (!g_world->HeroStays()) {
    idleTime = 0.0f;
  } else {
    // Counts how long the hero has stood still. Past 10 seconds the animation is requested, and
    // the count returns to 0 when HeroStays turns false.
    idleTime += step;
    if (idleTime > 10.0f) g_world->PlayHeroAnimation("fun_stay");
  }
}

D3DXVECTOR3 PlayerController::ScreenToWorldDirection() const {
  D3DXMATRIX projection, inverseView;
  FrameProjection(&projection);
  D3DXMatrixInverse(&inverseView, nullptr, &GameViewMatrix);
  return PickDirection(MouseCursor[0], MouseCursor[1], ScreenWidth, ScreenHeight, projection, inverseView);
}

// Turns the pixel into -1..1 on both axes, with y flipped because screen y grows downwards, and
// divides by the projection's scales. The result is not normalised. On 800 x 600, (400, 300) gives
// exactly the forward axis; with _11 = 1, x = 800 adds one whole right axis. A degenerate screen
// or projection gives (0, 0, 1).
D3DXVECTOR3 PickDirection(float x, float y, float width, float height, const D3DXMATRIX& projection,
                          const D3DXMATRIX& inverseView) {
  if (width <= 0 || height <= 0 || projection._11 == 0 || projection._22 == 0) return D3DXVECTOR3(0, 0, 1);
  const float a = -(2.0f * y / height - 1.0f) / projection._22;
  const float b = (2.0f * x / width - 1.0f) / projection._11;
  // The first three rows of the inverse view matrix are the camera's axes in world space.
  const D3DXVECTOR3 right(inverseView._11, inverseView._12, inverseView._13);
  const D3DXVECTOR3 up(inverseView._21, inverseView._22, inverseView._23);
  const D3DXVECTOR3 forward(inverseView._31, inverseView._32, inverseView._33);
  return right * b + up * a + forward;
}

// Casts the ray and hands the hit to the floor or object handler. HandleObjectHit may call this
// again with a later origin, and each such call gets the full reach of five times distance.
void PlayerController::PickUnderCursor(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction) {
  g_world->ClearHighlights();
  if (cv::slowmo && cv::slowmomult == 0.0f) return;  // game time stopped
  entityUnderCursor = -1;
  const PickHit hit = g_world->Pick(origin, direction, distance * 5.0f);
  switch (hit.kind) {
    case PickHit::kNothing:
      return;
    case PickHit::kFloor:
      HandleFloorHit(hit);
      // Sets the animations of the cursors not in use back to frame 0, so they begin at the start
      // when next shown.
      imageSetSetCurrent(specialCursorName, 0);
      imageSetSetCurrent(useCursorName, 0);
      return;
    case PickHit::kPerson:
      HandleObjectHit(hit, direction);
      return;
    case PickHit::kOther:
      imageSetSetCurrent(moveCursorName, 0);
      imageSetSetCurrent(specialCursorName, 0);
      imageSetSetCurrent(useCursorName, 0);
      return;
  }
}

void PlayerController::HandleFloorHit(const PickHit& hit) {
  D3DXVECTOR3 target(0, 0, 0);
  uint8_t group = 0;
  const int32_t node = g_world->NearestNode(hit.point, 150.0f, target, group);
  // The walk cursor needs fairly level ground (for a unit normal, a slope below about 37 degrees)
  // and a waypoint at nearly the same height: floor at 100 accepts a node at 112 but not at 116.
  bool show = hit.normal.y > 0.8f && node != -1 && std::fabs(hit.point.y - target.y) <= 15.0f;
  bool order = show && g_world->HeroFree();
  // A node in group 2, or one with no way to the hero, cancels the walk even where slope and
  // height were fine.
  if (node != -1 && (group == 2 || !g_world->NodeReachesHero(node))) show = order = false;
  if (show) {
    siElementHide(cursorSetName);
    siElementShow(moveCursorName);
    PlaceAtCursor(moveCursorName, MouseCursor[0], MouseCursor[1]);
  } else {
    imageSetSetCurrent(moveCursorName, 0);
  }
  if (!leftPress && !rightPress) return;
  ENGINE_LOG(2, "floor click at ( %.0f %.0f %.0f ): node %d, %s", hit.point.x, hit.point.y, hit.point.z, int(node),
             order ? "the hero walks" : show ? "the walk waits for the hero" : "no walk there");
  // The left button walks in the plain style and the right one warily; with both pressed, left
  // wins.
  const std::string style = leftPress ? std::string() : std::string(kWarily);
  if (order && unhideAnimation.empty()) {
    CancelHeroAction();
    g_world->MoveHero(target, style);
    // The order uses up the selected item. A stored move clears it later, when RunPendingMove
    // carries it out.
    ClearSelectedItem();
  } else if (order || show) {
    // A free hero plays the waiting animation now and walks when free again; a busy one just keeps
    // the move. There is one slot, so a newer click replaces the older point.
    if (order) SendQueuedCommand();
    pendingMove = 1;
    pendingMoveStyle = style;
    pendingMovePoint = target;
  }
}

// Handles a hit on an entity: chooses the action from the selected item, sets cursor and hint, and
// on a click acts now or stores the order.
void PlayerController::HandleObjectHit(const PickHit& hit, const D3DXVECTOR3& direction) {
  const int32_t entity = hit.entity;
  const InteractiveInfo info = g_world->Interactive(entity);
  std::string action = GetGameInterface()->GetSelectedItemName();
  if (info.usable && !info.door) {
    // The name of the selected item doubles as the action's name. If the entity has no animation
    // for it, "no_action" is tried before the entity is passed over.
    if (action.empty()) action = "default";
    if (!g_world->HasActionAnimation(entity, action)) {
      action = "no_action";
      if (!g_world->HasActionAnimation(entity, action)) {
        // Nothing to do with it: the ray goes on behind it.
        D3DXVECTOR3 along = direction;
        // Normalised so that the new ray starts 5 units past the hit whatever the length of
        // direction; starting on the hit point could find the same surface again.
        D3DXVec3Normalize(&along, &along);
        PickUnderCursor(hit.point + along * 5.0f, direction);
        return;
      }
    }
  }
  if (!info.usable) {
    // A hostile person under the cursor: a click fires the hero's weapon at it.
    if (info.hostile && (leftPress || rightPress) && g_world->HeroFree()) {
      CancelHeroAction();
      g_world->FireAt(entity);
      ClearSelectedItem();
    }
    return;
  }
  D3DXVECTOR3 walkPoint(0, 0, 0);
  const bool answered = g_world->AskWalkPoint(entity, walkPoint);
  // A door is only ever walked to, so without a walk point there is nothing to offer.
  if (info.door && !answered) return;
  imageSetSetCurrent(moveCursorName, 0);
  siElementHide(cursorSetName);
  siElementShow(useCursorName);
  const float x = MouseCursor[0], y = MouseCursor[1], w = ScreenWidth, h = ScreenHeight;
  const float half = float(kCursorSize / 2);
  if (w > 0 && h > 0) siElementSetPosition(cursorSetName, (x - half) / w, (y - half) / h, (x + half) / w, (y + half) / h);
  PlaceAtCursor(specialCursorName, x, y);
  PlaceAtCursor(useCursorName, x, y);
  GetGameInterface()->SetHintLine(info.textNumber);
  entityUnderCursor = entity;
  entityUnderCursorText = info.textNumber;
  if (info.cursorName == "specail") {
    siElementShow(specialCursorName);
    siElementHide(useCursorName);
  } else {
    imageSetSetCurrent(specialCursorName, 0);
  }
  if (!leftPress && !rightPress) return;
  const std::string style = rightPress && !leftPress ? std::string(kWarily) : std::string();
  // Stores a door as a walk to its point and anything else as an action on the entity, each in the
  // slot that its RunPending method reads.
  const auto store = [&] {
    if (info.door) {
      pendingMove = 1;
      pendingMoveStyle = style;
      pendingMovePoint = walkPoint;
    } else {
      pendingAction = 1;
      pendingActionTarget = entity;
      pendingActionName = action;
      pendingActionStyle = style;
    }
  };
  // The hero is busy: the order is kept and the item stays selected until the order runs.
  if (!g_world->HeroFree()) {
    store();
    return;
  }
  CancelHeroAction();
  if (unhideAnimation.empty()) {
    if (!answered)
      g_world->ActHero(entity, action, style);
    else
      g_world->MoveHero(walkPoint, style);
  } else {
    // The waiting animation has to play first, so the order is stored and follows once the hero is
    // free.
    SendQueuedCommand();
    store();
  }
  ClearSelectedItem();
}

// Also drops a running trap installation: its bar disappears and its script is not run.
void PlayerController::CancelHeroAction() {
  g_world->CancelHeroAction();
  installing = 0;
  siElementHide(progressBackName);
  siElementHide(progressFillName);
}

void PlayerController::RunPendingAction() {
  if (!pendingAction || !g_world->HeroFree()) return;
  CancelHeroAction();
  // Uses the action name saved at the click, so an item selected since then does not change the
  // order.
  g_world->ActHero(pendingActionTarget, pendingActionName, pendingActionStyle);
  pendingAction = 0;
  ClearSelectedItem();
}

void PlayerController::RunPendingMove() {
  if (!pendingMove || !g_world->HeroFree()) return;
  // The animation goes first and pendingMove stays set. Its name is empty afterwards, so a later
  // step with a free hero starts the walk.
  if (!unhideAnimation.empty()) {
    SendQueuedCommand();
    return;
  }
  CancelHeroAction();
  g_world->MoveHero(pendingMovePoint, pendingMoveStyle);
  pendingMove = 0;
  ClearSelectedItem();
}

// A call during a running installation starts over from 0 with the new script and duration.
void PlayerController::StartInstallTrap(const std::string& script, float duration) {
  g_world->PlayHeroAnimation("jorvel_install_trap");
  trapProgress = 0.0f;
  installing = 1;
  trapDuration = duration;
  trapScript = script;
}

void PlayerController::StepTrapProgress(float step) {
  if (!installing) return;
  // Share of the time passed, at most 1: 1.5 of 6 seconds gives 0.25. A duration of 0 or less
  // counts as full, which avoids the division.
  const float ratio = trapDuration > 0.0f ? std::fmin(trapProgress / trapDuration, 1.0f) : 1.0f;
  siElementShow(progressBackName);
  siElementShow(progressFillName);
  // The bar hangs at a point 240 units above the hero's position, projected to the screen anew on
  // each step.
  const D3DXVECTOR3 head = g_world->HeroPosition() + D3DXVECTOR3(0, 240, 0);
  D3DXMATRIX viewProjection;
  FrameViewProjection(&viewProjection);
  D3DXVECTOR4 clip;
  D3DXVec3Transform(&clip, &head, &viewProjection);
  float sx = 0.0f, sy = 0.0f;
  // Dividing by w gives -1..1, which is mapped to pixels with y flipped; x = 0 lands at half the
  // width. A w of 0 cannot be divided by and leaves the point at (0, 0).
  if (clip.w != 0.0f) {
    sx = (clip.x / clip.w * 0.5f + 0.5f) * ScreenWidth;
    sy = (0.5f - clip.y / clip.w * 0.5f) * ScreenHeight;
  }
  if (ScreenWidth > 0 && ScreenHeight > 0) {
    // 0.0390625 is half the bar's width of 0.078125, so the bar is centred over the hero.
    const float left = sx / ScreenWidth - 0.0390625f, top = sy / ScreenHeight;
    siElementSetPosition(progressBackName, left, top, left + 0.078125f, top + 0.011230469f);
    siElementSetPosition(progressFillName, left, top, left + ratio * 0.078125f, top + 0.011230469f);
  }
  if (ScripInterfaceManager* m = Widgets())
    if (SISprite* fill = m->FindSprite(progressFillName + "sprite")) fill->x2 = fill->x1 + int(ratio * 200.0f);
  // Added after drawing, so the first step shows an empty bar. A duration of 1 s at steps of 0.25
  // s ends in the fourth step.
  trapProgress += step;
  if (trapDuration <= trapProgress) {
    // With the flag down, later steps return at once, so the script runs once for each finished
    // installation.
    installing = 0;
    g_world->HeroStay();
    RunInstallTrapScript();
    siElementHide(progressBackName);
    siElementHide(progressFillName);
  }
}

// An empty script name is allowed: the installation then ends without running anything.
void PlayerController::RunInstallTrapScript() {
  if (trapScript.empty() || !LuaState) return;
  // The script's name goes to the loader as a value: a name is never read
  // as script text.
  LuaStackGuard guard(LuaState);
  const int status = RunScriptFile(LuaState, trapScript.c_str());
  if (status != 0) {
    // This status gets its message here, pushed on the Lua stack before the error is reported.
    if (status == 6) lua_pushfstring(LuaState, "cannot open %s", trapScript.c_str());
    ReportLuaError(trapScript.c_str(), 0, 0, status);
  }
}
