// The fixed camera's rules: mouse look and cursor, button edges, angle and
// zoom limits, camera-path playback, tint, far distance, mirror culling and
// reflection, the view-volume quad test and the aim ray.
#include <gtest/gtest.h>
#include "app/ServiceBindings.h"

#include <cmath>

#include "core/Console.h"
#include "base/math/MathUtil.h"
#include "device/ViewFrustum.h"
#include "scene/FixedCamera.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "core/ConsoleVars.h"
#include "world/LevelMapFile.h"

namespace {

TEST(CameraMouse, LookAnglesFromMouseMovement) {
  struct Case {
    const char* name;
    bool invert;
    float offset;
    float dys[4];
    float wantPitch, wantOffset;
  };
  const Case cases[] = {
      // Inverted: moving down raises the view; the offset is left alone.
      {"invert", true, -0.3f, {0.1f, 0.1f, 0, 0}, -0.2f, -0.3f},
      // The offset absorbs downward movement until it reaches 0.
      {"offset absorbs", false, -0.3f, {0.1f, 0.1f, 0.1f, 0}, 0.0f, 0.0f},
      // Past 0 the rest of a move is dropped; the next move turns the pitch.
      {"offset then pitch", false, -0.3f, {0.5f, 0.2f, 0, 0}, 0.2f, 0.0f},
      // Upward movement moves the pitch even while an offset is pending.
      {"upward with offset", false, -0.3f, {-0.2f, 0, 0, 0}, -0.2f, -0.3f},
      {"plain", false, 0.0f, {0.25f, -0.05f, 0, 0}, 0.2f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookAnglesRecord look;
    look.pitchOffset = c.offset;
    for (float dy : c.dys)
      if (dy != 0.0f) ApplyMouseLook(look, 0.5f, dy, c.invert);
    EXPECT_NEAR(look.pitch, c.wantPitch, 1e-6f);
    EXPECT_NEAR(look.pitchOffset, c.wantOffset, 1e-6f);
    EXPECT_GT(look.yaw, 0.0f);
  }
}

TEST(CameraMouse, PitchOffsetKeepsPitchUntilUsedUp) {
  LookAnglesRecord look;
  look.pitchOffset = -0.3f;
  look.pitch = 0.4f;
  for (int i = 0; i < 3; ++i) {
    ApplyMouseLook(look, 0.0f, 0.1f, false);
    EXPECT_FLOAT_EQ(look.pitch, 0.4f);
  }
  EXPECT_NEAR(look.pitchOffset, 0.0f, 1e-6f);
  look.pitchOffset = 0.0f;
  ApplyMouseLook(look, 0.0f, 0.1f, false);
  EXPECT_NEAR(look.pitch, 0.5f, 1e-6f);
}

TEST(CameraMouse, CursorStaysOnTheScreen) {
  struct Case {
    float start[2], dx, dy, want[2];
  };
  const Case cases[] = {
      {{10, 10}, -20, -30, {0, 0}},
      {{630, 470}, 5, 5, {635, 475}},
      {{630, 470}, 20, 20, {639, 479}},
      {{100, 100}, 0, 380, {100, 480}},  // on the edge itself: kept
      {{100, 100}, 0, 381, {100, 479}},
  };
  for (const Case& c : cases) {
    float cursor[2] = {c.start[0], c.start[1]};
    MoveMouseCursor(cursor, c.dx, c.dy, 640, 480);
    EXPECT_FLOAT_EQ(cursor[0], c.want[0]);
    EXPECT_FLOAT_EQ(cursor[1], c.want[1]);
  }
}

TEST(CameraMouse, ButtonEdgeOnlyInTheFrameItWentDown) {
  MouseButtonEdge b;
  const uint8_t frames[] = {0x80, 0x80, 0x00, 0x80, 0x01};
  const uint8_t edges[] = {1, 0, 0, 1, 0}, held[] = {1, 1, 0, 1, 0};
  for (int f = 0; f < 5; ++f) {
    UpdateButtonEdge(b, frames[f]);
    EXPECT_EQ(b.edge, edges[f]) << f;
    EXPECT_EQ(b.held, held[f]) << f;
  }
}

TEST(CameraAngles, PitchClampedAndWrittenBack) {
  struct Case {
    float pitch, offset, wantCamera, wantPitch;
  };
  const Case cases[] = {{0.5f, -0.2f, 0.3f, 0.5f}, {2.0f, 0.0f, 1.53f, 1.53f}, {-1.0f, -0.8f, -1.5f, -1.5f}};
  for (const Case& c : cases) {
    LookAnglesRecord look;
    look.yaw = 0.25f;
    look.yawBase = 1.0f;
    look.pitch = c.pitch;
    look.pitchOffset = c.offset;
    UpdateCameraAngles(look);
    EXPECT_FLOAT_EQ(look.cameraYaw, 1.25f);
    EXPECT_NEAR(look.cameraPitch, c.wantCamera, 1e-6f);
    EXPECT_NEAR(look.pitch, c.wantPitch, 1e-6f);
  }
}

TEST(CameraZoom, WheelAndKeysStayWithinLimits) {
  struct Case {
    const char* name;
    float distance;
    int32_t wheel;
    bool up, down, end;
    float want, wantSum;
  };
  const Case cases[] = {
      {"wheel notch", 300, 120, false, false, false, 324, 24},
      {"wheel past the maximum", 340, 240, false, false, false, 350, 48},
      {"wheel under the minimum", 150, -600, false, false, false, 100, -120},
      {"page up", 300, 0, true, false, false, 310, 0},
      {"page up at the maximum", 345, 0, true, false, false, 350, 0},
      {"page down at the minimum", 105, 0, false, true, false, 100, 0},
      {"end", 120, 0, false, false, true, 350, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float sum = 0.0f;
    EXPECT_NEAR(ApplyZoom(c.distance, c.wheel, c.up, c.down, c.end, 350.0f, &sum), c.want, 1e-4f);
    EXPECT_NEAR(sum, c.wantSum, 1e-4f);
  }
}

CameraPath Path(std::initializer_list<D3DXVECTOR3> positions) {
  CameraPath p;
  p.keyCount = static_cast<uint32_t>(positions.size());
  for (const D3DXVECTOR3& v : positions) {
    p.positions.push_back(v);
    p.targets.push_back(v);
    p.rotations.push_back(D3DXQUATERNION(0, 0, 0, 1));
  }
  return p;
}

TEST(CameraPaths, TwoKeysStopAtOnce) {
  CameraPath p = Path({{0, 0, 0}, {10, 0, 0}});
  CameraPathPose pose;
  bool posed = false;
  EXPECT_FALSE(StepCameraPath(p, false, 1.0f, &pose, &posed));
  EXPECT_TRUE(posed);
  EXPECT_FLOAT_EQ(p.playbackTime, 0.0f);
  // Paused at time 0 it ends just the same (0 is not below 2 - 2).
  EXPECT_FALSE(StepCameraPath(p, true, 1.0f, &pose, &posed));
}

TEST(CameraPaths, PlaysOneKeyPerFrameUntilCountMinusTwo) {
  CameraPath p = Path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}});
  CameraPathPose pose;
  bool posed = false;
  EXPECT_TRUE(StepCameraPath(p, false, 1.0f, &pose, &posed));
  EXPECT_FLOAT_EQ(pose.eye.x, 10.0f);
  EXPECT_TRUE(StepCameraPath(p, false, 0.5f, &pose, &posed));
  EXPECT_FLOAT_EQ(pose.eye.x, 15.0f);  // linear between keys 1 and 2
  EXPECT_TRUE(StepCameraPath(p, true, 0.5f, &pose, &posed));
  EXPECT_FLOAT_EQ(p.playbackTime, 1.5f);  // paused: the time stands
  EXPECT_FALSE(StepCameraPath(p, false, 1.5f, &pose, &posed));
  EXPECT_FLOAT_EQ(pose.eye.x, 30.0f);
  EXPECT_FLOAT_EQ(p.playbackTime, 0.0f);
}

TEST(CameraPaths, KeysFarApartCutToTheLaterKey) {
  CameraPath p = Path({{0, 0, 0}, {150, 0, 0}, {160, 0, 0}});
  const float s = std::sqrt(0.5f);
  p.rotations[1] = D3DXQUATERNION(s, 0, 0, s);  // 90 degrees about x
  CameraPathPose pose;
  ASSERT_TRUE(CameraPathPoseAt(p, 0.25f, &pose));
  EXPECT_FLOAT_EQ(pose.eye.x, 150.0f);
  EXPECT_NEAR(pose.direction.z, 1.0f, 1e-5f);  // key 1's rotation as it is
  // 100 units apart (squared distance 10000) is still interpolated.
  CameraPath q = Path({{0, 0, 0}, {100, 0, 0}});
  ASSERT_TRUE(CameraPathPoseAt(q, 0.25f, &pose));
  EXPECT_FLOAT_EQ(pose.eye.x, 25.0f);
}

TEST(CameraPaths, RotationGivesDirectionAndRoll) {
  CameraPath p = Path({{0, 0, 0}});
  CameraPathPose pose;
  ASSERT_TRUE(CameraPathPoseAt(p, 0.0f, &pose));
  // The identity with y negated looks down.
  EXPECT_NEAR(pose.direction.y, -1.0f, 1e-6f);
  EXPECT_NEAR(pose.roll, 0.0f, 1e-6f);
  // A turn by a about z: m12 of the view is -sin a, the roll -asin(m12) = a.
  const float a = 0.3f;
  p.rotations[0] = D3DXQUATERNION(0, 0, std::sin(a / 2), std::cos(a / 2));
  ASSERT_TRUE(CameraPathPoseAt(p, 0.0f, &pose));
  EXPECT_NEAR(pose.roll, a, 1e-5f);
  // A time beyond the last key repeats it; no keys give no pose.
  ASSERT_TRUE(CameraPathPoseAt(p, 3.7f, &pose));
  EXPECT_FLOAT_EQ(pose.eye.x, 0.0f);
  CameraPath empty;
  EXPECT_FALSE(CameraPathPoseAt(empty, 0.0f, &pose));
}

TEST(CameraTint, AlphaFromViewSteepness) {
  EXPECT_EQ(AmbientTintFor(0.0f, false), 0xA5FFFFFFu);  // trunc(0.65 x 255) = 165
  EXPECT_EQ(AmbientTintFor(-1.0f, false), 0x26FFFFFFu);  // trunc(0.15 x 255) = 38
  EXPECT_EQ(AmbientTintFor(0.0f, true), 0xA5C0C0C0u);
}

TEST(CameraFar, FinalFarDistanceRule) {
  struct Case {
    float dx, dz;
    int32_t lod;
    bool fog;
    float fogEnd, want;
  };
  const Case cases[] = {
      {3000, 4000, 0, false, -1, 5000},   {6000, 0, 0, false, -1, 10000},  {40000, 0, 0, false, -1, 30000},
      {12000, 0, 2, false, -1, 6000},     {6000, 0, 2, false, -1, 5000},   {12000, 0, 1, false, -1, 8000},
      {12000, 0, 0, true, 8000, 9000},    {12000, 0, 0, true, 3000, 5000}, {12000, 0, 0, true, -1, 12000},
      {12000, 0, 0, false, 3000, 12000},  {12000, 0, 0, true, 20000, 12000},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(FinalFarDistance(c.dx, c.dz, c.lod, c.fog, c.fogEnd), c.want, 0.01f)
        << c.dx << " lod " << c.lod << " fog " << c.fog << " " << c.fogEnd;
}

MapMirror Mirror(const float corners[4][3]) {
  MapMirror m{};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 3; ++i) m.corners[c][i] = corners[c][i];
  const D3DXVECTOR3 a(m.corners[0]), b(m.corners[1]), c(m.corners[2]);
  D3DXPLANE plane;
  D3DXPlaneFromPoints(&plane, &a, &b, &c);
  for (int i = 0; i < 4; ++i) m.plane[i] = static_cast<const float*>(plane)[i];
  return m;
}

// A 200 x 200 mirror in the plane z = 300 whose corners give a plane facing +z.
const float kMirror[4][3] = {{-100, 0, 300}, {100, 0, 300}, {100, 200, 300}, {-100, 200, 300}};
const float kMirrorFlipped[4][3] = {{-100, 0, 300}, {-100, 200, 300}, {100, 200, 300}, {100, 0, 300}};

TEST(CameraMirrors, OnlyTheBackSideIsReflected) {
  const D3DXVECTOR3 eye(0, 100, 0);
  EXPECT_TRUE(MirrorFacesEye(Mirror(kMirror), eye));
  EXPECT_FALSE(MirrorFacesEye(Mirror(kMirrorFlipped), eye));  // seen from its front
  EXPECT_TRUE(MirrorFacesEye(Mirror(kMirror), D3DXVECTOR3(0, 100, 300)));  // in its plane
}

TEST(CameraMirrors, ReflectionAndClipPlanes) {
  const MapMirror m = Mirror(kMirror);
  const D3DXPLANE plane = MirrorViewerPlane(m);
  const D3DXVECTOR3 eye(20, 100, 0);
  EXPECT_GT(D3DXPlaneDotCoord(&plane, &eye), 0.0f);  // the viewer's side is kept
  const D3DXVECTOR3 reflected = ReflectPoint(plane, eye);
  EXPECT_NEAR(reflected.x, 20.0f, 1e-3f);
  EXPECT_NEAR(reflected.y, 100.0f, 1e-3f);
  EXPECT_NEAR(reflected.z, 600.0f, 1e-3f);
  D3DXPLANE edges[4];
  MirrorEdgePlanes(m, reflected, edges);
  // Inside the pyramid from the reflected eye through the mirror: the real
  // eye and a point straight behind it; far off to the side: outside.
  const D3DXVECTOR3 inside[] = {eye, D3DXVECTOR3(20, 100, -500)};
  for (const D3DXVECTOR3& p : inside)
    for (const D3DXPLANE& e : edges) EXPECT_GT(D3DXPlaneDotCoord(&e, &p), 0.0f);
  const D3DXVECTOR3 aside(1000, 100, -100);
  bool clipped = false;
  for (const D3DXPLANE& e : edges) clipped |= D3DXPlaneDotCoord(&e, &aside) < 0.0f;
  EXPECT_TRUE(clipped);
}

// (The mirror quad's view test is in the visibility suite.)
TEST(CameraView, AimRay) {
  const D3DXVECTOR3 eye(0, 100, 0), up(0, 1, 0);
  D3DXMATRIX view;
  // The aim ray runs from the eye along the view direction.
  const D3DXVECTOR3 slanted(300, 400, 300);
  D3DXMatrixLookAtLH(&view, &eye, &slanted, &up);
  D3DXMATRIX inverse;
  D3DXMatrixInverse(&inverse, nullptr, &view);
  D3DXVECTOR3 want = slanted - eye;
  D3DXVec3Normalize(&want, &want);
  const D3DXVECTOR3 dir = AimDirection(inverse);
  EXPECT_NEAR(dir.x, want.x, 1e-5f);
  EXPECT_NEAR(dir.y, want.y, 1e-5f);
  EXPECT_NEAR(dir.z, want.z, 1e-5f);
}

}  // namespace

namespace {

// A key typed into the console puts the free camera at the eye, unless slow
// motion flies it.
TEST(CameraFree, TypingIntoTheConsoleStartsTheFreeCameraAtTheEye) {
  const uint8_t savedSlowmo = cv::slowmo;
  const CameraStateRecord saved = CameraState;
  const float eye[3] = {12.0f, 34.0f, 56.0f};
  for (int i = 0; i < 3; ++i) {
    CameraState.eye[i] = eye[i];
    CameraState.freeCamera[i] = -1.0f;
  }
  BindCoreServices();
  cv::slowmo = 1;
  Console::OnChar(8);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CameraState.freeCamera[i], -1.0f);
  cv::slowmo = 0;
  Console::OnChar(8);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CameraState.freeCamera[i], eye[i]);
  CameraState = saved;
  cv::slowmo = savedSlowmo;
}

}  // namespace
