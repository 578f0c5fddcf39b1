/*
 * Turns mouse and keyboard input into the camera of a frame and draws the views that come before
 * the main world: the environment and the mirrors. The first half holds rules that work on their
 * arguments alone, the second half the frame steps that apply them to CameraState, LookAngles and
 * the device. DrawEnvironmentView and DrawMirrors borrow the camera and change shared pass flags,
 * cull mode and view matrix. FinishFixedCamera has to run after them, because it rebuilds the real
 * view, its inverses, the far distance and the aim ray and sets the flags for the main pass.
 */
#include "scene/FixedCamera.h"
#include "core/TestMode.h"
#include "platform/win32/process.h"

#include <cmath>
#include <cstring>

#include "physics/level/LevelVolumes.h"
#include "world/SceneRecords.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "core/Input.h"
#include "base/math/MathUtil.h"
#include "core/LoopState.h"
#include "platform/d3d9/d3d9.h"
#include "platform/dinput/dik_codes.h"
#include "device/ViewFrustum.h"
#include "scene/visibility/FrameVisibility.h"
#include "scene/visibility/Visibility.h"
#include "scene/FixedFrame.h"
#include "device/FrameClock.h"
#include "scene/FrameHooks.h"
#include "effects/VisualEffects.h"
#include "base/math/MathUtilCamera.h"
#include "device/surfaces/RenderSurfaces.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "sound/SoundDevice.h"
#include "world/LevelMapFile.h"
#include "world/TriggerActions.h"
#include "world/WorldLights.h"
#include "device/TextureTables.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

MouseButtonEdge MouseButtonEdges[3];
LookAnglesRecord LookAngles;
DIMOUSESTATE2 FrameMouseState{};
// Sum of the wheel steps before any limit is applied, so it goes on changing while CameraDistance
// rests at its minimum or maximum.
float CameraWheelAccumulator = 0.0f;
D3DXVECTOR3 FreeMoveVector(0.0f, 0.0f, 0.0f);
D3DXVECTOR3 FreeMoveStep(0.0f, 0.0f, 0.0f);
D3DXVECTOR3 PreviousFreeMoveStep(0.0f, 0.0f, 0.0f);
float FreeCameraSpeed = 1.0f;

void CopyEyeToFreeCamera() {
  for (int i = 0; i < 3; ++i) CameraState.freeCamera[i] = CameraState.eye[i];
}
float FlySpeed = 1.0f;
float AimRayOrigin[3] = {0.0f, 0.0f, 0.0f};
float AimRayDirection[3] = {0.0f, 0.0f, 1.0f};
uint32_t AmbientTint = 0xFFFFFFFFu;
// Both inverses are the identity until KeepInverses first runs.
D3DXMATRIX CameraInverseView(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
D3DXMATRIX CameraInverseViewRotation(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
uint8_t MirrorPassFlag = 0;

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------

void ApplyMouseLook(LookAnglesRecord& look, float dx, float dy, bool invert) {
  // Without inversion, a positive dy first uses up a non-zero pitchOffset and leaves pitch alone.
  // With an offset of -0.2 and dy 0.3 the offset stops at 0 and the remaining 0.1 is dropped; the
  // next downward move changes pitch. Inverted motion goes to pitch directly.
  look.yaw += dx;
  if (invert) {
    look.pitch -= dy;
  } else if (look.pitchOffset != 0.0f && dy > 0.0f) {
    look.pitchOffset += dy;
    if (look.pitchOffset > 0.0f) look.pitchOffset = 0.0f;
  } else {
    look.pitch += dy;
  }
}

// A cursor pushed past the right or lower border lands on the last pixel: 1030 at a width of 1024
// becomes 1023.
void MoveMouseCursor(float cursor[2], float dx, float dy, float width, float height) {
  const float move[2] = {dx, dy}, size[2] = {width, height};
  for (int i = 0; i < 2; ++i) {
    cursor[i] += move[i];
    if (cursor[i] < 0.0f) cursor[i] = 0.0f;
    if (cursor[i] > size[i]) cursor[i] = size[i] - 1.0f;
  }
}

// `edge` is 1 only in the call where the button goes down, `held` for as long as it stays down. A
// second call in the same frame would clear the edge before its readers see it.
void UpdateButtonEdge(MouseButtonEdge& b, uint8_t button) {
  if (button & 0x80) {
    b.edge = b.held ? 0 : 1;
    b.held = 1;
  } else {
    b.edge = 0;
    b.held = 0;
  }
}

// The limits lie just inside a quarter turn (about 1.571), so the angles never reach the vertical.
// At a limit pitch is written back too; otherwise motion beyond it would pile up and have to be
// undone before the view moved again.
void UpdateCameraAngles(LookAnglesRecord& look) {
  look.cameraYaw = look.yawBase + look.yaw;
  look.cameraPitch = look.pitchOffset + look.pitch;
  if (look.cameraPitch < -1.5f) {
    look.cameraPitch = -1.5f;
    look.pitch = -1.5f;
  } else if (look.cameraPitch > 1.53f) {
    look.cameraPitch = 1.53f;
    look.pitch = 1.53f;
  }
}

// The wheel is applied first, then the page keys in steps of 10, and `end` overrides them all with
// the maximum. One usual wheel notch of 120 moves the distance by 24. `wheelSum` may be null and
// receives the unlimited step.
float ApplyZoom(float distance, int32_t wheel, bool pageUp, bool pageDown, bool end, float maxDistance,
                float* wheelSum) {
  const float step = 0.2f * static_cast<float>(wheel);
  distance += step;
  if (wheelSum) *wheelSum += step;
  if (distance > maxDistance) distance = maxDistance;
  if (distance < kMinCameraDistance) distance = kMinCameraDistance;
  if (pageUp) {
    distance += 10.0f;
    if (distance > maxDistance) distance = maxDistance;
  }
  if (pageDown) {
    distance -= 10.0f;
    if (distance < kMinCameraDistance) distance = kMinCameraDistance;
  }
  if (end) distance = maxDistance;
  return distance;
}

// `time` counts in keys, so 3.25 lies a quarter of the way from key 3 to key 4. On false the pose
// is left unwritten; the negated comparison also turns away a NaN time.
bool CameraPathPoseAt(const CameraPath& path, float time, CameraPathPose* pose) {
  const uint32_t count = path.keyCount;
  if (count == 0 || path.positions.size() < count || path.rotations.size() < count || !(time >= 0.0f))
    return false;
  // Keys past the end repeat the last one (a large frame step can pass it).
  uint32_t i = static_cast<uint32_t>(std::floor(time)), j = static_cast<uint32_t>(std::ceil(time));
  if (i > count - 1) i = count - 1;
  if (j > count - 1) j = count - 1;
  const D3DXVECTOR3& a = path.positions[i];
  const D3DXVECTOR3& b = path.positions[j];
  const D3DXVECTOR3 gap = b - a;
  D3DXVECTOR3 position;
  D3DXQUATERNION rotation;
  // Keys more than 100 units apart (squared, 10000) are a cut and not a movement: at time 3.25 the
  // pose is already that of key 4, instead of a flight across the gap.
  if (D3DXVec3Dot(&gap, &gap) > 10000.0f) {
    position = b;
    rotation = path.rotations[j];
  } else {
    // The fraction is capped at 1 for times past the last key, where i and j are the same key.
    const float f = time - static_cast<float>(i) > 1.0f ? 1.0f : time - static_cast<float>(i);
    position = a + gap * f;
    D3DXQuaternionSlerp(&rotation, &path.rotations[i], &path.rotations[j], f);
  }
  D3DXMATRIX rot, negateY, view;
  D3DXMatrixRotationQuaternion(&rot, &rotation);
  D3DXMatrixScaling(&negateY, 1.0f, -1.0f, 1.0f);
  D3DXMatrixMultiply(&view, &rot, &negateY);
  // Rounding can push a rotation element slightly beyond 1, for which asin would return NaN; hence
  // the clamp. The mirrored Y column has flipped the sign of this element, and the minus before
  // asin flips it back.
  float s = view._12;
  if (s > 1.0f) s = 1.0f;
  if (s < -1.0f) s = -1.0f;
  pose->roll = -std::asin(s);
  const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
  D3DXVec3TransformNormal(&pose->direction, &up, &view);
  pose->eye = position;
  return true;
}

// Returns false once the path is over. The pose is taken before that test, so the last step still
// gives one. A path of 10 keys ends at time 8, and the time goes back to 0 for the next play.
// While paused the time stands still but the pose is still delivered.
bool StepCameraPath(CameraPath& path, bool paused, float step, CameraPathPose* pose, bool* posed) {
  if (!paused) path.playbackTime += step;
  *posed = CameraPathPoseAt(path, path.playbackTime, pose);
  if (path.playbackTime >= static_cast<float>(path.keyCount) - 2.0f) {
    path.playbackTime = 0.0f;
    return false;
  }
  return true;
}

// The alpha depends on how level the view is: a horizontal one gives 0.65 * 255, cut to 165, a
// vertical one 0.15 * 255, cut to 38. For a unit direction it therefore fits its byte. Rain only
// greys the colour.
uint32_t AmbientTintFor(float directionY, bool rain) {
  const float a = ((1.0f - std::fabs(directionY)) * 0.5f + 0.15f) * 255.0f;
  return (static_cast<uint32_t>(static_cast<int32_t>(a)) << 24) | (rain ? 0xC0C0C0u : 0xFFFFFFu);
}

// Starts from the level's horizontal diagonal, and the order of the steps matters. A diagonal of
// 6000 is raised to 10000, and draw distance 2 halves it to 5000. With fog ending at 3000 it would
// become 4000, but the last line lifts it back to 5000. Fog leaves 1000 units beyond its end, and
// a fogEnd of -1 means no fog limit.
float FinalFarDistance(float dx, float dz, int32_t drawDistance, bool fog, float fogEnd) {
  float far = std::sqrt(dx * dx + dz * dz);
  if (far > 30000.0f) far = 30000.0f;
  if (far > 5000.0f && far < 10000.0f) far = 10000.0f;
  if (drawDistance == 2)
    far *= 0.5f;
  else if (drawDistance == 1)
    far *= 0.6666667f;
  if (fog && fogEnd != -1.0f && far > fogEnd) far = fogEnd + 1000.0f;
  if (far < 5000.0f) far = 5000.0f;
  return far;
}

// True on the plane's negative side, and also for an eye exactly on the plane.
bool MirrorFacesEye(const MapPortal& mirror, const D3DXVECTOR3& eye) {
  const D3DXPLANE plane(mirror.plane);
  return D3DXPlaneDotCoord(&plane, &eye) <= 0.0f;
}

namespace {

D3DXVECTOR3 Corner(const MapPortal& m, int c) { return D3DXVECTOR3(m.corners[c]); }

float PlaneValue(const D3DXPLANE& p, const D3DXVECTOR3& v) { return D3DXPlaneDotCoord(&p, &v); }

}  // namespace

// The corners go in as 0, 2, 1, which turns the normal against the one the order 0, 1, 2 would
// give. Corner 3 is not used, so the quad is taken to be flat.
D3DXPLANE MirrorViewerPlane(const MapPortal& mirror) {
  const D3DXVECTOR3 c0 = Corner(mirror, 0), c1 = Corner(mirror, 1), c2 = Corner(mirror, 2);
  D3DXPLANE plane;
  D3DXPlaneFromPoints(&plane, &c0, &c2, &c1);
  return plane;
}

// For the plane y = 0 the point (1, 2, 3) becomes (1, -2, 3).
D3DXVECTOR3 ReflectPoint(const D3DXPLANE& plane, const D3DXVECTOR3& p) {
  D3DXMATRIX reflect;
  D3DXMatrixReflect(&reflect, &plane);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &p, &reflect);
  return out;
}

void MirrorEdgePlanes(const MapPortal& mirror, const D3DXVECTOR3& reflectedEye, D3DXPLANE out[4]) {
  D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
  for (int c = 0; c < 4; ++c) centre += Corner(mirror, c) * 0.25f;
  // A point inside the pyramid: beyond the mirror's centre, seen from the
  // reflected eye.
  const D3DXVECTOR3 inside = reflectedEye + (centre - reflectedEye) * 2.0f;
  // One plane per edge through the reflected eye; `& 3` joins corner 3 back to corner 0. A plane
  // that gives the inside point a negative value is negated, so the result does not depend on the
  // winding of the corners. Clip planes keep the side with values of 0 or more.
  for (int c = 0; c < 4; ++c) {
    const D3DXVECTOR3 a = Corner(mirror, c), b = Corner(mirror, (c + 1) & 3);
    D3DXPlaneFromPoints(&out[c], &reflectedEye, &a, &b);
    if (PlaneValue(out[c], inside) < 0.0f) out[c] = D3DXPLANE(-out[c].a, -out[c].b, -out[c].c, -out[c].d);
  }
}

// The third row of the inverse view is the camera's forward axis in the world.
D3DXVECTOR3 AimDirection(const D3DXMATRIX& inverseView) {
  D3DXVECTOR3 dir(inverseView._31, inverseView._32, inverseView._33);
  D3DXVec3Normalize(&dir, &dir);
  return dir;
}

// ---------------------------------------------------------------------------
// Frame steps
// ---------------------------------------------------------------------------

namespace {

bool KeyDown(unsigned char code) { return (KeyboardState[code] & 0x80) != 0; }

// One of the "pause" command's flags (0 the game step, 1 the mouse camera).
bool PauseFlag(int i) {
  const uint8_t* flags = GetFrameHooks().pauseFlags;
  return flags && flags[i] != 0;
}

D3DXVECTOR3 Eye() { return D3DXVECTOR3(CameraState.eye); }
D3DXVECTOR3 Target() { return D3DXVECTOR3(CameraState.target); }
void SetEye(const D3DXVECTOR3& v) {
  for (int i = 0; i < 3; ++i) CameraState.eye[i] = v[i];
}
void SetTarget(const D3DXVECTOR3& v) {
  for (int i = 0; i < 3; ++i) CameraState.target[i] = v[i];
}

// The view from CameraState with its up vector, set on the device.
void ApplyView(IDirect3DDevice9* d) {
  // Without an applyCamera hook the device simply receives FrameViewMatrix as it stands.
  const float up[3] = {CameraState.up[0], CameraState.up[1], CameraState.up[2]};
  if (auto apply = GetFrameHooks().applyCamera) apply(CameraState.eye, CameraState.target, up);
  if (d) d->SetTransform(D3DTS_VIEW, &FrameViewMatrix);
}

// The unit view direction; a camera whose eye sits on its target keeps the
// last direction rather than turning into a zero vector.
void StoreViewDirection() {
  D3DXVECTOR3 dir = Target() - Eye();
  if (D3DXVec3LengthSq(&dir) > 0.0f) D3DXVec3Normalize(&CameraViewDirection, &dir);
}

// Has to follow a change of FrameViewMatrix before the inverses are read. Clearing the translation
// row leaves an inverse that turns directions without moving them.
void KeepInverses() {
  D3DXMatrixInverse(&CameraInverseView, nullptr, &FrameViewMatrix);
  D3DXMATRIX rotation = FrameViewMatrix;
  rotation._41 = rotation._42 = rotation._43 = 0.0f;
  D3DXMatrixInverse(&CameraInverseViewRotation, nullptr, &rotation);
}

// Stencil is cleared only when the depth format has it, as Direct3D 9 fails a Clear that asks for
// a missing stencil buffer.
void ClearDepth(IDirect3DDevice9* d) {
  d->Clear(0, nullptr, D3DCLEAR_ZBUFFER | (StencilBits > 0 ? D3DCLEAR_STENCIL : 0), 0, 1.0f, 0);
}

// When true, UpdateFixedCamera leaves the sound listener alone.
bool WorkerStepsShaderPath() { return cv::multicore.load() != 0 && NewRendererSwitch != 0; }

// SetRenderState takes a DWORD, but the depth bias states expect the bit pattern of a float; a
// numeric cast would turn -0.0001 into 0.
DWORD FloatBits(float f) {
  DWORD bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

struct MirrorVertex {
  float x, y, z;
  D3DCOLOR colour;
};
static_assert(sizeof(MirrorVertex) == 16, "position and diffuse");

// Writes every visible mirror's quad into MirrorQuadBuffer and draws it, so
// that the mirrors' depth is in the z buffer; the colour is kept.
void DrawMirrorQuads(IDirect3DDevice9* d) {
  if (!MirrorQuadBuffer) return;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  // Clip planes are switched off so that none left from a reflection cuts the quads. The blend of
  // zero source and one destination keeps the colour while depth is still written. Blending stays
  // on afterwards, and DrawMirrors switches it off at its end.
  d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetVertexShader(nullptr);
  d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  d->SetStreamSource(0, MirrorQuadBuffer, 0, sizeof(MirrorVertex));
  d->SetTexture(0, nullptr);
  d->SetTransform(D3DTS_WORLD, &identity);
  for (uint32_t m = 0; m < MapMirrorCount && m < MapMirrors.size(); ++m) {
    const MapMirror& mirror = MapMirrors[m];
    if (mirror.runtime90[kMirrorCulledByte]) continue;
    void* data = nullptr;
    // The buffer is rewritten from its start for each mirror. Discard lets the driver hand out
    // fresh memory while the previous quad may still be in use; a failed lock skips this mirror
    // only.
    if (FAILED(MirrorQuadBuffer->Lock(0, 4 * sizeof(MirrorVertex), &data, D3DLOCK_DISCARD)) || !data) continue;
    MirrorVertex quad[4];
    for (int c = 0; c < 4; ++c) quad[c] = {mirror.corners[c][0], mirror.corners[c][1], mirror.corners[c][2], 0};
    std::memcpy(data, quad, sizeof quad);
    MirrorQuadBuffer->Unlock();
    d->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
  }
}

}  // namespace

void ReadFrameMouse() {
  IDirectInputDevice8A* mouse = g_pMouse.load();
  // A missing mouse or failed read counts as no motion and released buttons, so nothing stays
  // pressed from an older state.
  if (!mouse || FAILED(ReadMouseState(&FrameMouseState))) FrameMouseState = DIMOUSESTATE2{};
  const float dx = static_cast<float>(FrameMouseState.lX), dy = static_cast<float>(FrameMouseState.lY);
  // The view turns only in play with no page open, while the cursor below moves in any case.
  if (MenuState.load() == 0 && PageScreen == 0) {
    const float sensitivity = PauseFlag(1) ? 0.0f : MouseSpeed;
    ApplyMouseLook(LookAngles, dx * sensitivity, dy * sensitivity, MouseInvert != 0);
  }
  MoveMouseCursor(MouseCursor, dx, dy, ScreenWidth, ScreenHeight);
  if (TestModeOn()) {
    // Keeps the last logged state of each button, so that a row is written only when it changes.
    static uint8_t seen[3] = {};
    for (int b = 0; b < 3; ++b) {
      const uint8_t down = FrameMouseState.rgbButtons[b] & 0x80;
      if (down != seen[b])
        TestRow("mouse button %d %s at frame %lld", b, down ? "down" : "up", static_cast<long long>(TestClockFrames()));
      seen[b] = down;
    }
    if (FrameMouseState.lZ != 0)
      TestRow("mouse wheel %ld at frame %lld", static_cast<long>(FrameMouseState.lZ),
              static_cast<long long>(TestClockFrames()));
  }
  for (int b = 0; b < 3; ++b) UpdateButtonEdge(MouseButtonEdges[b], FrameMouseState.rgbButtons[b]);
}

// Later sources win over earlier ones: a path or slow-motion flight moves the eye first, and the
// volume camera may then replace it. The direction, up vector and tint are worked out after that
// from the final eye and target.
void UpdateFixedCamera(IDirect3DDevice9* d) {
  const bool inPlay = MenuState.load() == 0;
  // 2. Look angles.
  if (!HeroControlBlocked.load() && !PauseFlag(0)) UpdateCameraAngles(LookAngles);

  // 3. Zoom.
  CameraDistance = ApplyZoom(CameraDistance, FrameMouseState.lZ, KeyDown(DIK_PGUP), KeyDown(DIK_PGDN),
                             KeyDown(DIK_END), MaxCameraDistance, &CameraWheelAccumulator);

  // 4. Free flight.
  const bool slowMotion = SlowMotionActive();
  // HOME sets the forward speed, while END takes 10 off in each frame it is held. Outside slow
  // motion the vector is cleared again in step 5.2, after FreeMoveStep has been taken from it.
  if (cv::noclip || slowMotion) {
    if (KeyDown(DIK_HOME)) FreeMoveVector.z = 10.0f;
    if (KeyDown(DIK_END)) FreeMoveVector.z -= 10.0f;
  }
  PreviousFreeMoveStep = FreeMoveStep;
  FreeMoveStep = FreeMoveVector * (FrameFactor.load() * FreeCameraSpeed);

  // 5.1 Camera path.
  bool pathPlays = false;
  const int32_t index = CameraPathIndex.load();
  if (CameraPathActive.load() && index >= 0 && index < kCameraPathCount && CameraPaths[index].keyCount > 0) {
    CameraPath& path = CameraPaths[index];
    pathPlays = true;
    CameraPathPose pose;
    bool posed = false;
    const bool going = StepCameraPath(path, CameraPathPaused.load() != 0, AveragedFrameFactor.load(), &pose, &posed);
    // The pose has no contents unless `posed` is true; in the other case the camera keeps its
    // place.
    if (posed) {
      CameraRollAngle = pose.roll;
      SetEye(pose.eye);
      SetTarget(pose.eye + pose.direction);
    }
    // `pathPlays` stays true in the frame where the path ends, so its last roll and position are
    // not overwritten by step 5.2.
    if (!going) CameraPathActive = 0;
    if (!WorkerStepsShaderPath() && inPlay) UpdateSoundListener();
  }

  // 5.2 Slow-motion fly.
  if (!pathPlays && slowMotion) {
    // Turned by yaw alone, so looking up or down does not tilt the flight. Eye and target move by
    // the same amount, which keeps the view direction.
    D3DXMATRIX yaw;
    D3DXMatrixRotationY(&yaw, LookAngles.cameraYaw);
    D3DXVECTOR3 move;
    D3DXVec3TransformNormal(&move, &FreeMoveVector, &yaw);
    move *= FrameFactor.load() * FlySpeed;
    SetEye(Eye() + move);
    SetTarget(Target() + move);
  } else if (!pathPlays) {
    CameraRollAngle = 0.0f;
    FreeMoveVector = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  }

  // 5.3 Point camera: two level volumes give the eye and the target.
  if (VolumeCameraActive.load()) {
    // The two indices are checked separately; an invalid one leaves that end of the view where it
    // was.
    const int32_t eye = VolumeCameraEye.load(), target = VolumeCameraTarget.load();
    if (eye >= 0 && static_cast<size_t>(eye) < LevelVolumeRecords.size())
      SetEye(D3DXVECTOR3(LevelVolumeRecords[eye].position));
    if (target >= 0 && static_cast<size_t>(target) < LevelVolumeRecords.size())
      SetTarget(D3DXVECTOR3(LevelVolumeRecords[target].position));
  }

  // 5.4 The sound listener when no path updated it.
  if (!pathPlays && !WorkerStepsShaderPath() && inPlay) UpdateSoundListener();

  // 5.5 Up vector, view direction and tint.
  CameraState.up[0] = 0.0f;
  CameraState.up[1] = 1.0f;
  CameraState.up[2] = 0.0f;
  StoreViewDirection();
  // A view straight up or straight down is parallel to (0, 1, 0), which
  // would leave the view matrix degenerate: such views take +Z as up.
  if (std::fabs(CameraViewDirection.y) >= 0.999f) {
    CameraState.up[1] = 0.0f;
    CameraState.up[2] = 1.0f;
  }
  AmbientTint = AmbientTintFor(CameraViewDirection.y, cv::rain != 0);

  // 5.6 The view.
  ApplyView(d);
}

void DrawEnvironmentView(IDirect3DDevice9* d) {
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  d->SetTransform(D3DTS_WORLD, &identity);
  SecondaryPassFlag = 1;
  // The environment is seen from a fixed point 50 units up with only the direction taken from the
  // camera, so it does not shift as the player moves.
  const D3DXVECTOR3 eye = Eye(), target = Target(), lifted(0.0f, 50.0f, 0.0f);
  SetEye(lifted);
  SetTarget(target - eye + lifted);
  // The light count is set to 0 for this pass and put back afterwards, so the world's dynamic
  // lights do not reach the environment.
  const int32_t lights = DynamicLightCount;
  DynamicLightCount = 0;
  ApplyView(d);

  LevelMap& environment = LevelMaps[1];
  if (environment.loaded && !NewRendererSwitch) {
    MainPassFlag = 0;
    RenderWorld(environment);
  }
  if (cv::fog && cv::fog_end != -1.0f && cv::fog_end < cv::zfar) cv::zfar = cv::fog_end;

  // Depth drawn by the environment must not hide the world, which is drawn later from another eye.
  ClearDepth(d);
  SetEye(eye);
  SetTarget(target);
  DynamicLightCount = lights;
  SecondaryPassFlag = 0;
  ApplyView(d);
}

void DrawMirrors(IDirect3DDevice9* d) {
  if (MapMirrorCount == 0 || MapMirrors.empty()) return;
  const uint32_t count = MapMirrorCount < MapMirrors.size() ? MapMirrorCount : static_cast<uint32_t>(MapMirrors.size());
  // 1. Keep the camera; the frustum of the real view.
  const D3DXMATRIX savedView = FrameViewMatrix;
  const D3DXVECTOR3 eye = Eye(), target = Target();
  MainPassFlag = 0;
  // Has to run while the real view is still current, since QuadInView tests the mirrors below
  // against it.
  SetupFrameVisibility();

  // 2. Culling.
  bool any = false;
  for (uint32_t m = 0; m < count; ++m) {
    MapMirror& mirror = MapMirrors[m];
    // Each mirror starts as culled and is released only if it passes both tests. DrawMirrorQuads
    // reads the same byte, so it has to be settled before the first reflection pass.
    mirror.runtime90[kMirrorCulledByte] = 1;
    if (MirrorFacesEye(mirror, eye) && QuadInView(mirror.corners)) {
      mirror.runtime90[kMirrorCulledByte] = 0;
      any = true;
    }
  }

  // 3. One reflection pass per visible mirror.
  for (uint32_t m = 0; m < count && any; ++m) {
    const MapMirror& mirror = MapMirrors[m];
    if (mirror.runtime90[kMirrorCulledByte]) continue;
    const D3DXPLANE plane = MirrorViewerPlane(mirror);
    D3DXMATRIX reflect;
    D3DXMatrixReflect(&reflect, &plane);
    const D3DXVECTOR3 reflectedEye = ReflectPoint(plane, eye);
    D3DXPLANE edges[4];
    MirrorEdgePlanes(mirror, reflectedEye, edges);
    // Four planes cut the reflection to the mirror's outline and the fifth to one side of its
    // surface; 0x1F enables planes 0 to 4.
    for (DWORD i = 0; i < 4; ++i) d->SetClipPlane(i, edges[i]);
    d->SetClipPlane(4, plane);
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0x1F);
    SetEye(reflectedEye);
    SetTarget(ReflectPoint(plane, target));
    // The world seen in the mirror: reflected, then viewed from the real eye.
    D3DXMatrixMultiply(&FrameViewMatrix, &reflect, &savedView);
    KeepInverses();
    d->SetTransform(D3DTS_VIEW, &FrameViewMatrix);
    // A reflection reverses the winding of triangles, so the cull mode is reversed with it.
    // FinishFixedCamera sets it back to clockwise.
    WorldCullMode = D3DCULL_CCW;
    if (Mirrors) {
      MirrorPassFlag = 1;
      RenderWorld(LevelMaps[0]);
      MirrorPassFlag = 0;
      // The reflected colours stay, but their depth has to go, or it would hide parts of the real
      // scene.
      ClearDepth(d);
    }
    // Points on the mirror's plane are unchanged by the reflection, so this mirror's quad lands
    // where the real view puts it. Its depth then holds back the world behind the mirror. The
    // quads are drawn again in each pass because the depth clear wipes the earlier ones.
    DrawMirrorQuads(d);
  }

  // 4. The quads once more with the depth biases; then the camera back.
  if (any) {
    d->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(1.0f));
    d->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(-0.0001f));
    DrawMirrorQuads(d);
    d->SetRenderState(D3DRS_DEPTHBIAS, 0);
    d->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(-0.0f));
  }
  d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  // Only eye and target are restored here. FrameViewMatrix and its inverses still belong to the
  // last reflection until FinishFixedCamera rebuilds them.
  SetEye(eye);
  SetTarget(target);
}

void FinishFixedCamera(IDirect3DDevice9* d) {
  // 8. The final view and far distance.
  StoreViewDirection();
  ApplyView(d);
  // The aim ray below reads CameraInverseView, so the inverse has to be renewed first; after a
  // mirror pass it would still hold the reflected camera.
  KeepInverses();
  const LevelMap& level = LevelMaps[0];
  cv::zfar = FinalFarDistance(level.boundsMax.x - level.boundsMin.x, level.boundsMax.z - level.boundsMin.z,
                              DrawDistance, cv::fog != 0, cv::fog_end);
  // 9. The aim ray.
  const D3DXVECTOR3 dir = AimDirection(CameraInverseView);
  for (int i = 0; i < 3; ++i) {
    AimRayOrigin[i] = CameraState.eye[i];
    AimRayDirection[i] = dir[i];
  }
  // Undoes the reversed culling and the cleared flag that the mirror and environment passes can
  // leave behind.
  WorldCullMode = D3DCULL_CW;
  MainPassFlag = 1;
}
