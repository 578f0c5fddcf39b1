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

#include "base/winapi/d3dx_math.h"

struct PersonRecord;
class NxShape;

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
  // Per-step player control: cursors, camera, the hero's orders, the trap
  // installation and the fight start, with the step length of the game.
  static void Update();
  // The same with a given step length (seconds).
  void RunStep(float step);
  // Takes the wheel, middle button and drag the frames latched since the
  // last step.
  void LatchFrameMouse();
  // Copies eye, target and up into CameraState and builds FrameViewMatrix
  // (nothing while a capture camera is active).
  static void ApplyCamera(const float eye[3], const float target[3], const float up[3]);

  void Reset();
  // Loads the settings and puts the focus on the hero's person.
  void PlaceAtHero();
  int LoadCameraSettings();
  // The camera's part of a step: the recentre and the return timer, then
  // the focus movement, the zoom and the distance.
  void StepCamera(float step);
  void StepCameraTimers(float step);
  void StepCameraMovement(float step);
  void PlaceEye();
  void SetCameraTarget(const D3DXVECTOR3& point, bool force);
  void StartReturnTimer() { returnTimer = 3.0f; }
  // Plays the hero's stored unhide animation, if any, and forgets it.
  void SendQueuedCommand();

  // Cursors, picking and the hero's orders.
  void CreateCursorElements();
  void AnimateCursors(float step);
  void UpdateCursor(float step);
  // The picking direction through the cursor (not normalised) for a view
  // and projection.
  static D3DXVECTOR3 ScreenToWorldDirection(float x, float y, float width, float height, const D3DXMATRIX& view,
                                            const D3DXMATRIX& projection);
  // The same for the frame's camera.
  D3DXVECTOR3 ScreenToWorldDirection() const;
  void PickUnderCursor(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction);
  // Hit point in engine units, unit normal.
  void HandleFloorHit(const D3DXVECTOR3& point, const D3DXVECTOR3& normal);
  void HandleObjectHit(const NxShape* shape, const D3DXVECTOR3& point, const D3DXVECTOR3& direction);
  void CancelHeroAction();
  void RunPendingAction();
  void RunPendingMove();
  void StartInstallTrap(const std::string& script, float duration);
  void RunInstallTrapScript();
  void StepTrapInstallation(float step);
  void StepFightStart();
  // Script functions of the orders.
  bool IsHeroFight() const { return fightState != 0; }
  void ClearFightState();
  // Places a cursor element at the mouse cursor with the size in pixels.
  void PlaceCursor(const std::string& element, float size) const;
  bool HasMoveTarget() const { return moveTarget.x != 0 || moveTarget.y != 0 || moveTarget.z != 0; }
  // While set, the eye placed by PlaceEye is the view (a game with a hero).
  bool Active() const { return active; }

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

  // Cursors and orders. Entities are IDs (-1 none).
  float idleTime = 0.0f;
  int32_t cursorSize = 45;
  std::string cursorSetName, specialCursorName, moveCursorName, useCursorName;
  float cursorTimers[3] = {0, 0, 0};  // special, move, use
  std::string progressBackName, progressFillName;
  int32_t entityUnderCursor = -1;
  int32_t fightState = 0;  // 0 none, 1 starting, 2 the partner fights
  uint8_t pendingMoveFlag = 0;
  std::string pendingMoveStyle;
  D3DXVECTOR3 pendingMovePoint{0, 0, 0};
  uint8_t pendingActionFlag = 0;
  int32_t pendingActionTarget = -1;
  std::string pendingActionName, pendingActionStyle;
  float trapProgress = 0.0f, trapDuration = 0.0f;
  std::string trapScript;
  uint8_t installing = 0;
  std::string unhideAnimation;
  int32_t partner = -1;
  // Entities the current pick ray has passed through.
  int32_t passThrough = 0;
  // Mouse input of the frame for the step: wheel up, wheel down, middle
  // button held and the raw movement.
  uint8_t wheelUp = 0, wheelDown = 0, middleHeld = 0;
  float mouseDx = 0.0f, mouseDy = 0.0f;
  float savedFov = 60.0f;
  // Set once "slowmo" 2 has put the game into slowed time (saved with the game).
  uint8_t slowMotionLatch = 0;
  bool active = false;

 private:
  PlayerController();
};
// The player camera's view flag := 0 (a level start).
void ClearPlayerCameraViewFlag();
