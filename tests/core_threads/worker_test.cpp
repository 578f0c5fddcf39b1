// The game worker thread: command protocol, done and cull events, the idle
// flag, the game-step block and the world-light classification.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/control/GameMgr.h"
#include "app/GameWorker.h"
#include "app/WinMain.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "persons/PersonTable.h"
#include "platform/win32/process.h"
#include "device/FrameClock.h"
#include "device/video/Video.h"
#include "device/CameraState.h"
#include "world/WorldLights.h"
#include "persons/models/ModelTable.h"
#include "world/NakModel.h"
#include "scene/visibility/Visibility.h"
#include "scene/shadows/SunShadowSplits.h"
#include "scene/shadows/ShadowLights.h"

namespace {

// A guard against a hung test, not a timing expectation.
constexpr DWORD kGuardMs = 20000;

void SetPlayState() {
  MenuState = 0;
  VideoPlaying = 0;
  OverlayPageOpen = 0;
  cv::slowmo = 0;
  cv::slowmomult = 0.1f;
  cv::bugs = 1;
  FrameTime = 0.01f;
  StepAccumulator = 0.0f;
  *GetStepTime() = StepTime();
  game()->Init();
}

void ResetGlobals() {
  MenuState = 1;
  game()->Release();
  PersonList.clear();
  ShadowLights.clear();
  FrameTime = 1.0f / 30.0f;
  StepAccumulator = 0.0f;
}

class WorkerThread : public testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    cv::multicore = 0;
    StartGameWorkerThread();
    ASSERT_NE(GameWorkerControl.thread, nullptr);
    // The worker switches "multicore" on once its events exist.
    for (int i = 0; i < 20000 && cv::multicore == 0; ++i) Sleep(1);
    ASSERT_EQ(cv::multicore, 1);
  }
  void TearDown() override {
    EXPECT_TRUE(StopGameWorkerThread());
    EXPECT_EQ(WaitForThread(GameWorkerControl.thread, 0), WAIT_OBJECT_0);
    EXPECT_EQ(cv::multicore, 0);
    ResetGlobals();
  }
  static DWORD WaitDone() { return WaitForSingleObject(GameWorkerControl.doneEvent.load(), kGuardMs); }
  static DWORD WaitCull(DWORD ms) { return WaitForSingleObject(GameWorkerControl.cullEvent.load(), ms); }
};

}  // namespace

TEST_F(WorkerThread, EveryCommandEndsWithOneDoneSignalAndLeavesTheWorkerIdle) {
  const uint8_t commands[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 200, 255};
  for (uint8_t command : commands) {
    SCOPED_TRACE(static_cast<int>(command));
    PostWorkerCommand(command);
    ASSERT_EQ(WaitDone(), WAIT_OBJECT_0);
    EXPECT_EQ(GameWorkerControl.idle, 1);
    EXPECT_EQ(GameWorkerControl.running, 0);
    // Culling is signalled by command 0 only.
    EXPECT_EQ(WaitCull(0), command == 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(GameWorkerControl.doneEvent.load(), 0), WAIT_TIMEOUT);
  }
}

TEST_F(WorkerThread, GameUpdateSignalsCullingBeforeItIsDone) {
  PostWorkerCommand(0);
  ASSERT_EQ(WaitCull(kGuardMs), WAIT_OBJECT_0);
  ASSERT_EQ(WaitDone(), WAIT_OBJECT_0);
}

TEST_F(WorkerThread, WakeUpWithoutCommandRunsNothing) {
  SetPlayState();
  PostWorkerCommand(12);
  ASSERT_EQ(WaitDone(), WAIT_OBJECT_0);
  ASSERT_EQ(GameWorkerControl.idle, 1);
  // A stray signal: the worker is idle, so it waits again without running the
  // last command (a game update would advance the step clock).
  GameWorkerControl.command = 0;
  SetEvent(GameWorkerControl.commandEvent.load());
  PostWorkerCommand(0);
  ASSERT_EQ(WaitDone(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitCull(kGuardMs), WAIT_OBJECT_0);
  EXPECT_FLOAT_EQ(GetStepTime()->now, 0.01f);  // exactly one game update ran
  EXPECT_EQ(WaitForSingleObject(GameWorkerControl.doneEvent.load(), 0), WAIT_TIMEOUT);
}

TEST_F(WorkerThread, CommandScopeWaitsAndTakesTheCullSignalWithTheDoneSignal) {
  SetPlayState();
  {
    WorkerCommandScope frame(0);
    EXPECT_TRUE(frame.Posted());
    frame.WaitDone();  // without a cull wait
  }
  EXPECT_EQ(WaitCull(0), WAIT_TIMEOUT);  // no stale cull signal for the next frame
  {
    WorkerCommandScope frame(0);
    frame.WaitCull();
  }  // done consumed by the scope
  EXPECT_EQ(WaitForSingleObject(GameWorkerControl.doneEvent.load(), 0), WAIT_TIMEOUT);
  EXPECT_FLOAT_EQ(GetStepTime()->now, 0.02f);
}

// The deferred chain posts the sound-listener command without waiting; the
// next frame's game update may be posted while it still runs. No post may be
// lost (the frame would wait for its culling for ever) and no wait may return
// on the other command's signal.
TEST_F(WorkerThread, CommandsPostedWhileOneRunsAreQueuedAndEachWaitIsForItsOwn) {
  SetPlayState();
  constexpr int kFrames = 200;
  for (int i = 0; i < kFrames; ++i) {
    PostWorkerCommand(kWorkerSoundListener);
    WorkerCommandScope frame(kWorkerGameUpdate);
    frame.WaitCull();
    frame.WaitDone();
    EXPECT_TRUE(GameWorkerControl.finished.load() == GameWorkerControl.posted.load()) << i;
  }
  EXPECT_NEAR(GetStepTime()->now, 0.01 * kFrames, 1e-3);  // one game update per frame
}

TEST_F(WorkerThread, GameStepsRunOnlyInPlayWithAnInitialisedGame) {
  struct Case {
    const char* name;
    int menuState;
    uint8_t video;
    uint8_t overlay;
    bool initialised;
    bool steps;
  } cases[] = {
      {"in play", 0, 0, 0, true, true},
      {"menu open", 1, 0, 0, true, false},
      {"video playing", 0, 1, 0, true, false},
      {"overlay page open", 0, 0, 1, true, false},
      {"game not initialised", 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPlayState();
    MenuState = c.menuState;
    VideoPlaying = c.video;
    OverlayPageOpen = c.overlay;
    if (!c.initialised) game()->Release();
    PersonRecord person;
    person.stepFlag = 1;
    PersonList = {&person};
    for (int frame = 0; frame < 10; ++frame) {
      WorkerCommandScope scope(0);
    }
    EXPECT_NEAR(GetStepTime()->now, c.steps ? 0.1f : 0.0f, 1e-5f);
    EXPECT_EQ(person.stepFlag, c.steps ? 0 : 1);
    PersonList.clear();
  }
}

TEST_F(WorkerThread, StopEndsTheWorkerAndItCanStartAgain) {
  EXPECT_TRUE(StopGameWorkerThread());
  EXPECT_EQ(cv::multicore, 0);
  // A frame driver falls back to running the command itself.
  SetPlayState();
  {
    WorkerCommandScope scope(0);
    EXPECT_FALSE(scope.Posted());
  }
  EXPECT_FLOAT_EQ(GetStepTime()->now, 0.01f);
  // Started and stopped at once, before or after its first wait.
  for (int i = 0; i < 20; ++i) {
    StartGameWorkerThread();
    EXPECT_TRUE(StopGameWorkerThread());
  }
  StartGameWorkerThread();
  for (int i = 0; i < 20000 && cv::multicore == 0; ++i) Sleep(1);
  ASSERT_EQ(cv::multicore, 1);
}

// Command 0 ends with the world-light classification: which lights the
// light passes draw, their distance and the cube faces of shadow-casting
// ones, and the caster lists of the lights in view.
TEST(WorkerGameUpdate, WorldLightClassification) {
  ResetGlobals();
  cv::multicore = 0;
  cv::light_disable_dist = 5000.0f;
  CameraState = CameraStateRecord();
  struct Case {
    const char* name;
    WorldLight light;
    uint8_t visible;
    float distance;  // expected camera distance minus radius (-1: not computed)
    int faces;       // expected number of visible cube faces
  };
  auto point = [](float x, float radius) {
    WorldLight l = ZeroWorldLight();
    l.Enabled = 1;
    l.LightKind = 0;
    l.EffectKind = -1;
    l.Position[0] = x;
    l.AttenEnd = radius;
    l.CurrentColour[0] = l.CurrentColour[1] = l.CurrentColour[2] = 1.0f;
    return l;
  };
  std::vector<Case> cases;
  cases.push_back({"near point light", point(1000.0f, 100.0f), 1, 900.0f, 0});
  cases.push_back({"point light beyond light_disable_dist", point(6000.0f, 100.0f), 0, 5900.0f, 0});
  WorldLight shadowed = point(1000.0f, 100.0f);
  shadowed.ShadowMode = 1;
  cases.push_back({"shadow-casting point light", shadowed, 1, 900.0f, 6});
  WorldLight directional = point(10.0f, 1.0f);
  directional.LightKind = 1;
  cases.push_back({"directional", directional, 0, -1.0f, 0});
  WorldLight removed = point(10.0f, 1.0f);
  removed.Removed = 1;
  cases.push_back({"removed", removed, 0, -1.0f, 0});
  WorldLight off = point(10.0f, 1.0f);
  off.EffectKind = 8;
  cases.push_back({"effect off", off, 0, -1.0f, 0});
  WorldLight disabled = point(10.0f, 1.0f);
  disabled.Enabled = 0;
  cases.push_back({"not enabled", disabled, 0, -1.0f, 0});
  WorldLight black = point(10.0f, 1.0f);
  black.CurrentColour[0] = black.CurrentColour[1] = black.CurrentColour[2] = 0.0f;
  cases.push_back({"black", black, 0, -1.0f, 0});
  WorldLight spot = point(3000.0f, 50.0f);
  spot.LightKind = 2;
  spot.CosOuter = 0.7071068f;
  spot.InitialAttenEnd = 500.0f;
  spot.Direction[1] = 1.0f;  // reversed: points straight down (the up-vector special case)
  cases.push_back({"spot light", spot, 1, 2950.0f, 0});
  WorldLight farSpot = spot;
  farSpot.Position[0] = 7000.0f;
  cases.push_back({"spot light beyond light_disable_dist", farSpot, 0, 6950.0f, 0});

  WorldLightRows& lights = WorldLightList();
  lights.clear();
  for (Case& c : cases) {
    c.light.VisibleThisFrame = 7;
    c.light.ViewDistance = -1.0f;
    lights.push_back(std::make_unique<WorldLight>(c.light));
  }
  // A shadow record for every light; a level object beside the shadow-casting
  // light joins its casters as the classification finds the light in view.
  ShadowLights.assign(cases.size(), ShadowLight());
  ShadowObjectStates().clear();
  NakModels.rows.assign(1, NakModel{});
  ModelRecord crate;
  crate.Loaded = 1;
  ModelTable[kModelTableSize - 1] = &crate;
  NakModel& o = NakModels.rows[0];
  o.active = o.visible = 1;
  o.model = kModelTableSize - 1;
  o.position[0] = 1050.0f;
  o.boxMax[0] = o.boxMax[1] = o.boxMax[2] = 10.0f;
  RunWorkerCommand(0);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const WorldLight& l = *lights[i];
    EXPECT_EQ(l.VisibleThisFrame, cases[i].visible);
    EXPECT_NEAR(l.ViewDistance, cases[i].distance, 1e-2f);
    int faces = 0;
    for (uint8_t f : l.FaceVisible) faces += f;
    EXPECT_EQ(faces, cases[i].faces);
    // Only the visible shadow-casting light gains the object.
    EXPECT_EQ(ShadowLights[i].Casters, i == 2 ? std::vector<int32_t>{0} : std::vector<int32_t>{});
  }
  ModelTable[kModelTableSize - 1] = nullptr;
  NakModels.rows.clear();
  lights.clear();
  ResetGlobals();
}
