// Mesh cooking of the physics layer: round trips and refused input.
#include <cmath>

#include "PhysxFixture.h"
#include "platform/physx/physx_testing.h"

namespace {

// Corners lie at -1 and 1 on each axis, so a body made from them rests with its origin one unit
// above its lowest face.
const float kCube[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

TEST_F(PhysxTest, TriangleMeshRoundTripKeepsPointsTrianglesAndMaterials) {
  const float points[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  const NxU32 tris[2][3] = {{0, 2, 1}, {1, 2, 3}};
  const NxU16 mats[2] = {5, 9};
  NxTriangleMeshDesc desc;
  desc.numVertices = 4;
  desc.numTriangles = 2;
  // Twelve bytes are three floats per point, and below, three NxU32 indices per triangle.
  desc.pointStrideBytes = 12;
  desc.triangleStrideBytes = 12;
  desc.points = points;
  desc.triangles = tris;
  // One NxU16 per triangle; both strides count bytes, not elements.
  desc.materialIndexStride = 2;
  desc.materialIndices = mats;
  TestMemoryStream stream;
  ASSERT_TRUE(NxCookTriangleMesh(desc, stream));
  NxTriangleMesh* mesh = sdk->createTriangleMesh(stream);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->getCount(0, NX_ARRAY_VERTICES), 4u);
  ASSERT_EQ(mesh->getCount(0, NX_ARRAY_TRIANGLES), 2u);
  const float* v = static_cast<const float*>(mesh->getBase(0, NX_ARRAY_VERTICES));
  // The comparison is exact and in order: cooking must not weld, reorder or round the points, or
  // callers' own indices would no longer match.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(v[i], (&points[0][0])[i]);
  const NxU32* t = static_cast<const NxU32*>(mesh->getBase(0, NX_ARRAY_TRIANGLES));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t[i], (&tris[0][0])[i]);
  EXPECT_EQ(mesh->getTriangleMaterial(0), 5);
  EXPECT_EQ(mesh->getTriangleMaterial(1), 9);
  // The mesh has triangles 0 and 1 only, so index 2 must give the 0xFFFF marker instead of reading
  // past the material table.
  EXPECT_EQ(mesh->getTriangleMaterial(2), 0xFFFF);
  EXPECT_EQ(sdk->getNbTriangleMeshes(), 1u);
  sdk->releaseTriangleMesh(*mesh);
  EXPECT_EQ(sdk->getNbTriangleMeshes(), 0u);
}

// Unindexed triangles (every three points one triangle), as level terrain
// is cooked.
TEST_F(PhysxTest, UnindexedTriangleMeshCooks) {
  // The same two triangles as in the indexed test, with the shared corners (1,0,0) and (0,0,1)
  // written out twice.
  const float points[6][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  NxTriangleMeshDesc desc;
  desc.numVertices = 6;
  // The triangle count is still given, as 6 points / 3, while the index pointer and its stride
  // keep their defaults.
  desc.numTriangles = 2;
  desc.pointStrideBytes = 12;
  desc.points = points;
  TestMemoryStream stream;
  ASSERT_TRUE(NxCookTriangleMesh(desc, stream));
  NxTriangleMesh* mesh = sdk->createTriangleMesh(stream);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->getCount(0, NX_ARRAY_TRIANGLES), 2u);
}

TEST_F(PhysxTest, ConvexMeshRoundTripGivesTheHullAndABody) {
  // The cube's corners plus an inner point that is not on the hull.
  std::vector<float> pts(&kCube[0][0], &kCube[0][0] + 24);
  // 24 floats plus these 3 make 27, which is the 9 points given to the cooker.
  pts.insert(pts.end(), {0.1f, 0.2f, 0.3f});
  NxConvexMeshDesc desc;
  desc.numVertices = 9;
  desc.pointStrideBytes = 12;
  desc.points = pts.data();
  desc.flags = NX_CF_COMPUTE_CONVEX;
  TestMemoryStream stream;
  ASSERT_TRUE(NxCookConvexMesh(desc, stream));
  NxConvexMesh* mesh = sdk->createConvexMesh(stream);
  ASSERT_NE(mesh, nullptr);
  // Nine points went in and eight come out, because the inner point is dropped from the hull.
  EXPECT_EQ(mesh->getCount(0, NX_ARRAY_VERTICES), 8u);

  ASSERT_NE(StaticPlane(), nullptr);
  NxActor* actor = DynamicHull(mesh, NxVec3(0, 3, 0), 1);
  ASSERT_NE(actor, nullptr);
  // The actor's shape counts as one user of the mesh; the pointer held by the test does not count.
  EXPECT_EQ(mesh->getReferenceCount(), 1u);
  Step(180);
  // Dropped from y = 3, the hull must come to rest with its lower face, one unit below the origin,
  // on the plane.
  EXPECT_NEAR(actor->getGlobalPosition().y, 1.0f, 0.06f);
}

// One way to spoil an otherwise valid mesh of 4 points and 2 triangles. A row should differ from
// 4, 2, false, false, 12 in one respect, so that a refusal can be traced to its cause; the empty
// row clears both counts.
struct BadCase {
  const char* name;
  NxU32 numVertices;
  NxU32 numTriangles;
  bool badIndex;
  bool nanPoint;
  NxU32 pointStride;
};

class BadTriangleMeshTest : public PhysxTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadTriangleMeshTest, IsRefusedAndWritesNothing) {
  const BadCase& c = GetParam();
  float points[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  NxU32 tris[2][3] = {{0, 2, 1}, {1, 2, 3}};
  // Valid indices are 0 to 3, so 4 is the smallest one out of range.
  if (c.badIndex) tris[1][2] = 4;
  if (c.nanPoint) points[2][1] = std::nanf("");
  NxTriangleMeshDesc desc;
  desc.numVertices = c.numVertices;
  desc.numTriangles = c.numTriangles;
  // A stride of 8 is less than the 12 bytes of one point, so neighbouring points would overlap.
  desc.pointStrideBytes = c.pointStride;
  desc.triangleStrideBytes = 12;
  // With no vertices the pointer is null as well, so the cooker has to check the count before it
  // reads a point.
  desc.points = c.numVertices ? points : nullptr;
  desc.triangles = tris;
  TestMemoryStream stream;
  EXPECT_FALSE(NxCookTriangleMesh(desc, stream)) << c.name;
  // All checks have to come before the first write, or a refused mesh would leave a partial stream
  // behind.
  EXPECT_TRUE(stream.bytes.empty()) << c.name;
  EXPECT_FALSE(output.errors.empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadTriangleMeshTest,
                         ::testing::Values(BadCase{"empty", 0, 0, false, false, 12},
                                           BadCase{"no triangles", 4, 0, false, false, 12},
                                           BadCase{"index out of range", 4, 2, true, false, 12},
                                           BadCase{"not finite", 4, 2, false, true, 12},
                                           BadCase{"short stride", 4, 2, false, false, 8}),
                         [](const ::testing::TestParamInfo<BadCase>& i) {
                           // Test names cannot hold spaces, so "index out of range" becomes
                           // "index_out_of_range". Names must stay unique after this change.
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

TEST_F(PhysxTest, FlatOrTooFewConvexPointsAreRefused) {
  // Every y is 0, so the points span a plane and enclose no volume.
  const float flat[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  NxConvexMeshDesc desc;
  desc.numVertices = 4;
  desc.pointStrideBytes = 12;
  desc.points = flat;
  desc.flags = NX_CF_COMPUTE_CONVEX;
  TestMemoryStream stream;
  EXPECT_FALSE(NxCookConvexMesh(desc, stream));
  // Two points cannot form a solid either. The stream is shared with the first attempt, so the one
  // check below covers both refusals.
  desc.numVertices = 2;
  EXPECT_FALSE(NxCookConvexMesh(desc, stream));
  EXPECT_TRUE(stream.bytes.empty());
}

TEST_F(PhysxTest, DamagedOrTruncatedStreamsMakeNoMesh) {
  float points[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  NxU32 tris[3] = {0, 2, 1};
  NxTriangleMeshDesc desc;
  desc.numVertices = 3;
  desc.numTriangles = 1;
  desc.pointStrideBytes = 12;
  desc.triangleStrideBytes = 12;
  desc.points = points;
  desc.triangles = tris;
  TestMemoryStream good;
  ASSERT_TRUE(NxCookTriangleMesh(desc, good));

  // The cuts leave nothing, the magic alone, the 20-byte header without any data, and everything
  // but the last byte.
  for (size_t cut : {size_t(0), size_t(4), size_t(20), good.bytes.size() - 1}) {
    TestMemoryStream s;
    s.bytes.assign(good.bytes.begin(), good.bytes.begin() + cut);
    EXPECT_EQ(sdk->createTriangleMesh(s), nullptr) << "cut at " << cut;
  }
  // A count far beyond the data, and an index changed to point past the
  // vertices (offsets: magic, version, counts, flag, 9 floats, indices).
  TestMemoryStream big = good;
  // Sets the low three bytes of the first count, giving 0x00FFFFFF or 16777215 elements. The
  // reader has to compare this with the bytes present before it allocates or copies.
  big.bytes[8] = 0xFF;
  big.bytes[9] = 0xFF;
  big.bytes[10] = 0xFF;
  EXPECT_EQ(sdk->createTriangleMesh(big), nullptr);
  TestMemoryStream badIndex = good;
  // The header takes 20 bytes and the 9 floats 36, so byte 56 starts the first index. It changes
  // from 0 to 7, while only 0 to 2 are valid.
  badIndex.bytes[20 + 36] = 7;
  EXPECT_EQ(sdk->createTriangleMesh(badIndex), nullptr);
  TestMemoryStream flipped = good;
  // Byte 24 belongs to the first point's y. The changed float is still finite and the counts and
  // indices still fit, so range checks alone would not notice this damage.
  flipped.bytes[24] ^= 0x40;
  EXPECT_EQ(sdk->createTriangleMesh(flipped), nullptr);
  // A triangle stream is not a convex mesh.
  TestMemoryStream again = good;
  EXPECT_EQ(sdk->createConvexMesh(again), nullptr);
  EXPECT_EQ(sdk->getNbTriangleMeshes(), 0u);
}

// A plain TEST without the fixture, because the live count below must not include the fixture's
// own SDK.
TEST(PhysxSdk, WrongVersionFailsAndProbeCreatesTheSdk) {
  NxSDKCreateError error = NXCE_NO_ERROR;
  EXPECT_EQ(NxCreatePhysicsSDK(0x02070000, nullptr, nullptr, NxPhysicsSDKDesc(), &error), nullptr);
  EXPECT_EQ(error, NXCE_WRONG_VERSION);
  // The same error variable still holds NXCE_WRONG_VERSION here, so a successful call has to reset
  // it.
  NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr, NxPhysicsSDKDesc(), &error);
  ASSERT_NE(sdk, nullptr);
  EXPECT_EQ(error, NXCE_NO_ERROR);
  EXPECT_TRUE(sdk->setParameter(NX_SKIN_WIDTH, 0.0025f));
  EXPECT_FLOAT_EQ(sdk->getParameter(NX_SKIN_WIDTH), 0.0025f);
  // Exactly one also shows that the refused call above left no SDK alive.
  EXPECT_EQ(physx_testing::LiveSdkCount(), 1);
  sdk->release();
  EXPECT_EQ(physx_testing::LiveSdkCount(), 0);
}

}  // namespace
