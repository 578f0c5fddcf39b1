// The player controller's game camera: settings, scripted targets with the
// return timer, limits, zoom and the distance approach, the eye placement
// and camera views.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include <lua.h>

#include <string>

#include "GameDir.h"
#include "scripts/scripts.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "game/PlayerController.h"
#include "device/CameraState.h"
#include "world/LevelText.h"
#include "world/TriggerActions.h"

namespace {

class CameraTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.entered());
    for (int32_t& l : CameraLimits) l = 0;
    CameraAutoTracking = 1;
    HeroControlBlocked = 0;
    c.Reset();
    c.focus = D3DXVECTOR3(0, 0, 0);
    c.moveTarget = D3DXVECTOR3(0, 0, 0);
    // Keep the cursor off the screen's edges.
    ScreenWidth = 800;
    ScreenHeight = 600;
  }
  void Settings(const std::string& camera) {
    ASSERT_TRUE(dir.Write("scripts/gameSettings.xml", "<settings>" + camera + "</settings>"));
  }
  // Steps of 1/60 s with the cursor in the middle.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      c.recentre = 1;
      c.StepCamera(1.0f / 60.0f);
    }
  }

  testfiles::GameDir dir;
  PlayerController& c = PlayerController::Get();
};

TEST_F(CameraTest, SettingsGiveAUnitShiftAndTheDistance) {
  Settings(R"(<camera shift="0 300 400" move_speed="120" max_distance="700" min_distance="200"/>)");
  EXPECT_EQ(c.LoadCameraSettings(), 1);
  EXPECT_FLOAT_EQ(c.distance, 500.0f);
  EXPECT_FLOAT_EQ(c.targetDistance, 500.0f);
  EXPECT_NEAR(c.shift.y, 0.6f, 1e-6f);
  EXPECT_NEAR(c.shift.z, 0.8f, 1e-6f);
  EXPECT_FLOAT_EQ(c.scrollSpeed, 120.0f);
  EXPECT_FLOAT_EQ(c.maxDistance, 700.0f);
  // Fewer than three numbers: the shift stays.
  Settings(R"(<camera shift="1 2"/>)");
  c.LoadCameraSettings();
  EXPECT_NEAR(c.shift.y, 0.6f, 1e-6f);
  // No file: nothing changes, 0.
  ASSERT_TRUE(dir.Write("scripts/gameSettings.xml", ""));
  std::remove("scripts/gameSettings.xml");
  EXPECT_EQ(c.LoadCameraSettings(), 0);
}

TEST_F(CameraTest, ScriptedTargetsReturnTimerAndAutoTracking) {
  // Closer than 150 in x and y: no move, but the return position is kept.
  c.focus = D3DXVECTOR3(10, 20, 30);
  c.LookAtPoint(D3DXVECTOR3(100, 20, 9999));
  EXPECT_FALSE(c.HasMoveTarget());
  EXPECT_EQ(c.returnPosition, D3DXVECTOR3(10, 20, 30));
  EXPECT_EQ(c.lookAtPointFlag, 1);
  // An unforced target stays after arrival; its z is the focus's.
  c.LookAtPoint(D3DXVECTOR3(400, 20, 9999));
  ASSERT_TRUE(c.HasMoveTarget());
  EXPECT_FLOAT_EQ(c.moveTarget.z, 30.0f);
  Steps(60);
  EXPECT_EQ(c.focus, D3DXVECTOR3(400, 20, 30));
  EXPECT_TRUE(c.HasMoveTarget());
  // After 15 s with the target the 3 s return timer runs; then the camera
  // goes back and that target is cleared on arrival.
  Steps(15 * 60 + 2);
  EXPECT_GT(c.returnTimer, 0.0f);
  Steps(3 * 60 + 60);
  EXPECT_EQ(c.focus, D3DXVECTOR3(10, 20, 30));
  EXPECT_FALSE(c.HasMoveTarget());
  EXPECT_EQ(c.lookAtPointFlag, 0);
  // Auto tracking off: lookAtPoint changes nothing of the camera; the help
  // point still moves it, and is cleared on arrival.
  CameraAutoTracking = 0;
  c.returnPosition = D3DXVECTOR3(0, 0, 0);
  c.LookAtPoint(D3DXVECTOR3(900, 0, 0));
  EXPECT_FALSE(c.HasMoveTarget());
  EXPECT_EQ(c.returnPosition, D3DXVECTOR3(0, 0, 0));
  c.LookAtHelpPoint(D3DXVECTOR3(900, 20, 0));
  Steps(120);
  EXPECT_FLOAT_EQ(c.focus.x, 900.0f);
  EXPECT_FALSE(c.HasMoveTarget());
}

TEST_F(CameraTest, MovesByTheStepAndSnapsOnlyWhenCloser) {
  const float step = 1.0f / 60.0f * 800.0f;
  c.focus = D3DXVECTOR3(0, 0, 0);
  c.moveTarget = D3DXVECTOR3(step, 0, 0);  // exactly one step: moved by the step
  c.StepCamera(1.0f / 60.0f);
  EXPECT_NEAR(c.focus.x, step, 1e-3f);
  c.focus = D3DXVECTOR3(0, 0, 0);
  c.moveTarget = D3DXVECTOR3(step - 1.0f, 0, 0);  // shorter: snaps
  c.StepCamera(1.0f / 60.0f);
  EXPECT_EQ(c.focus.x, step - 1.0f);
}

TEST_F(CameraTest, LimitsHoldTheFocusAndTheTarget) {
  CameraLimits[0] = -100;
  CameraLimits[1] = 100;
  CameraLimits[2] = 0;
  CameraLimits[3] = 50;
  c.SetCameraTarget(D3DXVECTOR3(5000, -300, 0), true);
  Steps(300);
  EXPECT_EQ(c.focus.x, 100.0f);
  EXPECT_EQ(c.focus.y, 0.0f);
  // Dragged far with the middle button: still inside.
  c.middleHeld = 1;
  c.mouseDx = -10000;
  c.mouseDy = 10000;
  c.StepCamera(1.0f / 60.0f);
  EXPECT_EQ(c.focus.x, -100.0f);
  EXPECT_EQ(c.focus.y, 50.0f);
}

TEST_F(CameraTest, WheelStepsWithinTheDistancesAndTheDistanceCloses) {
  c.distance = 800;
  c.targetDistance = 800;
  c.wheelUp = c.wheelDown = 1;  // up wins
  c.StepCamera(1.0f / 60.0f);
  EXPECT_EQ(c.targetDistance, 750.0f);
  for (int i = 0; i < 20; ++i) {
    c.wheelUp = 1;
    c.StepCamera(1.0f / 60.0f);
  }
  EXPECT_EQ(c.targetDistance, c.minDistance);
  // The distance closes 4 x step of the gap each step; a long step snaps.
  const float before = c.distance;
  c.StepCamera(0.1f);
  EXPECT_NEAR(c.distance, before - (before - c.minDistance) * 0.4f, 1e-2f);
  c.StepCamera(0.3f);
  EXPECT_EQ(c.distance, c.minDistance);
}

TEST_F(CameraTest, EyeStandsAlongTheShiftAndTiltsTowardsTheLimits) {
  c.shift = D3DXVECTOR3(0, 0.6f, 0.8f);
  c.distance = 500;
  c.focus = D3DXVECTOR3(10, 20, 30);
  c.active = true;
  c.PlaceEye();
  EXPECT_NEAR(c.eye.y, 20 + 300, 1e-3f);
  EXPECT_NEAR(c.eye.z, 30 + 400, 1e-3f);
  EXPECT_FLOAT_EQ(CameraState.target[0], 10.0f);
  EXPECT_NEAR(CameraState.eye[2], 430.0f, 1e-3f);
  // At the right edge of the limits the eye turns by a quarter radian.
  CameraLimits[0] = -100;
  CameraLimits[1] = 100;
  CameraLimits[2] = 0;
  CameraLimits[3] = 100;
  c.focus = D3DXVECTOR3(100, 50, 0);
  c.PlaceEye();
  const float yaw = std::atan2(c.eye.x - c.focus.x, c.eye.z - c.focus.z);
  EXPECT_NEAR(std::fabs(yaw), 0.25f, 0.05f);
  c.active = false;
}

TEST_F(CameraTest, CameraViewsSwitchTheFieldOfViewAndBlockTheHero) {
  CameraViewTable.clear();
  CameraViewTable[3] = CameraView{0, 30.0f, 2.0f};
  CameraViewTable[5] = CameraView{0, 40.0f, 1.5f};
  cv::fov = 60.0f;
  c.ShowCameraView(3, true);
  EXPECT_EQ(cv::fov, 30.0f);
  EXPECT_EQ(HeroControlBlocked.load(), 1);
  c.ShowCameraView(5, true);  // the first active view is switched off first
  EXPECT_EQ(CameraViewTable[3].active, 0);
  EXPECT_EQ(cv::fov, 40.0f);
  c.ShowCameraView(5, false);
  EXPECT_EQ(cv::fov, 60.0f);
  EXPECT_EQ(HeroControlBlocked.load(), 0);
  EXPECT_EQ(CameraViewShown, 0);
  c.ShowCameraView(99, true);  // unknown id: nothing
  EXPECT_EQ(cv::fov, 60.0f);
  CameraViewTable.clear();
}


// The camera's script functions under their Lua names.
std::string Lua(const std::string& code) {
  lua_State* L = GetOrCreateLuaState();
  LuaStackGuard guard(L);
  if (RunLuaText(L, code.data(), code.size()) != 0) return std::string("error: ") + lua_tostring(L, -1);
  return "ok";
}

TEST_F(CameraTest, ScriptFunctionsReachTheCamera) {
  ASSERT_EQ(Lua("StartCameraShake(2, 5)"), "ok");
  const float shake[4] = {5, 0, 2, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.shake[i], shake[i]) << i;

  // lookAtPoint follows auto-tracking; lookAtHelpPoint moves the camera even without it.
  CameraAutoTracking = 0;
  ASSERT_EQ(Lua("lookAtPoint(Vec3(400, 300, 50))"), "ok");
  EXPECT_FALSE(c.HasMoveTarget());
  EXPECT_EQ(c.lookAtPointFlag, 1);
  ASSERT_EQ(Lua("lookAtHelpPoint(Vec3(-500, 200, 50))"), "ok");
  EXPECT_EQ(c.moveTarget, D3DXVECTOR3(-500, 200, 0)) << "the focus keeps its depth";
  CameraAutoTracking = 1;
  c.moveTarget = D3DXVECTOR3(0, 0, 0);
  ASSERT_EQ(Lua("lookAtPoint(Vec3(400, 300, 50))"), "ok");
  EXPECT_EQ(c.moveTarget, D3DXVECTOR3(400, 300, 0));
  EXPECT_EQ(c.clearTargetOnArrival, 0) << "an unforced target stays set";

  CameraViewTable.clear();
  CameraViewTable[7] = CameraView{0, 25.0f, 2.0f};
  cv::fov = 60.0f;
  ASSERT_EQ(Lua("showCameraView(7, true)"), "ok");
  EXPECT_EQ(cv::fov, 25.0f);
  EXPECT_EQ(CameraViewShown, 1);
  ASSERT_EQ(Lua("showCameraView(7, false)"), "ok");
  EXPECT_EQ(cv::fov, 60.0f);
  CameraViewTable.clear();
  HeroControlBlocked = 0;

  EXPECT_NE(Lua("lookAtPoint()"), "ok") << "a missing point is an error, not a move";
}

}  // namespace
