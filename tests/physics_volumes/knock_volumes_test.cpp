// Knock volumes: which level objects a kind-1 or kind-2 volume knocks in a
// frame (inclusive box overlap on the world axes, the volume's rotation
// ignored), the knock state written into each, and the volume switching
// itself off only once it has knocked something.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/level/LevelVolumes.h"
#include "VolumeRows.h"
#include "base/math/MathUtilRandom.h"
#include "device/FrameClock.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace {

struct Box {
  D3DXVECTOR3 position, half;
};

struct PlacedObject {
  D3DXVECTOR3 position;
  D3DXVECTOR3 half;
  bool active = true, visible = true, modelReady = true;
};

LevelVolumeRecord KnockVolume(int32_t kind, const Box& box, float yaw = 0, float strength = 7.5f,
                              D3DXVECTOR3 direction = {0, 0, 4}) {
  LevelVolumeRecord r = VolumeRow(kind, box.position, box.half, yaw);
  for (size_t k = 0; k < 3; ++k) r.SetF32(LevelVolumeLayout::kKnockDirection + 4 * k, direction[k]);
  r.SetF32(LevelVolumeLayout::kKnockStrength, strength);
  return r;
}

void SetObjects(const std::vector<PlacedObject>& objects) {
  NakModels = NakModelTable();
  NakModels.rows.resize(objects.size());
  NakModels.count = static_cast<uint32_t>(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    NakModel& o = NakModels.rows[i];
    o.active = objects[i].active;
    o.visible = objects[i].visible;
    o.modelReady = objects[i].modelReady;
    for (int k = 0; k < 3; ++k) {
      o.position[k] = objects[i].position[k];
      o.boxMax[k] = objects[i].half[k];  // the half size once the bounds are built
    }
  }
}

class KnockVolumesTest : public ::testing::Test {
 protected:
  void SetUp() override { SceneClock = 12.5; }
  void TearDown() override {
    LevelVolumeRecords.clear();
    UpdateLevelVolumes();
    NakModels = NakModelTable();
    SceneClock = 0.0;
  }
  // One frame over the given volume and objects: which objects were knocked
  // and whether the volume is still active.
  std::vector<bool> Frame(const LevelVolumeRecord& volume, const std::vector<PlacedObject>& objects, bool* active) {
    LevelVolumeRecords = {volume};
    UpdateLevelVolumes();
    SetObjects(objects);
    ApplyVolumesToNakModels();
    std::vector<bool> knocked;
    for (const NakModel& o : NakModels.rows) knocked.push_back(o.knockPending != 0);
    *active = LevelVolumeRecords[0].Enabled() != 0;
    return knocked;
  }
};

TEST_F(KnockVolumesTest, TheObjectsOverlappingTheVolumeInAFrameAreKnockedAndTheVolumeSwitchesOff) {
  const Box unit{{0, 0, 0}, {50, 50, 50}};
  const PlacedObject small{{0, 0, 0}, {10, 10, 10}};
  auto at = [](float x, float y, float z, float half = 10.0f) {
    return PlacedObject{{x, y, z}, {half, half, half}};
  };
  PlacedObject hidden = small, gone = small, unloaded = small;
  hidden.visible = false;
  gone.active = false;
  unloaded.modelReady = false;
  const struct {
    const char* what;
    int32_t kind;
    Box volume;
    float yaw;
    std::vector<PlacedObject> objects;
    std::vector<bool> knocked;
    bool activeAfter;
  } cases[] = {
      {"kind 1: an object inside", 1, unit, 0, {small}, {true}, false},
      {"kind 2: an object inside", 2, unit, 0, {small}, {true}, false},
      {"kind 1: three objects in one frame", 1, unit, 0, {at(40, 0, 0), at(-40, 0, 0), at(0, 55, 0)},
       {true, true, true}, false},
      {"kind 1: touching exactly on x", 1, unit, 0, {at(60, 0, 0)}, {true}, false},
      {"kind 2: touching exactly on z", 2, unit, 0, {at(0, 0, -60)}, {true}, false},
      {"kind 1: just apart on y", 1, unit, 0, {at(0, 60.01f, 0)}, {false}, true},
      {"kind 2: overlapping on two axes only", 2, unit, 0, {at(30, 30, 100)}, {false}, true},
      {"kind 1: no objects", 1, unit, 0, {}, {}, true},
      {"kind 1: only the overlapping one of two", 1, unit, 0, {at(300, 0, 0), small}, {false, true}, false},
      // Turned by 90 degrees its long x side would lie along z; the test
      // uses the unturned extents on the world axes.
      {"kind 1: rotation ignored (reached)", 1, {{0, 0, 0}, {200, 10, 10}}, 1.5707964f, {at(190, 0, 0)}, {true},
       false},
      {"kind 1: rotation ignored (not reached)", 1, {{0, 0, 0}, {200, 10, 10}}, 1.5707964f, {at(0, 0, 190)},
       {false}, true},
      {"kind 1: hidden object", 1, unit, 0, {hidden}, {false}, true},
      {"kind 2: object not in the level", 2, unit, 0, {gone}, {false}, true},
      {"kind 1: model not loaded", 1, unit, 0, {unloaded}, {false}, true},
      {"kind 5 knocks nothing", 5, unit, 0, {small}, {false}, true},
      {"kind 3 knocks nothing", 3, unit, 0, {small}, {false}, true},
  };
  for (const auto& c : cases) {
    bool active = false;
    EXPECT_EQ(Frame(KnockVolume(c.kind, c.volume, c.yaw), c.objects, &active), c.knocked) << c.what;
    EXPECT_EQ(active, c.activeAfter) << c.what;
  }
}

TEST_F(KnockVolumesTest, InactiveDisabledAndUncountedRowsKnockNothing) {
  const LevelVolumeRecord armed = KnockVolume(1, {{0, 0, 0}, {50, 50, 50}});
  LevelVolumeRecord inactive = armed, disabled = armed;
  inactive.SetU8(LevelVolumeRecord::kEnabled, 0);
  disabled.SetU8(LevelVolumeRecord::kDisabled, 1);
  bool active = false;
  EXPECT_EQ(Frame(inactive, {{{0, 0, 0}, {10, 10, 10}}}, &active), std::vector<bool>{false});
  EXPECT_EQ(Frame(disabled, {{{0, 0, 0}, {10, 10, 10}}}, &active), std::vector<bool>{false});
  EXPECT_EQ(LevelVolumeRecords[0].Enabled(), 1);  // a disabled row keeps its active byte

  // A row beyond the table's count is not a level object.
  LevelVolumeRecords = {armed};
  UpdateLevelVolumes();
  SetObjects({{{0, 0, 0}, {10, 10, 10}}});
  NakModels.count = 0;
  ApplyVolumesToNakModels();
  EXPECT_EQ(NakModels.rows[0].knockPending, 0);
  EXPECT_EQ(LevelVolumeRecords[0].Enabled(), 1);
}

TEST_F(KnockVolumesTest, AKnockedVolumeStaysOffUntilItIsArmedAgain) {
  LevelVolumeRecords = {KnockVolume(2, {{0, 0, 0}, {50, 50, 50}})};
  UpdateLevelVolumes();
  SetObjects({{{0, 0, 0}, {10, 10, 10}}});
  ApplyVolumesToNakModels();
  ASSERT_EQ(NakModels.rows[0].knockPending, 1);
  NakModels.rows[0].knockPending = 0;
  ApplyVolumesToNakModels();
  EXPECT_EQ(NakModels.rows[0].knockPending, 0);
  // A script or trigger sets the active byte again: the next frame knocks.
  LevelVolumeRecords[0].SetU8(LevelVolumeRecord::kEnabled, 1);
  ApplyVolumesToNakModels();
  EXPECT_EQ(NakModels.rows[0].knockPending, 1);
  EXPECT_EQ(LevelVolumeRecords[0].Enabled(), 0);
}

TEST_F(KnockVolumesTest, KnockAwayStartsNearTheCentreAndPointsFromItToTheObject) {
  const D3DXVECTOR3 centre(100, 20, -40);
  LevelVolumeRecords = {KnockVolume(1, {centre, {50, 50, 50}}, 0, 9.0f)};
  UpdateLevelVolumes();
  SetObjects({{{130, 60, -40}, {5, 5, 5}}, {{100, 20, -40}, {5, 5, 5}}});
  EngineSrand(77);
  ApplyVolumesToNakModels();

  // The same draws again: two per axis, x first, object by object.
  EngineSrand(77);
  for (size_t i = 0; i < 2; ++i) {
    const NakModel& o = NakModels.rows[i];
    EXPECT_EQ(o.knockPending, 1) << i;
    EXPECT_EQ(o.knockStartTime, 12.5f) << i;
    EXPECT_EQ(o.knockStrength, 9.0f) << i;
    for (int k = 0; k < 3; ++k) {
      const int r1 = EngineRand();
      const int r2 = EngineRand();
      EXPECT_FLOAT_EQ(o.knockPoint[k], centre[k] + float(r1 - r2) * 25.0f / 32767.0f) << i << "," << k;
      EXPECT_LE(std::fabs(o.knockPoint[k] - centre[k]), 25.0f) << i << "," << k;
    }
  }
  // From the centre to the object, normalised: (30, 40, 0) / 50.
  EXPECT_NEAR(NakModels.rows[0].knockDirection[0], 0.6f, 1e-6f);
  EXPECT_NEAR(NakModels.rows[0].knockDirection[1], 0.8f, 1e-6f);
  EXPECT_NEAR(NakModels.rows[0].knockDirection[2], 0.0f, 1e-6f);
  // An object at the centre itself gets no direction rather than NaN.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(NakModels.rows[1].knockDirection[k], 0.0f) << k;
}

TEST_F(KnockVolumesTest, KnockAlongUsesTheVolumesDirectionAtTheObjectsPosition) {
  LevelVolumeRecords = {KnockVolume(2, {{0, 0, 0}, {50, 50, 50}}, 0, 3.0f, {0, 6, -8})};
  UpdateLevelVolumes();
  SetObjects({{{20, -10, 5}, {5, 5, 5}}});
  NakModels.rows[0].knockForce = 200.0f;  // the floor probe's own push strength is not the volume's
  ApplyVolumesToNakModels();
  const NakModel& o = NakModels.rows[0];
  EXPECT_EQ(o.knockPending, 1);
  EXPECT_EQ(o.knockStartTime, 12.5f);
  EXPECT_EQ(o.knockStrength, 3.0f);
  EXPECT_EQ(o.knockForce, 200.0f);
  const float point[3] = {20, -10, 5}, direction[3] = {0, 0.6f, -0.8f};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(o.knockPoint[k], point[k]) << k;
    EXPECT_NEAR(o.knockDirection[k], direction[k], 1e-6f) << k;
  }
}

}  // namespace
