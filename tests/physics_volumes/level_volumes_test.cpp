// The level volumes' geometry: corners, bounds and the row's world box from
// position, half extents and angles; the strict point-in-volume test on
// plain and rotated boxes; disabled rows and indices outside the table.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/level/LevelVolumes.h"
#include "../support/NullTestDevice.h"
#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/d3dx/d3dx_mesh.h"
#include "device/RenderDevice.h"
#include "device/ShaderSets.h"
#include "device/CameraState.h"
#include "effects/VisualEffects.h"
#include "device/FrameClock.h"
#include "world/SceneRecords.h"

namespace {

// Fills the shared LevelVolumeRecords table with small rows and checks what the level code derives
// from them: box geometry, the looked-at volume, decal and rain effects, and debug boxes. The rows
// are only input: UpdateLevelVolumes turns them into LevelVolumeGeometries, so a test fills the
// table, updates, and then queries or runs a frame pass. The table, the geometries and the effect
// state are globals that outlive a test. The fixtures and helpers therefore empty the table and
// update again when done, so that no row leaks into the next test.
constexpr float kHalfPi = 1.57079633f;

// Writes the fields by their layout offsets into a record. Half extents are measured from the
// centre, so a half of 10 gives a box 20 wide, and angles are in radians. The default kind 7 is
// one of the look-at kinds, which the picking and debug box tests below rely on.
LevelVolumeRecord MakeVolume(D3DXVECTOR3 position, D3DXVECTOR3 half, float yaw = 0, float pitch = 0, float roll = 0,
                             int32_t kind = 7, bool disabled = false) {
  LevelVolumeRecord r;
  r.SetU8(LevelVolumeRecord::kEnabled, 1);
  r.SetU8(LevelVolumeRecord::kDisabled, disabled ? 1 : 0);
  for (int k = 0; k < 3; ++k) {
    r.SetF32(LevelVolumeLayout::kPosition + 4 * k, position[k]);
    r.SetF32(LevelVolumeLayout::kHalfExtents + 4 * k, half[k]);
  }
  r.SetF32(LevelVolumeRecord::kYaw, yaw);
  r.SetF32(LevelVolumeRecord::kPitch, pitch);
  r.SetF32(LevelVolumeRecord::kRoll, roll);
  r.SetI32(LevelVolumeLayout::kKind, kind);
  return r;
}

class LevelVolumesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LevelVolumeRecords = {
        MakeVolume({100, 50, -20}, {10, 20, 30}),
        MakeVolume({0, 0, 0}, {10, 5, 40}, kHalfPi),  // yaw 90: its z axis lies along world x
        MakeVolume({0, 0, 0}, {10, 10, 10}, 0, 0, 0, 22, true),
    };
    UpdateLevelVolumes();
  }
  void TearDown() override {
    LevelVolumeRecords.clear();
    // Clearing the rows does not touch the geometry derived from them; this second update brings
    // it in line with the empty table.
    UpdateLevelVolumes();
  }
};

TEST_F(LevelVolumesTest, PointsInsideAreStrictlyInsideTheOrientedBox) {
  // Volume 0 spans x 90..110, y 30..70 and z -50..10, and a point exactly on a face counts as
  // outside. Volume 1 has halves 10, 5, 40 and is turned by 90 degrees, so it reaches 40 along
  // world x but 10 along world z: 35 is inside on x and outside on z. Yaw leaves heights alone, so
  // its top face stays at y = 5.
  const struct {
    int volume;
    D3DXVECTOR3 point;
    bool inside;
    const char* what;
  } cases[] = {
      {0, {100, 50, -20}, true, "centre"},
      {0, {109.99f, 69.99f, 9.99f}, true, "just inside a corner"},
      {0, {110, 50, -20}, false, "on the +x face"},
      {0, {90, 50, -20}, false, "on the -x face"},
      {0, {100, 70, -20}, false, "on the +y face"},
      {0, {100, 50, -50}, false, "on the -z face"},
      {0, {110, 70, 10}, false, "on a corner"},
      {0, {100, 50, 11}, false, "outside along z"},
      {1, {35, 0, 0}, true, "rotated: along its long axis"},
      {1, {0, 0, 35}, false, "rotated: across its short axis"},
      {1, {0, 0, 9.9f}, true, "rotated: inside the short axis"},
      {1, {0, 5, 0}, false, "rotated: on the top face"},
      {-1, {0, 0, 0}, false, "index below the table"},
      {3, {0, 0, 0}, false, "index past the table"},
      {2, {0, 0, 0}, false, "a disabled row has no geometry"},
  };
  for (const auto& c : cases) EXPECT_EQ(PointInVolume(c.point, c.volume), c.inside) << c.what;
}

TEST_F(LevelVolumesTest, CornersBoundsAndTheRowsWorldBox) {
  const LevelVolumeGeometry& plain = LevelVolumeGeometries[0];
  EXPECT_EQ(plain.ownIndex, 0);
  // The corner index is three sign bits: 4 picks +x, 2 picks +y and 1 picks +z. Corner 5 is thus
  // +x, -y, +z, which gives (110, 30, 10).
  const D3DXVECTOR3 expected[8] = {{90, 30, -50},  {90, 30, 10},  {90, 70, -50},  {90, 70, 10},
                                   {110, 30, -50}, {110, 30, 10}, {110, 70, -50}, {110, 70, 10}};
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(plain.corners[i][k], expected[i][k], 1e-4f) << i << "," << k;
  }
  const LevelVolumeGeometry& turned = LevelVolumeGeometries[1];
  EXPECT_EQ(turned.ownIndex, 1);
  // The bounds are aligned to the world axes: the box's own z half of 40 shows up on x, and its x
  // half of 10 on z.
  EXPECT_NEAR(turned.boundsHalf.x, 40.0f, 1e-4f);
  EXPECT_NEAR(turned.boundsHalf.y, 5.0f, 1e-4f);
  EXPECT_NEAR(turned.boundsHalf.z, 10.0f, 1e-4f);
  // The row keeps its kind, centre and world box for the level's collision.
  const LevelVolumeRecord& row = LevelVolumeRecords[1];
  EXPECT_EQ(row.kind, 7);
  // After the update this reads the world box's half size, 40, not the 10 that MakeVolume was
  // given for x.
  EXPECT_NEAR(row.halfExtents[0], 40.0f, 1e-4f);
  EXPECT_NEAR(row.boxCentre[0], 0.0f, 1e-4f);
  D3DXVECTOR3 corners[8];
  ASSERT_TRUE(GetLevelVolumeCorners(1, corners));
  EXPECT_NEAR(corners[1].x, 40.0f, 1e-4f);  // (-x, -y, +z) turned: +z became +x
  // Corner 1 starts at (-10, -5, 40). The turn maps (x, z) to (z, -x), so x becomes 40 and z
  // becomes 10.
  EXPECT_NEAR(corners[1].z, 10.0f, 1e-4f);
  EXPECT_FALSE(GetLevelVolumeCorners(2, corners));
  EXPECT_FALSE(GetLevelVolumeCorners(-1, corners));
  EXPECT_FALSE(LevelVolumeGeometries[2].valid);
  EXPECT_EQ(LevelVolumeGeometries[2].ownIndex, -1);
}

TEST_F(LevelVolumesTest, AMovedVolumeIsRecomputedAloneAndBadIndicesChangeNothing) {
  LevelVolumeRecord& row = LevelVolumeRecords[0];
  // Writing the row alone leaves the old geometry in use; queries change once
  // ComputeVolumeMatrices has run for that index. The box then spans x 490..510, so 505 is inside.
  row.SetF32(LevelVolumeLayout::kPosition, 500.0f);
  EXPECT_TRUE(PointInVolume({100, 50, -20}, 0));  // not recomputed yet
  ComputeVolumeMatrices(0);
  EXPECT_FALSE(PointInVolume({100, 50, -20}, 0));
  EXPECT_TRUE(PointInVolume({505, 50, -20}, 0));
  EXPECT_EQ(LevelVolumeGeometries[0].ownIndex, 0);
  // The table has three rows, so -1 and 3 lie just outside it at either end.
  ComputeVolumeMatrices(-1);
  ComputeVolumeMatrices(3);
  ComputeVolumeMatrices(2);  // disabled: nothing
  EXPECT_FALSE(LevelVolumeGeometries[2].valid);
  EXPECT_TRUE(PointInVolume({35, 0, 0}, 1));
}

}  // namespace

namespace {

// The view looks along +z from the origin; the view segment is one metre long.
int LookedAt(std::vector<LevelVolumeRecord> rows) {
  LevelVolumeRecords = std::move(rows);
  UpdateLevelVolumes();
  // No case has more than three rows, so 7 can't be a real pick. A result of -1 therefore shows
  // that the call itself resets the value when nothing is entered.
  LookedAtVolume = 7;
  UpdateLookedAtVolume({0, 0, 0}, {0, 0, 1});
  // Read before the table is emptied, so the cleanup can't affect the result.
  const int picked = LookedAtVolume;
  LevelVolumeRecords.clear();
  UpdateLevelVolumes();
  return picked;
}

// Takes the row by value, so the caller's row stays active. The enabled byte is separate from the
// disabled one, and either can rule a row out.
LevelVolumeRecord Inactive(LevelVolumeRecord r) {
  r.SetU8(LevelVolumeRecord::kEnabled, 0);
  return r;
}

// Row order decides, not distance: with reached, far, reached, rows 0 and 2 are both entered and 2
// is the result.
TEST(LookedAtVolume, TheLastEnteredLookAtVolumeIsPicked) {
  // The view segment ends at z = 100, so this box is entered at 90, while the next one starts at
  // 140 and is out of reach.
  const LevelVolumeRecord reached = MakeVolume({0, 0, 150}, {10, 10, 60});   // z 90..210
  const LevelVolumeRecord far = MakeVolume({0, 0, 150}, {10, 10, 10});       // z 140..160
  const LevelVolumeRecord aside = MakeVolume({50, 0, 50}, {10, 10, 10});
  const LevelVolumeRecord behind = MakeVolume({0, 0, -50}, {10, 10, 10});
  // Long along its own x: turned by 90 degrees it spans world z 90..210.
  const LevelVolumeRecord turned = MakeVolume({0, 0, 150}, {60, 10, 5}, kHalfPi);
  // Without the turn the box spans z 145..155, beyond the segment's end; its long side lies across
  // the view.
  const LevelVolumeRecord unturned = MakeVolume({0, 0, 150}, {60, 10, 5});
  const struct {
    const char* what;
    std::vector<LevelVolumeRecord> rows;
    int picked;
  } cases[] = {
      {"no volumes", {}, -1},
      {"entered", {reached}, 0},
      {"out of reach", {far}, -1},
      {"aside", {aside}, -1},
      {"behind the eye", {behind}, -1},
      {"a later row overwrites", {reached, far, reached}, 2},
      {"kind 13", {MakeVolume({0, 0, 150}, {10, 10, 60}, 0, 0, 0, 13)}, 0},
      {"kind 14", {MakeVolume({0, 0, 150}, {10, 10, 60}, 0, 0, 0, 14)}, 0},
      {"not a look-at kind", {MakeVolume({0, 0, 150}, {10, 10, 60}, 0, 0, 0, 5)}, -1},
      {"inactive", {Inactive(reached)}, -1},
      {"disabled", {MakeVolume({0, 0, 150}, {10, 10, 60}, 0, 0, 0, 7, true)}, -1},
      {"turned into the view", {turned}, 0},
      {"not turned", {unturned}, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(LookedAt(c.rows), c.picked) << c.what;
}

}  // namespace

namespace {

class VolumeEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RainEffect = Rain();
    // The decal test expects an exact count, so requests left by earlier tests must not be
    // included.
    DecalRequestCount = 0;
    SceneClock = 0.0;
  }
  void TearDown() override {
    LevelVolumeRecords.clear();
    UpdateLevelVolumes();
    RainEffect = Rain();
    SceneClock = 0.0;
  }
};

TEST_F(VolumeEffectsTest, ADecalVolumePlacesOneDecalAndSwitchesOff) {
  LevelVolumeRecords = {MakeVolume({10, 20, 30}, {5, 5, 5}, 0, 0, 0, 11),
                        Inactive(MakeVolume({1, 2, 3}, {5, 5, 5}, 0, 0, 0, 11)),
                        MakeVolume({1, 2, 3}, {5, 5, 5}, 0, 0, 0, 11, true)};
  UpdateLevelVolumes();
  ApplyVolumesToNakModels();
  // A second frame would raise the count to 2 if the row were still enabled after the first.
  ApplyVolumesToNakModels();
  EXPECT_EQ(DecalRequestCount, 1);
  EXPECT_EQ(LastDecalRequest.position, D3DXVECTOR3(10, 20, 30));
  EXPECT_FALSE(LastDecalRequest.hasDirection);
  EXPECT_EQ(LastDecalRequest.size, 100.0f);
  EXPECT_EQ(LastDecalRequest.kind, 2);
  EXPECT_EQ(LevelVolumeRecords[0].Enabled(), 0);
}

TEST_F(VolumeEffectsTest, ARainVolumeIsHandedOverEveryFrameAndItsAbsenceFadesTheRainOut) {
  LevelVolumeRecords = {MakeVolume({100, 200, 300}, {50, 60, 70}, 0, 0, 0, 22)};
  UpdateLevelVolumes();
  SceneClock = 5.0;
  ApplyVolumesToNakModels();
  EXPECT_EQ(RainEffect.on, 1);
  EXPECT_EQ(RainEffect.volume, 0);
  // The top is the centre height plus the half height, 200 + 60. The corners below follow in the
  // same way: x runs from 100 - 50 to 100 + 50.
  EXPECT_EQ(RainEffect.topHeight, 260.0f);
  EXPECT_EQ(RainEffect.maxCorner, D3DXVECTOR3(150, 260, 370));
  EXPECT_EQ(RainEffect.minCorner, D3DXVECTOR3(50, 140, 230));
  EXPECT_EQ(RainEffect.volumeFlag, 1);
  EXPECT_EQ(RainEffect.fadeStart, 5.0f);
  EXPECT_EQ(RainEffect.fadeDuration, 10.0f);
  EXPECT_EQ(LevelVolumeRecords[0].Enabled(), 1);  // stays active

  SceneClock = 6.0;
  ApplyVolumesToNakModels();
  EXPECT_EQ(RainEffect.fadeStart, 5.0f);  // the fade in started once

  // Disabled: the next frame drops the flag; the fade start stays.
  LevelVolumeRecords[0].SetU8(LevelVolumeRecord::kDisabled, 1);
  SceneClock = 7.0;
  // A value other than 10, so that the check below proves the pass sets the duration again when
  // the rain volume drops out.
  RainEffect.fadeDuration = 3.0f;
  ApplyVolumesToNakModels();
  EXPECT_EQ(RainEffect.volumeFlag, 0);
  EXPECT_EQ(RainEffect.fadeDuration, 10.0f);
  EXPECT_EQ(RainEffect.fadeStart, 5.0f);
}

}  // namespace

namespace {

// In debug mode 2 each active look-at volume is drawn as the unit box made
// to the volume's size and place; other kinds and other modes draw nothing.
TEST(VolumeDebugBoxes, LookAtVolumesAreDrawnInDebugModeTwo) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64, false)), D3D_OK);
  RenderDevice.device = null.device;
  // The mesh has sides of length 1, so the world matrix must scale by full sizes, twice the half
  // extents.
  ASSERT_EQ(D3DXCreateBox(null.device, 1.0f, 1.0f, 1.0f, &UnitBoxMesh, nullptr), D3D_OK);
  const uint8_t savedDebug = cv::debug;
  LevelVolumeRecords = {MakeVolume({100, 0, 50}, {10, 20, 30}),
                        MakeVolume({0, 0, 150}, {10, 10, 10}, 0, 0, 0, 5),
                        Inactive(MakeVolume({0, 0, 150}, {10, 10, 10}))};
  UpdateLevelVolumes();
  struct Case {
    // Mode 3 draws nothing either, so the boxes belong to mode 2 exactly and not to higher modes
    // as well.
    uint8_t debug;
    int draws;
  } cases[] = {{2, 1}, {3, 0}, {0, 0}};
  for (const Case& c : cases) {
    cv::debug = c.debug;
    // The device record accumulates calls; clearing it makes drawCount cover this mode alone.
    d3d9::ClearDeviceRecord(null.device);
    DrawVolumesDebug();
    const d3d9::CallRecord& record = d3d9::DeviceRecord(null.device);
    EXPECT_EQ(record.drawCount, c.draws) << "debug " << int(c.debug);
    if (c.draws == 1) {
      const D3DMATRIX& world = record.draws[0].world;
      // Twice the half extent of 10. The position sits in the fourth row of the matrix, as
      // Direct3D's row vectors need.
      EXPECT_FLOAT_EQ(world._11, 20.0f);
      EXPECT_FLOAT_EQ(world._22, 40.0f);
      EXPECT_FLOAT_EQ(world._33, 60.0f);
      EXPECT_FLOAT_EQ(world._41, 100.0f);
      EXPECT_FLOAT_EQ(world._43, 50.0f);
    }
  }
  cv::debug = savedDebug;
  LevelVolumeRecords.clear();
  UpdateLevelVolumes();
  // The mesh was created on the local null device, so it is released while that device still
  // exists, and the global pointer is then reset before the device goes out of scope.
  SafeRelease(UnitBoxMesh);
  RenderDevice.device = nullptr;
}

}  // namespace
