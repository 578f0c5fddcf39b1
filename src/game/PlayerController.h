// The player controller: the one object through which the player steers the
// game. It owns the game camera (a focus point the camera looks at, a shift
// direction, a distance, and the eye placed from them), moves it by edge
// scrolling, middle-button dragging, the mouse wheel and scripted targets,
// keeps it inside the level's camera limits and hands eye, look-at point and
// up vector to the renderer.
#pragma once

#include <cstdint>
#include <map>

#include "base/winapi/d3dx_math.h"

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
  // Plays the hero's stored unhide animation, if any, and forgets it.
  void SendQueuedCommand();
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
