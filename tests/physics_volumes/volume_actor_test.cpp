// The static actor of a level volume in the running physics world: box
// shapes of the volume's size in metres, posed at its rotation and position.
#include <cmath>

#include "../physics_world/PhysicsWorldFixture.h"
#include "physics/level/LevelVolumes.h"
#include "platform/physx/physx.h"
#include "world/SceneRecords.h"

namespace {

LevelVolumeRecord Volume(float x, float y, float z, float hx, float hy, float hz, float yaw, bool disabled = false) {
  LevelVolumeRecord r;
  r.SetU8(LevelVolumeRecord::kEnabled, 1);
  r.SetU8(LevelVolumeRecord::kDisabled, disabled ? 1 : 0);
  const float p[3] = {x, y, z}, h[3] = {hx, hy, hz};
  for (int k = 0; k < 3; ++k) {
    r.SetF32(LevelVolumeLayout::kPosition + 4 * k, p[k]);
    r.SetF32(LevelVolumeLayout::kHalfExtents + 4 * k, h[k]);
  }
  r.SetF32(LevelVolumeRecord::kYaw, yaw);
  r.SetI32(LevelVolumeLayout::kKind, 5);
  return r;
}

class VolumeActorTest : public PhysicsWorldTest {
 protected:
  void TearDown() override {
    LevelVolumeRecords.clear();
    UpdateLevelVolumes();
    PhysicsWorldTest::TearDown();
  }
};

TEST_F(VolumeActorTest, TheActorIsAStaticBoxOfTheVolumeInMetres) {
  LevelVolumeRecords = {Volume(100, 200, -300, 50, 10, 20, 1.57079633f), Volume(0, 0, 0, 10, 10, 10, 0, true)};
  UpdateLevelVolumes();
  NxActor* actor = CreateVolumeActor(0, 1);
  ASSERT_NE(actor, nullptr);
  EXPECT_FALSE(actor->isDynamic());
  const NxVec3 p = actor->getGlobalPosition();
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  EXPECT_NEAR(p.z, -3.0f, 1e-5f);
  ASSERT_EQ(actor->getNbShapes(), 1u);
  const NxBoxShape* box = actor->getShapes()[0]->isBox();
  ASSERT_NE(box, nullptr);
  const NxVec3 d = box->getDimensions();
  EXPECT_NEAR(d.x, 0.5f, 1e-5f);
  EXPECT_NEAR(d.y, 0.1f, 1e-5f);
  EXPECT_NEAR(d.z, 0.2f, 1e-5f);
  // Turned by 90 degrees of yaw: the volume's own x axis lies along world -z,
  // as its corners say.
  const NxMat33 m = actor->getGlobalOrientation();
  const NxVec3 ownX = m.getColumn(0);
  EXPECT_NEAR(ownX.z, -1.0f, 1e-5f);
  EXPECT_NEAR(LevelVolumeGeometries[0].corners[4].z - LevelVolumeGeometries[0].corners[0].z, -100.0f, 1e-3f);
  scene().releaseActor(*actor);

  EXPECT_EQ(CreateVolumeActor(1, 1), nullptr);   // disabled
  EXPECT_EQ(CreateVolumeActor(2, 1), nullptr);   // outside the table
  EXPECT_EQ(CreateVolumeActor(-1, 1), nullptr);
  EXPECT_EQ(CreateVolumeActor(0, 0), nullptr);
}

}  // namespace
