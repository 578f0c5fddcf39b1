// The player controller's orders for the hero: the pick ray under the cursor
// and its dispatch by what it hit (floor, person, other), move and action
// orders from left and right clicks, orders kept while the hero is busy,
// the timed trap installation with its script, and the start of the
// partner's fight when both stand in one room.
#include <cmath>
#include <vector>

#include <lua.h>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/StepTime.h"
#include "game/Interface.h"
#include "game/PlayerController.h"
#include "device/FrameClock.h"
#include "game/PlayerOrderHooks.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "physics/Physics.h"
#include "physics/Raycasts.h"
#include "physics/level/LevelVolumes.h"
#include "scene/FixedFrame.h"
#include "scripts/ScriptInterface.h"
#include "scripts/scripts.h"
#include "world/SceneRecords.h"
#include "world/TriggerActions.h"

// Any value but zero keeps StepFightStart from beginning the partner's fight.
uint8_t PlayerInvisible = 0;

namespace {

constexpr int kPartner = 9;
constexpr int32_t kRoomVolumeKind = 24;
// Terrain, game bodies and persons' bodies (groups 0, 1 and 13).
constexpr uint32_t kPickGroups = 0x2003;
// Entities a pick ray may pass through before it gives up (a ray that
// restarts inside a thick body can meet that body again).
constexpr int kMaxPassThrough = 8;

// A copy of the caller's table. Its entries start as null, and any of them may stay so, hence the
// test before each call.
PlayerOrderHooks g_hooks;

bool Exists(int id) { return id >= 0 && g_hooks.exists && g_hooks.exists(id); }

// The output is zeroed first, so it holds defined values even when the function returns false.
// Callers still have to test the result, because the origin is also a valid position.
bool Position(int id, float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
  return id >= 0 && g_hooks.position && g_hooks.position(id, out);
}

// The entity answered a question of the kind.
bool Answers(int id, int kind, int asker, float answer[3]) {
  answer[0] = answer[1] = answer[2] = 0.0f;
  return id >= 0 && g_hooks.ask && g_hooks.ask(id, kind, asker, answer);
}

// Without an animation the defaults come back: an empty name and both flags false, which lets
// orders start and does not hold back a fight.
OrderAnimationState Animation(int id) {
  OrderAnimationState state;
  if (id >= 0 && g_hooks.animation) g_hooks.animation(id, &state);
  return state;
}

// The hero takes an order now: it does not answer the busy question and
// its animation does not ignore actions.
bool HeroFree() {
  float answer[3];
  return !Answers(PlayerOrderHeroId(), kQuestionBusy, PlayerOrderHeroId(), answer) && !Animation(PlayerOrderHeroId()).ignoreAction;
}

void Play(int id, const std::string& name) {
  if (g_hooks.playAnimation) g_hooks.playAnimation(id, name);
}

void MoveHero(const D3DXVECTOR3& point, const std::string& style) {
  const float p[3] = {point.x, point.y, point.z};
  if (g_hooks.move) g_hooks.move(PlayerOrderHeroId(), p, style);
}

void ActHero(int target, const std::string& action, const std::string& style) {
  if (g_hooks.action) g_hooks.action(PlayerOrderHeroId(), target, action, style);
}

// The press of a button: down in this update and not in the one before.
// Left comes before right; one press a step.
enum class Press { None, Left, Right };
Press MousePress() {
  if (MouseState.b1Down && !PrevMouseState.b1Down) return Press::Left;
  if (MouseState.b2Down && !PrevMouseState.b2Down) return Press::Right;
  return Press::None;
}
const char* StyleOf(Press press) { return press == Press::Right ? "warily" : ""; }

// The positions of the usable nodes of kind 1 inside the room volume.
void CollectRoomWaypoints(int32_t room, std::vector<D3DXVECTOR3>& points) {
  for (const WaypointNode& n : Waypoints.nodes) {
    // Kind 1 nodes serve as places for the fight; the hero's walking targets are searched among
    // kind 0.
    if (!n.enabled || n.blocked || n.kind != 1) continue;
    const D3DXVECTOR3 p(n.position[0], n.position[1], n.position[2]);
    if (PointInVolume(p, room)) points.push_back(p);
  }
}

void ClearPersonHighlights() {
  for (int i = 0; i < kPersonTableSize; ++i)
    if (PersonTable[i] && PersonTable[i]->ModelInstance)
      for (float& c : PersonTable[i]->ModelInstance->HighlightColor) c = 0.0f;
}

}  // namespace

void SetPlayerOrderHooks(const PlayerOrderHooks& hooks) { g_hooks = hooks; }
int PlayerOrderHeroId() { return g_hooks.heroId ? g_hooks.heroId() : 0; }
const PlayerOrderHooks& GetPlayerOrderHooks() { return g_hooks; }

// The bound starts at the squared radius and shrinks with each nearer node. With radius 150 it
// starts at 22500.
int32_t FindNearestWaypointNode(const float point[3], float radius, int kind) {
  int32_t best = -1;
  float bestSq = radius * radius;
  for (size_t i = 0; i < Waypoints.nodes.size(); ++i) {
    const WaypointNode& n = Waypoints.nodes[i];
    if (!n.enabled || n.blocked || n.kind != kind) continue;
    const float dx = n.position[0] - point[0], dy = n.position[1] - point[1], dz = n.position[2] - point[2];
    const float sq = dx * dx + dy * dy + dz * dz;
    // The second test accepts a node lying exactly on the radius while nothing has been found.
    // Once there is a best node, only a strictly nearer one replaces it, so the first of equals
    // stays.
    if (sq < bestSq || (best < 0 && sq <= bestSq)) {
      bestSq = sq;
      best = int32_t(i);
    }
  }
  return best;
}

// Both points must lie in the same volume. Where rooms overlap, the lowest index wins, and that
// index is what PointInVolume takes later in CollectRoomWaypoints.
int32_t FindRoomOfPoints(const float a[3], const float b[3]) {
  const D3DXVECTOR3 pa(a[0], a[1], a[2]), pb(b[0], b[1], b[2]);
  for (size_t i = 0; i < LevelVolumeRecords.size(); ++i)
    if (LevelVolumeRecords[i].kind == kRoomVolumeKind && PointInVolume(pa, int(i)) && PointInVolume(pb, int(i)))
      return int32_t(i);
  return -1;
}

void PlayerController::Update() {
  PlayerController& c = Get();
  c.LatchFrameMouse();
  c.RunStep(GetStepTime()->step);
}

// The order matters: cursor elements must exist before they are animated or hidden, and the camera
// moves before the pick. Stored orders run before UpdateCursor, so a click made in this step is
// handled after them. While hero control is blocked, stored orders stay stored and no pick or trap
// progress takes place.
void PlayerController::RunStep(float step) {
  partner = Exists(kPartner) ? kPartner : -1;
  const bool widgets = GetWidgetManager() != nullptr;
  if (widgets) CreateCursorElements();
  StepCameraTimers(step);
  if (widgets) {
    AnimateCursors(step);
    // Every step starts from the plain cursor alone; the hit handlers then show the one that fits
    // what is under the mouse.
    siElementHide(specialCursorName);
    siElementHide(moveCursorName);
    siElementHide(useCursorName);
    siElementShow(cursorSetName);
  }
  StepCameraMovement(step);
  if (HeroControlBlocked.load()) {
    if (widgets) {
      PlaceCursor(cursorSetName, float(cursorSize));
      imageSetSetCurrent(cursorSetName, 0);
    }
  } else {
    RunPendingAction();
    RunPendingMove();
    if (widgets) {
      UpdateCursor(step);
      if (installing) StepTrapInstallation(step);
    }
  }
  // Outside the control test on purpose: StepFightStart blocks hero control itself in state 1 and
  // must still be called in later steps until it reaches state 2.
  if (fightState != 2) StepFightStart();
}

void PlayerController::PickUnderCursor(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction) {
  // Persons take their highlight over from here each frame.
  ClearPersonHighlights();
  // With time fully stopped nothing is picked, so clicks give no orders; the highlights are
  // already cleared by then.
  if (SlowMotionActive() && cv::slowmomult == 0.0f) return;
  entityUnderCursor = -1;
  NxRaycastHit hit;
  // The reach grows with the camera distance: at 800 the limit passed is 4000.
  NxShape* shape = RaycastClosest(origin, direction, distance * 5.0f, hit, kPickGroups, kRayAllShapes);
  if (!shape) return;
  const uint16_t group = shape->getActor().getGroup();
  // The physics scene works in units 100 times larger than the engine's, so an impact at 1.5
  // becomes 150.
  const D3DXVECTOR3 point(hit.worldImpact.x * 100.0f, hit.worldImpact.y * 100.0f, hit.worldImpact.z * 100.0f);
  if (group == kActorGroupTerrain || group == kActorGroupMapModel) {
    HandleFloorHit(point, D3DXVECTOR3(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z));
    // AnimateCursors advances hidden cursors too, so those not in use are put back to frame 0 and
    // begin their animation from the start when next shown.
    imageSetSetCurrent(specialCursorName, 0);
    imageSetSetCurrent(useCursorName, 0);
  } else if (group == kActorGroupRagdoll) {
    HandleObjectHit(shape, point, direction);
  } else {
    imageSetSetCurrent(moveCursorName, 0);
    imageSetSetCurrent(specialCursorName, 0);
    imageSetSetCurrent(useCursorName, 0);
  }
}

// Two flags decide the outcome: "show" means the spot is a valid destination, "order" that the
// hero can also take the order now. The destination is the nearest node of kind 0, not the clicked
// point.
void PlayerController::HandleFloorHit(const D3DXVECTOR3& point, const D3DXVECTOR3& normal) {
  const float p[3] = {point.x, point.y, point.z};
  const int32_t node = FindNearestWaypointNode(p, 150.0f, 0);
  D3DXVECTOR3 target(0, 0, 0);
  bool show = false;
  if (node != -1) {
    const WaypointNode& n = Waypoints.nodes[size_t(node)];
    target = D3DXVECTOR3(n.position[0], n.position[1], n.position[2]);
    // A normal with y above 0.8 means a slope of less than about 37 degrees. The height limit of
    // 15 rejects a node belonging to another level, such as the floor below a platform.
    show = normal.y > 0.8f && std::fabs(point.y - n.position[1]) <= 15.0f;
  }
  float answer[3];
  bool order = show && !Answers(PlayerOrderHeroId(), kQuestionBusy, PlayerOrderHeroId(), answer) && !Animation(PlayerOrderHeroId()).ignoreAction;
  if (node != -1) {
    float hero[3];
    const int32_t heroNode = Position(PlayerOrderHeroId(), hero) ? FindNearestWaypointNode(hero, 250.0f, 0) : -1;
    // The hero needs a node within 250 of himself and a path between it and the picked node.
    // Without the path hook nothing is reachable. A node of group 2 is refused even when a path
    // exists.
    const bool reachable = heroNode != -1 && g_hooks.pathExists && g_hooks.pathExists(node, heroNode);
    if (!reachable || Waypoints.nodes[size_t(node)].group == 2) show = order = false;
  }
  if (show) {
    siElementHide(cursorSetName);
    siElementShow(moveCursorName);
    PlaceCursor(moveCursorName, float(cursorSize));
  } else {
    imageSetSetCurrent(moveCursorName, 0);
  }
  const Press press = MousePress();
  if (press == Press::None) return;
  // A free hero who is not hidden walks at once. A free hidden hero plays the unhide animation now
  // and the move is stored. A busy hero only gets the move stored, and RunPendingMove deals with
  // any hiding later. A spot that fails the tests stores nothing.
  if (order && unhideAnimation.empty()) {
    CancelHeroAction();
    MoveHero(target, StyleOf(press));
    GetGameInterface()->ClearSelectedItem();
  } else if (order || show) {
    if (order) {
      Play(PlayerOrderHeroId(), unhideAnimation);
      unhideAnimation.clear();
    }
    pendingMoveFlag = 1;
    pendingMoveStyle = StyleOf(press);
    pendingMovePoint = target;
  }
}

// Decides whether the entity can be used, then shows its cursor and turns a click into an action,
// a walk or a stored order. Entities with nothing to do let the ray continue behind them.
void PlayerController::HandleObjectHit(const NxShape* shape, const D3DXVECTOR3& point, const D3DXVECTOR3& direction) {
  const int entity = g_hooks.entityOfActor ? g_hooks.entityOfActor(&shape->getActor()) : -1;
  if (entity < 0) {
    // A body of no entity catches no order.
    imageSetSetCurrent(moveCursorName, 0);
    imageSetSetCurrent(specialCursorName, 0);
    imageSetSetCurrent(useCursorName, 0);
    return;
  }
  // The selected item names the action. With none selected it becomes "default", and if the entity
  // has no animation for the choice, "no_action" is tried last. Doors skip this search, since they
  // lead to a move order.
  std::string action = GetGameInterface()->GetSelectedItemName();
  const bool door = g_hooks.isDoor && g_hooks.isDoor(entity);
  OrderInteraction interaction;
  if (g_hooks.interaction) g_hooks.interaction(entity, &interaction);
  const bool usable = interaction.usable;
  if (usable && !door) {
    if (action.empty()) action = "default";
    const auto animated = [&](const std::string& a) {
      return g_hooks.hasActionAnimation && g_hooks.hasActionAnimation(entity, PlayerOrderHeroId(), a);
    };
    if (!animated(action)) {
      action = "no_action";
      if (!animated(action)) {
        // Nothing to do with it: the ray goes on behind it.
        if (passThrough < kMaxPassThrough) {
          // Raised only around the nested call, so it measures recursion depth and is back at its
          // old value afterwards. At 8 the ray gives up.
          ++passThrough;
          D3DXVECTOR3 unit;
          // The direction comes in unnormalised, so it is scaled to length 1 first; the new ray
          // then starts exactly 5 units past the hit instead of at a distance that varies with the
          // cursor.
          D3DXVec3Normalize(&unit, &direction);
          PickUnderCursor(point + unit * 5.0f, direction);
          --passThrough;
        }
        return;
      }
    }
  }
  float answer[3];
  // Asked of every entity that gets this far, not just doors: an answer turns the order into a
  // walk to the given point. A door without an answer has no such point and is ignored.
  const bool answered = Answers(entity, kQuestionWalkTo, PlayerOrderHeroId(), answer);
  if (!usable || (door && !answered)) return;

  imageSetSetCurrent(moveCursorName, 0);
  siElementHide(cursorSetName);
  siElementShow(useCursorName);
  const float x = MouseState.posX, y = MouseState.posY, w = ScreenWidth, h = ScreenHeight;
  // Integer division: size 45 gives 22, so the plain element spans 44 pixels centred on the mouse,
  // while the other two have their corner there.
  const float half = float(cursorSize / 2);
  siElementSetPosition(cursorSetName, (x - half) / w, (y - half) / h, (x + half) / w, (y + half) / h);
  PlaceCursor(specialCursorName, float(cursorSize));
  PlaceCursor(useCursorName, float(cursorSize));
  GetGameInterface()->SetHintLine(interaction.hintLine);
  entityUnderCursor = entity;
  // The comparison is exact, so any other cursor name gets the use cursor.
  if (interaction.cursorName == "specail") {
    siElementShow(specialCursorName);
    siElementHide(useCursorName);
  } else {
    imageSetSetCurrent(specialCursorName, 0);
  }

  const Press press = MousePress();
  if (press == Press::None) return;
  const std::string style = StyleOf(press);
  const D3DXVECTOR3 answerPoint(answer[0], answer[1], answer[2]);
  // Keeps the order for RunPendingMove or RunPendingAction. There is one slot for each kind, so a
  // later click overwrites an earlier one.
  const auto store = [&] {
    if (door) {
      pendingMovePoint = answerPoint;
      pendingMoveStyle = style;
      pendingMoveFlag = 1;
    } else {
      pendingActionFlag = 1;
      pendingActionTarget = entity;
      pendingActionName = action;
      pendingActionStyle = style;
    }
  };
  // A busy hero keeps the current action and the item stays selected; both are dealt with when the
  // stored order runs.
  if (!HeroFree()) {
    store();
    return;
  }
  // Comes before the new order because it reads the target of the behaviour the hero still has.
  CancelHeroAction();
  if (unhideAnimation.empty()) {
    if (!answered)
      ActHero(entity, action, style);
    else
      MoveHero(answerPoint, style);
  } else {
    Play(PlayerOrderHeroId(), unhideAnimation);
    unhideAnimation.clear();
    store();
  }
  GetGameInterface()->ClearSelectedItem();
}

// Stops the other side of a running action: the target is switched to standing, while the hero
// himself is left to the order the caller gives next. A trap installation also ends here, without
// its script being run.
void PlayerController::CancelHeroAction() {
  if (g_hooks.behaviorType && g_hooks.behaviorType(PlayerOrderHeroId()) == kBehaviorTypeAction) {
    const int target = g_hooks.actionTarget ? g_hooks.actionTarget(PlayerOrderHeroId()) : -1;
    if (target >= 0 && g_hooks.stayInstant) g_hooks.stayInstant(target);
  }
  installing = 0;
  if (GetWidgetManager()) {
    siElementHide(progressBackName);
    siElementHide(progressFillName);
  }
}

void PlayerController::RunPendingAction() {
  // The flag survives until the hero is free, so the order is tried again every step.
  if (!pendingActionFlag || !HeroFree()) return;
  CancelHeroAction();
  ActHero(pendingActionTarget, pendingActionName, pendingActionStyle);
  pendingActionFlag = 0;
  GetGameInterface()->ClearSelectedItem();
}

// Unlike RunPendingAction, this may take two passes: the first plays the unhide animation and
// leaves the flag set, a later one finds the name empty and gives the move.
void PlayerController::RunPendingMove() {
  if (!pendingMoveFlag || !HeroFree()) return;
  if (!unhideAnimation.empty()) {
    // The hero comes out of hiding first; the move starts in a later step.
    SendQueuedCommand();
    return;
  }
  CancelHeroAction();
  MoveHero(pendingMovePoint, pendingMoveStyle);
  pendingMoveFlag = 0;
  GetGameInterface()->ClearSelectedItem();
}

void PlayerController::SendQueuedCommand() {
  if (unhideAnimation.empty()) return;
  Play(PlayerOrderHeroId(), unhideAnimation);
  unhideAnimation.clear();
}

// Only prepares the state; RunStep then advances it through StepTrapInstallation, and the script
// runs when the duration has passed. A second call restarts the progress and replaces the script.
void PlayerController::StartInstallTrap(const std::string& script, float duration) {
  Play(PlayerOrderHeroId(), "jorvel_install_trap");
  trapProgress = 0.0f;
  installing = 1;
  trapDuration = duration;
  trapScript = script;
}

void PlayerController::RunInstallTrapScript() {
  if (trapScript.empty()) return;
  lua_State* L = LuaState;
  if (!L) return;
  // The name goes to dofile as a value: it is never read as script text.
  LuaStackGuard guard(L);
  int status;
  lua_getglobal(L, "dofile");
  if (lua_isfunction(L, -1)) {
    lua_pushstring(L, trapScript.c_str());
    // LUA_MULTRET leaves whatever the script returns on the stack, and no line here pops it; that
    // is left to the guard declared before the first push.
    status = lua_pcall(L, 1, LUA_MULTRET, 0);
  } else {
    // Whatever the global held instead of a function is removed before the file is run directly.
    lua_pop(L, 1);
    status = RunScriptFile(L, trapScript.c_str());
  }
  if (status != 0) ReportLuaError(trapScript.c_str(), 0, 0, status);
}

// Called each step until the fight is handed over. Any unmet condition simply returns, so the test
// is repeated in the next step.
void PlayerController::StepFightStart() {
  float hero[3], other[3], answer[3];
  const bool heroPlaced = Position(PlayerOrderHeroId(), hero);
  int32_t room = -1;
  if (heroPlaced && partner >= 0 && Position(partner, other)) room = FindRoomOfPoints(hero, other);
  if (room < 0) return;
  const OrderAnimationState heroAnimation = Animation(PlayerOrderHeroId());
  if (Answers(PlayerOrderHeroId(), kQuestionBusy, PlayerOrderHeroId(), answer) || Answers(partner, kQuestionBusy, PlayerOrderHeroId(), answer) ||
      heroAnimation.ignoreAction)
    return;
  if (PlayerInvisible || heroAnimation.notVisible || GetGameInterface()->AllActionsCompleted()) return;

  // Set before the partner is ready, so the player can no longer steer the hero while a tray is
  // still being put away. Each later step passes here again with the same values.
  HeroControlBlocked = 1;
  fightState = 1;
  std::vector<D3DXVECTOR3> points;
  CollectRoomWaypoints(room, points);
  const OrderAnimationState partnerAnimation = Animation(partner);
  static const std::string kPutAway = "darvinea_put_away_teatray";
  if (g_hooks.hasItem && g_hooks.hasItem(partner, "tea_tray_in_hands")) {
    // The name test keeps the animation from being queued again on every step of the wait.
    if (partnerAnimation.name != kPutAway) Play(partner, kPutAway);
    return;
  }
  // The tray is already gone but its animation still plays, so the start waits until it ends,
  // unless the partner has the dummy behaviour.
  if (partnerAnimation.name == kPutAway) {
    const int type = g_hooks.behaviorType ? g_hooks.behaviorType(partner) : -1;
    if (type != kBehaviorTypeDummy) return;
  }
  const D3DXVECTOR3 at(hero[0], hero[1], hero[2]);
  // A room without usable nodes falls back to the hero's own position, so the search below has a
  // point to choose.
  if (points.empty()) points.assign(2, at);
  size_t best = 0;
  float bestDistance = 0.0f;
  for (size_t i = 0; i < points.size(); ++i) {
    // Height is ignored: a node 300 away in x and 400 in z counts as 500, however high it lies.
    // The distance is measured from the hero, not the partner.
    const float dx = points[i].x - at.x, dz = points[i].z - at.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (i == 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  const float point[3] = {points[best].x, points[best].y, points[best].z};
  if (g_hooks.fight) g_hooks.fight(partner, PlayerOrderHeroId(), point);
  // Ends the calls from RunStep until ClearFightState returns the state to 0.
  fightState = 2;
}

// From state 0 the next step runs StepFightStart again, so a fight can begin anew if its
// conditions still hold.
void PlayerController::ClearFightState() {
  fightState = 0;
  if (g_hooks.setLocked) g_hooks.setLocked(PlayerOrderHeroId(), false);
}
