// Level-object motion and sounds: target movers over their leg chain,
// waypoint movers over the web (including a web with a loop), riders, the
// state sounds and the material hit-sound banks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/Config.h"
#include "base/math/MathUtilRandom.h"
#include "game/Weapons.h"
#include "persons/PersonTable.h"
#include "scene/FixedCamera.h"
#include "scene/FixedFrame.h"
#include "effects/VisualEffects.h"
#include "effects/particles/EmitterInstances.h"
#include "BlankVoices.h"
#include "sound/VoiceTable.h"
#include "device/FrameClock.h"
#include "game/PlayerController.h"
#include "world/CollisionQueries.h"
#include "world/GrassPlacement.h"
#include "world/NakModel.h"
#include "world/NakModelMotion.h"
#include "world/SceneRecords.h"
#include "world/TriggerActions.h"
#include "world/WorldLights.h"
#include "scene/WorldDraw.h"
#include "device/TextureTables.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"
#include "effects/particles/EmitterInstances.h"

namespace {

// Sound registration that succeeds for the files in `existing`, giving voices
// in call order, and records every call.
struct SoundCall {
  std::string name;
  float minDistance, maxDistance;
  uint8_t loop, reuse;
};
// Failed registrations are recorded too, so a test can count attempts as well as successes: the
// state sound test sees three entries although one file is missing.
std::vector<SoundCall> g_soundCalls;
std::set<std::string> g_existing;
// Advances for registrations that succeed, so voice numbers have no gaps. With motor0 and motor1
// present and motor2 missing, the results are 0, 1 and -1.
int32_t g_nextVoice = 0;

int32_t FakeRegister(const char* name, float minDistance, float maxDistance, int32_t, uint8_t,
                     const D3DXVECTOR3*, uint8_t loop, uint8_t, uint8_t reuse, int32_t, uint8_t) {
  // Recorded before the existence check, so that a refused name still shows up in the list.
  g_soundCalls.push_back({name, minDistance, maxDistance, loop, reuse});
  if (!g_existing.count(name)) return -1;
  const int32_t voice = g_nextVoice++;
  // The voice table must reach the new index before the number is handed out, because the tests
  // look it up through VoiceAt. Voice 0 needs a table of one entry.
  GrowBlankVoices(voice + 1);
  return voice;
}

// Writes three consecutive floats through the pointer, so the caller must pass storage for at
// least three.
void Set3(float* f, float x, float y, float z) {
  f[0] = x;
  f[1] = y;
  f[2] = z;
}

class MotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NakModels = NakModelTable();
    NakModels.rows.resize(4);
    // Zero is a valid object, node and voice index, so a zeroed row would refer to real entries.
    // -1 marks "none" and has to be written into every row by hand.
    for (NakModel& o : NakModels.rows) {
      o.nextNode = o.currentNode = -1;
      o.destination = -1;
      o.rideOn = -1;
      o.startSound = o.loopSound = o.stopSound = -1;
    }
    Waypoints.Clear();
    FreeAllSounds();
    ReleasePersonTable();
    ClearEmitterInstanceTable();
    g_soundCalls.clear();
    g_existing.clear();
    g_nextVoice = 0;
    NakSoundRegister = FakeRegister;
    // UpdateNakModelMotion takes no step while this flag is 0, so the step counts below depend on
    // it.
    MainPassFlag = 1;
    // One update then equals one animation frame, which lets the tests work out step counts
    // directly from the speeds.
    AveragedFrameFactor = 1.0f;
    // The clock moves when a test assigns it, not with updates. A rest therefore lasts over any
    // number of steps until the test sets a later time.
    SceneClock = 0.0;
    HeroCameraRideObject = -1;
    SoundOn = 1;
  }
  void TearDown() override {
    NakModels = NakModelTable();
    Waypoints.Clear();
    MainPassFlag = 0;
  }
  // Steps the object until the predicate holds; the number of steps, or -1.
  template <class F>
  int StepsUntil(int32_t object, F done, int limit = 10000) {
    // The predicate is tested after the update, so at least one step is taken even if it held
    // beforehand, and the smallest success result is 1.
    for (int i = 1; i <= limit; ++i) {
      UpdateNakModelMotion(object);
      if (done()) return i;
    }
    // The limit was reached. Callers that need the state to arrive compare the result with 0,
    // since -1 fails that test.
    return -1;
  }
  // The reference points into the rows vector and stays valid as long as the vector is not
  // resized, which the tests leave to SetUp.
  NakModel& O(int i) { return NakModels.rows[size_t(i)]; }
  // A node's index is the order in which it was added, and links name nodes by that index. Links
  // are one-way entries, so a two-way connection must be listed at both ends. Nodes and links are
  // parallel vectors and grow together.
  void AddNode(float x, float z, std::vector<int32_t> links, int32_t group = 1) {
    WaypointNode n;
    n.group = group;
    n.enabled = 1;
    Set3(n.position, x, 0, z);
    Waypoints.nodes.push_back(n);
    Waypoints.links.push_back(links);
  }
};

// A target mover with legs of file speeds 10, 20 and 0 (progress 0.01 and
// 0.02 per animation frame) from home (0, 0, 0) to (100, 0, 0) and (100, 0, 50).
void MakeTargetMover(NakModel& o) {
  o.motionKind = 1;
  o.motionEnabled = 1;
  o.restTime = 2.0f;
  Set3(o.targets[0], 100, 0, 0);
  Set3(o.targets[1], 100, 0, 50);
  // Progress runs from 0 to 1 over a leg whatever its length, so 0.010 takes about 100 steps and
  // 0.020 about 50.
  o.legSpeeds[0] = 0.010f;
  o.legSpeeds[1] = 0.020f;
}

// ---------------------------------------------------------------------------
// Target movers
// ---------------------------------------------------------------------------

TEST_F(MotionTest, TargetMoverPatrolsItsChainWithRests) {
  NakModel& o = O(0);
  MakeTargetMover(o);
  // The leg number moves on as soon as the target is reached, so 1 here means that leg 0 is
  // finished. The tolerance of one step covers rounding in the repeated additions of 0.01.
  const int toTarget0 = StepsUntil(0, [&] { return o.legNumber == 1; });
  EXPECT_NEAR(toTarget0, 100, 1);
  EXPECT_EQ(o.resting, 1);  // a patrolling mover rests at each target
  // The position is written from the progress held before the step, so it lags one update behind.
  // This extra update puts the object exactly on the target, which the exact position test needs.
  UpdateNakModelMotion(0);
  EXPECT_TRUE(NakModelAtPosition(0, 0));
  EXPECT_FALSE(NakModelAtPosition(0, 1));
  // The rest ends after restTime seconds of scene time.
  SceneClock = 2.5;
  // The rest began at clock 0 and lasts 2 seconds, so at 2.5 it is over.
  UpdateNakModelMotion(0);
  EXPECT_EQ(o.resting, 0);
  const int toTarget1 = StepsUntil(0, [&] { return o.movingBack == 1; });
  EXPECT_NEAR(toTarget1, 50, 1);
  // Leg 2 has speed 0: the chain ends and the mover turns back.
  EXPECT_EQ(o.legNumber, 1);
  // Turning back keeps the leg at its far end; the way back starts from progress 1 on the same
  // leg.
  EXPECT_FLOAT_EQ(o.legProgress, 1.0f);
  UpdateNakModelMotion(0);
  EXPECT_TRUE(NakModelAtPosition(0, 1));
  EXPECT_FLOAT_EQ(o.currentPosition[2], 50.0f);
}

TEST_F(MotionTest, MotionRequestHomeRestsOnReachingHome) {
  NakModel& o = O(0);
  MakeTargetMover(o);
  // Standing at target 1.
  o.legNumber = 1;
  // A finished leg 1 means progress 1, with legFrom holding the leg's starting point, target 0,
  // and the current position at target 1. The three must agree for the mover to run back
  // correctly.
  o.legProgress = 1;
  Set3(o.legFrom, 100, 0, 0);
  Set3(o.currentPosition, 100, 0, 50);
  // Destination -1 stands for home, while 0 and up are target indices.
  StartNakModelMotion(0, -1);
  EXPECT_EQ(o.movingBack, 1);
  EXPECT_EQ(o.moving, 1);
  EXPECT_EQ(o.destination, -1);
  const int steps = StepsUntil(0, [&] { return o.resting == 1 && o.legNumber == 0; });
  ASSERT_GT(steps, 0);
  UpdateNakModelMotion(0);
  EXPECT_TRUE(NakModelAtPosition(0, -1));
  EXPECT_EQ(o.moving, 0);
  EXPECT_EQ(o.movingBack, 0);
  // Still resting a moment later.
  for (int i = 0; i < 10; ++i) UpdateNakModelMotion(0);
  // The scene clock is still 0, so the rest of 2 seconds cannot run out during these updates.
  EXPECT_TRUE(NakModelAtPosition(0, -1));
}

TEST_F(MotionTest, MotionRequestForwardStopsAtTheDestination) {
  NakModel& o = O(0);
  MakeTargetMover(o);
  // A third leg with a real speed keeps the chain from ending at target 1, so a stop there can
  // come only from the destination.
  Set3(o.targets[2], 0, 0, 50);
  o.legSpeeds[2] = 0.05f;
  o.resting = 1;
  o.restTime = 1e9f;  // a patrol would wait here for ever
  StartNakModelMotion(0, 1);
  EXPECT_EQ(o.movingBack, 0);
  EXPECT_EQ(o.resting, 0);
  // Resting at target 1 shows as leg 2, because the leg number has already advanced on arrival.
  ASSERT_GT(StepsUntil(0, [&] { return o.resting == 1 && o.legNumber == 2; }), 0);
  UpdateNakModelMotion(0);
  EXPECT_TRUE(NakModelAtPosition(0, 1));
  EXPECT_FALSE(NakModelAtPosition(0, 2));
}

TEST_F(MotionTest, PositionTestIsExact) {
  NakModel& o = O(0);
  MakeTargetMover(o);
  Set3(o.currentPosition, 100, 0, 0.001f);
  EXPECT_FALSE(NakModelAtPosition(0, 0));
  Set3(o.currentPosition, 100, 0, 0);
  EXPECT_TRUE(NakModelAtPosition(0, 0));
  EXPECT_FALSE(NakModelAtPosition(0, 8));
  // Object 99 lies outside the four rows; the query answers false for it.
  EXPECT_FALSE(NakModelAtPosition(99, 0));
}

TEST_F(MotionTest, NoStepWithoutTheMainPassOrWhenDrivenByPhysics) {
  NakModel& o = O(0);
  MakeTargetMover(o);
  o.legProgress = 0.5f;
  MainPassFlag = 0;
  UpdateNakModelMotion(0);
  EXPECT_FLOAT_EQ(o.legProgress, 0.5f);
  MainPassFlag = 1;
  o.dynamic = 1;
  UpdateNakModelMotion(0);
  EXPECT_FLOAT_EQ(o.legProgress, 0.5f);
  o.dynamic = 0;
  AveragedFrameFactor = 2.0f;
  UpdateNakModelMotion(0);
  // The step is the leg speed times the frame factor: 0.5 + 0.010 * 2 = 0.52.
  EXPECT_FLOAT_EQ(o.legProgress, 0.52f);
  // The position still comes from the progress before the step: 0.5 of the 100 units.
  EXPECT_FLOAT_EQ(o.currentPosition[0], 50.0f);
}

// ---------------------------------------------------------------------------
// Riders
// ---------------------------------------------------------------------------

TEST_F(MotionTest, AttachedThingsMoveWithTheObject) {
  NakModel& lift = O(0);
  MakeTargetMover(lift);
  lift.emitterAttached[2] = 1;
  lift.attachedEmitters[2] = 17;
  // The index is filled in but its attached flag stays unset, so this shows that the flag decides
  // and not the number.
  lift.attachedEmitters[3] = 18;  // not attached
  NakModel& crate = O(1);
  crate.active = crate.modelReady = crate.visible = 1;
  crate.rideOn = 0;
  Set3(crate.worldPosition(), 5, 5, 5);
  NakModel& removed = O(2);
  removed.active = removed.modelReady = removed.visible = removed.removed = 1;
  removed.rideOn = 0;
  HeroCameraRideObject = 0;
  MainHeroCameraPos.x = 0;
  MainHeroCameraPos.y = 0;
  MainHeroCameraPos.z = 0;
  for (int slot = 0; slot < 3; ++slot) {
    PersonRecord* r = AllocatePersonSlot(slot);
    r->inUse = r->sceneByte128 = r->sceneByte164 = 1;  // in use, enabled, drawn
  }
  PersonCount = 3;
  PersonTable[0]->boundObject = 0;                // bound by a trigger action
  PersonTable[1]->ridingObject = 0;             // standing on it, but in its own movement
  PersonTable[1]->ownMovement = 1;
  PersonTable[2]->ridingObject = 0;             // standing on it
  for (int32_t i : {17, 18}) {
    EmitterInstanceTable[i] = std::make_unique<EmitterInstance>();
    EmitterInstanceTable[i]->position = D3DXVECTOR3(10, 10, 10);
    EmitterInstanceTable[i]->boxMax = D3DXVECTOR3(20, 20, 20);
  }
  // The count has to cover the highest slot used, 18, hence 19.
  EmitterCount = 19;
  MoveAttachedWithNakModel(D3DXVECTOR3(1, -3, 2), 0);
  // The attached emitter moves with its box; the other stays.
  EXPECT_EQ(GetEmitterInstance(17)->position, D3DXVECTOR3(11, 7, 12));
  EXPECT_EQ(GetEmitterInstance(17)->boxMax, D3DXVECTOR3(21, 17, 22));
  EXPECT_EQ(GetEmitterInstance(18)->position, D3DXVECTOR3(10, 10, 10));
  EXPECT_FLOAT_EQ(crate.worldPosition()[0], 6);
  EXPECT_FLOAT_EQ(crate.worldPosition()[1], 2);
  EXPECT_FLOAT_EQ(removed.worldPosition()[0], 0);
  EXPECT_FLOAT_EQ(MainHeroCameraPos.x.load(), 1);
  // The camera gets the object's -3 and a further -2, giving -5.
  EXPECT_FLOAT_EQ(MainHeroCameraPos.y.load(), -5);  // going down: 2 further
  // The riders move in the person table itself.
  EXPECT_FLOAT_EQ(PersonTable[0]->position[1], -3);
  // ownMovement excludes this person although ridingObject names the moving object.
  EXPECT_FLOAT_EQ(PersonTable[1]->position[1], 0);
  EXPECT_FLOAT_EQ(PersonTable[2]->position[2], 2);
  MoveAttachedWithNakModel(D3DXVECTOR3(0, 3, 0), 0);
  // From -5 the camera rises by 3 and loses 1, giving -3.
  EXPECT_FLOAT_EQ(MainHeroCameraPos.y.load(), -3);  // going up: 1 less
}

// ---------------------------------------------------------------------------
// Waypoint movers
// ---------------------------------------------------------------------------

TEST_F(MotionTest, WaypointMoverSnapsAndTravelsToItsDestination) {
  // A line 0 - 1 - 2 - 3, 100 apart along x; node 4 is of another group.
  AddNode(0, 0, {1});
  AddNode(100, 0, {0, 2});
  AddNode(200, 0, {1, 3});
  AddNode(300, 0, {2});
  // At x = 10 this node is nearer to the start (12, 0, 3) than node 0 is, so a snap that ignored
  // the group would pick it.
  AddNode(10, 0, {}, 2);
  NakModel& o = O(0);
  o.motionKind = 4;
  o.motionEnabled = 1;
  // For a waypoint mover the speed is distance per frame, not progress: 300 units at 10 take about
  // 30 steps.
  o.legSpeeds[0] = 10;
  o.restTime = 1e9f;
  Set3(o.currentPosition, 12, 0, 3);
  StartNakModelMotion(0, 3);
  EXPECT_EQ(o.currentNode, 0);  // snapped to the nearest node of group 1
  EXPECT_FLOAT_EQ(o.currentPosition[0], 0);
  EXPECT_EQ(o.moving, 1);
  const int steps = StepsUntil(0, [&] { return o.resting == 1; });
  EXPECT_NEAR(steps, 31, 2);
  EXPECT_EQ(o.currentNode, 3);
  EXPECT_TRUE(NakModelAtPosition(0, 3));
  EXPECT_FALSE(NakModelAtPosition(0, 2));
  EXPECT_FLOAT_EQ(o.currentPosition[0], 300);
  // Back to node 1: from rest it heads for the link that leads there.
  StartNakModelMotion(0, 1);
  EXPECT_EQ(o.resting, 0);
  EXPECT_EQ(o.nextNode, 2);
  EXPECT_FLOAT_EQ(o.legDirection[0], -1);
  EXPECT_GT(StepsUntil(0, [&] { return o.resting == 1; }), 0);
  EXPECT_TRUE(NakModelAtPosition(0, 1));
  EXPECT_FLOAT_EQ(o.currentPosition[0], 100);
}

TEST_F(MotionTest, WaypointMoverWithoutGroupOneNodesStaysPut) {
  AddNode(0, 0, {}, 2);
  NakModel& o = O(0);
  o.motionKind = 4;
  o.motionEnabled = 1;
  o.legSpeeds[0] = 10;
  Set3(o.currentPosition, 7, 0, 7);
  for (int i = 0; i < 5; ++i) UpdateNakModelMotion(0);
  EXPECT_EQ(o.nextNode, -1);
  EXPECT_FLOAT_EQ(o.currentPosition[0], 7);
}

TEST_F(MotionTest, WalkOverACyclicWebEnds) {
  // A ring 0 - 1 - 2 - 3 - 0 with a spur 1 - 4; node 5 is unreachable.
  AddNode(0, 0, {1, 3});
  AddNode(100, 0, {0, 2, 4});
  AddNode(100, 100, {1, 3});
  AddNode(0, 100, {2, 0});
  AddNode(200, 0, {1});
  AddNode(500, 500, {});
  struct Case {
    // The question asked is whether leaving `from` by its link to `via` can reach `dest`. Reaching
    // `via` itself counts, as in 0, 1, 1, and the route may be long: 0, 3, 4 goes 3 - 2 - 1 - 4.
    int32_t from, via, dest;
    bool leads;
  } cases[] = {
      {0, 1, 2, true}, {0, 1, 4, true}, {0, 3, 2, true}, {0, 1, 1, true},
      {0, 1, 5, false},  // would circle the ring without the bound
      {2, 3, 5, false}, {0, 3, 4, true}, {4, 1, 3, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NodeLeadsTo(c.from, c.via, c.dest), c.leads) << c.from << " " << c.via << " " << c.dest;
  // A motion request for a node it cannot reach changes nothing.
  NakModel& o = O(0);
  o.motionKind = 4;
  o.currentNode = o.nextNode = 0;
  o.resting = 1;
  StartNakModelMotion(0, 5);
  EXPECT_EQ(o.nextNode, 0);
  EXPECT_EQ(o.resting, 1);
}

TEST_F(MotionTest, TurnRoundSwapsTheLegAndSetsUpTheTurn) {
  AddNode(0, 0, {1});
  AddNode(100, 0, {0, 2});
  AddNode(200, 0, {1});
  NakModel& o = O(0);
  o.motionKind = 4;
  o.currentNode = 1;
  o.nextNode = 2;
  // Halfway from node 1 to node 2, with the requested node 0 behind it. After the swap the leg
  // runs from 2 to 1, leaving 150 - 100 = 50 units.
  Set3(o.currentPosition, 150, 0, 0);
  o.motionYaw = 0.5f;
  StartNakModelMotion(0, 0);
  EXPECT_EQ(o.currentNode, 2);
  EXPECT_EQ(o.nextNode, 1);
  EXPECT_FLOAT_EQ(o.legRemaining, 50);
  EXPECT_FLOAT_EQ(o.legDirection[0], -1);
  EXPECT_FLOAT_EQ(o.yawAtLegStart, 0.5f);
  EXPECT_LE(o.motionYaw, 0.0f);
  // The yaw is brought into the range above -2 pi up to 0, while yawAtLegStart keeps the original
  // 0.5. The same angle in that range is about -5.78.
  EXPECT_GT(o.motionYaw, -6.2831855f);
  // At most half a turn separates the two angles, so the mover turns the shorter way round. The
  // sign of turnSpeed carries the direction.
  EXPECT_LE(std::fabs(o.motionYaw - o.targetYaw), 3.1415927f);
  EXPECT_FLOAT_EQ(std::fabs(o.turnSpeed), 0.01f);
}

// ---------------------------------------------------------------------------
// Sounds
// ---------------------------------------------------------------------------

TEST_F(MotionTest, StateSoundsAreNumberedFromTheBaseName) {
  NakModel& o = O(0);
  // The character before the dot is replaced by 0, 1 and 2 for the start, loop and stop sounds, so
  // the X is just a placeholder.
  std::strcpy(o.stateSoundFile, "sounds/lift/motorX.wav");
  g_existing = {"sounds/lift/motor0.wav", "sounds/lift/motor1.wav"};
  LoadNakModelStateSounds(0);
  ASSERT_EQ(g_soundCalls.size(), 3u);
  EXPECT_EQ(g_soundCalls[0].name, "sounds/lift/motor0.wav");
  EXPECT_EQ(g_soundCalls[2].name, "sounds/lift/motor2.wav");
  EXPECT_EQ(g_soundCalls[1].loop, 1);
  EXPECT_EQ(g_soundCalls[0].loop, 0);
  EXPECT_FLOAT_EQ(g_soundCalls[0].minDistance, 500);
  EXPECT_FLOAT_EQ(g_soundCalls[0].maxDistance, 2000);
  EXPECT_EQ(o.startSound, 0);
  EXPECT_EQ(o.loopSound, 1);
  EXPECT_EQ(o.stopSound, -1);  // not registered: silent

  g_soundCalls.clear();
  std::strcpy(o.stateSoundFile, "nodot");
  LoadNakModelStateSounds(0);
  EXPECT_TRUE(g_soundCalls.empty());
  // The earlier load left voice 0 here; a name without a dot must clear it, or the object would
  // keep its old sound.
  EXPECT_EQ(o.startSound, -1);
}

TEST_F(MotionTest, MovingObjectPlaysItsStateSounds) {
  NakModel& o = O(0);
  MakeTargetMover(o);
  std::strcpy(o.stateSoundFile, "sounds/door0.wav");
  g_existing = {"sounds/door0.wav", "sounds/door1.wav", "sounds/door2.wav"};
  LoadNakModelStateSounds(0);
  VoiceAt(o.startSound).Released = 1;
  UpdateNakModelMotion(0);
  // The loop runs while it moves, at the object.
  EXPECT_EQ(VoiceAt(o.loopSound).Active, 1);
  StepsUntil(0, [&] { return o.resting == 1; });
  EXPECT_EQ(VoiceAt(o.loopSound).Active, 0);
  EXPECT_EQ(VoiceAt(o.loopSound).Released, 1);
  EXPECT_EQ(VoiceAt(o.stopSound).Active, 1);
  // The position lags one step behind on arrival, about 1 unit of the 100, hence the tolerance.
  EXPECT_NEAR(VoiceAt(o.stopSound).Position[0], 100, 1.0f);
  // Leaving the rest plays the start sound.
  SceneClock = 10.0;
  UpdateNakModelMotion(0);
  EXPECT_EQ(VoiceAt(o.startSound).Active, 1);
}

TEST_F(MotionTest, HitSoundBanksLoadUntilTheFirstMissingFile) {
  for (uint8_t& u : WeaponShotInUse) u = 0;
  WeaponShotInUse[0] = WeaponShotInUse[3] = 1;
  // The folder is the two-digit material, the digit after "sound" is the bank (none for bank 0),
  // and the last number counts files within the bank.
  g_existing = {
      "sounds/predmet/material_udar/05/sound_00.wav",  "sounds/predmet/material_udar/05/sound_01.wav",
      "sounds/predmet/material_udar/05/sound1_00.wav", "sounds/predmet/material_udar/05/sound1_01.wav",
      "sounds/predmet/material_udar/05/sound1_03.wav", "sounds/predmet/material_udar/63/sound3_00.wav",
  };
  LoadMaterialHitSounds();
  // Indexed by set, bank and material. Each set in use registers its own voices for the same
  // files, so sets 0 and 3 give equal counts.
  EXPECT_EQ(MaterialHitSoundBanks.counts[0][0][5], 2);
  EXPECT_EQ(MaterialHitSoundBanks.counts[0][1][5], 2);  // 02 is missing: 03 is not reached
  EXPECT_EQ(MaterialHitSoundBanks.counts[0][3][63], 1);
  EXPECT_EQ(MaterialHitSoundBanks.counts[3][1][5], 2);
  EXPECT_EQ(MaterialHitSoundBanks.counts[1][1][5], 0);  // set not in use
  // Unfilled entries hold -1, because 0 would name a real voice.
  EXPECT_EQ(MaterialHitSoundBanks.voices[1][1][5][0], -1);
  EXPECT_EQ(MaterialHitSoundBanks.voices[0][1][5][2], -1);
  const int32_t v = MaterialHitSoundBanks.voices[0][0][5][1];
  ASSERT_GE(v, 0);
  EXPECT_EQ(VoiceAt(v).Released, 1);
  bool reuse = true;
  for (const SoundCall& c : g_soundCalls) reuse = reuse && c.reuse == 1 && c.minDistance == 60 && c.maxDistance == 2500;
  EXPECT_TRUE(reuse);
  // Sound off: nothing is loaded or played.
  g_soundCalls.clear();
  SoundOn = 0;
  LoadMaterialHitSounds();
  EXPECT_TRUE(g_soundCalls.empty());
  const float p[3] = {0, 0, 0};
  EXPECT_EQ(PlayMaterialHitSound(p, 5, 0, 0), -1);
  WeaponShotInUse[3] = 0;
}

TEST_F(MotionTest, HitSoundsPickTheBankAndRunOutAfterEightSets) {
  for (uint8_t& u : WeaponShotInUse) u = 1;
  g_existing = {"sounds/predmet/material_udar/07/sound_00.wav", "sounds/predmet/material_udar/07/sound2_00.wav",
                "sounds/predmet/material_udar/07/sound3_00.wav"};
  LoadMaterialHitSounds();
  for (int set = 0; set < 8; ++set) EXPECT_EQ(MaterialHitSoundBanks.counts[set][0][7], 1);
  struct Case {
    // Variant 2 selects bank 3 whatever the kind; otherwise kind 2 selects bank 2, and the other
    // kinds tried, 0 and 7, fall back to bank 0.
    int variant, kind, bank;
  } cases[] = {{0, 0, 0}, {0, 2, 2}, {2, 0, 3}, {2, 2, 3}, {1, 7, 0}};
  const float p[3] = {1, 2, 3};
  for (const Case& c : cases) {
    const int voice = PlayMaterialHitSound(p, 7, c.variant, c.kind);
    EXPECT_EQ(voice, MaterialHitSoundBanks.voices[0][c.bank][7][0]) << c.variant << " " << c.kind;
    ASSERT_GE(voice, 0);
    const SoundVoice& v = VoiceAt(voice);
    EXPECT_EQ(v.Active, 1);
    EXPECT_EQ(v.RewindOnStart, 1);
    EXPECT_EQ(v.Released, 0);
    EXPECT_FLOAT_EQ(v.Position[2], 3);
    // Clearing Active frees set 0 again, so the next case also finds its voice there; otherwise it
    // could be taken from a later set.
    VoiceAt(voice).Active = 0;  // finished playing
  }
  // Nine hits while the sounds still play: the ninth finds every set busy.
  std::set<int> voices;
  // Each hit takes a voice from a different set, as the earlier ones are still active. Eight
  // distinct values prove that none was reused.
  for (int i = 0; i < 8; ++i) voices.insert(PlayMaterialHitSound(p, 7, 0, 0));
  EXPECT_EQ(voices.size(), 8u);
  EXPECT_EQ(voices.count(-1), 0u);
  EXPECT_EQ(PlayMaterialHitSound(p, 7, 0, 0), -1);
  // Materials without sounds, and out of range.
  EXPECT_EQ(PlayMaterialHitSound(p, 8, 0, 0), -1);
  // Material numbers run from 0 to 63, so 64 and -1 must be refused before they index the banks.
  EXPECT_EQ(PlayMaterialHitSound(p, 64, 0, 0), -1);
  EXPECT_EQ(PlayMaterialHitSound(p, -1, 0, 0), -1);
  // These flags are global and SetUp does not reset them, so the test leaves just set 0 in use.
  for (uint8_t& u : WeaponShotInUse) u = 0;
  WeaponShotInUse[0] = 1;
}

}  // namespace
