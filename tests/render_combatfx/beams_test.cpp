// The beam table: shot beams (AddBeam), the light bolts' motion, blinking
// and beams, and the ageing that frees the slots again.
#include <gtest/gtest.h>

#include <cmath>

#include "render/Beams.h"
#include "render/FrameClock.h"
#include "world/CollisionQueries.h"
#include "world/SceneRecords.h"

namespace {

// A wall across the x axis at x = 100, seen by the level's rays.
bool WallHit(const D3DXVECTOR3& origin, const D3DXVECTOR3& ray, float length, uint32_t, LevelRayHit& hit) {
  // The ray may have any length. Normalising it makes t a distance, comparable with length: from x
  // = 0 along (500, 0, 0), t is 100, a hit for length 500 and a miss for length 50.
  D3DXVECTOR3 direction;
  D3DXVec3Normalize(&direction, &ray);
  // Rays that start at or past the wall, point away or run parallel to it miss. This also keeps
  // the division below from dividing by zero.
  if (origin.x >= 100 || direction.x <= 0) return false;
  const float t = (100 - origin.x) / direction.x;
  if (t > length) return false;
  const D3DXVECTOR3 p = origin + direction * t;
  hit.point[0] = p.x, hit.point[1] = p.y, hit.point[2] = p.z;
  return true;
}
bool RaysOn() { return true; }

// The beam table, the bolts, the frame factor and the ray and hit-test hooks are globals, so they
// are reset both before and after each test. The rays found at the start are put back; the hit
// tests return to their defaults.
class BeamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedRays = GetLevelPhysicsRays();
    SetLevelPhysicsRays(LevelPhysicsRays());
    SetBeamHitTests(BeamHitTests());
    ClearBeamTable();
    LightBolts.clear();
    AveragedFrameFactor = 1.0f;
  }
  void TearDown() override {
    SetLevelPhysicsRays(savedRays);
    SetBeamHitTests(BeamHitTests());
    ClearBeamTable();
    LightBolts.clear();
    AveragedFrameFactor = 1.0f;
  }
  // Fixes the AddBeam arguments that no test varies. The skip value reaches the persons' hit test.
  static void Shot(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float life = 1.0f, float width = 30.0f,
                   float fullLength = 500.0f, int32_t skip = -1) {
    AddBeam(from, to, 0x123456, 1.0f, life, 1, 10.0f, 0, 150.0f, 1, 150.0f, 0, width, fullLength, skip);
  }
  // Looks at every slot instead of stopping at highWater, because beams written by bolts do not
  // raise that count. A slot is free once its life is 0 or less.
  static int LiveBeams() {
    int n = 0;
    for (const Beam& b : BeamTable.slots) n += b.life > 0.0f;
    return n;
  }
  static LightBoltRecord& NewBolt() {
    LightBolts.emplace_back();
    LightBoltRecord& b = LightBolts.back();
    b.SetU8(bolt::kEnabled, 1);
    b.SetF32(bolt::kSecondPoint, 50.0f);  // a segment 50 long along x
    return b;
  }
  LevelPhysicsRays savedRays;
};

// Below fullLength the middle width shrinks in proportion: 30 * 100 / 500 = 6, with half of that,
// 3, at both ends. From 500 on it stays 30 and 15. The segment count is 16 up to a length of 1000,
// 32 at 2000 and 256 at 20000.
TEST_F(BeamsTest, SegmentCountAndWidthComeFromTheLengthAsPassed) {
  struct Case {
    float length, fullLength, width;
    int32_t segments;
    float w0, w1, w2;
  } cases[] = {
      {100, 500, 30, 16, 3, 6, 3},    {1000, 500, 30, 16, 15, 30, 15}, {2000, 500, 30, 32, 15, 30, 15},
      {20000, 500, 30, 256, 15, 30, 15}, {250, 500, 30, 16, 7.5f, 15, 7.5f}, {600, 500, 30, 16, 15, 30, 15},
  };
  // A wall at x = 100 shortens the long shots; their counts and widths stay.
  LevelPhysicsRays rays;
  rays.closestHit = WallHit;
  rays.raycastsOn = RaysOn;
  SetLevelPhysicsRays(rays);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ClearBeamTable();
    Shot({0, 0, 0}, {c.length, 0, 0}, 1.0f, c.width, c.fullLength);
    const Beam& b = BeamTable.slots[0];
    EXPECT_EQ(b.segments, c.segments);
    EXPECT_FLOAT_EQ(b.widths[0], c.w0);
    EXPECT_FLOAT_EQ(b.widths[1], c.w1);
    EXPECT_FLOAT_EQ(b.widths[2], c.w2);
    EXPECT_FLOAT_EQ(b.end.x, std::min(c.length, 100.0f));
    EXPECT_EQ(BeamTable.highWater, 1u);
  }
}

TEST_F(BeamsTest, ShotsStopAtTheWallWorldObjectsAndPersonsUnlessTheirLifeIsNegative) {
  LevelPhysicsRays rays;
  rays.closestHit = WallHit;
  rays.raycastsOn = RaysOn;
  SetLevelPhysicsRays(rays);
  BeamHitTests tests;
  // The obstacles stand at different distances, the person at 60, the object at 80 and the wall at
  // 100, so the beam's end tells which of them stopped it. Both fakes answer -1 for no hit.
  tests.segmentHitsWorld = [](const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DXVECTOR3* hit) -> int32_t {
    if (to.x <= 80) return -1;
    *hit = D3DXVECTOR3(80, from.y, from.z);
    return 2;
  };
  tests.segmentHitsPersons = [](const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DXVECTOR3* hit,
                                int32_t skip) -> int32_t {
    // 7 is also the index this fake returns, so a shot with skip 7 passes the person and goes on
    // to the object at 80.
    if (skip == 7 || to.x <= 60) return -1;
    *hit = D3DXVECTOR3(60, from.y, from.z);
    return 7;
  };
  SetBeamHitTests(tests);
  struct Case {
    const char* name;
    float life;
    int32_t skip;
    float endX, storedLife;
  } cases[] = {
      {"the person in front", 1.0f, -1, 60, 1.0f},
      {"the person skipped: the world object", 2.0f, 7, 80, 2.0f},
      {"a negative life: not shortened, life 1", -3.0f, -1, 500, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearBeamTable();
    Shot({0, 0, 0}, {500, 0, 0}, c.life, 30, 500, c.skip);
    EXPECT_FLOAT_EQ(BeamTable.slots[0].end.x, c.endX);
    EXPECT_FLOAT_EQ(BeamTable.slots[0].life, c.storedLife);
  }
  // A life of exactly 0 writes the slot and leaves it free.
  ClearBeamTable();
  Shot({0, 0, 0}, {10, 0, 0}, 0.0f);
  Shot({0, 0, 0}, {20, 0, 0}, 1.0f);
  // The second shot went into slot 0 too, so its end of 20 replaced the first shot's 10.
  EXPECT_FLOAT_EQ(BeamTable.slots[0].end.x, 20.0f);
  EXPECT_EQ(LiveBeams(), 1);
}

TEST_F(BeamsTest, AFullTableTakesNoBeamAndAgeingFreesIt) {
  for (int i = 0; i < kBeamTableSize; ++i) Shot({0, 0, 0}, {10, 0, 0}, 2.0f);
  ASSERT_EQ(LiveBeams(), kBeamTableSize);
  // A copy, not a reference, so a refused shot that overwrote the slot would show up in the
  // comparison.
  const Beam before = BeamTable.slots[5];
  Shot({0, 0, 0}, {99, 0, 0}, 2.0f);
  EXPECT_EQ(LiveBeams(), kBeamTableSize);
  EXPECT_FLOAT_EQ(BeamTable.slots[5].end.x, before.end.x);
  // Two frames of one tick each: every beam's life has run out.
  UpdateLightBolts();
  // LightBolts is empty here, so the update only ages the beams: a life of 2 drops to 1, still
  // live, and the next update brings it to 0.
  EXPECT_EQ(LiveBeams(), kBeamTableSize);
  UpdateLightBolts();
  EXPECT_EQ(LiveBeams(), 0);
  Shot({0, 0, 0}, {99, 0, 0}, 2.0f);
  EXPECT_FLOAT_EQ(BeamTable.slots[0].end.x, 99.0f);
}

// A bolt lit for a long time writes one beam a frame and never fills the
// table: shots still find a slot after thousands of frames.
TEST_F(BeamsTest, ALitBoltKeepsOneBeamAndLeavesRoomForShots) {
  LightBoltRecord& b = NewBolt();
  b.SetU8(bolt::kAlwaysLit, 1);
  for (int frame = 0; frame < 2000; ++frame) {
    UpdateLightBolts();
    // Last frame's beam has to run out in the same update that writes the new one; otherwise the
    // count would grow frame by frame.
    ASSERT_EQ(LiveBeams(), 1) << "frame " << frame;
  }
  Shot({0, 0, 0}, {10, 0, 0});
  EXPECT_EQ(LiveBeams(), 2);
}

// A drift that would pass the limit jumps to the opposite one: 10 + 5 is over 10, so the offset
// becomes -10. A swing is held at the limit and turns back: 8 + 4 gives 10, then 6. Landing
// exactly on -10 does not turn it yet; the next step would reach -14, is held at -10 and turns,
// hence the two equal entries.
TEST_F(BeamsTest, BoltsDriftAndSwingWithinTheirLimits) {
  struct Case {
    const char* name;
    uint8_t motion;
    float limit, speed, ticks;
    std::vector<float> offsets;  // after each frame
  } cases[] = {
      {"drift", 1, 10, 5, 1, {5, 10, -10, -5, 0}},
      {"drift at 15 frames a second", 1, 10, 5, 2, {10, -10, 0}},
      {"swing", 2, 10, 4, 1, {4, 8, 10, 6, 2, -2, -6, -10, -10, -6}},
      {"still", 0, 10, 4, 1, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LightBolts.clear();
    LightBoltRecord& b = NewBolt();
    b.SetU8(bolt::kMotion, c.motion);
    b.SetF32(bolt::kLimits + 4, c.limit);  // y
    b.SetF32(bolt::kSpeeds + 4, c.speed);
    // Speed counts per tick, so two ticks double the step: 5 * 2 = 10 in one frame.
    AveragedFrameFactor = c.ticks;
    for (float expected : c.offsets) {
      UpdateLightBolts();
      EXPECT_FLOAT_EQ(LightBolts[0].F32(bolt::kOffset + 4), expected);
      // Only y was given a limit and a speed, so x must not move.
      EXPECT_FLOAT_EQ(LightBolts[0].F32(bolt::kOffset), 0.0f);
    }
  }
}

// Lit for 30 frame units, dark for 60: one second of beams, then two
// without, at 30 and at 15 frames a second.
TEST_F(BeamsTest, ABlinkingBoltIsLitOneSecondInThree) {
  for (float ticks : {1.0f, 2.0f}) {
    SCOPED_TRACE(ticks);
    LightBolts.clear();
    ClearBeamTable();
    LightBoltRecord& b = NewBolt();
    b.SetU8(bolt::kLitNow, 1);
    b.SetF32(bolt::kBlinkTimer, 30);
    b.SetF32(bolt::kLitTime, 30);
    b.SetF32(bolt::kDarkTime, 60);
    AveragedFrameFactor = ticks;
    // The timers run in frame units: 30 frames of one tick and 15 frames of two both use up the 30
    // lit units.
    const int perSecond = int(30 / ticks);
    std::vector<int> litFrames(3, 0);
    for (int second = 0; second < 3; ++second)
      for (int f = 0; f < perSecond; ++f) {
        UpdateLightBolts();
        // A lit bolt keeps one beam, so a sum equal to perSecond means that it was lit in each
        // frame of that second.
        litFrames[size_t(second)] += LiveBeams();
      }
    EXPECT_EQ(litFrames[0], perSecond);
    EXPECT_EQ(litFrames[1], 0);
    EXPECT_EQ(litFrames[2], 0);
    UpdateLightBolts();  // lit again from the next frame on
    UpdateLightBolts();
    EXPECT_EQ(LiveBeams(), 1);
  }
}

TEST_F(BeamsTest, ABoltsBeamEndsAtTheWallAndCarriesItsParameters) {
  LevelPhysicsRays rays;
  rays.closestHit = WallHit;
  rays.raycastsOn = RaysOn;
  SetLevelPhysicsRays(rays);
  LightBoltRecord& b = NewBolt();
  b.SetU8(bolt::kAlwaysLit, 1);
  b.SetF32(bolt::kFirstPoint, 20);
  b.SetF32(bolt::kSecondPoint, 300);
  b.SetI32(bolt::kValue, 0x00FF8000);
  b.SetF32(bolt::kWidths + 4, 12.0f);
  b.SetI32(bolt::kSegments, 24);
  // Slots 0 to 2 are occupied below with a life that outlasts the update, so the bolt takes slot
  // 3. The tag set here beforehand shows whether the bolt writes that field.
  BeamTable.slots[3].tag = 77;
  for (int i = 0; i < 3; ++i) BeamTable.slots[i].life = 5.0f;
  UpdateLightBolts();
  const Beam& beam = BeamTable.slots[3];
  EXPECT_FLOAT_EQ(beam.life, 1.0f);
  EXPECT_FLOAT_EQ(beam.start.x, 20.0f);
  EXPECT_FLOAT_EQ(beam.end.x, 100.0f);
  EXPECT_EQ(beam.value, 0x00FF8000);
  EXPECT_FLOAT_EQ(beam.widths[1], 12.0f);
  // The bolt's own count is used as given, not worked out from the length as for shots.
  EXPECT_EQ(beam.segments, 24);
  EXPECT_EQ(beam.tag, 77);             // only shots set the tag
  EXPECT_EQ(BeamTable.highWater, 0u);  // nor do bolts move the count
}

TEST_F(BeamsTest, DisabledReservedOrBrokenInputWritesNothing) {
  // Both bolts are set to be lit at all times, so only the cleared enabled flag on the first and
  // the reserved flag on the second can hold back their beams.
  NewBolt().SetU8(bolt::kAlwaysLit, 1);
  LightBolts[0].SetU8(bolt::kEnabled, 0);
  NewBolt().SetU8(bolt::kAlwaysLit, 1);
  LightBolts[1].SetU8(bolt::kReserved, 1);
  UpdateLightBolts();
  EXPECT_EQ(LiveBeams(), 0);
  const float nan = std::nanf("");
  // Each shot spoils one argument only: the start, the end, then the life.
  Shot({nan, 0, 0}, {10, 0, 0});
  Shot({0, 0, 0}, {10, INFINITY, 0});
  Shot({0, 0, 0}, {10, 0, 0}, nan);
  EXPECT_EQ(LiveBeams(), 0);
}

}  // namespace
