// Raycasts of the physics world: centimetres in and out, the owner and
// surface material by the actor group of what was hit, the counters, the
// switch that turns raycasts off, and the masks of collision groups.
#include <gtest/gtest.h>

#include "physics/bodies/DynamicBody.h"
#include "physics/level/LevelPhysics.h"
#include "physics/Physics.h"
#include "physics/PhysXUtils.h"
#include "physics/Raycasts.h"
#include "PhysicsLevelFixture.h"

using namespace physicslevel;

namespace {

class RaycastTest : public PhysicsLevelTest {
 protected:
  uint32_t Closest() const { return physics->world->m_raycastClosestCount; }
  uint32_t Any() const { return physics->world->m_raycastAnyCount; }
};

const D3DXVECTOR3 kDown(0, -1, 0);

TEST_F(RaycastTest, DistancesAndPointsAreCentimetres) {
  // A 2 m box whose top is 1 m up, 3 m along x.
  ASSERT_NE(StaticBox(NxVec3(3, 0, 0), NxVec3(1, 1, 1)), nullptr);
  PhysicsRayHit hit;
  // The direction need not be of unit length.
  ASSERT_TRUE(RaycastClosestHit(D3DXVECTOR3(300, 500, 0), D3DXVECTOR3(0, -7, 0), 1000, hit, ~0u, kRayAllShapes));
  EXPECT_NEAR(hit.distance, 400.0f, 0.5f);
  EXPECT_NEAR(hit.point.x, 300.0f, 0.01f);
  EXPECT_NEAR(hit.point.y, 100.0f, 0.5f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
  // Too short a ray misses; a segment sees the box between its ends only.
  EXPECT_FALSE(RaycastClosestHit(D3DXVECTOR3(300, 500, 0), kDown, 390, hit, ~0u, kRayAllShapes));
  EXPECT_TRUE(SegmentBlocked(D3DXVECTOR3(300, 500, 0), D3DXVECTOR3(300, 50, 0), kRayAllShapes, ~0u));
  EXPECT_FALSE(SegmentBlocked(D3DXVECTOR3(300, 500, 0), D3DXVECTOR3(300, 150, 0), kRayAllShapes, ~0u));
  EXPECT_TRUE(RaycastAny(D3DXVECTOR3(0, 50, 0), D3DXVECTOR3(1, 0, 0), 250, ~0u, kRayAllShapes));
  EXPECT_FALSE(RaycastAny(D3DXVECTOR3(0, 50, 0), D3DXVECTOR3(1, 0, 0), 150, ~0u, kRayAllShapes));
}

TEST_F(RaycastTest, GroupMasksAndShapeTypesPassThrough) {
  ASSERT_NE(StaticBox(NxVec3(0, 0, 0), NxVec3(1, 1, 1), 0, 5), nullptr);
  const D3DXVECTOR3 above(0, 500, 0);
  EXPECT_TRUE(RaycastAny(above, kDown, 1000, 1u << 5, kRayAllShapes));
  EXPECT_FALSE(RaycastAny(above, kDown, 1000, ~(1u << 5), kRayAllShapes));
  EXPECT_TRUE(RaycastAny(above, kDown, 1000, ~0u, NX_STATIC_SHAPES));
  EXPECT_FALSE(RaycastAny(above, kDown, 1000, ~0u, NX_DYNAMIC_SHAPES));
}

TEST_F(RaycastTest, CountersAndTheOffSwitch) {
  ASSERT_NE(StaticBox(NxVec3(0, 0, 0), NxVec3(1, 1, 1)), nullptr);
  const D3DXVECTOR3 above(0, 500, 0);
  NxRaycastHit sdkHit;
  // A closest query with no length is not asked and not counted.
  EXPECT_EQ(RaycastClosest(above, kDown, 0, sdkHit, ~0u, kRayAllShapes), nullptr);
  EXPECT_EQ(Closest(), 0u);
  // An any-hit query with no length is still asked and counted.
  EXPECT_FALSE(RaycastAny(above, kDown, 0, ~0u, kRayAllShapes));
  EXPECT_EQ(Any(), 1u);
  EXPECT_NE(RaycastClosest(above, kDown, 1000, sdkHit, ~0u, kRayAllShapes), nullptr);
  EXPECT_EQ(Closest(), 1u);
  // Segment tests share the any-hit counter; a zero-length one is asked too.
  EXPECT_FALSE(SegmentBlocked(above, above, kRayAllShapes, ~0u));
  EXPECT_EQ(Any(), 2u);

  physics->world->m_raycastsDisabled = true;
  PhysicsRayHit hit;
  EXPECT_EQ(RaycastClosest(above, kDown, 1000, sdkHit, ~0u, kRayAllShapes), nullptr);
  EXPECT_FALSE(RaycastAny(above, kDown, 1000, ~0u, kRayAllShapes));
  EXPECT_FALSE(SegmentBlocked(above, D3DXVECTOR3(0, -500, 0), kRayAllShapes, ~0u));
  EXPECT_FALSE(RaycastClosestHit(above, kDown, 1000, hit, ~0u, kRayAllShapes));
  EXPECT_EQ(Closest(), 1u);
  EXPECT_EQ(Any(), 2u);
}

// What the hit record names by the actor group of the hit actor.
TEST_F(RaycastTest, OwnerAndSurfaceMaterialByActorGroup) {
  GameObject body;
  body.objIndex = 12;
  body.surface = 33;
  MapModelActorRecord placed;
  placed.index = 4;
  struct Case {
    const char* name;
    NxActorGroup group;
    void* userData;
    bool hits;
    int32_t owner, material;
  } cases[] = {
      {"game body", kActorGroupGameBody, &body, true, 12, 33},
      {"ragdoll body", kActorGroupRagdoll, &body, true, 12, 33},
      {"placed map model", kActorGroupMapModel, &placed, true, 4, -1},
      {"game body without owner", kActorGroupGameBody, nullptr, false, 0, 0},
      {"map model without record", kActorGroupMapModel, nullptr, false, 0, 0},
      {"terrain without part", kActorGroupTerrain, nullptr, false, 0, 0},
      {"volume body", kActorGroupVolumeBody19, &body, true, -1, -1},
  };
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NxActor* actor = StaticBox(NxVec3(x, 0, 0), NxVec3(0.5f, 0.5f, 0.5f), c.group);
    ASSERT_NE(actor, nullptr);
    actor->userData = c.userData;
    PhysicsRayHit hit;
    const bool hits =
        RaycastClosestHit(D3DXVECTOR3(x * 100, 300, 0), kDown, 1000, hit, ~0u, kRayAllShapes);
    EXPECT_EQ(hits, c.hits);
    if (hits) {
      EXPECT_EQ(hit.owner, c.owner);
      EXPECT_EQ(hit.gameMaterial, c.material);
      EXPECT_EQ(hit.faceTag, -1);
      EXPECT_EQ(hit.actorGroup, c.group);
    }
    x += 5;
  }
}

// A terrain hit whose triangle lies beyond the part's count still hits, with
// no material, tag or owner.
TEST_F(RaycastTest, ATerrainFaceBeyondThePartCountHasNoMaterial) {
  MapBuilder b(LevelMaps[0]);
  const uint16_t m = b.AddMaterial(false, 0, 21, 0, 99);
  b.AddFloor(b.AddMesh(), 0, 0, 200, 200, 0, m);
  physics->BuildTerrain();
  ASSERT_EQ(physics->Terrain().Parts().size(), 1u);
  TriangleMeshData& part = *physics->Terrain().Parts()[0];
  ASSERT_EQ(part.triangleCount, 2u);
  // Find a point over each triangle; the second stops being listed.
  PhysicsRayHit first, second;
  ASSERT_TRUE(RaycastClosestHit(D3DXVECTOR3(20, 100, 20), kDown, 500, first, 1, kRayAllShapes));
  ASSERT_TRUE(RaycastClosestHit(D3DXVECTOR3(180, 100, 180), kDown, 500, second, 1, kRayAllShapes));
  ASSERT_NE(first.faceIndex, second.faceIndex);
  EXPECT_EQ(first.gameMaterial, 21);
  EXPECT_EQ(second.faceTag, 99);
  const float far[2][3] = {{20, 100, 20}, {180, 100, 180}};
  const int beyond = first.faceIndex == 1 ? 0 : 1;
  part.triangleCount = 1;
  PhysicsRayHit hit;
  ASSERT_TRUE(RaycastClosestHit(D3DXVECTOR3(far[beyond]), kDown, 500, hit, 1, kRayAllShapes));
  EXPECT_EQ(hit.gameMaterial, -1);
  EXPECT_EQ(hit.faceTag, -1);
  EXPECT_EQ(hit.owner, -1);
  part.triangleCount = 2;
}

TEST_F(RaycastTest, WithoutAWorldNothingIsHit) {
  physics.reset();
  PhysicsRayHit hit;
  NxRaycastHit sdkHit;
  EXPECT_FALSE(RaycastClosestHit(D3DXVECTOR3(0, 100, 0), kDown, 500, hit, ~0u, kRayAllShapes));
  EXPECT_EQ(RaycastClosest(D3DXVECTOR3(0, 100, 0), kDown, 500, sdkHit, ~0u, kRayAllShapes), nullptr);
  EXPECT_FALSE(RaycastAny(D3DXVECTOR3(0, 100, 0), kDown, 500, ~0u, kRayAllShapes));
  EXPECT_FALSE(SegmentBlocked(D3DXVECTOR3(0, 100, 0), D3DXVECTOR3(0, -100, 0), kRayAllShapes, ~0u));
}

}  // namespace
