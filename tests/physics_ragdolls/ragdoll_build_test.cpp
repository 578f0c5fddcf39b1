// Building ragdoll rows on the physics layer: bodies, joints, sibling
// pairs, the shapes of each collider kind and the refused inputs.
#include <cmath>

#include "RagdollFixture.h"

namespace {

// With the bodies placed at the world origin, a shape's world position is simply its place in the
// bone record, turned from centimetres into metres.
constexpr float kPlace[3] = {0.0f, 0.0f, 0.0f};

// The doll at the origin; the spine's record gives a material and a bone factor.
rw::File DollAtOrigin() {
  rw::File f = DollFile(kPlace);
  f.joints[1].material = 3;
  f.joints[1].boneFactor = 0.5f;
  return f;
}

// Reads the body entry that the build writes back into the model's packed bone records. The bytes
// are copied out because nothing guarantees that the field is aligned for an int32_t.
int32_t StoredEntry(const ModelRecord* m, int bone) {
  int32_t v;
  std::memcpy(&v, m->BonePhysics.data() + size_t(bone) * kBonePhysicsRecordSize + bone_physics::kBodyEntry, 4);
  return v;
}

}  // namespace

TEST_F(RagdollTest, BuildMakesOneBodyPerMarkedBoneAndJointsToParents) {
  InstallPerson(Doll());
  WriteGameFile("models/doll.rgd", rw::Write(DollAtOrigin()));
  BuildPersonRagdoll(0, true);
  RagdollRecord& row = Row();
  ASSERT_EQ(row.bodyCount, 4u);
  // The file has four joint records, but bone 0 has no parent to be joined to, so four bodies give
  // three joints.
  EXPECT_EQ(row.jointCount, 3u);
  EXPECT_EQ(world->scene()->getNbJoints(), 3u);
  EXPECT_TRUE(PersonRagdollAvailable(0));
  EXPECT_NE(LogText().find("create ragdoll [models/doll.msh]"), std::string::npos);
  for (uint32_t e = 0; e < row.bodyCount; ++e) {
    SCOPED_TRACE(e);
    const RagdollBody& b = row.bodies[e];
    ASSERT_NE(b.actor, nullptr);
    EXPECT_EQ(b.used, 1);
    // Entry and bone number agree only because the doll's first four bones all carry bodies; other
    // code should go through boneIndex.
    EXPECT_EQ(b.boneIndex, int32_t(e));
    EXPECT_EQ(b.modelIndex, kModelSlot);
    EXPECT_EQ(StoredEntry(Model(), int(e)), int32_t(e));
    EXPECT_STREQ(b.actor->getName(), "ragdoll");
    EXPECT_EQ(b.actor->getGroup(), kActorGroupRagdoll);
    EXPECT_EQ(b.actor->getDominanceGroup(), 3);
    // A freshly built body is passive: kinematic, with collision and response off.
    // ActivatePersonRagdoll turns the last two on, and SetRagdollKinematic(0, false) hands the
    // body to the simulation.
    EXPECT_EQ(b.actor->getShapes()[0]->getGroup(), kCollisionGroupKinematicRagdoll);
    EXPECT_TRUE(b.actor->readActorFlag(NX_AF_DISABLE_COLLISION));
    EXPECT_TRUE(b.actor->readActorFlag(NX_AF_DISABLE_RESPONSE));
    EXPECT_TRUE(b.actor->readBodyFlag(NX_BF_KINEMATIC));
    EXPECT_NEAR(b.actor->getLinearDamping(), 2.5f, 1e-6f);
    // The actor's userData leads from a physics body back to its person and bone, and must be the
    // very link object the row holds.
    auto* link = static_cast<RagdollBodyLink*>(b.actor->userData);
    ASSERT_EQ(link, b.link);
    EXPECT_EQ(link->kind, 9);
    EXPECT_EQ(link->person, 0);
    EXPECT_EQ(link->bone, int32_t(e));
    EXPECT_EQ(link->modelName, "models/doll.msh");
    EXPECT_EQ(b.parentActor, e == 0 ? nullptr : row.bodies[0].actor);
  }
  EXPECT_EQ(row.bodies[1].link->material, 3);
  EXPECT_FLOAT_EQ(row.bodies[1].link->boneFactor, 0.5f);
  // The thigh's record sets no factor, so it keeps 1.0; the spine's 0.5 must not spill over to its
  // neighbours.
  EXPECT_FLOAT_EQ(row.bodies[2].link->boneFactor, 1.0f);
  // Masses are the records' masses; the shape sits at the record's place.
  EXPECT_NEAR(row.bodies[1].actor->getMass(), 8.0f, 1e-3f);
  // The spine's record puts the box at 115 cm, which is 1.15 m in the physics scene.
  EXPECT_NEAR(row.bodies[1].actor->getShapes()[0]->getGlobalPosition().y, 1.15f, 1e-4f);
  // The neck has no body and no entry written.
  EXPECT_EQ(StoredEntry(Model(), 4), -1);
}

// Bodies 1, 2 and 3 all hang from the pelvis, which makes three sibling pairs. The last one is
// asked for in reverse order, as the ignore flag belongs to the pair and not to a direction.
TEST_F(RagdollTest, SiblingsIgnoreEachOtherButNotTheirParent) {
  InstallPerson(Doll());
  WriteGameFile("models/doll.rgd", rw::Write(DollAtOrigin()));
  BuildPersonRagdoll(0, false);
  ASSERT_EQ(Row().bodyCount, 4u);
  NxScene& scene = *world->scene();
  NxActor* a[4];
  for (int i = 0; i < 4; ++i) a[i] = Row().bodies[size_t(i)].actor;
  EXPECT_EQ(scene.getActorPairFlags(*a[1], *a[2]) & NX_IGNORE_PAIR, NxU32(NX_IGNORE_PAIR));
  EXPECT_EQ(scene.getActorPairFlags(*a[1], *a[3]) & NX_IGNORE_PAIR, NxU32(NX_IGNORE_PAIR));
  EXPECT_EQ(scene.getActorPairFlags(*a[3], *a[2]) & NX_IGNORE_PAIR, NxU32(NX_IGNORE_PAIR));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(scene.getActorPairFlags(*a[0], *a[i]) & NX_IGNORE_PAIR, 0u) << i;
}

TEST_F(RagdollTest, MissingFileBuildsBodiesAtIdentityWithoutJoints) {
  InstallPerson(Doll());
  BuildPersonRagdoll(0, false);
  ASSERT_EQ(Row().bodyCount, 4u);
  EXPECT_EQ(Row().jointCount, 0u);
  EXPECT_NE(LogText().find(" not found ragdoll settings models/doll.rgd"), std::string::npos);
  // The thigh's 70 cm offset belongs to its shape, so the actor's own pose stays at zero when no
  // file supplies a place.
  const NxMat34 pose = Row().bodies[2].actor->getGlobalPose();
  EXPECT_NEAR(pose.t.magnitude(), 0.0f, 1e-6f);
  EXPECT_EQ(Row().bodies[2].link->material, 0);
  EXPECT_FLOAT_EQ(Row().bodies[2].link->boneFactor, 1.0f);
}

// Bone indices from the files: a ".rgd" record naming a bone the model does
// not have refuses the ragdoll; a parent index out of range or without a
// body gives no joint.
TEST_F(RagdollTest, BadBoneIndicesAreRefusedWithoutReadingOutside) {
  struct Case {
    const char* name;
    // Zero can stand for "none" because no case needs an extra record for bone 0.
    int rgdBone;      // bone of an extra ".rgd" record, 0 none
    int thighParent;  // parent index of the left thigh's record
    bool built;
    uint32_t joints;
    const char* logged;
  };
  // The two kinds of damage end differently: a bad record bone refuses the whole ragdoll, while a
  // bad parent costs only the left thigh's joint, so 3 joints become 2. Bone 4, the neck, exists
  // but has no body to join to.
  const Case cases[] = {
      {"record bone past the model", 5, 0, false, 0, "wrong bone index 5, ragdoll refused"},
      {"record bone negative", -4, 0, false, 0, "wrong bone index -4, ragdoll refused"},
      {"huge record bone", 0x7fffffff, 0, false, 0, "wrong bone index 2147483647"},
      {"parent past the model", 0, 1000, true, 2, nullptr},
      {"negative parent", 0, -7, true, 2, nullptr},
      {"parent without a body", 0, 4, true, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TestBone> bones = Doll();
    // Only the parent in the physics record changes; the skeleton's own parent stays 0.
    bones[2].physics.parent = c.thighParent;
    InstallPerson(bones);
    rw::File f = DollAtOrigin();
    // The bad record follows four good ones, which must not leave a partly built ragdoll behind.
    if (c.rgdBone != 0) f.joints.push_back(LimitedJoint(c.rgdBone, 0, 0, 0, kPlace));
    WriteGameFile("models/doll.rgd", rw::Write(f));
    BuildPersonRagdoll(0, false);
    EXPECT_EQ(Row().bodyCount > 0, c.built);
    EXPECT_EQ(PersonRagdollAvailable(0), c.built);
    EXPECT_EQ(Row().jointCount, c.joints);
    // The log grows over all cases, but each refused case uses its own bone number, so a match
    // cannot come from an earlier round.
    if (c.logged) {
      EXPECT_NE(LogText().find(c.logged), std::string::npos);
    }
    if (c.built) {
      EXPECT_EQ(Row().bodies[2].parentActor, nullptr);
    }
    // The row is released while its person and model still exist. InstallPerson overwrites the
    // table pointers, so without RemovePerson each round would leak the previous records.
    ReleaseRagdollRow(0);
    RemovePerson();
  }
  EXPECT_EQ(world->scene()->getNbJoints(), 0u);
}

TEST_F(RagdollTest, ShapesOfEachColliderKind) {
  ModelRecord model;
  model.file = "models/doll.msh";
  struct Case {
    const char* name;
    int kind;
    NxVec3 half;
    float radius, height;
    int type;  // expected shape type, -1 none
    float size;  // box x half extent, capsule/sphere radius
    const char* logged;
  };
  // Small sizes are raised to a minimum, zero sizes are refused: a box half extent of 0.01 becomes
  // 0.1 and a capsule radius of 0.01 becomes 0.05, but a box with y = 0 gives no shape.
  const Case cases[] = {
      {"box", 0, NxVec3(0.2f, 0.3f, 0.4f), 0, 0, NX_SHAPE_BOX, 0.2f, nullptr},
      {"tiny box raised", 0, NxVec3(0.01f, 0.3f, 0.4f), 0, 0, NX_SHAPE_BOX, 0.1f, nullptr},
      {"flat box", 0, NxVec3(0.2f, 0.0f, 0.4f), 0, 0, -1, 0, "Wrong box collider from [models/doll.msh] with x=0.2"},
      {"cylinder", 1, NxVec3(1, 1, 1), 1, 1, -1, 0, "Cylindrical collider not support in PhysX [models/doll.msh]"},
      {"capsule", 2, NxVec3(), 0.2f, 0.5f, NX_SHAPE_CAPSULE, 0.2f, nullptr},
      {"thin capsule raised", 2, NxVec3(), 0.01f, 0.5f, NX_SHAPE_CAPSULE, 0.05f, nullptr},
      {"capsule without height", 2, NxVec3(), 0.2f, 0.0f, -1, 0,
       "Wrong capsule collider from [models/doll.msh] with radius=0.2"},
      {"sphere", 3, NxVec3(), 0.3f, 0, NX_SHAPE_SPHERE, 0.3f, nullptr},
      {"sphere without radius", 3, NxVec3(), 0.0f, 0, -1, 0, "Wrong sphere collider from [models/doll.msh] with radius=0"},
      {"unknown kind", 9, NxVec3(1, 1, 1), 1, 1, -1, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The caller owns the returned description, so it is held here and freed at the end of each
    // round.
    std::unique_ptr<NxShapeDesc> shape(CreateRagdollShape(c.kind, &model, c.half, c.radius, c.height));
    if (c.logged) {
      EXPECT_NE(LogText().find(c.logged), std::string::npos);
    }
    if (c.type < 0) {
      EXPECT_EQ(shape, nullptr);
      continue;
    }
    ASSERT_NE(shape, nullptr);
    // This has to stop the test on a mismatch, since the casts below rely on the type.
    ASSERT_EQ(int(shape->getType()), c.type);
    float size = 0.0f;
    if (c.type == NX_SHAPE_BOX) size = static_cast<NxBoxShapeDesc&>(*shape).dimensions.x;
    if (c.type == NX_SHAPE_CAPSULE) size = static_cast<NxCapsuleShapeDesc&>(*shape).radius;
    if (c.type == NX_SHAPE_SPHERE) size = static_cast<NxSphereShapeDesc&>(*shape).radius;
    EXPECT_FLOAT_EQ(size, c.size);
  }
}

TEST_F(RagdollTest, CylinderBoneGetsNoBodyButKeepsItsEntry) {
  std::vector<TestBone> bones = Doll();
  // Radius and height are valid, so it is the collider kind alone that costs the bone its body.
  // The entry stays with a null actor, so code walking the bodies must check for that, and the
  // joint to the pelvis is dropped, leaving 2.
  bones[3].physics.collider = rw::kCylinder;
  bones[3].physics.radius = 5;
  bones[3].physics.height = 20;
  InstallPerson(bones);
  WriteGameFile("models/doll.rgd", rw::Write(DollAtOrigin()));
  BuildPersonRagdoll(0, false);
  ASSERT_EQ(Row().bodyCount, 4u);
  EXPECT_EQ(Row().bodies[3].actor, nullptr);
  EXPECT_EQ(Row().bodies[3].used, 0);
  EXPECT_EQ(Row().jointCount, 2u);
  EXPECT_NE(LogText().find("Cylindrical collider not support in PhysX"), std::string::npos);
}

TEST_F(RagdollTest, ModelWithoutMarkedBonesLeavesTheRowEmptyAndLogsNothing) {
  InstallPerson({{-1, rw::BonePhysics{}}, {0, rw::BonePhysics{}}});
  BuildPersonRagdoll(0, false);
  EXPECT_EQ(Row().bodyCount, 0u);
  EXPECT_EQ(LogText().find("create ragdoll"), std::string::npos);
}

TEST_F(RagdollTest, ReleaseClearsTheRowAndTheActiveState) {
  InstallPerson(Doll());
  WriteGameFile("models/doll.rgd", rw::Write(DollAtOrigin()));
  ActivatePersonRagdoll(0);
  ASSERT_EQ(PersonRagdollActive(0), 1);
  // Counted after activation has built the ragdoll, so the release must bring it down by exactly
  // the doll's four bodies; other actors in the scene stay.
  const NxU32 actorsWith = world->scene()->getNbActors();
  EXPECT_TRUE(ReleasePersonRagdoll(0));
  EXPECT_EQ(Row().bodyCount, 0u);
  EXPECT_TRUE(Row().bodies.empty());
  EXPECT_EQ(PersonRagdollActive(0), 0);
  EXPECT_EQ(world->scene()->getNbActors(), actorsWith - 4);
  EXPECT_EQ(world->scene()->getNbJoints(), 0u);
  // The row is already empty, so a second release does nothing and reports false.
  EXPECT_FALSE(ReleasePersonRagdoll(0));
  EXPECT_FALSE(ReleasePersonRagdoll(3));  // not below the person count
}

TEST_F(RagdollTest, LevelStartMarksOrFillsRows) {
  InstallPerson(Doll());
  WriteGameFile("models/doll.rgd", rw::Write(DollAtOrigin()));
  // With physics on, level start only marks the ragdoll as available; the bodies wait for a later
  // build, hence a count of 0.
  InitRagdolls();
  EXPECT_TRUE(PersonRagdollAvailable(0));
  EXPECT_EQ(Row().bodyCount, 0u);
  // With the physics switch off the row is filled without bodies.
  PhysicsEnabledFlag = 0;
  InitRagdolls();
  // Switched back on before the checks, so that teardown releases the world under the same setting
  // it was created with.
  PhysicsEnabledFlag = 1;
  EXPECT_EQ(Row().bodyCount, 4u);
  // The entries exist for all four marked bones, but there is no actor behind them and so nothing
  // to join.
  for (const RagdollBody& b : Row().bodies) EXPECT_EQ(b.actor, nullptr);
  EXPECT_EQ(Row().jointCount, 0u);
}
