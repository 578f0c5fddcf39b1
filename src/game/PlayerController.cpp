/*
 * Moves the level camera: a focus point driven by a target, a mouse drag or the screen edges, and
 * an eye set off from it along shift by distance. UpdateMouseCamera collects the frame's mouse in
 * atomics, LatchFrameMouse takes them for a step, StepCamera moves the focus and the distance, and
 * PlaceEye turns the result into CameraState. PlaceEye does nothing until PlaceAtHero has set
 * active. Camera views are separate: they swap the field of view and block the hero's control.
 */
#include "game/PlayerController.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "core/StepTime.h"
#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/LoopState.h"
#include "base/files/XmlTree.h"
#include "persons/PersonTable.h"
#include "scene/FixedCamera.h"
#include "scene/FixedFrame.h"
#include "device/CameraState.h"
#include "world/LevelText.h"
#include "world/TriggerActions.h"
#include "game/Interface.h"

uint8_t NoCameraTilt = 0;
std::map<uint32_t, CameraView> CameraViewTable;
uint8_t CameraViewShown = 0;
uint8_t CameraViewMode = 0;

namespace {

// The wheel steps and middle-button drag of the frames since the last step,
// latched on the main thread and taken by the step on the worker.
std::atomic<int> g_wheelUp{0}, g_wheelDown{0}, g_middle{0};
std::atomic<float> g_dragX{0.0f}, g_dragY{0.0f};

const PersonRecord* (*g_playerPerson)() = nullptr;

// A level without camera limits (all four 0) does not limit the focus.
bool Limited() { return CameraLimits[0] || CameraLimits[1] || CameraLimits[2] || CameraLimits[3]; }

float Clamp(float v, int32_t lo, int32_t hi) {
  if (!Limited()) return v;
  if (v < float(lo)) return float(lo);
  if (v > float(hi)) return float(hi);
  return v;
}

const PersonRecord* HeroPerson() {
  if (const PersonRecord* player = g_playerPerson ? g_playerPerson() : nullptr) return player;
  for (int32_t p : MainHeroPersons)
    if (p >= 0 && p < kPersonTableSize && PersonTable[p]) return PersonTable[p];
  return nullptr;
}

}  // namespace

void SetPlayerPersonHook(const PersonRecord* (*playerPerson)()) { g_playerPerson = playerPerson; }

PlayerController::PlayerController() { MenuEscapeDisabled = 1; }

PlayerController& PlayerController::Get() {
  static PlayerController controller;
  return controller;
}

void PlayerController::RestartHudAnimations() {}

void PlayerController::UpdateMouseCamera() {
  // Latch this frame's mouse for the next step (one wheel step a frame).
  if (FrameMouseState.lZ > 0)
    ++g_wheelUp;
  else if (FrameMouseState.lZ < 0)
    ++g_wheelDown;
  g_middle = (FrameMouseState.rgbButtons[2] & 0x80) ? 1 : 0;
  if (g_middle) {
    g_dragX = g_dragX + float(FrameMouseState.lX);
    g_dragY = g_dragY + float(FrameMouseState.lY);
  }
  Get().PlaceEye();
}

void PlayerController::Tick() {
  PlayerController& c = Get();
  // The latch sets the multiplier once per switch to 2, so a later change of slowmomult is kept
  // until slowmo has returned to 0.
  if (cv::slowmo == 2 && !c.slowMotionLatch) {
    c.slowMotionLatch = 1;
    cv::slowmomult = 2.0f;
  } else if (cv::slowmo == 0) {
    c.slowMotionLatch = 0;
  }
  Update();
}

void PlayerController::LatchFrameMouse() {
  // Reading and clearing in one exchange keeps a wheel turn from being counted twice. Several
  // frames of turning still make one zoom step: a count of 3 becomes 1. The middle button is a
  // state, not an event, so it is read without clearing.
  wheelUp = g_wheelUp.exchange(0) > 0 ? 1 : 0;
  wheelDown = g_wheelDown.exchange(0) > 0 ? 1 : 0;
  middleHeld = uint8_t(g_middle.load());
  mouseDx = g_dragX.exchange(0.0f);
  mouseDy = g_dragY.exchange(0.0f);
}

void PlayerController::Reset() {
  scrollSpeed = 300.0f;
  shift = D3DXVECTOR3(0, 150, 500);
  up = D3DXVECTOR3(0, 1, 0);
  distance = 800.0f;
  maxDistance = 1000.0f;
  minDistance = 600.0f;
  endFightTime = 10.0f;
  moveTarget = returnPosition = D3DXVECTOR3(0, 0, 0);
  for (float& s : shake) s = 0.0f;
  returnTimer = 0.0f;
  lookAtPointFlag = 0;
  recentre = 0;
  clearTargetOnArrival = 0;
  active = false;
  cursorSize = 45;
  idleTime = 0.0f;
  for (float& t : cursorTimers) t = 0.0f;
  trapProgress = 0.0f;
  fightState = 0;
  entityUnderCursor = -1;
  installing = 0;
  unhideAnimation.clear();
  // Comes last so that the file overrides the defaults above, while a missing file or attribute
  // leaves them.
  LoadCameraSettings();
}

int PlayerController::LoadCameraSettings() {
  XmlNode* tree = LoadXmlTree("scripts/gameSettings.xml");
  if (!tree) return 0;
  if (const XmlNode* camera = tree->FindChild("camera")) {
    if (const XmlAttribute* a = camera->FindAttribute("shift")) {
      std::istringstream in(a->GetValue());
      std::vector<float> v;
      for (float x; in >> x;) v.push_back(x);
      if (v.size() >= 3) {
        shift = D3DXVECTOR3(v[0], v[1], v[2]);
        // The vector is split into a length and a unit direction: "0 300 400" gives distance 500
        // and shift (0, 0.6, 0.8). A zero vector is left undivided.
        distance = targetDistance = D3DXVec3Length(&shift);
        if (distance > 0) shift /= distance;
      }
    }
    const auto number = [camera](const char* name, float& out) {
      if (const XmlAttribute* a = camera->FindAttribute(name)) out = float(std::atof(a->GetValue().c_str()));
    };
    number("move_speed", scrollSpeed);
    number("max_distance", maxDistance);
    number("min_distance", minDistance);
  }
  tree->Destroy();
  delete tree;
  return 1;
}

void PlayerController::PlaceAtHero() {
  LoadCameraSettings();
  const PersonRecord* hero = HeroPerson();
  if (!hero) return;
  // The focus takes the hero's depth too: the levels are laid out in depth,
  // and a focus kept at z = 0 would leave the hero out of view.
  focus = D3DXVECTOR3(hero->position[0], hero->position[1], hero->position[2]);
  eye = focus + shift * distance;
  active = true;
  ENGINE_LOG(2, "camera on the hero at ( %.1f %.1f %.1f ), distance %.1f", focus.x, focus.y, focus.z, distance);
}

void PlayerController::StepCamera(float step) {
  // Timers go first: an expired return timer can set a target that the movement then follows in
  // the same step.
  StepCameraTimers(step);
  StepCameraMovement(step);
}

void PlayerController::StepCameraTimers(float step) {
  // 1. Recentre.
  if (recentre) {
    MouseCursor[0] = ScreenWidth * 0.5f;
    MouseCursor[1] = ScreenHeight * 0.5f;
    recentre = 0;
  }
  // 2. Return timer.
  if (returnTimer > 0.0f) {
    returnTimer -= step;
    if (returnTimer <= 0.0f && !GetGameInterface()->AllActionsCompleted()) {
      SetCameraTarget(returnPosition, false);
      lookAtPointFlag = 0;
      // Set after SetCameraTarget, because an unforced call that takes a new target resets the
      // flag to 0.
      clearTargetOnArrival = 1;
    }
  }
}

void PlayerController::StepCameraMovement(float step) {
  // 3. The focus moves in game time scaled out of slow motion.
  float dt = step;
  if (cv::slowmo && cv::slowmomult > 0.0f) dt = step / cv::slowmomult;
  if (HasMoveTarget()) {
    // 4. Towards the target.
    moveTarget.x = Clamp(moveTarget.x, CameraLimits[0], CameraLimits[1]);
    // The target is kept within the limits because the focus is limited too and could otherwise
    // never reach it.
    moveTarget.y = Clamp(moveTarget.y, CameraLimits[2], CameraLimits[3]);
    const D3DXVECTOR3 offset = moveTarget - focus;
    const float length = D3DXVec3Length(&offset);
    const float stride = dt * 800.0f;
    // Arrives exactly instead of overshooting. The stride is 16 units for a dt of 0.02.
    if (length < stride) {
      focus = moveTarget;
      if (clearTargetOnArrival) moveTarget = D3DXVECTOR3(0, 0, 0);
    } else if (length > 0.0f) {
      focus += offset / length * stride;
    }
    if (!HeroControlBlocked.load()) {
      targetHoldTime += step;
      if (targetHoldTime > 15.0f) {
        StartReturnTimer();
        targetHoldTime = 0.0f;
      }
    }
  } else if (!HeroControlBlocked.load()) {
    // 5. Drag or edge scrolling.
    if (middleHeld) {
      focus.x += mouseDx;
      focus.y += mouseDy;
    } else {
      const float w = ScreenWidth, h = ScreenHeight;
      if (MouseCursor[0] < 0.02f * w)
        focus.x += scrollSpeed * dt;
      else if (MouseCursor[0] > w - 0.02f * w)
        focus.x -= scrollSpeed * dt;
      if (MouseCursor[1] < 0.02f * h)
        focus.y += scrollSpeed * dt;
      else if (MouseCursor[1] > h - 0.02f * h)
        focus.y -= scrollSpeed * dt;
    }
  }
  // 6. Limits.
  focus.x = Clamp(focus.x, CameraLimits[0], CameraLimits[1]);
  focus.y = Clamp(focus.y, CameraLimits[2], CameraLimits[3]);
  // 7. Zoom, one step a frame.
  if (wheelUp)
    targetDistance -= 50.0f;
  else if (wheelDown)
    targetDistance += 50.0f;
  if (targetDistance < minDistance)
    targetDistance = minDistance;
  else if (targetDistance > maxDistance)
    targetDistance = maxDistance;
  // Cleared so that one wheel turn is not applied again if another step runs before the next
  // latch.
  wheelUp = wheelDown = 0;
  // 8. The distance closes on its target.
  const float diff = std::fabs(targetDistance - distance), rate = diff * 4.0f;
  // The gap shrinks by 4 * step of itself: with a step of 0.02, a gap of 100 closes by 8. Above a
  // step of 0.25 this would overshoot, so the distance jumps to its target.
  if (step * rate <= diff)
    distance += (targetDistance > distance ? 1.0f : -1.0f) * step * rate;
  else
    distance = targetDistance;
}

void PlayerController::PlaceEye() {
  if (!active) return;
  const int32_t spanX = CameraLimits[1] - CameraLimits[0], spanY = CameraLimits[3] - CameraLimits[2];
  const float midX = float((CameraLimits[0] + CameraLimits[1]) / 2), midY = float((CameraLimits[2] + CameraLimits[3]) / 2);
  // The tilt grows with the distance from the middle of the limits, reaching 0.25 radians of yaw
  // and 0.125 of pitch at the edges: limits 0 and 1000 with focus.x at 1000 give -500 * -0.5 /
  // 1000. A zero span gives no tilt instead of a division by zero.
  const float yaw = spanX != 0 ? (midX - focus.x) * -0.5f / float(spanX) : 0.0f;
  const float pitch = spanY != 0 ? (midY - focus.y) * 0.25f / float(spanY) : 0.0f;
  D3DXVECTOR3 tilted = shift;
  if (!NoCameraTilt) {
    D3DXMATRIX m;
    D3DXMatrixRotationYawPitchRoll(&m, yaw, pitch, 0.0f);
    D3DXVec3TransformCoord(&tilted, &shift, &m);
  }
  eye = focus + tilted * distance;
  // Written ahead of the test below, so these stay current while a path or volume camera holds
  // CameraState.
  viewEye = eye;
  lookAt = focus;
  viewUp = up;
  // The renderer's camera (the frame drivers build the view from it).
  if (CameraPathActive.load() || VolumeCameraActive.load()) return;
  for (int i = 0; i < 3; ++i) {
    CameraState.eye[i] = viewEye[i];
    CameraState.target[i] = lookAt[i];
    CameraState.up[i] = viewUp[i];
  }
}

void PlayerController::SetCameraTarget(const D3DXVECTOR3& point, bool force) {
  if (!force && CameraAutoTracking == 0) return;
  targetHoldTime = 0.0f;
  // The depth is the focus's own, so a target moves the camera only in x and y.
  const D3DXVECTOR3 candidate(point.x, point.y, focus.z);
  const D3DXVECTOR3 d = candidate - focus;
  // A point nearer than 150 sets no new target, and one already being followed stays.
  if (D3DXVec3Length(&d) >= 150.0f) {
    moveTarget = candidate;
    clearTargetOnArrival = force ? 1 : 0;
  }
  // Must stay last: StepCameraTimers passes returnPosition itself as the point, and candidate has
  // to be read from it first. Going back thus remembers the place that was left.
  returnPosition = focus;
}

void PlayerController::StartCameraShake(float a, float b) {
  shake[0] = b;
  shake[1] = 0.0f;
  shake[2] = a;
  shake[3] = 0.0f;
}

void PlayerController::LookAtPoint(const D3DXVECTOR3& point) {
  SetCameraTarget(point, false);
  lookAtPointFlag = 1;
}

void PlayerController::LookAtHelpPoint(const D3DXVECTOR3& point) { SetCameraTarget(point, true); }

void PlayerController::ShowCameraView(uint32_t id, bool on) {
  const auto it = CameraViewTable.find(id);
  if (it == CameraViewTable.end()) return;
  const auto activate = [this](CameraView& v) {
    // An active view must not save again, or savedFov would hold the view's own value.
    if (v.active) return;
    v.active = 1;
    savedFov = cv::fov;
    cv::fov = v.fov;
    cv::aspect = v.aspect;
    CameraViewShown = CameraViewMode = 1;
    HeroControlBlocked = 1;
  };
  const auto deactivate = [this](CameraView& v) {
    if (!v.active) return;
    v.active = 0;
    cv::fov = savedFov;
    CameraViewShown = CameraViewMode = 0;
    HeroControlBlocked = 0;
  };
  if (on) {
    // The old view goes first, so that the saved field of view is back in place before the new
    // view saves it. At most one view is active, hence the break.
    for (auto& entry : CameraViewTable)
      if (entry.second.active) {
        deactivate(entry.second);
        break;
      }
    activate(it->second);
  } else {
    deactivate(it->second);
  }
}

// Clears the shown flag only; CameraViewMode and the block on the hero's control are left as they
// are.
void ClearPlayerCameraViewFlag() { CameraViewShown = 0; }
