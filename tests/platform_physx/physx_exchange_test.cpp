// The scene exchange: a collection saved to XML and instantiated again.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "PhysxFixture.h"
#include "platform/physx/physx_exchange.h"

namespace {

// Records what instantiation reports. Actors are found again by the string they were added with,
// so those strings must be distinct, as a repeated one replaces the earlier entry. The string must
// not be null, since it becomes a std::string key.
struct Notify : NXU::NXU_userNotify {
  std::map<std::string, NxActor*> actors;
  int joints = 0;
  int errors = 0;
  void NXU_notifyActor(NxActor* actor, const char* props) override { actors[props] = actor; }
  void NXU_notifyJoint(NxJoint*, const char*) override { ++joints; }
  void NXU_errorMessage(bool, const char*) override { ++errors; }
};

// The process id keeps test processes running side by side from overwriting each other's files.
// Within one process the same name gives the same path, so callers remove the file after use.
std::string TempFile(const char* name) {
  return std::string(::testing::TempDir()) + "/" + name + "_" + std::to_string(::getpid()) + ".xml";
}

TEST_F(PhysxTest, CollectionRoundTripRestoresActorsJointsAndProperties) {
  NxActor* box = DynamicBox(NxVec3(1, 4, 2), 0.5f, 2, 2);
  ASSERT_NE(box, nullptr);
  box->setName("crate");
  // No step runs between here and saving, so the velocity and pose must come back as set, not as
  // moved by the simulation.
  box->setLinearVelocity(NxVec3(1, 2, 3));
  NxMat34 tilted;
  tilted.M.rotY(0.5f);
  tilted.t = NxVec3(-2, 5, 0);
  // This replaces the position given at creation, so the pose expected after loading is this one.
  box->setGlobalPose(tilted);
  box->getShapes()[0]->setFlag(NX_SF_DISABLE_RAYCASTING, true);

  const float cube[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                            {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  NxConvexMeshDesc cd;
  cd.numVertices = 8;
  cd.pointStrideBytes = 12;
  cd.points = cube;
  cd.flags = NX_CF_COMPUTE_CONVEX;
  TestMemoryStream stream;
  ASSERT_TRUE(NxCookConvexMesh(cd, stream));
  NxActor* rock = DynamicHull(sdk->createConvexMesh(stream), NxVec3(5, 5, 5), 2);
  ASSERT_NE(rock, nullptr);

  NxRevoluteJointDesc hinge;
  // Both actors are set before the anchor and axis, because those helpers work out each actor's
  // local frame from its current pose. The order box, rock is checked again at the end.
  hinge.actor[0] = box;
  hinge.actor[1] = rock;
  hinge.setGlobalAnchor(NxVec3(2, 5, 2));
  hinge.setGlobalAxis(NxVec3(0, 0, 1));
  hinge.flags = NX_RJF_LIMIT_ENABLED;
  hinge.limit.low.value = -0.5f;
  hinge.limit.high.value = 0.7f;
  NxJoint* joint = scene->createJoint(hinge);
  ASSERT_NE(joint, nullptr);

  NXU::NxuPhysicsCollection* c = NXU::createCollection();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(NXU::addActor(*c, *box, "_castType_2_objType_1_objIndex_7"));
  EXPECT_TRUE(NXU::addActor(*c, *rock, "rock"));
  // The joint goes in after both of its actors; a joint whose actor is not in the collection is
  // refused.
  EXPECT_TRUE(NXU::addJoint(*c, *joint, "hinge"));
  const std::string file = TempFile("scene");
  ASSERT_TRUE(NXU::saveCollection(c, file.c_str(), NXU::FT_XML));
  // The binary format is refused, and the attempt must leave the XML file just written intact, as
  // it is loaded below.
  EXPECT_FALSE(NXU::saveCollection(c, file.c_str(), NXU::FT_BINARY));
  NXU::releaseCollection(c);

  // A fresh scene gets them back.
  NxSceneDesc sd;
  sd.gravity = NxVec3(0, -9.81f, 0);
  NxScene* other = sdk->createScene(sd);
  ASSERT_NE(other, nullptr);
  NXU::NxuPhysicsCollection* loaded = NXU::loadCollection(file.c_str(), NXU::FT_XML);
  ASSERT_NE(loaded, nullptr);
  Notify notify;
  EXPECT_TRUE(NXU::instantiateCollection(loaded, *sdk, other, nullptr, &notify));
  // Everything below is checked after this release, so the created actors and joint must not
  // depend on the collection.
  NXU::releaseCollection(loaded);
  std::remove(file.c_str());

  // Checked before the lookups, since operator[] on a missing key would insert a null actor and
  // change the size.
  ASSERT_EQ(notify.actors.size(), 2u);
  EXPECT_EQ(notify.joints, 1);
  NxActor* box2 = notify.actors["_castType_2_objType_1_objIndex_7"];
  ASSERT_NE(box2, nullptr);
  EXPECT_STREQ(box2->getName(), "crate");
  EXPECT_EQ(box2->getGroup(), 2);
  EXPECT_TRUE(box2->isDynamic());
  // The original box still lives in the first scene, so its mass serves as the expected value.
  EXPECT_NEAR(box2->getMass(), box->getMass(), 1e-4f);
  NxMat34 p = box2->getGlobalPose();
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(p.M(r, col), tilted.M(r, col), 1e-5f);
  EXPECT_NEAR((p.t - tilted.t).magnitude(), 0, 1e-5f);
  EXPECT_NEAR((box2->getLinearVelocity() - NxVec3(1, 2, 3)).magnitude(), 0, 1e-5f);
  ASSERT_EQ(box2->getNbShapes(), 1u);
  EXPECT_EQ(box2->getShapes()[0]->getGroup(), 2);
  EXPECT_TRUE(box2->getShapes()[0]->getFlag(NX_SF_DISABLE_RAYCASTING));
  NxActor* rock2 = notify.actors["rock"];
  ASSERT_NE(rock2, nullptr);
  ASSERT_TRUE(rock2->getShapes()[0]->isConvexMesh());
  EXPECT_EQ(rock2->getShapes()[0]->isConvexMesh()->getConvexMesh().getCount(0, NX_ARRAY_VERTICES), 8u);
  // The iterator is reset first so that the next call returns the scene's first joint, here its
  // only one.
  other->resetJointIterator();
  NxJoint* j2 = other->getNextJoint();
  ASSERT_NE(j2, nullptr);
  ASSERT_NE(j2->isRevoluteJoint(), nullptr);
  NxRevoluteJointDesc back;
  j2->isRevoluteJoint()->saveToDesc(back);
  EXPECT_FLOAT_EQ(back.limit.low.value, -0.5f);
  EXPECT_FLOAT_EQ(back.limit.high.value, 0.7f);
  NxActor* x = nullptr;
  NxActor* y = nullptr;
  j2->getActors(&x, &y);
  // Swapped actors would reverse the meaning of the limits, which run unevenly from -0.5 to 0.7.
  EXPECT_EQ(x, box2);
  EXPECT_EQ(y, rock2);
}

TEST_F(PhysxTest, JointOfAnActorNotInTheCollectionIsRefused) {
  NxActor* a = DynamicBox(NxVec3(0, 5, 0));
  NxActor* b = DynamicBox(NxVec3(0, 3, 0));
  NxFixedJointDesc d;
  d.actor[0] = a;
  d.actor[1] = b;
  d.setGlobalAnchor(NxVec3(0, 4, 0));
  NxJoint* j = scene->createJoint(d);
  ASSERT_NE(j, nullptr);
  NXU::NxuPhysicsCollection* c = NXU::createCollection();
  // Only one of the joint's two actors is added, so the collection has nothing to refer to for the
  // other end.
  EXPECT_TRUE(NXU::addActor(*c, *a));
  EXPECT_FALSE(NXU::addJoint(*c, *j));
  NXU::releaseCollection(c);
}

TEST_F(PhysxTest, MalformedCollectionFilesAreRefused) {
  // In order: no text, a wrong root element, a pose of 3 numbers where 12 are needed, a group
  // above the 16-bit limit of 65535, a position that is not finite, and a joint naming actor 3 in
  // a file without actors.
  const char* cases[] = {
      "",
      "<Other/>",
      "<NxuPhysicsCollection><Actor pose=\"1 0 0\"/></NxuPhysicsCollection>",
      "<NxuPhysicsCollection><Actor pose=\"1 0 0 0 1 0 0 0 1 0 0 0\" flags=\"0\" group=\"99999\" "
      "dominance=\"0\"/></NxuPhysicsCollection>",
      "<NxuPhysicsCollection><Actor pose=\"1 0 0 0 1 0 0 0 1 nan 0 0\" flags=\"0\" group=\"1\" "
      "dominance=\"0\"/></NxuPhysicsCollection>",
      "<NxuPhysicsCollection><Joint type=\"9\" actor0=\"3\" actor1=\"-1\"/></NxuPhysicsCollection>",
  };
  for (const char* text : cases) {
    const std::string file = TempFile("bad");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(file) << text;
    EXPECT_EQ(NXU::loadCollection(file.c_str(), NXU::FT_XML), nullptr) << text;
    std::remove(file.c_str());
  }
  EXPECT_EQ(NXU::loadCollection("/nonexistent/folder/scene.xml", NXU::FT_XML), nullptr);
  // An empty collection loads and creates nothing.
  const char* empty = "<NxuPhysicsCollection id=\"x\"/>";
  // With a null file name the text is read from memory. The length leaves out the terminating
  // zero, and the cast is needed because the parameter is not const.
  NXU::NxuPhysicsCollection* c = NXU::loadCollection(nullptr, NXU::FT_XML, const_cast<char*>(empty), int(strlen(empty)));
  ASSERT_NE(c, nullptr);
  // The notify object is optional, so null must be accepted here.
  EXPECT_TRUE(NXU::instantiateCollection(c, *sdk, scene, nullptr, nullptr));
  EXPECT_EQ(scene->getNbActors(), 0u);
  NXU::releaseCollection(c);
}

}  // namespace
