// A grenade between level objects: every object in its front takes damage
// by its distance; dynamic bodies are pushed away, a static one is not; a
// front thicker than its radius finds everything within the radius.
#include "BodiesFixture.h"
#include "core/StepTime.h"
#include "physics/Explosions.h"

namespace {

class ExplosionBodiesTest : public BodiesTest {
 protected:
  void SetUp() override {
    BodiesTest::SetUp();
    if (HasFatalFailure()) return;
    SetExplosionManagerFromText(
        "<root><Grenade maxHpDamage=\"300\" maxImpulse=\"600\" scaleSpeed=\"1500\" lifeTime=\"0.3\""
        " frontSize=\"2000\"/></root>");
    GetStepTime()->step = 1.0f / 60.0f;
  }
  void TearDown() override {
    DestroyExplosionManager();
    DestroyStepTime();
    BodiesTest::TearDown();
  }
};

TEST_F(ExplosionBodiesTest, StaticObjectIsDamagedButNotPushedDynamicOnesAreBoth) {
  // Row 0 static at x = 0, row 1 dynamic at x = 300 (both at y = 100).
  ASSERT_NE(LevelBody(0, true), nullptr);
  ASSERT_NE(LevelBody(1), nullptr);
  NxActor* post = GameBodies[0].actor;
  NxActor* crate = GameBodies[1].actor;
  const NxVec3 postAt = post->getGlobalPosition();
  const float centre[3] = {150.0f, 125.0f, 0.0f};
  // A front thicker than its radius: both objects are found in the first
  // steps already (nothing is cut out of the sphere).
  addSphericalExplosion(centre, "Grenade");
  for (int i = 0; i < 30 && GetExplosionManager()->ActiveCount(); ++i) {
    RunExplosions();
    Step(1);
  }
  EXPECT_EQ(GetExplosionManager()->ActiveCount(), 0u);
  EXPECT_LT(NakModels.rows[0].hitPoints, 100.0f) << "the static object is damaged";
  EXPECT_LT(NakModels.rows[1].hitPoints, 100.0f) << "the dynamic object is damaged";
  EXPECT_TRUE((post->getGlobalPosition() - postAt).magnitude() < 1e-4f) << "the static object stays";
  const NxVec3 v = crate->getLinearVelocity();
  EXPECT_GT(v.x, 0.0f) << "pushed away from the centre (+x)";
}

}  // namespace
