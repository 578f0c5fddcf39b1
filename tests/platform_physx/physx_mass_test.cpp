// Mass from shapes: the centre of mass and the axes of inertia follow the
// shapes' poses and masses, and the body moves about that centre.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "PhysxFixture.h"
#include "platform/physx/physx_exchange.h"

namespace {

// A shape of a compound body: a box (half extent) or a sphere (radius) at
// a local position, with its own mass or the actor's density.
struct Part {
  bool sphere;
  NxReal size;
  NxVec3 at;
  NxReal mass;  // <= 0: from the density
};

NxActor* Compound(NxScene& scene, const std::vector<Part>& parts, const NxVec3& pos, NxReal density = 1.0f) {
  std::vector<NxBoxShapeDesc> boxes(parts.size());
  std::vector<NxSphereShapeDesc> spheres(parts.size());
  NxActorDesc a;
  for (size_t i = 0; i < parts.size(); ++i) {
    NxShapeDesc& s = parts[i].sphere ? static_cast<NxShapeDesc&>(spheres[i]) : boxes[i];
    if (parts[i].sphere)
      spheres[i].radius = parts[i].size;
    else
      boxes[i].dimensions = NxVec3(parts[i].size, parts[i].size, parts[i].size);
    s.localPose.t = parts[i].at;
    s.mass = parts[i].mass;
    a.shapes.pushBack(&s);
  }
  NxBodyDesc body;
  a.body = &body;
  a.density = density;
  a.globalPose.t = pos;
  return scene.createActor(a);
}

struct MassCase {
  const char* name;
  std::vector<Part> parts;
  NxReal totalMass;  // > 0: updateMassFromShapes(0, totalMass) after creation
  NxVec3 centre;     // expected, actor coordinates
};

void PrintTo(const MassCase& c, std::ostream* os) { *os << c.name; }

class CentreOfMassTest : public PhysxTest, public ::testing::WithParamInterface<MassCase> {};

TEST_P(CentreOfMassTest, CentreFollowsTheShapes) {
  const MassCase& c = GetParam();
  scene->setGravity(NxVec3(0, 0, 0));
  NxMat34 pose;
  pose.M.rotY(0.7f);
  pose.t = NxVec3(3, 4, -2);
  NxActor* a = Compound(*scene, c.parts, NxVec3(0, 0, 0));
  ASSERT_NE(a, nullptr);
  a->setGlobalPose(pose);
  if (c.totalMass > 0) {
    ASSERT_TRUE(a->updateMassFromShapes(0, c.totalMass));
    EXPECT_NEAR(a->getMass(), c.totalMass, 1e-4f);
  }
  EXPECT_NEAR((a->getCMassLocalPosition() - c.centre).magnitude(), 0, 1e-4f);
  EXPECT_NEAR((a->getCMassGlobalPosition() - pose * c.centre).magnitude(), 0, 1e-4f);
  // Finding the centre does not move the actor or its shapes.
  EXPECT_NEAR((a->getGlobalPosition() - pose.t).magnitude(), 0, 1e-5f);
  const NxVec3 firstShape = pose * c.parts[0].at;
  EXPECT_NEAR((a->getShapes()[0]->getGlobalPosition() - firstShape).magnitude(), 0, 1e-4f);
  // A push at the centre moves it without turning it.
  a->addForce(NxVec3(1, 0, 0), NX_VELOCITY_CHANGE);
  Step(30);
  EXPECT_NEAR(a->getAngularVelocity().magnitude(), 0, 1e-4f);
  EXPECT_NEAR((a->getGlobalOrientation().getColumn(0) - pose.M.getColumn(0)).magnitude(), 0, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CentreOfMassTest,
    ::testing::Values(
        MassCase{"OneSphereOffTheOrigin", {{true, 0.5f, NxVec3(1, 2, 0), 0}}, 0, NxVec3(1, 2, 0)},
        // Volumes 1 and 8: the centre is 8/9 of the way to the larger box.
        MassCase{"BoxesOfTwoSizes", {{false, 0.5f, NxVec3(0, 0, 0), 0}, {false, 1.0f, NxVec3(3, 0, 0), 0}}, 0,
                 NxVec3(8.0f / 3.0f, 0, 0)},
        MassCase{"ShapeMassesGiven", {{true, 0.2f, NxVec3(0, 0, -1), 3}, {true, 0.2f, NxVec3(0, 0, 1), 1}}, 0,
                 NxVec3(0, 0, -0.5f)},
        MassCase{"TotalMassSpreadAsTheVolumes",
                 {{false, 0.5f, NxVec3(-1, 0, 0), 0}, {false, 0.5f, NxVec3(1, 0, 0), 0}},
                 7,
                 NxVec3(0, 0, 0)}),
    [](const ::testing::TestParamInfo<MassCase>& info) { return std::string(info.param.name); });

// A ledge whose top is y = 0 for x < 0.
NxActor* Ledge(NxScene& scene) {
  NxBoxShapeDesc box;
  box.dimensions = NxVec3(2, 0.5f, 2);
  NxActorDesc a;
  a.shapes.pushBack(&box);
  a.globalPose.t = NxVec3(-2, -0.5f, 0);
  return scene.createActor(a);
}

TEST_F(PhysxTest, BodyWhoseMassOverhangsALedgeTipsOff) {
  ASSERT_NE(Ledge(*scene), nullptr);
  // A small foot on the ledge at the actor's origin and a box eight times
  // its volume out beyond the edge: the centre of mass is past the edge.
  NxActor* a = Compound(*scene, {{false, 0.1f, NxVec3(0, 0.1f, 0), 0}, {false, 0.2f, NxVec3(0.8f, 0.2f, 0), 0}},
                        NxVec3(-0.3f, 0.0f, 0), 10.0f);
  ASSERT_NE(a, nullptr);
  EXPECT_GT(a->getCMassGlobalPosition().x, 0.0f);
  Step(120);
  EXPECT_LT(a->getCMassGlobalPosition().y, -1.0f);
  EXPECT_LT(a->getGlobalPosition().y, -0.5f);
}

TEST_F(PhysxTest, BodyWhoseMassRestsOnTheLedgeStays) {
  ASSERT_NE(Ledge(*scene), nullptr);
  // The same body turned round: the heavy box on the ledge, the foot out.
  NxActor* a = Compound(*scene, {{false, 0.1f, NxVec3(0, 0.1f, 0), 0}, {false, 0.2f, NxVec3(-0.8f, 0.2f, 0), 0}},
                        NxVec3(0.3f, 0.0f, 0), 10.0f);
  ASSERT_NE(a, nullptr);
  Step(120);
  EXPECT_NEAR(a->getGlobalPosition().y, 0.0f, 0.02f);
  EXPECT_NEAR(a->getGlobalPosition().x, 0.3f, 0.02f);
}

TEST_F(PhysxTest, JointAtTheOriginSwingsTheMassBelowIt) {
  // A ball one metre out from the actor's origin, hung from the world at
  // that origin: it swings down through the point under the anchor while
  // the origin stays at the anchor.
  NxActor* a = Compound(*scene, {{true, 0.2f, NxVec3(1, 0, 0), 0}}, NxVec3(0, 5, 0), 10.0f);
  ASSERT_NE(a, nullptr);
  NxSphericalJointDesc d;
  d.actor[0] = nullptr;
  d.actor[1] = a;
  d.setGlobalAnchor(NxVec3(0, 5, 0));
  ASSERT_NE(scene->createJoint(d), nullptr);
  float lowest = 5, drift = 0, reach = 0;
  for (int i = 0; i < 120; ++i) {
    Step();
    const NxVec3 centre = a->getCMassGlobalPosition();
    lowest = std::min(lowest, centre.y);
    drift = std::max(drift, (a->getGlobalPosition() - NxVec3(0, 5, 0)).magnitude());
    reach = std::max(reach, std::fabs((centre - NxVec3(0, 5, 0)).magnitude() - 1.0f));
  }
  EXPECT_LT(lowest, 4.05f);
  EXPECT_LT(drift, 0.1f);
  EXPECT_LT(reach, 0.1f);
}

TEST_F(PhysxTest, KinematicTargetPlacesTheActorNotItsCentre) {
  NxActor* a = Compound(*scene, {{false, 0.2f, NxVec3(0, 0, 1), 0}, {false, 0.4f, NxVec3(0, 0, -1), 0}},
                        NxVec3(0, 5, 0));
  ASSERT_NE(a, nullptr);
  a->raiseBodyFlag(NX_BF_KINEMATIC);
  a->moveGlobalPosition(NxVec3(2, 5, 0));
  Step();
  EXPECT_NEAR((a->getGlobalPosition() - NxVec3(2, 5, 0)).magnitude(), 0, 1e-4f);
  EXPECT_NEAR((a->getShapes()[0]->getGlobalPosition() - NxVec3(2, 5, 1)).magnitude(), 0, 1e-4f);
}

TEST_F(PhysxTest, CollectionKeepsTheCentreOfMass) {
  NxActor* a = Compound(*scene, {{false, 0.5f, NxVec3(0, 0, 0), 0}, {false, 1.0f, NxVec3(3, 0, 0), 0}},
                        NxVec3(0, 5, 0));
  ASSERT_NE(a, nullptr);
  const NxVec3 centre = a->getCMassLocalPosition();
  ASSERT_GT(centre.x, 1.0f);
  NXU::NxuPhysicsCollection* c = NXU::createCollection();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(NXU::addActor(*c, *a, "compound"));
  const std::string file = std::string(::testing::TempDir()) + "/mass_" + std::to_string(::getpid()) + ".xml";
  ASSERT_TRUE(NXU::saveCollection(c, file.c_str(), NXU::FT_XML));
  NXU::releaseCollection(c);
  NXU::NxuPhysicsCollection* loaded = NXU::loadCollection(file.c_str(), NXU::FT_XML);
  std::remove(file.c_str());
  ASSERT_NE(loaded, nullptr);
  struct Notify : NXU::NXU_userNotify {
    NxActor* actor = nullptr;
    void NXU_notifyActor(NxActor* got, const char*) override { actor = got; }
  } notify;
  NxSceneDesc sd;
  NxScene* other = sdk->createScene(sd);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(NXU::instantiateCollection(loaded, *sdk, other, nullptr, &notify));
  NXU::releaseCollection(loaded);
  ASSERT_NE(notify.actor, nullptr);
  EXPECT_NEAR((notify.actor->getCMassLocalPosition() - centre).magnitude(), 0, 1e-4f);
  EXPECT_NEAR((notify.actor->getGlobalPosition() - NxVec3(0, 5, 0)).magnitude(), 0, 1e-4f);
}

}  // namespace
