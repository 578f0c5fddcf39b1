// Rays that start a few centimetres before a shape's face, as a shot's step in
// one frame does: every ray cast of the physics world finds the face when the
// ray reaches it, at the right distance, and misses when it stops short.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PhysX/Raycasts.h"
#include "PhysicsLevelFixture.h"
#include "platform/physx/physx_testing.h"

using namespace physicslevel;

namespace {

class ShortRayTest : public PhysicsLevelTest {
 protected:
  // A static convex hull of a cube whose collision surface (the hull grown
  // by its skin) lies `half` metres from its centre.
  NxActor* StaticHullCube(const NxVec3& position, float half, float skin) {
    const float h = half - skin;
    float pts[8][3];
    for (int i = 0; i < 8; ++i) {
      pts[i][0] = (i & 1) ? h : -h;
      pts[i][1] = (i & 2) ? h : -h;
      pts[i][2] = (i & 4) ? h : -h;
    }
    NxConvexShapeDesc convex;
    convex.meshData = physx_testing::CookConvexHull(Sdk(), &pts[0][0], 8);
    if (!convex.meshData) return nullptr;
    convex.skinWidth = skin;
    NxActorDesc desc;
    desc.shapes.pushBack(&convex);
    desc.globalPose.t = position;
    return Scene().createActor(desc);
  }
};

// Directions towards a face (the -x face of a shape, rays going +x), straight
// on and slanted.
const D3DXVECTOR3 kDirections[] = {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(1, 0.3f, 0.2f), D3DXVECTOR3(1, -0.5f, 0.4f)};

TEST_F(ShortRayTest, RaysStartingJustBeforeAFaceFindIt) {
  ASSERT_TRUE(NxInitCooking());
  struct Shape {
    const char* name;
    float half;  // metres from the centre to each face
    bool hull;
  } shapes[] = {
      {"small box", 0.05f, false}, {"crate-sized box", 0.4f, false}, {"2 m box", 1.0f, false},
      {"10 m box", 5.0f, false},   {"crate-sized hull", 0.4f, true}, {"4 m hull", 2.0f, true},
  };
  // Centimetres from the ray's start to the face along the ray.
  const float gaps[] = {0.2f, 0.6f, 1.0f, 2.5f, 4.0f};
  float x = 0;
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    NxActor* actor = s.hull ? StaticHullCube(NxVec3(x, 0, 0), s.half, 0.025f)
                            : StaticBox(NxVec3(x, 0, 0), NxVec3(s.half, s.half, s.half));
    ASSERT_NE(actor, nullptr);
    const float face = (x - s.half) * 100.0f;  // centimetres
    for (D3DXVECTOR3 d : kDirections) {
      D3DXVec3Normalize(&d, &d);
      for (float gap : gaps) {
        SCOPED_TRACE("gap " + std::to_string(gap) + " cm, direction y " + std::to_string(d.y));
        // The entry point lies in the face, 40 % of the way off its centre.
        const D3DXVECTOR3 entry(face, 40.0f * s.half, -40.0f * s.half);
        const D3DXVECTOR3 start = entry - d * gap;
        PhysicsRayHit hit;
        // A step of a few centimetres, and one of a metre.
        for (float length : {gap + 1.5f, gap + 100.0f}) {
          const bool found = RaycastClosestHit(start, d, length, hit, ~0u, kRayAllShapes);
          EXPECT_TRUE(found) << "length " << length;
          if (found) {
            EXPECT_NEAR(hit.distance, gap, 0.05f);
            EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
          }
          EXPECT_TRUE(RaycastAny(start, d, length, ~0u, kRayAllShapes));
          EXPECT_TRUE(SegmentBlocked(start, start + d * length, kRayAllShapes, ~0u));
        }
        // Stopping short of the face misses.
        EXPECT_FALSE(RaycastClosestHit(start, d, gap * 0.5f, hit, ~0u, kRayAllShapes));
        EXPECT_FALSE(SegmentBlocked(start, start + d * (gap * 0.5f), kRayAllShapes, ~0u));
      }
    }
    x += 30.0f;
  }
  NxCloseCooking();
}

// A ray that starts inside a shape is not stopped by it (a person's own hit
// box around the eye, a shot's step beginning past a face), near the face
// and deep inside alike; the far shape beyond is found.
TEST_F(ShortRayTest, RaysStartingInsideAShapePassOut) {
  ASSERT_NE(StaticBox(NxVec3(0, 0, 0), NxVec3(0.4f, 0.4f, 0.4f)), nullptr);
  ASSERT_NE(StaticBox(NxVec3(3, 0, 0), NxVec3(0.5f, 0.5f, 0.5f)), nullptr);
  const D3DXVECTOR3 kX(1, 0, 0);
  for (float inside : {0.5f, 2.0f, 40.0f, 79.5f}) {
    SCOPED_TRACE("cm inside " + std::to_string(inside));
    const D3DXVECTOR3 start(-40.0f + inside, 10, 5);
    PhysicsRayHit hit;
    EXPECT_FALSE(RaycastClosestHit(start, kX, 100.0f, hit, ~0u, kRayAllShapes));
    ASSERT_TRUE(RaycastClosestHit(start, kX, 1000.0f, hit, ~0u, kRayAllShapes));
    EXPECT_NEAR(hit.point.x, 250.0f, 0.05f);
  }
}

}  // namespace
