// Water volumes: the water surface on a volume's top face (vertices, texture
// coordinates, tangents, bounds) rebuilt when the volume moves; and the demo
// level's water in the running physics world: a body in it is found in it,
// one beside it is not, and the water neither knocks nor holds the body.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "../../tools/DemoLevel.h"
#include "../support/CompiledDemo.h"
#include "../../tools/DemoModels.h"
#include "../physics_world/PhysicsWorldFixture.h"
#include "scripts/ZoneFunctions.h"
#include "VolumeRows.h"
#include "app/ServiceBindings.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/level/LevelVolumes.h"
#include "effects/VisualEffects.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace {

LevelVolumeRecord WaterRow(D3DXVECTOR3 position, D3DXVECTOR3 half, float yaw = 0) {
  return VolumeRow(kVolumeKindWater, position, half, yaw);
}

void ExpectVec(const float* v, D3DXVECTOR3 e, const char* what, int i) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], e[k], 1e-3f) << what << " " << i << "," << k;
}

class WaterSurfaceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ReleaseWaterSurfaces();
    LevelVolumeRecords.clear();
    UpdateLevelVolumes();
  }
};

TEST_F(WaterSurfaceTest, WithoutTheLevelsVolumesBoundNoWaterIsBuilt) {
  LevelVolumeRecords = {WaterRow({300, 10, 100}, {100, 30, 80})};
  UpdateLevelVolumes();
  SetWaterVolumeRows(WaterVolumeRows{});
  BuildWaterSurfaces();
  const size_t unbound = WaterSurfaces.size();
  BindSubsystemHooks();
  EXPECT_EQ(unbound, 0u);
  BuildWaterSurfaces();
  EXPECT_EQ(WaterSurfaces.size(), 1u) << "bound again";
}

TEST_F(WaterSurfaceTest, TheSurfaceIsTheVolumesTopFace) {
  LevelVolumeRecord inactive = WaterRow({0, 0, 0}, {10, 10, 10}), disabled = inactive;
  inactive.SetU8(LevelVolumeRecord::kEnabled, 0);
  disabled.SetU8(LevelVolumeRecord::kDisabled, 1);
  LevelVolumeRecords = {inactive, WaterRow({300, 10, 100}, {100, 30, 80}), disabled};
  UpdateLevelVolumes();
  BuildWaterSurfaces();
  ASSERT_EQ(WaterSurfaces.size(), 1u);  // only the active, enabled row has water
  EXPECT_EQ(LevelVolumeRecords[1].I32(LevelVolumeLayout::kWaterSurface), 0);
  const WaterSurface& w = WaterSurfaces[0];
  EXPECT_EQ(w.centre, D3DXVECTOR3(300, 10, 100));
  EXPECT_EQ(w.topCentre, D3DXVECTOR3(300, 40, 100));
  const D3DXVECTOR3 positions[4] = {{400, 40, 180}, {400, 40, 20}, {200, 40, 20}, {200, 40, 180}};
  // One repeat per 800 units, from the smallest x and z of the face.
  const float uvs[4][2] = {{0.25f, 0.2f}, {0.25f, 0}, {0, 0}, {0, 0.2f}};
  for (int i = 0; i < 4; ++i) {
    const WaterVertex& v = w.vertices[size_t(i)];
    ExpectVec(v.position, positions[i], "position", i);
    ExpectVec(v.normal, {0, 1, 0}, "normal", i);
    EXPECT_EQ(v.colour[0] & v.colour[1] & v.colour[2] & v.colour[3], 255) << i;
    EXPECT_NEAR(v.uv[0], uvs[i][0], 1e-6f) << i;
    EXPECT_NEAR(v.uv[1], uvs[i][1], 1e-6f) << i;
    ExpectVec(w.corners[i], positions[i], "corner", i);
    // The tangent runs along u (world x here), the binormal along v (z).
    EXPECT_NEAR(std::fabs(v.tangent[0]), 1.0f, 1e-4f) << i;
    EXPECT_NEAR(std::fabs(v.binormal[2]), 1.0f, 1e-4f) << i;
  }
  EXPECT_EQ(w.boundsMax, D3DXVECTOR3(400, 40, 180));
  EXPECT_EQ(w.boundsMin, D3DXVECTOR3(200, 40, 20));
  EXPECT_EQ(w.boundsCentre, D3DXVECTOR3(300, 40, 100));
  EXPECT_EQ(w.boundsHalf, D3DXVECTOR3(100, 0, 80));
  EXPECT_FALSE(w.locked);
}

TEST_F(WaterSurfaceTest, ATurnedVolumeTurnsItsFaceAndItsTextureOrigin) {
  LevelVolumeRecords = {WaterRow({0, 0, 0}, {100, 30, 80}, 1.5707964f)};
  UpdateLevelVolumes();
  BuildWaterSurfaces();
  ASSERT_EQ(WaterSurfaces.size(), 1u);
  // Yaw 90 (row vectors): (x, z) -> (z, -x). The texture origin stays at
  // vertex 2 with its fixed (0, 0), whatever corner of the face it is.
  const D3DXVECTOR3 positions[4] = {{80, 30, -100}, {-80, 30, -100}, {-80, 30, 100}, {80, 30, 100}};
  const float uvs[4][2] = {{0.2f, 0}, {0, 0}, {0, 0}, {0, 0.25f}};
  for (int i = 0; i < 4; ++i) {
    const WaterVertex& v = WaterSurfaces[0].vertices[size_t(i)];
    ExpectVec(v.position, positions[i], "position", i);
    EXPECT_NEAR(v.uv[0], uvs[i][0], 1e-6f) << i;
    EXPECT_NEAR(v.uv[1], uvs[i][1], 1e-6f) << i;
  }
}

TEST_F(WaterSurfaceTest, MovingTheVolumeMovesItsWaterAndOnlyWaterRowsAreRebuilt) {
  LevelVolumeRecords = {WaterRow({0, 0, 0}, {50, 10, 50}), WaterRow({0, 0, 0}, {50, 10, 50})};
  LevelVolumeRecords[1].SetI32(LevelVolumeLayout::kKind, 7);
  UpdateLevelVolumes();
  BuildWaterSurfaces();
  ASSERT_EQ(WaterSurfaces.size(), 1u);
  ASSERT_EQ(propertyZoneSetPosition(0, {0, 90, 0}), 1);
  EXPECT_EQ(WaterSurfaces[0].topCentre, D3DXVECTOR3(0, 100, 0));
  EXPECT_NEAR(WaterSurfaces[0].vertices[0].position[1], 100.0f, 1e-4f);
  EXPECT_NEAR(WaterSurfaces[0].boundsMax.y, 100.0f, 1e-4f);

  // A look-at row moved the same way leaves the water alone.
  EXPECT_EQ(propertyZoneSetPosition(1, {0, -500, 0}), 1);
  EXPECT_EQ(WaterSurfaces[0].topCentre, D3DXVECTOR3(0, 100, 0));

  // A water row switched off is not rebuilt.
  LevelVolumeRecords[0].SetU8(LevelVolumeRecord::kEnabled, 0);
  EXPECT_EQ(propertyZoneSetPosition(0, {0, 0, 0}), 1);
  EXPECT_EQ(WaterSurfaces[0].topCentre, D3DXVECTOR3(0, 100, 0));
}

TEST_F(WaterSurfaceTest, AWaterRowLinkedToNoSurfaceIsLeftAlone) {
  LevelVolumeRecords = {WaterRow({0, 0, 0}, {50, 10, 50})};
  UpdateLevelVolumes();
  BuildWaterSurfaces();
  const WaterVertex before = WaterSurfaces[0].vertices[0];
  for (int32_t link : {1, -1, 1 << 30}) {
    LevelVolumeRecords[0].SetI32(LevelVolumeLayout::kWaterSurface, link);
    propertyZoneSetPosition(0, {0, 300, 0});
    EXPECT_EQ(WaterSurfaces.size(), 1u);
    EXPECT_EQ(WaterSurfaces[0].vertices[0].position[1], before.position[1]) << link;
  }
}

// The demo level loaded into the running world.
class DemoWaterTest : public PhysicsWorldTest {
 protected:
  void SetUp() override {
    PhysicsWorldTest::SetUp();
    char cwd[4096];
    m_back = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(m_folder.path().c_str()), 0);
    for (const char* dir : {"maps", "levels", "models", "models/props", "persons"}) mkdir(dir, 0755);
    ASSERT_TRUE(compileddemo::WriteDemoLevel(m_folder.path()));
    for (const auto& file : demomodels::Files())
      ASSERT_TRUE(demolevel::WriteBytes(file.first, file.second.data(), file.second.size())) << file.first;
    LoadLevel("levels/demo.txt", 0);
    ASSERT_EQ(LevelLoadFailed.load(), 0);
    world = game()->physics;
    ASSERT_NE(world, nullptr);
  }
  void TearDown() override {
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    ReleaseWaterSurfaces();
    LevelVolumeRecords.clear();
    UpdateLevelVolumes();
    EXPECT_EQ(chdir(m_back.c_str()), 0);
    PhysicsWorldTest::TearDown();
  }
  // Frames of the game: the physics step, the bodies and the volume effects.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      game()->StepPhysics(1.0f / 60.0f);
      world->update(1.0f / 60.0f);
      UpdateGameDynamicBodies(1.0f / 60.0f);
      ApplyVolumesToNakModels();
    }
  }

 private:
  testfiles::TempDir m_folder;
  std::string m_back;
};

D3DXVECTOR3 Centimetres(const NxVec3& v) { return D3DXVECTOR3(v.x * 100.0f, v.y * 100.0f, v.z * 100.0f); }

TEST_F(DemoWaterTest, ABodyInTheDemoWaterIsFoundInItAndTheWaterLeavesItBe) {
  int water = -1;
  for (size_t i = 0; i < LevelVolumeRecords.size(); ++i)
    if (LevelVolumeRecords[i].I32(LevelVolumeLayout::kKind) == kVolumeKindWater) water = int(i);
  ASSERT_GE(water, 0);
  // The level load put the water surface on the pool's top face.
  ASSERT_EQ(WaterSurfaces.size(), 1u);
  const float top = demolevel::kWaterCentre[1] + demolevel::kWaterHalf[1];
  EXPECT_EQ(WaterSurfaces[0].volume, water);
  EXPECT_NEAR(WaterSurfaces[0].topCentre.y, top, 1e-4f);

  GameDynamicBody* crate = world->FindBodyOfRow(0);
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(crate->m_actor, nullptr);
  EXPECT_FALSE(PointInVolume(Centimetres(crate->m_actor->getGlobalPosition()), water));  // where it was placed

  // A second body beside the pool (50 units past its +x side).
  NxActor* beside = MakeBox(0.5f, 0.1f, kActorGroupGameBody, 2);
  ASSERT_NE(beside, nullptr);
  const float* c = demolevel::kWaterCentre;
  const float* h = demolevel::kWaterHalf;
  beside->setGlobalPosition(NxVec3((c[0] + h[0] + 50.0f) * 0.01f, 0.5f, c[2] * 0.01f));
  // The crate dropped into the water from a metre above the floor.
  crate->m_actor->setGlobalPosition(NxVec3(c[0] * 0.01f, 1.0f, c[2] * 0.01f));
  crate->m_actor->wakeUp();
  Frames(240);

  const D3DXVECTOR3 inWater = Centimetres(crate->m_actor->getGlobalPosition());
  EXPECT_TRUE(PointInVolume(inWater, water));
  EXPECT_EQ(isPointInZoneProp(water, inWater), 1);
  EXPECT_FALSE(PointInVolume(Centimetres(beside->getGlobalPosition()), water));
  // No lift and no push: the crate sinks to the pool's floor and rests there
  // (the crate model stands on its origin), where it fell.
  EXPECT_NEAR(inWater.y, 0.0f, 2.0f);
  EXPECT_NEAR(inWater.x, c[0], 2.0f);
  EXPECT_NEAR(inWater.z, c[2], 2.0f);
  EXPECT_LT(crate->m_actor->getLinearVelocity().magnitude(), 0.05f);
  // A water volume is no knock volume: nothing knocked, the water stays on.
  EXPECT_EQ(NakModels.rows[0].knockPending, 0);
  EXPECT_EQ(LevelVolumeRecords[size_t(water)].Enabled(), 1);

  // Raising the water by a metre moves its surface; the resting crate is then
  // below the water box.
  ASSERT_EQ(propertyZoneSetPosition(uint32_t(water), {c[0], c[1] + 100.0f, c[2]}), 1);
  EXPECT_NEAR(WaterSurfaces[0].topCentre.y, top + 100.0f, 1e-4f);
  EXPECT_NEAR(WaterSurfaces[0].vertices[0].position[1], top + 100.0f, 1e-4f);
  EXPECT_EQ(isPointInZoneProp(water, inWater), 0);
}

}  // namespace
