// The action runner: pauses, waits, jumps and the actions that switch
// triggers, variables, level objects, lights, sounds and camera modes.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "TestFiles.h"
#include "physics/items/ToolTable.h"
#include "physics/items/WorldItems.h"
#include "PhysicsTestWorld.h"
#include "TriggerFixture.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "core/LevelRequest.h"
#include "base/math/MathUtilRandom.h"
#include "core/LoopState.h"
#include "app/ServiceBindings.h"
#include "device/CameraState.h"

using namespace triggertest;

namespace {

// Drives RunTriggerActions over hand-made action lists and checks what the codes do to the world
// and when a list goes on. AddRunning turns a short table of slots into a row that is already
// running, so no person or zone is needed to start it, and one call of the runner stands for one
// frame. A code 22 slot behind a waiting one shows through its global variable whether the cursor
// got past. Pauses run on the fake real-time clock, which moves forward only when a test calls
// AdvanceRealMs.
struct Slot {
  int32_t code, p1, p2, p3;
};

// Appends a running row with the given slots from slot 0 on; the remaining ones keep code 0, an
// empty slot, so the list ends by itself. No more than kTriggerSlots slots fit. The reference
// points into TriggerTable and may dangle after the next push_back, so tests with several rows use
// the table index.
LevelTrigger& AddRunning(std::initializer_list<Slot> slots) {
  LevelTrigger t{};
  t.running = 1;
  int k = 0;
  for (const Slot& s : slots) {
    t.actionCode[k] = s.code;
    t.param1[k] = s.p1;
    t.param2[k] = s.p2;
    t.param3[k] = s.p3;
    ++k;
  }
  TriggerTable.push_back(t);
  return TriggerTable.back();
}

// Moves the clock that ResetWorld installs as TriggerRealTimeNow. Scene time stands still, so a
// pause that ends here ended on real time.
void AdvanceRealMs(uint32_t ms) { FakeNowMs += ms; }

}  // namespace

TEST_F(TriggerTest, AListWithoutWaitsRunsAllSlotsInOneFrame) {
  LevelTrigger t{};
  t.running = 1;
  // Each slot has its own variable and value, slot 0 setting variable 100 to 1 and slot 31 setting
  // 131 to 32, so a skipped slot is seen.
  for (int k = 0; k < kTriggerSlots; ++k) {
    t.actionCode[k] = 22;
    t.param1[k] = 100 + k;
    t.param2[k] = k + 1;
  }
  TriggerTable.push_back(t);
  RunTriggerActions();
  for (int k = 0; k < kTriggerSlots; ++k) EXPECT_EQ(GetGlobalFlag(100 + k), k + 1);
  EXPECT_EQ(TriggerTable[0].running, 0);
  // A finished list leaves its cursor one past the last slot; rewinding is left to the next start.
  EXPECT_EQ(TriggerTable[0].cursor, kTriggerSlots);
}

TEST_F(TriggerTest, CodesOutsideTheRangeAreEmptySlots) {
  // 138 is a working code in a later test, so 139 lies just past the range. Empty slots do not end
  // the frame: code 22 in slot 3 is reached in the same call.
  AddRunning({{0, 1, 1, 0}, {139, 1, 1, 0}, {-4, 1, 1, 0}, {22, 7, 3, 0}});
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(7), 3);
  EXPECT_EQ(TriggerTable[0].running, 0);
}

TEST_F(TriggerTest, PauseActionHoldsTheNextSlotForRealSeconds) {
  LevelTrigger& t = AddRunning({{22, 1, 1, 0}, {22, 2, 1, 0}, {22, 3, 1, 0}, {8, 0, 2, 0}, {22, 4, 1, 0}});
  (void)t;
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(3), 1);
  EXPECT_EQ(GetGlobalFlag(4), 0);
  // One millisecond short of the 2 seconds given as P2. The next one makes it 2000, so the pause
  // is over at its full length and not one tick later.
  AdvanceRealMs(1999);
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(4), 0);
  AdvanceRealMs(1);
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(4), 1);
}

TEST_F(TriggerTest, PauseAfterASlotRunsTheSlotFirst) {
  LevelTrigger& t = AddRunning({{22, 1, 1, 0}, {22, 2, 1, 0}, {22, 3, 1, 0}, {22, 9, 1, 0}, {22, 4, 1, 0}});
  // 1020 stands for 2.0 seconds: from 1000 on, the part above 1000 counts tenths. The checks below
  // lie at 1990 ms and 2010 ms, on either side of the end.
  t.pauseAfter[3] = 1020;
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(9), 1);  // slot 3's own action runs at once
  EXPECT_EQ(GetGlobalFlag(4), 0);
  AdvanceRealMs(1990);
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(4), 0);
  AdvanceRealMs(20);
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(4), 1);
}

TEST_F(TriggerTest, PauseAfterValues) {
  struct Case {
    uint32_t pauseAfter;
    float seconds;
  };
  // Below 1000 the value is in whole seconds; from 1000 on it is (value - 1000) / 10, so 1500
  // gives 50 and 1000 gives no pause at all.
  const Case cases[] = {{1, 1.0f}, {999, 999.0f}, {1000, 0.0f}, {1500, 50.0f}, {1020, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pauseAfter);
    ResetWorld();
    // Code 40 in slot 1 keeps the row from finishing even where the pause is 0 seconds.
    LevelTrigger& t = AddRunning({{15, 0, 0, 0}, {40, 0, 0, 0}});
    t.pauseAfter[0] = c.pauseAfter;
    RunTriggerActions();
    EXPECT_FLOAT_EQ(TriggerTable[0].pauseLength, c.seconds);
  }
}

TEST_F(TriggerTest, SelfJumpLoopsFromTheNextFrameAndOtherJumpOnlyMovesThatCursor) {
  // Code 27 takes a trigger in P1 and a slot in P2. Row 0 sends itself back to slot 0, so its slot
  // 3 is never reached. A jump to itself must end the frame, or this loop would never leave the
  // runner.
  AddRunning({{24, -1, 0, 0}, {22, 1, 5, 0}, {27, 0, 0, 0}, {22, 2, 5, 0}});
  AddRunning({{27, 2, 4, 0}, {22, 3, 5, 0}});
  // An idle third row as the target of row 1's jump: its cursor moves to 4, but the jump does not
  // start it.
  TriggerTable.push_back(LevelTrigger{});
  RunTriggerActions();
  EXPECT_EQ(TriggerTable[0].cursor, 0);  // jumped to 0 and waits
  EXPECT_EQ(TriggerTable[0].running, 1);
  EXPECT_EQ(GetGlobalFlag(2), 0);
  EXPECT_EQ(GetGlobalFlag(3), 5);  // the second list went on after moving the third's cursor
  EXPECT_EQ(TriggerTable[2].cursor, 4);
  EXPECT_EQ(TriggerTable[2].running, 0);
  // Cleared so that a 5 can only come from a second pass through the loop.
  SetGlobalFlag(1, 0);
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(1), 5);  // the loop ran again
}

TEST_F(TriggerTest, AJumpOutsideTheListEndsItInsteadOfReadingPastIt) {
  AddRunning({{27, 0, -5, 0}});
  // This call only stores the cursor and ends the frame; the next one finds -5 outside the list
  // and stops the row.
  RunTriggerActions();
  EXPECT_EQ(TriggerTable[0].cursor, -5);
  RunTriggerActions();
  EXPECT_EQ(TriggerTable[0].running, 0);
  // The new row has index 1, so P1 = 1 makes this a self jump as well, this time past the end.
  AddRunning({{27, 1, 400, 0}});
  RunTriggerActions();
  RunTriggerActions();
  EXPECT_EQ(TriggerTable[1].running, 0);
}

TEST_F(TriggerTest, FadeToBlackHoldsUntilTheColourReachesZero) {
  AddRunning({{72, 0, 1, 0}, {22, 1, 1, 0}});
  RunTriggerActions();
  EXPECT_EQ(ScreenFade.mode, 2);
  EXPECT_EQ(ScreenFade.colour, 0xFFFFFFFFu);
  EXPECT_EQ(ScreenFade.step, 0x04040404u);
  // The cursor already stands on the following slot while the fade holds the list.
  EXPECT_EQ(TriggerTable[0].cursor, 1);
  int frames = 0;
  // The limit of 100 ends the loop if the fade should never release the list.
  while (GetGlobalFlag(1) == 0 && frames < 100) {
    // The frame steps each channel down by 4, stopping at 0.
    uint32_t next = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      // The four channels are stepped apart, so that no borrow runs from one byte into the next.
      const uint32_t channel = (ScreenFade.colour >> shift) & 0xFF, step = (ScreenFade.step >> shift) & 0xFF;
      next |= (channel > step ? channel - step : 0) << shift;
    }
    ScreenFade.colour = next;
    RunTriggerActions();
    ++frames;
  }
  // 63 steps of 4 take 255 down to 3, and the 64th reaches 0.
  EXPECT_EQ(frames, 64);
}

TEST_F(TriggerTest, FadeDoesNotHoldWithTheDeferredRenderer) {
  // Nothing steps the colour in this test, so only this setting can let the list go on in the
  // second call.
  cv::deffered = 1;
  AddRunning({{72, 0, 1, 0}, {22, 1, 1, 0}});
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(1), 0);  // stops for this frame
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(1), 1);
}

TEST_F(TriggerTest, FadeInWaitsForWhite) {
  AddRunning({{73, 0, 1, 0}, {22, 1, 1, 0}});
  RunTriggerActions();
  // -1 has the same bits as 0xFFFFFFFF, full white in all channels; the half-way value 0x80808080
  // must not be enough.
  EXPECT_EQ(TriggerTable[0].fadeTarget, -1);
  ScreenFade.colour = 0x80808080u;
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(1), 0);
  ScreenFade.colour = 0xFFFFFFFFu;
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(1), 1);
}

TEST_F(TriggerTest, DialogLineWaitsOnlyWhenAsked) {
  // The rows differ in P3: with 0 the list waits while the line plays, with 1 it only ends the
  // frame.
  AddRunning({{59, 2, 40, 0}, {22, 1, 1, 0}});
  AddRunning({{59, 2, 41, 1}, {22, 2, 1, 0}});
  RunTriggerActions();
  // Both rows start a line in the same frame; row 1 runs after row 0 and so ends up as the owner.
  EXPECT_EQ(DialogOwnerTrigger, 1);
  EXPECT_EQ(GetGlobalFlag(1), 0);
  EXPECT_EQ(GetGlobalFlag(2), 0);  // both stop in the frame of the line
  DialogLine.active = 1;  // the line plays (the test folder holds no dialog texts)
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(1), 0);  // waits while the line plays
  EXPECT_EQ(GetGlobalFlag(2), 1);
  DialogLine.active = 0;
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(1), 1);
}

TEST_F(TriggerTest, RandomStartActionBounds) {
  // Row 0 is the target. Code 40 holds it, so its running flag changes only through action 11.
  AddRunning({{40, 0, 0, 0}});
  TriggerTable[0].running = 0;
  LevelTrigger& runner = AddRunning({});
  (void)runner;
  // A fixed seed makes the draws the same in each run.
  EngineSrand(1234);
  for (int i = 0; i < 50; ++i) {
    // The list of the previous round has run out, so the row is rebuilt with cursor 0 and running
    // set again.
    TriggerTable[1] = LevelTrigger{};
    TriggerTable[1].running = 1;
    TriggerTable[1].actionCode[0] = 11;
    TriggerTable[1].param1[0] = 0;
    TriggerTable[1].param2[0] = 0;
    // Running before each draw, so that a stop can be seen; the second loop begins idle for the
    // opposite reason.
    TriggerTable[0].running = 1;
    RunTriggerActions();
    EXPECT_EQ(TriggerTable[0].running, 0) << "P2 = 0 always stops";
  }
  for (int i = 0; i < 50; ++i) {
    TriggerTable[1] = LevelTrigger{};
    TriggerTable[1].running = 1;
    TriggerTable[1].actionCode[0] = 11;
    TriggerTable[1].param2[0] = 100;
    TriggerTable[0].running = 0;
    RunTriggerActions();
    EXPECT_EQ(TriggerTable[0].running, 1) << "P2 = 100 starts";
  }
}

TEST_F(TriggerTest, TriggerSwitchingActions) {
  LevelTrigger target{};
  target.cursor = 7;
  target.repeatsLeft = 1;
  target.actionCode[0] = 40;
  // Code 40 stands in slot 0 and in slot 7, so the row holds whether or not it was rewound, and
  // the cursor alone tells which happened.
  target.actionCode[7] = 40;
  TriggerTable.push_back(target);
  AddRunning({{1, 0, 1, 0}, {2, 0, 0, 0}, {12, 0, 100, 0}});
  RunTriggerActions();
  EXPECT_EQ(TriggerTable[0].running, 1);
  EXPECT_EQ(TriggerTable[0].cursor, 0);  // started from idle: rewound
  EXPECT_EQ(TriggerTable[0].armed, 1);

  // Code 1 with P2 = 0 stops it; unknown triggers do nothing.
  AddRunning({{1, 0, 0, 0}, {1, 99, 1, 0}, {2, -3, 1, 0}});
  RunTriggerActions();
  EXPECT_EQ(TriggerTable[0].running, 0);
}

TEST_F(TriggerTest, VariableAndModeActions) {
  // One slot per case, run in a single frame; `check` then reads the world. The cases that do
  // nothing look at a value that a misplaced write could have changed.
  struct Case {
    const char* name;
    Slot slot;
    std::function<bool()> check;
  };
  // Local index 1024 is checked in the global bank, so a write that went to the wrong bank would
  // show. Camera path 16 is refused. Code 96 takes its target variable from P2, while code 97
  // takes its seconds from P3.
  const Case cases[] = {
      {"local variable", {21, 1023, 17, 0}, [] { return GetLocalFlag(1023) == 17; }},
      {"local index 1024 does nothing", {21, 1024, 17, 0}, [] { return GetGlobalFlag(1024) == 0; }},
      {"local negative index does nothing", {21, -1, 17, 0}, [] { return GetLocalFlag(0) == 0; }},
      {"global variable", {22, 2047, -9, 0}, [] { return GetGlobalFlag(2047) == -9; }},
      {"global negative index does nothing", {22, -2, 5, 0}, [] { return GetGlobalFlag(0) == 0; }},
      {"cinematic mode", {19, 0, 3, 0}, [] { return CinematicMode == 3; }},
      {"hero control blocked", {36, 0, 1, 0}, [] { return HeroControlBlocked == 1; }},
      {"volume camera", {41, 0, 1, 0}, [] { return VolumeCameraActive == 1; }},
      {"field of view override", {120, 60, 0, 0}, [] { return FovOverride == 60.0f && FovOverrideOn == 1; }},
      {"white flash", {17, 0, 0, 0},
       [] { return ScreenFade.mode == 1 && ScreenFade.colour == 0xFFFFFFFFu && ScreenFade.direction == 1; }},
      {"screen quake", {51, 3, 7, 0},
       [] { return ScreenQuake.on == 1 && ScreenQuake.duration == 3.0f && ScreenQuake.power == 7; }},
      {"camera path", {44, 2, 1, 0}, [] { return CameraPathActive == 1 && CameraPathIndex == 2; }},
      {"camera path out of range does nothing", {44, 16, 1, 0}, [] { return CameraPathActive == 0; }},
      {"camera path time", {69, 0, 40, 0}, [] { return CameraPaths[0].playbackTime == 40.0f; }},
      {"variable timer", {96, 5, 300, 0}, [] { return TriggerTimers[0].active && TriggerTimers[0].target == 300; }},
      {"toggle timer", {97, 0, 0, 4}, [] { return TriggerTimers[0].kind == 2 && TriggerTimers[0].remaining == 4.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWorld();
    // ResetWorld does not cover these, so a value left from an earlier case could satisfy a check.
    CinematicMode = 0;
    HeroControlBlocked = 0;
    FovOverride = 0.0f;
    ScreenQuake = ScreenQuakeState();
    AddRunning({c.slot});
    RunTriggerActions();
    EXPECT_TRUE(c.check());
    EXPECT_EQ(TriggerTable[0].running, 0);  // every one of them advances
  }
}

TEST_F(TriggerTest, LevelObjectActions) {
  Objects.resize(3);
  // Object 1 is tied to light 0, so that code 5 has to switch the light along with the object.
  Objects[1].lightLinked = 1;
  Objects[1].linkedLight = 0;
  SetLightCount(1);
  SetWorldLightEffect(0, 0);
  SceneClock = 12.5;
  // Code 101 takes thousandths: 500 becomes 0.5 and 250 becomes 0.25. Code 94 sets hit points, and
  // 0 destroys the object. The last two slots name object 9 of three and must pass without effect.
  AddRunning({{5, 1, 1, 0},
              {6, 1, 4, 0},
              {46, 2, 1, 0},
              {54, 2, 1, 0},
              {101, 2, 500, 250},
              {133, 0, 2, 0},
              {94, 0, 0, 0},
              {94, 2, 30, 0},
              {5, 9, 1, 0},
              {133, 1, 9, 0}});
  RunTriggerActions();
  EXPECT_EQ(Objects[1].active, 1);
  EXPECT_EQ(Objects[1].visible, 1);
  // Showing the object gives its linked light effect 7; hiding it, in the second half of the test,
  // gives effect 8.
  EXPECT_EQ(GetWorldLightEffect(0), 7);
  EXPECT_EQ(Objects[1].animation, 4);
  EXPECT_EQ(Objects[2].dynamic, 1);
  EXPECT_EQ(Objects[2].dynamicRequest, 1);
  EXPECT_EQ(Objects[2].dynamicSince, 12.5f);
  EXPECT_EQ(Objects[2].motionEnabled, 1);
  EXPECT_FLOAT_EQ(Objects[2].scrollSpeedU[0], 0.5f);
  EXPECT_FLOAT_EQ(Objects[2].scrollSpeedV[0], 0.25f);
  EXPECT_EQ(Objects[0].rideOn, 2);
  EXPECT_EQ(Objects[1].rideOn, 0);  // object 9 does not exist
  EXPECT_EQ(Objects[0].destroyed, 1);  // brought to 0 hit points: destroyed
  EXPECT_EQ(Objects[2].destroyed, 0);
  EXPECT_EQ(Objects[2].hitPoints, 30.0f);

  // A second world for hiding. The object begins active and visible, so the change can be seen.
  ResetWorld();
  Objects.resize(2);
  Objects[1].lightLinked = 1;
  Objects[1].linkedLight = 0;
  Objects[1].active = Objects[1].visible = 1;
  SetLightCount(1);
  AddRunning({{5, 1, 0, 0}});
  RunTriggerActions();
  EXPECT_EQ(Objects[1].visible, 0);
  EXPECT_EQ(GetWorldLightEffect(0), 8);
}

TEST_F(TriggerTest, LevelObjectMotionWaits) {
  NakModels.rows.assign(1, NakModel{});
  NakModel& o = NakModels.rows[0];
  o.motionKind = 1;  // moves between its target points
  o.targets[3][0] = 250.0f;
  // Code 52 sets target point 3 as the destination and code 53 waits for arrival. The object is
  // still 250 units away, so the list must hold.
  AddRunning({{52, 0, 3, 0}, {53, 0, 3, 0}, {22, 1, 1, 0}});
  RunTriggerActions();
  EXPECT_EQ(o.destination, 3);
  EXPECT_EQ(GetGlobalFlag(1), 0);
  // Arrived: the object stands on its target point.
  o.moving = 0;
  for (int i = 0; i < 3; ++i) o.currentPosition[i] = o.targets[3][i];
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(1), 1);
}

TEST_F(TriggerTest, LightMaterialAndVolumeActions) {
  // Light 0 stays at the origin, inside the volume of half size 100; light 1 is put at 500,
  // outside it. Light 2 is at the origin too, but removed.
  SetLightCount(3);
  Light(0).Enabled = 1;
  Light(1).Enabled = 1;
  Light(1).Position[0] = 500.0f;
  Light(2).Removed = 1;
  LevelVolumeRecords.resize(1);
  for (float& h : LevelVolumeRecords[0].halfExtents) h = 100.0f;
  Materials.resize(2);
  // Code 138 runs after code 7, so light 1 keeping effect 3 shows that the volume left it out.
  // Lights 3 and -1 and material 2 do not exist. Code 86 takes thousandths: 2000 becomes 2.0.
  AddRunning({{7, 1, 0x103, 0}, {7, 3, 9, 0}, {7, -1, 9, 0}, {138, 0, 8, 0}, {86, 1, 2000, 0}, {86, 2, 1, 1}});
  RunTriggerActions();
  EXPECT_EQ(GetWorldLightEffect(1), 3);  // low byte only
  EXPECT_EQ(GetWorldLightEffect(0), 8);  // inside the volume
  EXPECT_EQ(GetWorldLightEffect(2), 0);  // removed
  EXPECT_EQ(GetWorldLightEffect(3), -1);
  EXPECT_FLOAT_EQ(Materials[1].scrollU, 2.0f);
  EXPECT_EQ(TriggerTable[0].running, 0);
}

TEST_F(TriggerTest, SoundAndEmitterActions) {
  MakeBlankVoices(3);
  VoiceAt(0).Playing = 1;
  VoiceAt(1).Looping = 1;
  // Cleared, so that a 1 at the end can only come from the actions.
  for (int i = 0; i < 3; ++i) VoiceAt(i).RewindOnStart = 0;
  // The actions switch the scene's own tables (the rows the scene file read).
  using Sound = LevelSoundPointRecord;
  LevelSoundPointRecords.resize(2);
  LevelSoundPointRecords[0].SetI32(Sound::kVoice, 0);
  LevelSoundPointRecords[0].SetU8(Sound::kVoiceFlag, 1);
  LevelSoundPointRecords[1].SetI32(Sound::kVoice, 2);
  for (int i = 0; i < 2; ++i) EmitterInstanceTable[i] = std::make_unique<EmitterInstance>();
  EmitterCount = 2;
  // The table owns the emitter through a pointer, so this reference holds as long as that entry is
  // not replaced.
  EmitterInstance& e0 = *EmitterInstanceTable[0];
  e0.soundVoice = 1;
  e0.soundOn = 1;
  // Gives emitter 0 the leftovers of an earlier run, a finished flag and live particles, which
  // switching it on has to clear.
  e0.sweepPhaseStart.y = 0.75f;
  e0.isFinished = 1;
  e0.particles.resize(40);
  e0.particles[3].life = 7;
  e0.liveCount = 4;
  EmitterInstanceTable[1]->isOn = 1;
  LightBolts.resize(2);
  ZonePortalRecords.resize(1);
  // Voice 0 belongs to sound point 0, voice 2 to sound point 1 and voice 1 to emitter 0. The slots
  // naming sound point 5, emitter -1, bolt 2 and portal 1 are out of range and must be passed
  // over.
  AddRunning({{10, 0, 0, 0}, {14, 1, 100, 0}, {9, 0, 1, 0}, {9, 1, 0, 0}, {10, 5, 1, 0}, {9, -1, 1, 0},
              {18, 1, 1, 0}, {23, 0, 5, 0}, {18, 2, 1, 0}, {23, 1, 1, 0}});
  RunTriggerActions();
  EXPECT_EQ(LevelSoundPointRecords[0].U8(Sound::kVoiceFlag), 0);
  EXPECT_EQ(VoiceAt(0).Active, 0);
  EXPECT_EQ(VoiceAt(0).Playing, 0);  // stopped
  EXPECT_EQ(LevelSoundPointRecords[1].U8(Sound::kVoiceFlag), 1);
  EXPECT_EQ(VoiceAt(2).Active, 1);
  EXPECT_EQ(VoiceAt(2).RewindOnStart, 1);
  EXPECT_EQ(e0.isOn, 1);
  EXPECT_EQ(e0.isFinished, 0);
  EXPECT_EQ(e0.isEmitting, 1);
  EXPECT_EQ(e0.sweepPhase.y, 0.75f) << "the sweep phase back at its start";
  EXPECT_EQ(e0.particles.size(), 40u);  // every particle cleared, the array kept
  EXPECT_EQ(e0.particles[3].life, 0);
  EXPECT_EQ(e0.liveCount, 0u);
  EXPECT_EQ(VoiceAt(1).Active, 1);
  EXPECT_EQ(VoiceAt(1).RewindOnStart, 0);  // looping voice: no restart request
  EXPECT_EQ(EmitterInstanceTable[1]->isFinished, 1) << "asked to stop: it finishes";
  EXPECT_EQ(LightBolts[1].U8(LightBoltRecord::kEnabled), 1);
  EXPECT_EQ(LightBolts[0].U8(LightBoltRecord::kEnabled), 0);
  // P2 was 5, yet the flag reads 1: any wish to open is stored as a plain 1.
  EXPECT_EQ(ZonePortalRecords[0].U8(ZonePortalRecord::kOpen), 1);
}

TEST_F(TriggerTest, WorldItemActions) {
  // A physics world and tool 812 with a small box as its model, so that an
  // enabled item gets a real body.
  PhysicsTestWorld physics;
  ASSERT_TRUE(physics.Ready());
  ModelRecord gun;
  std::snprintf(gun.Name, sizeof gun.Name, "models/test/gun.msh");
  gun.Colliders[0].Enabled = 1;
  for (float& h : gun.Colliders[0].HalfSize) h = 5.0f;
  gun.ColliderCount = 1;
  gun.ModelKind = 2;
  gun.Mass = 1.0f;
  RegisterSceneModel(gun.Name, gun);
  // An item finds its model in steps: tool id 812 maps to row 1 of ToolTable, and that row holds
  // the index of the loaded model.
  ToolIdMap[812] = 1;
  ToolTable.assign(2, ToolRecord{});
  ToolTable[1].SetI32(ToolRecord::kLoaded, 1);
  ToolTable[1].SetI32(ToolRecord::kModelIndex, LoadModel(gun.Name, 0, 0, 0));
  AddPerson(0, 0, 0);
  WorldItemRecords.resize(2);
  WorldItemRecords[0].SetI32(WorldItemRecord::kToolId, 812);
  WorldItemRecords[1].SetI32(WorldItemRecord::kToolId, 812);
  WorldItemRecords[1].SetU8(WorldItemRecord::kNoTool, 1);  // disabled
  // Code 63 takes the item in P1 and its state in P2. kNoTool is the opposite of that state, so
  // enabling item 1 clears the flag and disabling item 0 sets it.
  AddRunning({{62, 0, 0, 0}, {63, 1, 1, 0}, {63, 0, 0, 0}, {62, 0, 9, 0}});
  RunTriggerActions();
  EXPECT_EQ(WorldItemRecords[0].taken, 1);
  EXPECT_EQ(Rec(0).AttachedItems[2][0], 812);
  EXPECT_EQ(Rec(0).AttachedItems[2][1], 1);
  EXPECT_EQ(WorldItemRecords[1].U8(WorldItemRecord::kNoTool), 0);
  EXPECT_NE(WorldItemRecords[1].body, nullptr);  // enabled: its body exists again
  EXPECT_EQ(WorldItemRecords[0].U8(WorldItemRecord::kNoTool), 1);
  EXPECT_EQ(WorldItemRecords[0].body, nullptr);
  // The body has to go before `physics` leaves scope. The tool map, tool table and scene models
  // are emptied here too, since the fixture does not reset them.
  ReleaseToolItemBody(1);
  ToolIdMap[812] = 0;
  ToolTable.clear();
  ClearSceneModels();
}

TEST_F(TriggerTest, PersonActions) {
  AddPerson(0, 0, 0);
  AddPerson(10, 0, 0);
  Rec(0).AttitudeToPlayer = 2;
  // Tells points from percent: code 132 with 55 must give 55 hit points, where 55 percent of 80
  // would be 44.
  Rec(0).maxHitPoints = 80.0f;
  AddWaypoint(100.0f, 0.0f, 0.0f);
  // Code 24 asks for attitude 5, which is limited to 3. Code 119 puts person 0 on waypoint 0, at x
  // = 100. The last two slots name person 7 and waypoint 5, which do not exist.
  AddRunning({{24, 0, 5, 0},
              {37, 0, 0, 0},
              {119, 0, 0, 0},
              {35, 1, 0, 0},
              {132, 0, 55, 3},
              {24, 7, 1, 0},
              {119, 0, 5, 0}});
  RunTriggerActions();
  EXPECT_EQ(Rec(0).AttitudeToPlayer, 3);  // clamped
  EXPECT_EQ(Rec(0).savedPosition[0], 0.0f);
  EXPECT_EQ(Rec(0).position[0], 100.0f);  // teleported; waypoint 5 does not exist
  EXPECT_EQ(Rec(1).dead, 1);
  EXPECT_EQ(Rec(1).hitPoints, 0.0f);
  EXPECT_EQ(Rec(0).hitPoints, 55.0f);
  EXPECT_EQ(Rec(0).scriptValue132, 3);
}

TEST_F(TriggerTest, WalkToWaypointWaitsUntilThere) {
  AddPerson(0, 0, 0);
  AddWaypoint(300.0f, 0.0f, 0.0f);
  // Code 26 hands the waypoint's position to the person as requested target and then holds the
  // list.
  AddRunning({{26, 0, 0, 0}, {22, 1, 1, 0}});
  RunTriggerActions();
  EXPECT_EQ(Rec(0).RequestedTarget[0], 300.0f);
  EXPECT_EQ(GetGlobalFlag(1), 0);
  // Nothing walks the person here, so it is moved by hand. At 260 it is still 40 units short of
  // the waypoint, and that already counts as there.
  Rec(0).position[0] = 260.0f;
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(1), 1);
}

TEST_F(TriggerTest, HoldingWaits) {
  struct Case {
    const char* name;
    Slot slot;
    std::function<void()> release;  // null: holds for ever
  };
  const Case cases[] = {
      {"code 40 holds for ever", {40, 0, 0, 0}, nullptr},
      {"code 108 holds for ever", {108, 0, 0, 0}, nullptr},
      {"code 28 with -1 holds for ever", {28, -1, 0, 0}, nullptr},
      {"code 76 while occupied", {76, 0, 0, 0}, [] { TriggerTable[0].occupied = 0; }},
      {"code 45 while the camera path plays", {45, 0, 0, 0}, [] { CameraPathActive = 0; }},
      {"code 70 until the path time", {70, 0, 50, 0}, [] { CameraPaths[0].playbackTime = 50.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWorld();
    CameraPathActive = 1;
    CameraPaths[0].keyCount = 80;
    AddRunning({c.slot, {22, 1, 1, 0}});
    // Set after AddRunning, which builds the row from zeros. Code 76 waits on this flag.
    TriggerTable[0].occupied = 1;
    // Three frames, so that a slot which merely ends its frame is not taken for one that holds.
    for (int frame = 0; frame < 3; ++frame) RunTriggerActions();
    EXPECT_EQ(GetGlobalFlag(1), 0);
    EXPECT_EQ(TriggerTable[0].running, 1);
    if (!c.release) continue;
    c.release();
    RunTriggerActions();
    EXPECT_EQ(GetGlobalFlag(1), 1);
  }
}

// Codes 45 and 70 wait only while a path with keys plays: an active path
// without keys is never played by the frame, so waiting on it would hold the
// list for ever.
TEST_F(TriggerTest, CameraPathWaitsNeedAPathWithKeys) {
  // Keys and time go to path 3 in each case; `active` and `index` decide whether the wait looks at
  // that path at all.
  struct Case {
    const char* name;
    Slot slot;
    int32_t active, index;
    uint32_t keys;
    float time;
    bool waits;
  } cases[] = {
      {"45, path with keys", {45, 0, 0, 0}, 1, 3, 20, 0.0f, true},
      {"45, path without keys", {45, 0, 0, 0}, 1, 3, 0, 0.0f, false},
      {"45, no path active", {45, 0, 0, 0}, 0, 3, 20, 0.0f, false},
      {"45, index out of range", {45, 0, 0, 0}, 1, 16, 20, 0.0f, false},
      {"70, before the time", {70, 0, 10, 0}, 1, 3, 20, 5.0f, true},
      {"70, time reached", {70, 0, 10, 0}, 1, 3, 20, 10.0f, false},
      {"70, path without keys", {70, 0, 10, 0}, 1, 3, 0, 5.0f, false},
      {"70, no path active", {70, 0, 10, 0}, 0, 3, 20, 5.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWorld();
    CameraPathActive = c.active;
    CameraPathIndex = c.index;
    CameraPaths[3].keyCount = c.keys;
    CameraPaths[3].playbackTime = c.time;
    AddRunning({c.slot, {22, 1, 1, 0}});
    RunTriggerActions();
    // One call is enough: the list either holds in slot 0 or reaches code 22 within the same
    // frame.
    EXPECT_EQ(GetGlobalFlag(1), c.waits ? 0 : 1);
  }
}

TEST_F(TriggerTest, CutsceneSkipIsArmedOnlyForAValidTarget) {
  AddRunning({{102, 0, 5, 0}});
  RunTriggerActions();
  EXPECT_EQ(CutsceneSkip.armed, 1);
  EXPECT_EQ(CutsceneSkip.targetTrigger, 0);
  EXPECT_EQ(CutsceneSkip.targetSlot, 5);
  struct Case {
    int32_t p1, p2;
  };
  // Trigger 3 is not in the one-row table, and slots run from 0 to 31, so 32 and -1 are refused as
  // well.
  for (const Case& c : {Case{3, 5}, Case{0, 32}, Case{0, -1}}) {
    ResetWorld();
    AddRunning({{102, c.p1, c.p2, 0}});
    RunTriggerActions();
    EXPECT_EQ(CutsceneSkip.armed, 0) << c.p1 << " " << c.p2;
  }
}

TEST_F(TriggerTest, ZoneWaitHoldsWhileTheCameraIsInside) {
  TriggerTable.push_back(SphereTrigger(0, 0, 0, 50));
  // P1 names the row whose zone is tested, here the idle sphere in row 0; the waiting list is row
  // 1.
  AddRunning({{104, 0, 0, 0}, {22, 1, 1, 0}});
  // The hero camera is kept outside the zone, so the hold can only come from CameraState.eye,
  // which lies 10 units from the centre.
  MainHeroCameraPos.x = 1000.0f;
  CameraState.eye[0] = 10.0f;
  CameraState.eye[1] = CameraState.eye[2] = 0.0f;
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(1), 0);
  CameraState.eye[0] = 500.0f;
  RunTriggerActions();
  EXPECT_EQ(GetGlobalFlag(1), 1);
}

TEST_F(TriggerTest, BenchmarkEndWritesResultsAndEndsTheRunner) {
  testfiles::TempDir dir;
  // The results go to paths relative to the working directory, so the test moves into a temporary
  // one and has to return at the end.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  BenchmarkMode = 1;
  // Folder and extension are dropped for the results: "bench/demo.txt" is reported as "demo". The
  // average of 59.6 is reported rounded, as 60.
  std::strcpy(CurrentLevelName, "bench/demo.txt");
  AverageFps = 59.6f;
  MinFps = 20.0f;
  MaxFps = 90.0f;
  // Each sample holds frame rate, time and polygon count. Every one of the three goes to a file of
  // its own, one line per sample.
  BenchmarkSamples = {{60.0f, 0.5f, 1000}, {30.0f, 1.0f, 2000}};
  AddRunning({{77, 0, 0, 0}, {22, 1, 1, 0}});
  AddRunning({{22, 2, 1, 0}});
  RunTriggerActions();
  EXPECT_EQ(TriggersEnabled, 0);
  EXPECT_EQ(BenchmarkFinished, 1);
  EXPECT_EQ(MenuState, 6);
  EXPECT_EQ(GetGlobalFlag(1), 0);
  EXPECT_EQ(GetGlobalFlag(2), 0);  // the runner ended: later triggers wait
  EXPECT_EQ(testfiles::ReadFile("benchmark/BenchmarkResults.txt"),
            "demo\nBenchmark Results:\nAverage Fps:  60\nMinimum Fps:  20\nMaximum Fps:  90\n");
  EXPECT_EQ(testfiles::ReadFile("benchmark/BenchmarkFps.txt"), "60.0000\n30.0000\n");
  EXPECT_EQ(testfiles::ReadFile("benchmark/BenchmarkTimes.txt"), "0.5000\n1.0000\n");
  EXPECT_EQ(testfiles::ReadFile("benchmark/BenchmarkPolys.txt"), "1000\n2000\n");
  ASSERT_EQ(chdir(previous), 0);
  // ResetWorld does not touch these, so they are put back here for the tests that follow.
  BenchmarkMode = 0;
  BenchmarkSamples.clear();
  MenuState = 0;
  CurrentLevelName[0] = 0;
}

namespace {

// Code 3 enables the person and starts the animation on both layers (no
// blend: the second layer's animation is forgotten first).
TEST_F(TriggerTest, EnableAndStartAnimationSetsBothLayers) {
  constexpr int kModel = 900;
  ModelRecord model;
  model.Loaded = 1;
  model.Animations.assign(size_t(kAnimationRecordCount) * kAnimationRecordSize, 0);
  const float start = 4.0f;
  // The record of animation 40 starts at 40 * kAnimationRecordSize. Its first four bytes are the
  // start frame as a float, which comes back below as the layer's Frame, 4.0.
  uint8_t* record = &model.Animations[size_t(40) * kAnimationRecordSize];
  std::memcpy(record, &start, 4);
  record[20] = 1;
  ModelTable[kModel] = &model;
  AddPerson(0, 0, 0);
  Rec(0).modelIndex = kModel;
  // Switched off first, so that the enabling done by code 3 can be seen.
  Rec(0).sceneByte128 = 0;
  PersonModelInstance instance(0);
  Rec(0).ModelInstance = &instance;
  AddRunning({{3, 0, 1, 40}});
  RunTriggerActions();
  EXPECT_EQ(Rec(0).sceneByte128, 1);
  EXPECT_EQ(Rec(0).FirstAnimState.Animation, 40);
  EXPECT_EQ(Rec(0).SecondAnimState.Animation, 40);
  EXPECT_EQ(Rec(0).SecondAnimState.Frame, 4.0f);
  EXPECT_EQ(Rec(0).SecondAnimState.FrameBlend, 0) << "nothing to blend from";
  // The person and the model table point at locals of this test, so both pointers are cleared
  // before those go out of scope.
  Rec(0).ModelInstance = nullptr;
  ModelTable[kModel] = nullptr;
}

}  // namespace

// Without the layers above the level world bound (the scripts, entities,
// physics, interface, menu and weapons), the actions that reach them do
// their own part in the level and the list runs on to its end.
TEST_F(TriggerTest, ActionsReachingAboveTheWorldRunWithNothingBound) {
  // A default-made set of hooks binds nothing. BindSubsystemHooks at the end restores the bindings
  // for later tests.
  SetTriggerActionHooks(TriggerActionHooks());
  AddPerson(0, 0, 0);
  AddPerson(10, 0, 0);
  Objects.resize(1);
  WorldItemRecords.resize(1);
  WorldItemRecords[0].SetU8(WorldItemRecord::kNoTool, 1);
  LevelVolumeRecords.resize(1);
  HeroEquipmentNumber = 0;
  DialogLine.active = 1;  // nothing asks the interface while it is unbound
  DialogOwnerTrigger = 0;
  // Code 57 works on this global and ResetWorld does not restore it, so the test keeps the old
  // value.
  const int32_t pageScreen = PageScreen;
  AddRunning({{5, 0, 1, 0},     // level object shown
              {35, 1, 0, 0},    // person killed
              {44, 0, 1, 0},    // camera path started
              {47, 0, 1, 0},    // volume flag and properties
              {57, 0, 0, 0},    // page screen closed
              {63, 0, 1, 0},    // world item enabled
              {65, 3, 0, 0},    // help text
              {67, 0, 0, 0},    // dialog line ended
              {74, 0, 0, 0},    // hand slot emptied
              {99, 4, 0, 0},    // hero equipment
              {118, 0, 0, 0},   // trigger script
              {59, 0, 1, 0},    // dialog line started, stops for this frame
              {22, 1, 7, 0}});
  // Makes the script name non-empty, so that code 118 has a script to run but no hook to run it
  // with.
  TriggerTable[0].scriptFile[0] = 's';
  RunTriggerActions();
  EXPECT_EQ(Objects[0].visible, 1);
  EXPECT_EQ(Rec(1).dead, 1);
  EXPECT_EQ(CameraPathActive, 1);
  // P2 = 1 sets the disabled flag of a volume, whereas P2 = 1 of code 63 enables a world item and
  // clears its flag.
  EXPECT_EQ(LevelVolumeRecords[0].U8(LevelVolumeRecord::kDisabled), 1);
  EXPECT_EQ(WorldItemRecords[0].U8(WorldItemRecord::kNoTool), 0);
  EXPECT_EQ(HeroEquipmentNumber, 4);
  EXPECT_EQ(DialogLine.active, 1);
  EXPECT_EQ(GetGlobalFlag(1), 0);
  RunTriggerActions();  // no line plays without the interface: no wait
  EXPECT_EQ(GetGlobalFlag(1), 7);
  EXPECT_EQ(TriggerTable[0].running, 0);
  PageScreen = pageScreen;
  CameraPathActive = 0;
  HeroEquipmentNumber = 0;
  BindSubsystemHooks();
}
