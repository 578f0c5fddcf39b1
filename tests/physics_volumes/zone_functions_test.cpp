// The script functions on level volumes: their answers for good indices, and
// bad volume, level-object and person indices from scripts answering -1 (or
// doing nothing) without touching any table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "scripts/ZoneFunctions.h"
#include "scripts/scripts.h"
#include "LuaSnippet.h"
#include "VolumeRows.h"
#include "physics/level/LevelVolumes.h"
#include "persons/PersonTable.h"
#include "effects/VisualEffects.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace {

// Every byte the zone functions could change.
struct Snapshot {
  // The row bytes are kept raw, so a change to a field that no zone function should touch shows up
  // too.
  std::vector<uint8_t> rows;
  std::vector<float> geometry;
  std::vector<float> water;
  // Flattens the three tables into plain vectors. Because the vectors grow with the tables, an
  // added or lost row makes two snapshots differ just as a changed value does.
  static Snapshot Take() {
    Snapshot s;
    for (const LevelVolumeRecord& r : LevelVolumeRecords) s.rows.insert(s.rows.end(), r.bytes, r.bytes + r.kSize);
    for (const LevelVolumeGeometry& g : LevelVolumeGeometries) {
      // The sixteen matrix elements lie one after another from _11, so a single pointer covers the
      // whole matrix.
      const float* m = &g.localMatrix._11;
      s.geometry.insert(s.geometry.end(), m, m + 16);
      for (const D3DXVECTOR3& c : g.corners) s.geometry.insert(s.geometry.end(), {c.x, c.y, c.z});
      s.geometry.insert(s.geometry.end(), {g.position.x, g.position.y, g.position.z});
    }
    // Of each water vertex only the three position floats are taken.
    for (const WaterSurface& w : WaterSurfaces)
      for (const WaterVertex& v : w.vertices) s.water.insert(s.water.end(), v.position, v.position + 3);
    return s;
  }
  // Rows compare by bytes, geometry and water by float value. A NaN is unequal to itself, so one
  // that reached the geometry or water would make the comparison fail, which is the wanted result.
  bool operator==(const Snapshot& o) const { return rows == o.rows && geometry == o.geometry && water == o.water; }
};

class ZoneFunctionsTest : public ::testing::Test {
 protected:
  // Volume 0 is centred on the origin and reaches 50 each way. Volume 1 is centred on x = 500 and
  // spans x from 400 to 600. The geometry and water are built from the rows, so the rows must be
  // set first.
  void SetUp() override {
    LevelVolumeRecords = {VolumeRow(7, {0, 0, 0}, {50, 50, 50}), VolumeRow(5, {500, 0, 0}, {100, 20, 30})};
    UpdateLevelVolumes();
    BuildWaterSurfaces();
    NakModels = NakModelTable();
    NakModels.rows.resize(2);
    NakModels.count = 2;
    NakModels.rows[0].position[0] = 10.0f;   // in volume 0
    NakModels.rows[1].position[0] = 480.0f;  // in volume 1
    // Slot 3 is the one the tests use. Slot 2 is left unallocated and serves as the empty slot
    // among the bad indices.
    ASSERT_NE(AllocatePersonSlot(3), nullptr);
    PersonTable[3]->position[0] = 520.0f;
  }
  void TearDown() override {
    ReleaseWaterSurfaces();
    // The rows are emptied before the update, so that no geometry of this test is carried into the
    // next one.
    LevelVolumeRecords.clear();
    UpdateLevelVolumes();
    NakModels = NakModelTable();
    ReleasePersonTable();
  }
};

TEST_F(ZoneFunctionsTest, ZoneTestsAnswerForGoodIndices) {
  EXPECT_EQ(isPointInZoneProp(0, {49, 0, 0}), 1);
  // The faces do not belong to the volume: a point exactly 50 from the centre is already outside,
  // while 49 is inside.
  EXPECT_EQ(isPointInZoneProp(0, {50, 0, 0}), 0);
  // The argument order differs between the tests: the level object comes before the volume here,
  // but isPersonInZoneProp takes the volume first.
  EXPECT_EQ(isNakModelInZoneProp(0, 0), 1);
  EXPECT_EQ(isNakModelInZoneProp(0, 1), 0);
  EXPECT_EQ(isNakModelInZoneProp(1, 1), 1);
  EXPECT_EQ(isPersonInZoneProp(1, 3), 1);
  EXPECT_EQ(isPersonInZoneProp(0, 3), 0);
  EXPECT_EQ(propertyZoneGetPosition(1), D3DXVECTOR3(500, 0, 0));
}

TEST_F(ZoneFunctionsTest, BadIndicesFromScriptsChangeNothing) {
  // With two rows, count is 2, the first index past the end. It catches a bound check that is off
  // by one.
  const uint32_t count = static_cast<uint32_t>(LevelVolumeRecords.size());
  // The largest unsigned value turns into -1 when read as signed, so it would slip past a signed
  // check against the upper bound alone.
  const uint32_t huge = std::numeric_limits<uint32_t>::max();
  const Snapshot before = Snapshot::Take();
  // The calls run while this table is being filled, before the first expectation, and their
  // answers are checked afterwards by name.
  const struct {
    const char* what;
    int answer;
  } cases[] = {
      {"point: volume = count", isPointInZoneProp(int32_t(count), {0, 0, 0})},
      {"point: volume -1", isPointInZoneProp(-1, {0, 0, 0})},
      {"point: most negative volume", isPointInZoneProp(std::numeric_limits<int32_t>::min(), {0, 0, 0})},
      {"object: volume = count", isNakModelInZoneProp(0, count)},
      {"object: volume huge", isNakModelInZoneProp(0, huge)},
      {"object: object = count", isNakModelInZoneProp(2, 0)},
      {"object: object huge", isNakModelInZoneProp(huge, 0)},
      {"person: volume = count", isPersonInZoneProp(int32_t(count), 3)},
      {"person: empty slot", isPersonInZoneProp(0, 2)},
      {"person: slot -1", isPersonInZoneProp(0, -1)},
      {"person: slot past the table", isPersonInZoneProp(0, kPersonTableSize)},
      {"move: volume = count", propertyZoneSetPosition(count, {1, 2, 3})},
      {"move: volume huge", propertyZoneSetPosition(huge, {1, 2, 3})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, -1) << c.what;
  // This function returns nothing, so only the snapshot comparison at the end can show that the
  // call was refused.
  setPropertyVolumePositionAndOrientation(count, {1, 2, 3}, {0.1f, 0.2f, 0.3f});
  setPropertyVolumePositionAndOrientation(huge, {1, 2, 3}, {0.1f, 0.2f, 0.3f});
  // The zero vector is the answer for a bad index. It is also the true position of volume 0 here,
  // so a caller cannot tell the two apart from the result.
  EXPECT_EQ(propertyZoneGetPosition(count), D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(propertyZoneGetPosition(huge), D3DXVECTOR3(0, 0, 0));
  // The volume code's own entries refuse them too.
  ComputeVolumeMatrices(int(count));
  UpdateWaterVolume(int(count));
  UpdateWaterVolume(-1);
  SetLevelVolumePosition(int(count), {1, 2, 3});
  EXPECT_TRUE(Snapshot::Take() == before);
}

// Positions and angles that are not finite, from a script, are refused with
// the failure value: no volume moves, turns or reshapes its water.
TEST_F(ZoneFunctionsTest, NonFiniteVectorsFromScriptsChangeNothing) {
  lua_State* L = CreateLuaState();
  ASSERT_NE(L, nullptr);
  const Snapshot before = Snapshot::Take();
  // In Lua 0/0 gives a NaN and 1/0 an infinity. The case with a finite position and a NaN angle
  // matters most: the call must be refused whole, without storing the position first.
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return propertyZoneSetPosition(0, Vec3(0/0, 0, 0))", "-1"},
      {"return propertyZoneSetPosition(1, Vec3(0, -math.huge, 0))", "-1"},
      {"return setPropertyVolumePositionAndOrientation(1, Vec3(1/0, 0, 0), Vec3(0, 0, 0))", ""},
      {"return setPropertyVolumePositionAndOrientation(0, Vec3(1, 2, 3), Vec3(0, 0/0, 0))", ""},
      {"return isNakModelInZoneProp(0/0, 0), isPersonInZoneProp(0, 0/0)", "-1 -1"},
      {"local p = propertyZoneGetPosition(1) return p.x, p.y, p.z", "500 0 0"},
  };
  // The snippets share one Lua state and run in order, so the last one reads volume 1 after the
  // refused moves.
  for (const auto& c : cases) EXPECT_EQ(RunLuaSnippet(L, c.code), c.expected) << c.code;
  EXPECT_TRUE(Snapshot::Take() == before);
  // Without this check, a binding that refused every move would pass as well.
  EXPECT_EQ(RunLuaSnippet(L, "return propertyZoneSetPosition(0, Vec3(1000, 0, 0))"), "1");  // a finite one moves it
  lua_close(L);
}

TEST_F(ZoneFunctionsTest, MovingAVolumeIsSeenByTheZoneTestsAtOnce) {
  // Moved without new angles: the tests follow the position; the corners
  // wait for the next recomputation.
  const D3DXVECTOR3 cornerBefore = LevelVolumeGeometries[0].corners[7];
  EXPECT_EQ(propertyZoneSetPosition(0, {1000, 0, 0}), 1);
  EXPECT_EQ(propertyZoneGetPosition(0), D3DXVECTOR3(1000, 0, 0));
  // Volume 0 now spans x from 950 to 1050, so its old centre is outside and 1010 is inside.
  EXPECT_EQ(isPointInZoneProp(0, {0, 0, 0}), 0);
  EXPECT_EQ(isPointInZoneProp(0, {1010, 0, 0}), 1);
  EXPECT_EQ(LevelVolumeGeometries[0].corners[7], cornerBefore);

  // With new angles the geometry is recomputed: turned by 90 degrees of yaw,
  // the long x side of volume 1 lies along z.
  setPropertyVolumePositionAndOrientation(1, {0, 0, 0}, {0, 1.5707964f, 0});
  // The second angle component is stored as the yaw, in radians.
  EXPECT_NEAR(LevelVolumeRecords[1].F32(LevelVolumeRecord::kYaw), 1.5707964f, 1e-7f);
  EXPECT_EQ(LevelVolumeRecords[1].F32(LevelVolumeRecord::kPitch), 0.0f);
  // Before the turn the half size along z was 30, so z = 90 would have been outside. Now the half
  // size of 100 lies along z and the 30 along x, which reverses both answers.
  EXPECT_EQ(isPointInZoneProp(1, {0, 0, 90}), 1);
  EXPECT_EQ(isPointInZoneProp(1, {90, 0, 0}), 0);
  // The bounds are those of the turned box along the level's axes. The angle is only a float close
  // to a quarter turn, hence the tolerance.
  EXPECT_NEAR(LevelVolumeGeometries[1].boundsHalf.z, 100.0f, 1e-3f);
}

}  // namespace
