// Shapes from model colliders, convex and triangle cooking of model faces,
// static actors of placed map models, actor copies, CCD skeletons and the
// actor and shape helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/bodies/ActorShapeUtils.h"
#include "physics/level/LevelPhysics.h"
#include "physics/Physics.h"
#include "physics/PhysXUtils.h"
#include "physics/Raycasts.h"
#include "PhysicsLevelFixture.h"

using namespace physicslevel;

namespace {

constexpr float kSkin = 0.0025f;

// A collider slot: kind 0 box, 1 cylinder, 2 capsule, 3 sphere.
ModelCollider Collider(uint8_t kind, V3 half = {10, 20, 30}, float radius = 10, float height = 50) {
  ModelCollider c;
  c.Enabled = 1;
  c.Kind = kind;
  for (int i = 0; i < 3; ++i) c.HalfSize[i] = half[i];
  c.Radius = radius;
  c.Height = height;
  return c;
}

// A model record with the given colliders, registered and loaded; its index.
int ColliderModel(const char* name, const std::vector<ModelCollider>& colliders, int32_t kind = 0,
                  int32_t material = 3) {
  ::ModelRecord r;
  std::snprintf(r.Name, sizeof r.Name, "%s", name);
  for (size_t i = 0; i < colliders.size(); ++i) r.Colliders[i] = colliders[i];
  r.ColliderCount = uint32_t(colliders.size());
  r.ModelKind = kind;
  r.MaterialId = material;
  RegisterSceneModel(name, r);
  return LoadModel(name, 0, 0, 0);
}

// A model whose faces are the twelve triangles of a cube of half size h.
int CubeModel(const char* name, float h, int32_t material = 3) {
  ::ModelRecord r;
  std::snprintf(r.Name, sizeof r.Name, "%s", name);
  for (int i = 0; i < 8; ++i) {
    r.Positions.insert(r.Positions.end(), {i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h, 1.0f});
  }
  r.Triangles = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
  r.VertexCount = r.VertexSlots = 8;
  r.FaceCount = 12;
  r.MaterialId = material;
  RegisterSceneModel(name, r);
  return LoadModel(name, 0, 0, 0);
}

// A model of three vertices and one face with the given corners.
int TriangleModel(const char* name, std::vector<uint16_t> corners) {
  ::ModelRecord r;
  std::snprintf(r.Name, sizeof r.Name, "%s", name);
  r.Positions = {0, 0, 0, 1, 100, 0, 0, 1, 0, 0, 100, 1};
  r.Triangles = std::move(corners);
  r.VertexCount = r.VertexSlots = 3;
  r.FaceCount = 1;
  RegisterSceneModel(name, r);
  return LoadModel(name, 0, 0, 0);
}

class CollidersTest : public PhysicsLevelTest {
 protected:
  void TearDown() override {
    ReleaseShapeDescs(desc);
    PhysicsLevelTest::TearDown();
  }
  NxActorDesc desc;
  const float unit[3] = {1, 1, 1};
};

TEST_F(CollidersTest, CollidersBecomePaddedShapesInMetres) {
  ModelCollider box = Collider(0);
  box.Centre[1] = 100;
  box.HasMaterial = 1;
  box.Material = 9;
  const int model = ColliderModel("models/a.msh", {box, Collider(2), Collider(3)});
  const float scale[3] = {2, 1, 1};
  ASSERT_TRUE(BuildShapeDescsFromColliders(model, scale, desc));
  ASSERT_EQ(desc.shapes.size(), 3u);
  auto* b = static_cast<NxBoxShapeDesc*>(desc.shapes[0]);
  ASSERT_EQ(b->getType(), NX_SHAPE_BOX);
  EXPECT_FLOAT_EQ(b->dimensions.x, 0.2f + kSkin);
  EXPECT_FLOAT_EQ(b->dimensions.y, 0.2f + kSkin);
  EXPECT_FLOAT_EQ(b->dimensions.z, 0.3f + kSkin);
  EXPECT_FLOAT_EQ(b->localPose.t.y, 1.0f);
  EXPECT_EQ(b->materialIndex, 9);
  auto* capsule = static_cast<NxCapsuleShapeDesc*>(desc.shapes[1]);
  ASSERT_EQ(capsule->getType(), NX_SHAPE_CAPSULE);
  EXPECT_FLOAT_EQ(capsule->radius, 0.2f + kSkin);
  EXPECT_FLOAT_EQ(capsule->height, 0.5f + kSkin);
  EXPECT_EQ(capsule->materialIndex, 3);  // the model's surface material
  // The capsule's pitch is turned by -pi/2: its axis lies along z.
  EXPECT_NEAR(std::fabs(capsule->localPose.M.getColumn(1).z), 1.0f, 1e-5f);
  ASSERT_EQ(desc.shapes[2]->getType(), NX_SHAPE_SPHERE);
  EXPECT_EQ(desc.shapes[2]->shapeFlags & NX_SF_DISABLE_RAYCASTING, 0u);
}

struct SkipCase {
  const char* name;
  ModelCollider collider;
  int32_t modelKind;
  size_t shapes;     // shapes made from {collider, box}
  const char* logged;  // a log row it writes, or null
};

TEST_F(CollidersTest, SkippedCollidersCostOnlyTheirOwnShape) {
  ModelCollider material12 = Collider(0), material26 = Collider(3), disabled = Collider(0), odd = Collider(7);
  material12.HasMaterial = 1;
  material12.Material = 12;
  material26.HasMaterial = 1;
  material26.Material = 26;
  disabled.Enabled = 0;
  const SkipCase cases[] = {
      {"cylinder", Collider(1), 0, 1, "Cylindrical collider not support in PhysX [models/skip.msh]"},
      {"material 12", material12, 0, 1, nullptr},
      {"material 26", material26, 0, 1, nullptr},
      {"empty slot", disabled, 0, 1, nullptr},
      {"unknown kind", odd, 0, 1, nullptr},
      // A zero size passes with the skin width as its size.
      {"flat box", Collider(0, {0, 20, 30}), 0, 2, nullptr},
      {"zero sphere", Collider(3, {0, 0, 0}, 0), 0, 2, nullptr},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSceneModels();
    ReleaseShapeDescs(desc);
    const int model = ColliderModel("models/skip.msh", {c.collider, Collider(0)}, c.modelKind);
    ASSERT_TRUE(BuildShapeDescsFromColliders(model, unit, desc));
    EXPECT_EQ(desc.shapes.size(), c.shapes);
    if (c.logged) {
      EXPECT_NE(Log().find(c.logged), std::string::npos);
    }
  }
  EXPECT_EQ(Count(Log(), "Cylindrical collider"), 1u);
}

TEST_F(CollidersTest, ModelKind21SpheresNeitherCollideNorStopRays) {
  const int model = ColliderModel("models/ghost.msh", {Collider(3), Collider(0), Collider(2)}, kGhostSphereModelKind);
  ASSERT_TRUE(BuildShapeDescsFromColliders(model, unit, desc));
  ASSERT_EQ(desc.shapes.size(), 3u);
  const NxU32 ghost = NX_SF_DISABLE_COLLISION | NX_SF_DISABLE_RAYCASTING | NX_SF_DISABLE_RESPONSE;
  EXPECT_EQ(desc.shapes[0]->shapeFlags & ghost, ghost);
  EXPECT_EQ(desc.shapes[1]->shapeFlags & ghost, 0u);
  EXPECT_EQ(desc.shapes[2]->shapeFlags & ghost, 0u);
}

TEST_F(CollidersTest, TheLastOfSixtyFourSlotsNeverBecomesAShape) {
  const int model = ColliderModel("models/full.msh", std::vector<ModelCollider>(64, Collider(0)));
  ASSERT_TRUE(BuildShapeDescsFromColliders(model, unit, desc));
  EXPECT_EQ(desc.shapes.size(), 63u);
  ReleaseShapeDescs(desc);
  EXPECT_FALSE(BuildShapeDescsFromColliders(-1, unit, desc));
  // A model whose colliders all drop out makes no actor descriptor.
  const int none = ColliderModel("models/none.msh", {Collider(1)});
  EXPECT_FALSE(BuildShapeDescsFromColliders(none, unit, desc));
}

TEST_F(CollidersTest, ConvexCookingOfModelFaces) {
  const int cube = CubeModel("models/cube.msh", 50);
  NxConvexShapeDesc convex;
  ASSERT_TRUE(CookModelMesh(cube, unit, convex, true));
  ASSERT_NE(convex.meshData, nullptr);
  EXPECT_NE(Log().find("Trying create convex mesh with [36] vetrices by [models/cube.msh]"), std::string::npos);
  // The convex source is freed once cooked, never listed with the level.
  EXPECT_TRUE(physics->Terrain().Sources().empty());
  // A body of the cooked hull stands on a box 1 m wide.
  NxBodyDesc body;
  NxActorDesc actor;
  actor.shapes.pushBack(&convex);
  actor.body = &body;
  actor.density = 1;
  EXPECT_NE(Scene().createActor(actor), nullptr);

  // One triangle is no hull: both notices, then the failure.
  NxConvexShapeDesc flat;
  EXPECT_FALSE(CookModelMesh(TriangleModel("models/tri.msh", {0, 1, 2}), unit, flat, true));
  const std::string log = Log();
  EXPECT_EQ(Count(log, "Max limit of 32 vertices for hardware rigid bodies"), 2u);
  EXPECT_NE(log.find("Trying create convex mesh with [3] vetrices by [models/tri.msh]"), std::string::npos);
  EXPECT_NE(log.find("NxCookConvexMesh failed"), std::string::npos);
}

TEST_F(CollidersTest, TriangleCookingKeepsItsSourceWithTheLevel) {
  const int cube = CubeModel("models/room.msh", 200, 7);
  NxTriangleMeshShapeDesc mesh;
  const float scale[3] = {1, 0.5f, 1};
  ASSERT_TRUE(CookModelMesh(cube, scale, mesh, false));
  ASSERT_NE(mesh.meshData, nullptr);
  ASSERT_EQ(physics->Terrain().Sources().size(), 1u);
  const TriangleMeshData& source = *physics->Terrain().Sources()[0];
  EXPECT_EQ(source.triangleCount, 12u);
  EXPECT_EQ(source.vertexCount, 36u);
  // Every triangle has the physics material of the model's surface material.
  for (uint16_t m : source.materials) EXPECT_EQ(m, physics->world->m_materialIndices[7]);
  // The first triangle is the first face with its corners reversed: 3, 1, 0.
  EXPECT_FLOAT_EQ(source.vertices[0], 2.0f);
  EXPECT_FLOAT_EQ(source.vertices[1], 1.0f);

  // A face naming a vertex the model does not have cooks nothing.
  NxTriangleMeshShapeDesc none;
  EXPECT_FALSE(CookModelMesh(TriangleModel("models/bad.msh", {0, 1, 9}), unit, none, false));
  EXPECT_EQ(none.meshData, nullptr);
}

TEST_F(CollidersTest, TheCollisionMeshComesFirst) {
  const int cube = CubeModel("models/hull.msh", 100);
  ::ModelRecord r;
  std::snprintf(r.Name, sizeof r.Name, "models/withmesh.msh");
  r.Colliders[0] = Collider(3);
  r.ColliderCount = 1;
  r.HasCollisionModel = 1;
  r.MaterialId = 5;
  RegisterSceneModel("models/withmesh.msh", r);
  const int model = LoadModel("models/withmesh.msh", 0, 0, 0);
  GetModel(model)->CollisionModelIndex = cube;
  ASSERT_TRUE(BuildShapeDescsFromColliders(model, unit, desc));
  ASSERT_EQ(desc.shapes.size(), 2u);
  EXPECT_EQ(desc.shapes[0]->getType(), NX_SHAPE_MESH);
  EXPECT_EQ(desc.shapes[0]->materialIndex, 5);
  EXPECT_EQ(desc.shapes[1]->getType(), NX_SHAPE_SPHERE);
}

TEST_F(CollidersTest, StaticActorsOfPlacedMapModels) {
  const int model = ColliderModel("models/crate.msh", {Collider(0, {50, 50, 50})});
  LevelMap& map = LevelMaps[0];
  map.mapModels.resize(3);
  // Instance 1: scaled 2x along x, turned 90 degrees about y, at (1000, 0, 0).
  D3DXMATRIX scaleM, turn, world;
  D3DXMatrixScaling(&scaleM, 2, 1, 1);
  D3DXMatrixRotationY(&turn, float(M_PI / 2));
  world = scaleM * turn;
  world._41 = 1000;
  for (int i = 0; i < 3; ++i) map.mapModels[i].stored.modelIndex = model;
  map.mapModels[2].stored.modelIndex = -1;
  std::memcpy(map.mapModels[1].stored.world, &world, sizeof world);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  std::memcpy(map.mapModels[0].stored.world, &identity, sizeof identity);

  EXPECT_FALSE(CreateMapModelStaticActor(2, false, desc, true));
  ASSERT_TRUE(CreateMapModelStaticActor(1, false, desc, true));
  MapModelActorRecord* record = FindMapModelActorRecord(1);
  ASSERT_NE(record, nullptr);
  EXPECT_NEAR(record->scale[0], 2.0f, 1e-5f);
  EXPECT_NEAR(record->scale[1], 1.0f, 1e-5f);
  NxActor* actor = record->actor;
  ASSERT_NE(actor, nullptr);
  EXPECT_STREQ(actor->getName(), "StaticType0");
  EXPECT_EQ(actor->getGroup(), kActorGroupMapModel);
  EXPECT_FALSE(actor->isDynamic());
  EXPECT_EQ(actor->getShapes()[0]->getGroup(), 1);
  EXPECT_EQ(actor->userData, record);
  // The box is 2 m long along the instance's x, which the turn lays along z.
  PhysicsRayHit hit;
  ASSERT_TRUE(RaycastClosestHit(D3DXVECTOR3(1000, 0, -500), D3DXVECTOR3(0, 0, 1), 1000, hit, ~0u, kRayAllShapes));
  EXPECT_NEAR(hit.point.z, -100.0f, 0.5f);
  EXPECT_EQ(hit.owner, 1);

  // A second copy from the same descriptor, as the caller passes it.
  ASSERT_TRUE(CreateMapModelStaticActor(1, true, desc, false));
  EXPECT_EQ(record->actor, actor);  // the instance keeps the first
  EXPECT_EQ(Scene().getNbActors(), 2u);
  NxActor* second = Scene().getActors()[1];
  EXPECT_STREQ(second->getName(), "StaticType1");
  EXPECT_NEAR(second->getGlobalPosition().x, 10.0f, 1e-4f);
}

TEST_F(CollidersTest, CloneActorCopiesShapesAndBody) {
  NxActor* fixed = StaticBox(NxVec3(0, 5, 0), NxVec3(1, 2, 3));
  NxActor* moving = DynamicBox(NxVec3(0, 10, 0), NxVec3(0.5f, 0.5f, 0.5f));
  ASSERT_NE(fixed, nullptr);
  ASSERT_NE(moving, nullptr);
  EXPECT_EQ(CloneActor(nullptr, 0), nullptr);
  struct Case {
    NxActor* source;
    int mode;
    bool dynamic, kinematic;
  } cases[] = {{moving, 0, true, false}, {moving, 1, true, true}, {moving, 2, false, false},
               {fixed, 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    NxActor* copy = CloneActor(c.source, c.mode);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->isDynamic(), c.dynamic);
    if (c.dynamic) {
      EXPECT_EQ(copy->readBodyFlag(NX_BF_KINEMATIC), c.kinematic);
      EXPECT_NEAR(copy->getMass(), c.source->getMass(), 1e-4f);
    }
    ASSERT_EQ(copy->getNbShapes(), 1u);
    EXPECT_TRUE(copy->getGlobalPosition().isZero());  // the caller places it
    Scene().releaseActor(*copy);
  }
}

// A skeleton made for an actor and given to all its shapes has one owner:
// it is released once and the SDK keeps none afterwards.
TEST_F(CollidersTest, ACcdSkeletonHasOneOwner) {
  EXPECT_EQ(CreateActorCCDSkeleton(nullptr), nullptr);
  NxActor* box = DynamicBox(NxVec3(0, 1, 0), NxVec3(1, 2, 3));
  ASSERT_NE(box, nullptr);
  const NxU32 before = Sdk().getNbCCDSkeletons();
  NxCCDSkeleton* skeleton = CreateActorCCDSkeleton(box);
  ASSERT_NE(skeleton, nullptr);
  EXPECT_EQ(Sdk().getNbCCDSkeletons(), before + 1);
  // A closed box of 5% of the actor's half extents.
  NxSimpleTriangleMesh mesh;
  ASSERT_TRUE(skeleton->saveToDesc(mesh));
  EXPECT_EQ(mesh.numVertices, 8u);
  EXPECT_EQ(mesh.numTriangles, 12u);
  const float* p = static_cast<const float*>(mesh.points);
  EXPECT_NEAR(p[0], 0.05f * 1, 1e-4f);
  EXPECT_NEAR(p[1], -0.05f * 2, 1e-4f);
  EXPECT_NEAR(p[2], -0.05f * 3, 1e-4f);

  SetActorShapesCCDSkeleton(box, skeleton);
  EXPECT_EQ(box->getShapes()[0]->getCCDSkeleton(), skeleton);
  SetActorShapesCCDSkeleton(box, nullptr);  // a null skeleton changes nothing
  EXPECT_EQ(box->getShapes()[0]->getCCDSkeleton(), skeleton);
  box->getShapes()[0]->setCCDSkeleton(nullptr);
  Sdk().releaseCCDSkeleton(*skeleton);
  EXPECT_EQ(Sdk().getNbCCDSkeletons(), before);

  // The world's list of body skeletons: a body releases its first shape's
  // skeleton when it goes, so clearing the list afterwards releases nothing
  // a second time.
  CcdSkeletonList& list = *physics->world->m_bodyCcdSkeletons;
  ASSERT_TRUE(list.Add(box, 0.9f, 8));
  NxCCDSkeleton* bodySkeleton = box->getShapes()[0]->getCCDSkeleton();
  ASSERT_NE(bodySkeleton, nullptr);
  EXPECT_EQ(Sdk().getNbCCDSkeletons(), before + 1);
  EXPECT_FALSE(list.Add(box, 0.9f, 8));  // the shape has one already
  Scene().releaseActor(*box);
  Sdk().releaseCCDSkeleton(*bodySkeleton);
  list.Clear();
  list.Clear();
  EXPECT_TRUE(list.records().empty());
  EXPECT_EQ(Sdk().getNbCCDSkeletons(), before);
}

TEST_F(CollidersTest, ShapeHelpers) {
  NxActor* one = StaticBox(NxVec3(0, 0, 0), NxVec3(1, 1, 1));
  ASSERT_NE(one, nullptr);
  NxShape* shape = one->getShapes()[0];
  SetActorShapeFlag(one, NX_SF_DISABLE_RAYCASTING, true, 1);  // beyond the count: nothing
  EXPECT_FALSE(shape->getFlag(NX_SF_DISABLE_RAYCASTING));
  SetActorShapeFlag(one, NX_SF_DISABLE_RAYCASTING, true, 0);
  EXPECT_TRUE(shape->getFlag(NX_SF_DISABLE_RAYCASTING));
  SetActorShapeFlag(one, NX_SF_DISABLE_RAYCASTING, false, -1);
  EXPECT_FALSE(shape->getFlag(NX_SF_DISABLE_RAYCASTING));
  SetActorShapesGroup(one, 17);
  EXPECT_EQ(shape->getGroup(), 17);
  shape->setMaterial(6);
  EXPECT_EQ(GetActorShapeMaterial(one, 0), 6);
  EXPECT_EQ(GetActorShapeMaterial(one, 1), 0);
  EXPECT_EQ(GetActorShapeMaterial(nullptr, 0), 0);

  // Joints with the actor at either end.
  NxActor* a = DynamicBox(NxVec3(0, 5, 0), NxVec3(0.5f, 0.5f, 0.5f));
  NxActor* b = DynamicBox(NxVec3(0, 7, 0), NxVec3(0.5f, 0.5f, 0.5f));
  NxFixedJointDesc ab, bWorld;
  ab.actor[0] = a;
  ab.actor[1] = b;
  bWorld.actor[0] = b;
  ASSERT_NE(Scene().createJoint(ab), nullptr);
  ASSERT_NE(Scene().createJoint(bWorld), nullptr);
  std::vector<NxJoint*> joints(5, nullptr);
  EXPECT_EQ(CollectActorJoints(nullptr, joints), 0);
  EXPECT_EQ(joints.size(), 5u);
  EXPECT_EQ(CollectActorJoints(a, joints), 1);
  EXPECT_EQ(CollectActorJoints(b, joints), 2);
  EXPECT_EQ(joints.size(), 2u);

  D3DXMATRIX m;
  D3DXMatrixScaling(&m, 2, 3, 4);
  m._41 = 7;
  D3DXVECTOR3 lengths;
  MatrixAxisLengths(m, lengths);
  EXPECT_FLOAT_EQ(lengths.x, 2);
  EXPECT_FLOAT_EQ(lengths.z, 4);
  NormalizeMatrixAxes(m);
  EXPECT_FLOAT_EQ(m._22, 1);
  EXPECT_FLOAT_EQ(m._41, 7);
}

}  // namespace
