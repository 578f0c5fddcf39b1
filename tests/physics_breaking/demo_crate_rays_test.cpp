// The demo level's crate met by rays that start a few centimetres before its
// faces, as a shot's step in one frame does: each face is found at its
// distance; a ray that stops short of it, or starts inside the crate, is not
// stopped by the crate.
#include <cmath>
#include <string>

#include "DemoCrateWorld.h"
#include "PhysX/DynamicBody.h"
#include "PhysX/Raycasts.h"

TEST_F(DemoCrateWorldTest, RaysStartingJustBeforeTheCratesFacesFindThem) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  ASSERT_NE(world->FindBodyOfRow(0), nullptr);
  NxActor* crate = GameBodies[0].actor;
  ASSERT_NE(crate, nullptr);
  NxBounds3 bounds;
  crate->getShapes()[0]->getWorldBounds(bounds);
  // Centimetres: the crate's centre and half size.
  const NxVec3 c = (bounds.min + bounds.max) * 50.0f, half = (bounds.max - bounds.min) * 50.0f;
  ASSERT_GT(half.x, 30.0f) << "the crate is about 80 cm across";
  const D3DXVECTOR3 centre(c.x, c.y, c.z);
  // The crate's own faces: the four sides and the top (the bottom rests on
  // the floor), entered 30 % of the way off each face's centre.
  const D3DXVECTOR3 inward[] = {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(-1, 0, 0), D3DXVECTOR3(0, 0, 1),
                                D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0, -1, 0)};
  for (const D3DXVECTOR3& in : inward) {
    const float depth = std::fabs(in.x) * half.x + std::fabs(in.y) * half.y + std::fabs(in.z) * half.z;
    // Along the face, off its centre.
    const D3DXVECTOR3 along((1 - std::fabs(in.x)) * 0.3f * half.x, (1 - std::fabs(in.y)) * 0.3f * half.y,
                            (1 - std::fabs(in.z)) * 0.3f * half.z);
    const D3DXVECTOR3 entry = centre - in * depth + along;
    for (float gap : {0.5f, 2.0f, 3.5f}) {
      SCOPED_TRACE("face (" + std::to_string(in.x) + "," + std::to_string(in.y) + "," + std::to_string(in.z) +
                   "), gap " + std::to_string(gap) + " cm");
      const D3DXVECTOR3 start = entry - in * gap;
      PhysicsRayHit hit;
      // A shot's step of five centimetres.
      const bool found = RaycastClosestHit(start, in, 5.0f, hit, ~0u, kRayAllShapes);
      EXPECT_TRUE(found);
      if (found) {
        EXPECT_EQ(hit.actorGroup, kActorGroupGameBody);
        EXPECT_NEAR(hit.distance, gap, 0.3f);
      }
      EXPECT_TRUE(SegmentBlocked(start, start + in * 5.0f, kRayAllShapes, ~0u));
      EXPECT_FALSE(SegmentBlocked(start, start + in * (gap * 0.5f), kRayAllShapes, ~0u));
    }
    // From just inside the face outwards: the crate does not stop it.
    PhysicsRayHit hit;
    const bool out = RaycastClosestHit(entry + in * 2.0f, -in, 20.0f, hit, ~0u, kRayAllShapes);
    EXPECT_FALSE(out && hit.actorGroup == kActorGroupGameBody);
  }
}
