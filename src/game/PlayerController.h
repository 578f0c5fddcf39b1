// The player controller: the one object through which the player steers the
// game. It owns the game camera (a focus point the camera looks at, a shift
// direction, a distance, and the eye placed from them), moves it by edge
// scrolling, middle-button dragging, the mouse wheel and scripted targets,
// keeps it inside the level's camera limits and hands eye, look-at point and
// up vector to the renderer.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/d3dx/d3dx_math.h"

struct PersonRecord;

// The person record of the entities' player (null without one), which the
// camera focuses first; bound at start-up by the entities above the
// controller. Unbound, the focus is the first of the main hero persons.
void SetPlayerPersonHook(const PersonRecord* (*playerPerson)());

// The settings switch that keeps the eye from tilting towards the limits.
extern uint8_t NoCameraTilt;

// A camera view of the level: the active byte and its field of view and aspect.
struct CameraView {
  uint8_t active = 0;
  float fov = 60.0f;
  float aspect = 1.3333334f;
};
// The level's camera views by id.
extern std::map<uint32_t, CameraView> CameraViewTable;
// Raised while a camera view is shown.
extern uint8_t CameraViewShown;
extern uint8_t CameraViewMode;

// What the pick ray through the cursor met (engine units).
struct PickHit {
  enum Kind { kNothing, kFloor, kPerson, kOther };
  Kind kind = kNothing;
  D3DXVECTOR3 point{0, 0, 0};
  D3DXVECTOR3 normal{0, 1, 0};
  int32_t entity = -1;  // entity ID of a person hit
};

// What an entity under the cursor offers the hero.
struct InteractiveInfo {
  bool usable = false;      // "Rpg::InteractivePerson"
  bool door = false;        // has a door brain
  bool hostile = false;     // a living person the hero may fire at
  int32_t textNumber = -1;  // "Rpg::InteractiveText"
  std::string cursorName;   // "Rpg::InteractiveCursorName"
};

// The hero and the world its orders reach, bound at start-up by the
// entities above the controller (tests bind their own). Every method has a
// quiet default: no hero, nothing under the cursor.
class HeroWorld {
 public:
  virtual ~HeroWorld() = default;
  // The closest floor, person or other shape along the ray (engine units).
  virtual PickHit Pick(const D3DXVECTOR3&, const D3DXVECTOR3&, float) { return PickHit(); }
  // The nearest usable waypoint node of kind 0 within the radius: its
  // index, position and group; -1 for none.
  virtual int32_t NearestNode(const D3DXVECTOR3&, float, D3DXVECTOR3&, uint8_t&) { return -1; }
  // Whether the web leads from the node to the node nearest the hero.
  virtual bool NodeReachesHero(int32_t) { return false; }
  virtual bool HasHero() { return false; }
  virtual D3DXVECTOR3 HeroPosition() { return D3DXVECTOR3(0, 0, 0); }
  // The hero takes an order now: it answers no busy question and its
  // animation does not carry "ignore_action".
  virtual bool HeroFree() { return false; }
  // Whether the hero stands (its current, else default, behaviour is Stay).
  virtual bool HeroStays() { return false; }
  virtual InteractiveInfo Interactive(int32_t) { return InteractiveInfo(); }
  // Whether the hero has an interaction animation with the entity for the action.
  virtual bool HasActionAnimation(int32_t, const std::string&) { return false; }
  // Asks the entity where the hero should walk instead of acting on it
  // (doors answer): true with the point when it answers.
  virtual bool AskWalkPoint(int32_t, D3DXVECTOR3&) { return false; }
  // Orders.
  virtual void CancelHeroAction() {}
  virtual void MoveHero(const D3DXVECTOR3&, const std::string&) {}
  virtual void ActHero(int32_t, const std::string&, const std::string&) {}
  virtual void FireAt(int32_t) {}
  virtual void PlayHeroAnimation(const std::string&) {}
  virtual void HeroStay() {}
  // The person highlights := 0 (each person's model takes it every frame).
  virtual void ClearHighlights() {}
  // One step of the scripted fight between the hero and the partner.
  virtual void StepFight(uint8_t&) {}
  // One step of a walk the hero makes without a move behaviour (step seconds).
  virtual void StepHeroWalk(float) {}
  // The behaviour ability of the hero unlocked (the fight is over).
  virtual void UnlockHero() {}
};
// Binds the world (null: the quiet default); the caller keeps it alive.
void SetHeroWorld(HeroWorld* world);
HeroWorld& GetHeroWorld();

// Set at start and when a level starts: the next controller update puts the
// cursor at the centre of the screen.
extern uint8_t CursorRecentreRequest;
// The cursor strips at the bottom and bottom right belong to the interface:
// no pick happens there (cursor in pixels, screen size); nor over a shown
// widget that takes input (a level's buttons, bars, list boxes, ...).
bool CursorOverInterfaceStrips(float x, float y, float width, float height);

// The pick direction (not normalised) through the cursor at (x, y) pixels of
// a width x height screen: the projection's x and y scales and the rows of
// the inverse view matrix (camera right, up and forward in the world).
D3DXVECTOR3 PickDirection(float x, float y, float width, float height, const D3DXMATRIX& projection,
                          const D3DXMATRIX& inverseView);

class PlayerController {
 public:
  // The one instance.
  static PlayerController& Get();

  // Main loop, once a frame: latches the wheel for the next step and places
  // the eye.
  static void UpdateMouseCamera();
  static void RestartHudAnimations();
  // Enters or leaves the slowed time mode and runs Update.
  static void Tick();
  // Per-step player control (camera).
  static void Update();
  // Copies eye, target and up into CameraState and builds FrameViewMatrix
  // (nothing while a capture camera is active).
  static void ApplyCamera(const float eye[3], const float target[3], const float up[3]);

  void Reset();
  // Loads the settings and puts the focus on the hero's person.
  void PlaceAtHero();
  int LoadCameraSettings();
  void StepCamera(float step);
  void PlaceEye();
  void SetCameraTarget(const D3DXVECTOR3& point, bool force);
  void StartReturnTimer() { returnTimer = 3.0f; }
  bool HasMoveTarget() const { return moveTarget.x != 0 || moveTarget.y != 0 || moveTarget.z != 0; }
  // While set, the eye placed by PlaceEye is the view (a game with a hero).
  bool Active() const { return active; }

  // The hero's orders by mouse.
  static void HideCursors();
  static void SendQueuedCommand();
  void CreateCursorElements();
  void UpdateCursor(float step);
  D3DXVECTOR3 ScreenToWorldDirection() const;
  void PickUnderCursor(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction);
  void HandleFloorHit(const PickHit& hit);
  void HandleObjectHit(const PickHit& hit, const D3DXVECTOR3& direction);
  void CancelHeroAction();
  void RunPendingAction();
  void RunPendingMove();
  void StartInstallTrap(const std::string& script, float duration);
  void RunInstallTrapScript();
  void StepTrapProgress(float step);
  void StepCursorAnimation(float step);
  // The mouse part of the per-step update (cursors, picking, orders).
  void StepOrders(float step);

  // Script functions.
  void StartCameraShake(float a, float b);
  void LookAtPoint(const D3DXVECTOR3& point);
  void LookAtHelpPoint(const D3DXVECTOR3& point);
  void ShowCameraView(uint32_t id, bool on);

  D3DXVECTOR3 eye{0, 0, 0}, viewEye{0, 0, 0};
  D3DXVECTOR3 focus{0, 0, 0}, lookAt{0, 0, 0};
  D3DXVECTOR3 up{0, 1, 0}, viewUp{0, 0, 0};
  D3DXVECTOR3 shift{0, 150, 500};
  D3DXVECTOR3 moveTarget{0, 0, 0}, returnPosition{0, 0, 0};
  float scrollSpeed = 300.0f;
  float shake[4] = {0, 0, 0, 0};
  float distance = 800.0f, targetDistance = 0.0f, maxDistance = 1000.0f, minDistance = 600.0f;
  float targetHoldTime = 0.0f;
  uint8_t recentre = 1;
  uint8_t lookAtPointFlag = 0;
  float returnTimer = 0.0f;
  uint8_t clearTargetOnArrival = 0;
  float endFightTime = 12.0f;
  // Mouse input of the frame for the step: wheel up, wheel down, middle
  // button held and the raw movement.
  uint8_t wheelUp = 0, wheelDown = 0, middleHeld = 0;
  float mouseDx = 0.0f, mouseDy = 0.0f;
  float savedFov = 60.0f;
  bool active = false;

  // Cursors, picking and orders.
  static constexpr int kCursorSize = 45;
  float idleTime = 0.0f;
  std::string cursorSetName = "hud_cursors";
  std::string specialCursorName = "hud_cursor_special_1";
  std::string moveCursorName = "hud_move_cursor";
  std::string useCursorName = "hud_use_cursor";
  float cursorTimers[3] = {0, 0, 0};  // special, move, use
  std::string progressBackName = "progressBack";
  std::string progressFillName = "progressBack2";
  int32_t entityUnderCursor = -1;
  int32_t entityUnderCursorText = -1;
  uint8_t fightState = 0;
  uint8_t pendingMove = 0;
  std::string pendingMoveStyle;
  D3DXVECTOR3 pendingMovePoint{0, 0, 0};
  uint8_t pendingAction = 0;
  int32_t pendingActionTarget = -1;
  std::string pendingActionName;
  std::string pendingActionStyle;
  float trapProgress = 0.0f;
  float trapDuration = 0.0f;
  std::string trapScript;
  uint8_t installing = 0;
  std::string unhideAnimation;
  // Presses of this step (a press: down now, up at the step before).
  bool leftPress = false, rightPress = false;

 private:
  PlayerController();
};
// The player camera's view flag := 0 (a level start).
void ClearPlayerCameraViewFlag();
