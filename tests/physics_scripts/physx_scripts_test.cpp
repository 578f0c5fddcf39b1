// The physics world's script functions, run as Lua snippets in the engine's
// script state against the loaded demo level's bodies: answers, the motion a
// force gives a body after a step, flags, sleep, the explosion a script
// sets off, material redefinition, and calls with wrong rows or argument
// types that must change nothing.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <string>

#include "../../tools/DemoPhysics.h"
#include "../physics_breaking/DemoCrateWorld.h"
#include "LuaSnippet.h"
#include "entity/control/GameMgr.h"
#include "scripts/scripts.h"
#include "physics/bodies/ActorShapeUtils.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/Explosions.h"
#include "physics/scripts/PhysXScripts.h"
#include "physics/PhysXSdkUtils.h"
#include "base/math/MathUtilRandom.h"
#include "world/NakModel.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr uint32_t kCrate = 2;  // the second crate: a dynamic body
constexpr uint32_t kDoor = 1;   // the door: no body of its own

std::string DemoSettings() {
  for (const auto& file : demophysics::Files())
    if (file.first == "scripts/Explosions/settings.xml") return file.second;
  return {};
}

bool Near(const NxVec3& a, const NxVec3& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}
std::string Str(const NxVec3& v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

class PhysXScriptsTest : public DemoCrateWorldTest {
 protected:
  void SetUp() override {
    DemoCrateWorldTest::SetUp();
    LoadDemoLevel();
    if (HasFatalFailure()) return;
    SetExplosionManagerFromText(DemoSettings());
    GetStepTime()->step = kStep;
    NakModelsInvulnerable = 1;  // the crates stay whole: their own bodies move
    L = CreateLuaState();
    ASSERT_NE(L, nullptr);
    crate = GameBodies[kCrate].actor;
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(GameBodies[kDoor].actor, nullptr) << "the door has no body";
    Step(120);  // the crates settle on the floor
  }
  void TearDown() override {
    if (L) lua_close(L);
    if (m_static && world && world->scene()) world->scene()->releaseActor(*m_static);
    if (GameBodies.size() > kDoor) GameBodies[kDoor].actor = nullptr;
    DestroyExplosionManager();
    NakModelsInvulnerable = 0;
    DemoCrateWorldTest::TearDown();
  }

  // The snippet's results joined by spaces, or "error: <message>".
  std::string Run(const std::string& code) { return RunLuaSnippet(L, code); }

  // The crate at rest two metres up, turned a quarter about y, weightless,
  // awake: what a force does to it shows in its velocities after one step.
  void FloatCrate() {
    crate->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    crate->setLinearDamping(0);
    crate->setAngularDamping(0);
    NxMat34 pose = crate->getGlobalPose();
    pose.M.rotY(1.5707964f);
    pose.t.y += 2.0f;
    crate->setGlobalPose(pose);
    crate->setLinearVelocity(NxVec3(0, 0, 0));
    crate->setAngularVelocity(NxVec3(0, 0, 0));
    crate->wakeUp(0.4f);
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      game()->StepPhysics(kStep);
      world->update(kStep);
    }
  }
  // A static actor in the door's row, with no game body.
  void GiveDoorStaticActor() {
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(0.5f, 1, 0.1f);
    NxActorDesc desc;
    desc.shapes.pushBack(&box);
    desc.globalPose.t = NxVec3(0, 1, 2.5f);
    m_static = world->scene()->createActor(desc);
    ASSERT_NE(m_static, nullptr);
    GameBodies[kDoor].actor = m_static;
  }

  lua_State* L = nullptr;
  NxActor* crate = nullptr;

 private:
  NxActor* m_static = nullptr;
};

TEST_F(PhysXScriptsTest, ForceModesConstantsAndAnswersOfTheCrate) {
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return NxFMode.NX_FORCE, NxFMode.NX_IMPULSE, NxFMode.NX_VELOCITY_CHANGE", "0 1 2"},
      {"return NxFMode.NX_SMOOTH_IMPULSE, NxFMode.NX_SMOOTH_VELOCITY_CHANGE, NxFMode.NX_ACCELERATION", "3 4 5"},
      {"return nxActorIsDynamic(2), nxActorIsStatic(2)", "1 0"},
      {"return nxActorGetKinematic(2), nxActorGetFrozen(2), nxActorIsCollision(2)", "0 0 0"},
      {"return nxActorSetKinematic(2, true), nxActorGetKinematic(2)", "1 1"},
      {"return nxActorSetKinematic(2, false), nxActorGetKinematic(2)", "1 0"},
      {"return nxActorSetFrozen(2, true), nxActorGetFrozen(2)", "1 1"},
      {"return nxActorSetFrozen(2, false), nxActorGetFrozen(2)", "1 0"},
      {"return nxActorSetCollision(2, false), nxActorIsCollision(2)", "1 1"},
      {"return nxActorSetCollision(2, true), nxActorIsCollision(2)", "1 0"},
      {"return nxActorShow(2, false), nxActorIsCollision(2)", "1 1"},
      {"return nxActorShow(2, true), nxActorIsCollision(2)", "1 0"},
      {"return nxActorSetSleep(2, true), nxActorIsSleeping(2)", "1 1"},
      {"return nxActorSetSleep(2, false), nxActorIsSleeping(2)", "1 0"},
      {"return nxActorEnableGravity(2, false), nxActorEnableGravity(2, true)", "1 1"},
      {"return nxActorSetDumpings(2, 0.5, 0.25)", "1"},
      {"return nxActorSetGravity(2, Vec3(0, -2, 0.5))", "1"},
      {"return printNxStats()", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.code), c.expected) << c.code;
  EXPECT_FLOAT_EQ(crate->getLinearDamping(), 0.5f);
  EXPECT_FLOAT_EQ(crate->getAngularDamping(), 0.25f);
  EXPECT_FALSE(crate->readBodyFlag(NX_BF_DISABLE_GRAVITY));
  GameDynamicBody* body = world->FindBodyOfRow(kCrate);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(NxVec3(body->m_gravity[0], body->m_gravity[1], body->m_gravity[2]), NxVec3(0, -2, 0.5f));
}

TEST_F(PhysXScriptsTest, FlagsReachTheActorAndItsShapes) {
  ASSERT_EQ(Run("return nxActorSetCollision(2, false)"), "1");
  EXPECT_TRUE(crate->readActorFlag(NX_AF_DISABLE_COLLISION));
  EXPECT_TRUE(crate->readActorFlag(NX_AF_DISABLE_RESPONSE));
  for (NxU32 i = 0; i < crate->getNbShapes(); ++i)
    EXPECT_TRUE(crate->getShapes()[i]->getFlag(NX_SF_DISABLE_RAYCASTING)) << i;
  ASSERT_EQ(Run("return nxActorShow(2, true)"), "1");
  EXPECT_FALSE(crate->readActorFlag(NX_AF_DISABLE_COLLISION));
  EXPECT_FALSE(crate->readActorFlag(NX_AF_DISABLE_RESPONSE));
  for (NxU32 i = 0; i < crate->getNbShapes(); ++i)
    EXPECT_FALSE(crate->getShapes()[i]->getFlag(NX_SF_DISABLE_RAYCASTING)) << i;
  ASSERT_EQ(Run("return nxActorEnableGravity(2, false)"), "1");
  EXPECT_TRUE(crate->readBodyFlag(NX_BF_DISABLE_GRAVITY));

  // A frozen crate keeps its place under a push; a kinematic one ignores it.
  for (const char* lock : {"nxActorSetFrozen(2, true)", "nxActorSetKinematic(2, true)"}) {
    FloatCrate();
    ASSERT_EQ(Run(std::string("return ") + lock), "1") << lock;
    const NxVec3 before = crate->getGlobalPosition();
    ASSERT_EQ(Run("return nxActorAddForce(2, Vec3(0, 0, 5), NxFMode.NX_VELOCITY_CHANGE)"), "1");
    Step(10);
    EXPECT_TRUE(Near(crate->getGlobalPosition(), before, 1e-3f)) << lock << ": " << Str(crate->getGlobalPosition());
    Run("nxActorSetFrozen(2, false) nxActorSetKinematic(2, false)");
  }
}

TEST_F(PhysXScriptsTest, ForcesAndTorquesMoveTheCrateAfterAStep) {
  // The crate is turned a quarter about y: its own x axis is the world's -z.
  const float m = crate->getMass();
  ASSERT_GT(m, 0.0f);
  lua_pushnumber(L, m);
  lua_setglobal(L, "m");
  const NxVec3 zero(0, 0, 0);
  struct Case {
    const char* code;
    NxVec3 linear;   // velocity after one step (m/s)
    NxVec3 angular;  // angular velocity (rad/s); NaN x: only the sign of z, or x when z is 0
  } cases[] = {
      {"nxActorAddForce(2, Vec3(1, 0, 0), NxFMode.NX_VELOCITY_CHANGE)", {1, 0, 0}, zero},
      {"nxActorAddForce(2, Vec3(0, 0, 2 * m), NxFMode.NX_IMPULSE)", {0, 0, 2}, zero},
      {"nxActorAddForce(2, Vec3(0, 60 * m, 0), NxFMode.NX_FORCE)", {0, 1, 0}, zero},
      {"nxActorAddForce(2, Vec3(0, 60, 0), NxFMode.NX_ACCELERATION)", {0, 1, 0}, zero},
      {"nxActorAddForce(2, Vec3(0, 0, 3 * m), NxFMode.NX_SMOOTH_IMPULSE)", {0, 0, 3}, zero},
      {"nxActorAddForce(2, Vec3(2, 0, 0), NxFMode.NX_SMOOTH_VELOCITY_CHANGE)", {2, 0, 0}, zero},
      {"nxActorAddLocalForce(2, Vec3(1, 0, 0), NxFMode.NX_VELOCITY_CHANGE)", {0, 0, -1}, zero},
      {"nxActorAddTorque(2, Vec3(0, 2, 0), NxFMode.NX_VELOCITY_CHANGE)", zero, {0, 2, 0}},
      {"nxActorAddLocalTorque(2, Vec3(0, 0, 1), NxFMode.NX_VELOCITY_CHANGE)", zero, {1, 0, 0}},
      // A world push above the centre of mass (0.4 m over the crate's
      // origin, the middle of its 0.8 m box) turns the crate about -z.
      {"local c = getNakPosition(2) * 0.01 "
       "nxActorAddForceAtPos(2, c + Vec3(0, 0.7, 0), Vec3(m, 0, 0), NxFMode.NX_IMPULSE)",
       {1, 0, 0}, {NAN, 0, -1}},
      {"nxActorAddForceAtLocalPos(2, Vec3(0, 0.7, 0), Vec3(m, 0, 0), NxFMode.NX_IMPULSE)", {1, 0, 0}, {NAN, 0, -1}},
      // Below the centre it turns the other way.
      {"nxActorAddForceAtLocalPos(2, Vec3(0, 0.1, 0), Vec3(m, 0, 0), NxFMode.NX_IMPULSE)", {1, 0, 0}, {NAN, 0, 1}},
      // The crate's own x is the world's -z: pushed along -z above its centre it turns about x.
      {"local c = getNakPosition(2) * 0.01 "
       "nxActorAddLocalForceAtPos(2, c + Vec3(0, 0.7, 0), Vec3(m, 0, 0), NxFMode.NX_IMPULSE)",
       {0, 0, -1}, {NAN, 0, 0}},
      {"nxActorAddLocalForceAtLocalPos(2, Vec3(0, 0.7, 0), Vec3(m, 0, 0), NxFMode.NX_IMPULSE)", {0, 0, -1},
       {NAN, 0, 0}},
      // A push through the centre of mass does not turn it.
      {"nxActorAddForceAtLocalPos(2, Vec3(0, 0.4, 0), Vec3(m, 0, 0), NxFMode.NX_IMPULSE)", {1, 0, 0}, zero},
  };
  for (const Case& c : cases) {
    FloatCrate();
    ASSERT_EQ(Run(c.code), "") << c.code;
    EXPECT_FALSE(crate->isSleeping()) << c.code;
    Step();
    const NxVec3 v = crate->getLinearVelocity(), w = crate->getAngularVelocity();
    EXPECT_TRUE(Near(v, c.linear, 0.05f)) << c.code << "\n  velocity " << Str(v);
    if (std::isnan(c.angular.x)) {
      if (c.angular.z != 0)
        EXPECT_GT(w.z * c.angular.z, 0.1f) << c.code << "\n  angular " << Str(w);
      else
        EXPECT_GT(std::fabs(w.x), 0.1f) << c.code << "\n  angular " << Str(w);
    } else {
      EXPECT_TRUE(Near(w, c.angular, 0.05f)) << c.code << "\n  angular " << Str(w);
    }
  }
}

TEST_F(PhysXScriptsTest, StaticActorAndRowWithoutGameBody) {
  GiveDoorStaticActor();
  if (HasFatalFailure()) return;
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return nxActorIsStatic(1), nxActorIsDynamic(1)", "1 0"},
      {"return nxActorGetFrozen(1), nxActorGetKinematic(1)", "1 0"},
      {"return nxActorSetKinematic(1, true), nxActorSetFrozen(1, true)", "-1 1"},
      {"return nxActorSetGravity(1, Vec3(0, 1, 0))", "1"},  // no game body: nothing stored
      {"return nxActorSetCollision(1, false), nxActorIsCollision(1)", "1 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.code), c.expected) << c.code;
  EXPECT_EQ(world->FindBodyOfRow(kDoor), nullptr);
}

TEST_F(PhysXScriptsTest, CcdSkeletonIsMadeOnceForTheWholeActor) {
  for (NxU32 i = 0; i < crate->getNbShapes(); ++i) ASSERT_EQ(crate->getShapes()[i]->getCCDSkeleton(), nullptr);
  EXPECT_EQ(Run("return nxActorCreateCCDSkeleton(2)"), "1");
  NxCCDSkeleton* skeleton = crate->getShapes()[0]->getCCDSkeleton();
  ASSERT_NE(skeleton, nullptr);
  for (NxU32 i = 0; i < crate->getNbShapes(); ++i) EXPECT_EQ(crate->getShapes()[i]->getCCDSkeleton(), skeleton);
  EXPECT_EQ(Run("return nxActorCreateCCDSkeleton(2)"), "0");
}

// The demo level's own script, one turn per game step as the level runs it:
// after moving the second crate it makes it jump, and the crate lands where
// it stood.
TEST_F(PhysXScriptsTest, DemoLevelScriptMakesTheMovedCrateJump) {
  const std::string script = testfiles::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/demo/scripts/run/run.script");
  ASSERT_FALSE(script.empty());
  auto turn = [&] {
    ASSERT_EQ(luaL_loadbuffer(L, script.data(), script.size(), "run.script"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
  };
  // The script keeps its state in script variables, which belong to a
  // running script object; this bare state stands in a plain table for them.
  Run("local v = {} "
      "function regVar(n, x) if v[n] == nil then v[n] = x end return true end "
      "function getVar(n) return v[n] or 0 end "
      "function setVar(n, x) v[n] = x return true end "
      "function incVar(n, d) v[n] = (v[n] or 0) + (d or 1) return true end");
  int turns = 0;
  const float startZ = crate->getGlobalPosition().z;
  while (Run("return getVar('stage')") != "2" && turns < 2500) {
    turn();
    Step();
    ++turns;
  }
  ASSERT_EQ(Run("return getVar('stage')"), "2") << "the crate was moved";
  EXPECT_NEAR(crate->getGlobalPosition().z - startZ, 3.0f, 0.05f);
  Step(100);  // it settles where it was put
  const NxVec3 standing = crate->getGlobalPosition();
  float highest = standing.y;
  for (int i = 0; i < 400 && Run("return getVar('stage')") == "2"; ++i) {
    turn();
    Step();
  }
  ASSERT_EQ(Run("return getVar('stage')"), "3") << "the crate was pushed";
  for (int i = 0; i < 200; ++i) {
    Step();
    highest = std::fmax(highest, crate->getGlobalPosition().y);
  }
  EXPECT_GT(highest, standing.y + 0.8f) << "it jumps well over its own height";
  const NxVec3 landed = crate->getGlobalPosition();
  EXPECT_NEAR(landed.y, standing.y, 0.02f) << "back on the floor";
  // Its weight is in the middle of its box: landing on the first corners
  // to touch may shift it a little.
  EXPECT_NEAR(landed.x, standing.x, 0.1f) << "where it stood";
  EXPECT_NEAR(landed.z, standing.z, 0.1f) << "where it stood";

  // Where it landed a grenade in the first room still throws it about.
  EngineSrand(3);
  ASSERT_EQ(Run("addSphericalExplosion(Vec3(-400, 20, 250), 'Grenade')"), "");
  for (int i = 0; i < 30; ++i) {
    RunExplosions();
    Step();
  }
  const NxVec3 thrown = crate->getGlobalPosition() - landed;
  EXPECT_GT(thrown.magnitude(), 0.1f) << Str(thrown);
}

// Every row function with a row that has no actor (the door), one past the
// level-object count and one given as -1: -1, and the crate is untouched.
TEST_F(PhysXScriptsTest, BadRowsAnswerMinusOneAndChangeNothing) {
  const char* calls[] = {
      "nxActorIsSleeping(%s)",
      "nxActorSetSleep(%s, true)",
      "nxActorIsDynamic(%s)",
      "nxActorIsStatic(%s)",
      "nxActorGetKinematic(%s)",
      "nxActorSetKinematic(%s, true)",
      "nxActorGetFrozen(%s)",
      "nxActorSetFrozen(%s, true)",
      "nxActorIsCollision(%s)",
      "nxActorSetCollision(%s, false)",
      "nxActorShow(%s, false)",
      "nxActorEnableGravity(%s, false)",
      "nxActorSetGravity(%s, Vec3(0, 5, 0))",
      "nxActorSetDumpings(%s, 3, 3)",
      "nxActorAddForce(%s, Vec3(0, 5, 0), NxFMode.NX_VELOCITY_CHANGE)",
      "nxActorAddLocalForce(%s, Vec3(0, 5, 0), 2)",
      "nxActorAddTorque(%s, Vec3(0, 5, 0), 2)",
      "nxActorAddLocalTorque(%s, Vec3(0, 5, 0), 2)",
      "nxActorAddForceAtPos(%s, Vec3(0, 0, 0), Vec3(0, 5, 0), 2)",
      "nxActorAddForceAtLocalPos(%s, Vec3(0, 0, 0), Vec3(0, 5, 0), 2)",
      "nxActorAddLocalForceAtPos(%s, Vec3(0, 0, 0), Vec3(0, 5, 0), 2)",
      "nxActorAddLocalForceAtLocalPos(%s, Vec3(0, 0, 0), Vec3(0, 5, 0), 2)",
      "nxActorCreateCCDSkeleton(%s)",
  };
  const float damping = crate->getLinearDamping();
  for (const char* row : {"1", "99", "-1"}) {
    for (const char* call : calls) {
      char code[256];
      std::snprintf(code, sizeof code, call, row);
      EXPECT_EQ(Run(std::string("return ") + code), "-1") << code;
    }
  }
  // The crate itself with a vector that is not finite, or an unknown mode.
  for (const char* code : {"return nxActorAddForce(2, Vec3(0, 0/0, 0), 2)",
                           "return nxActorAddTorque(2, Vec3(1/0, 0, 0), 2)",
                           "return nxActorAddForceAtPos(2, Vec3(0, 1/0, 0), Vec3(0, 5, 0), 2)",
                           "return nxActorAddForce(2, Vec3(0, 5, 0), 6)",
                           "return nxActorAddForce(2, Vec3(0, 5, 0), -1)"})
    EXPECT_EQ(Run(code), "-1") << code;
  Step();
  EXPECT_LT(crate->getLinearVelocity().magnitude(), 0.05f) << Str(crate->getLinearVelocity());
  EXPECT_EQ(crate->getLinearDamping(), damping);
  EXPECT_FALSE(crate->readBodyFlag(NX_BF_KINEMATIC));
  EXPECT_FALSE(crate->readActorFlag(NX_AF_DISABLE_COLLISION));
  EXPECT_EQ(crate->getShapes()[0]->getCCDSkeleton(), nullptr);
}

// Arguments of the wrong Lua type (a nil vector among them) are refused by
// the binding layer with a script error before anything runs.
TEST_F(PhysXScriptsTest, WrongArgumentTypesAreRefusedWithoutEffect) {
  const char* codes[] = {
      "nxActorAddForce(2, nil, 2)",
      "nxActorAddForce(2, Vec3(0, 5, 0))",
      "nxActorAddForce('2', Vec3(0, 5, 0), 2)",
      "nxActorAddForce(2, {0, 5, 0}, 2)",
      "nxActorAddForceAtPos(2, nil, Vec3(0, 5, 0), 2)",
      "nxActorAddLocalForceAtLocalPos(2, Vec3(0, 0, 0), nil, 2)",
      "nxActorAddTorque(2, Vec3(0, 5, 0), 'impulse')",
      "nxActorSetGravity(2, nil)",
      "nxActorSetSleep(2, 1)",
      "nxActorSetKinematic(2)",
      "nxActorSetDumpings(2, 3)",
      "nxActorIsSleeping(nil)",
      "setMaterialToScene(5, 'a', 0, 0)",
      "createTestFluid(nil)",
      "addSphericalExplosion(nil, 'Grenade')",
      "addSphericalExplosion(Vec3(0, 0, 0), 5)",
  };
  const uint16_t material5 = world->m_materialIndices[5];
  const float damping = crate->getLinearDamping();
  for (const char* code : codes) {
    const std::string got = Run(code);
    EXPECT_EQ(got.substr(0, 7), "error: ") << code << " gave " << got;
  }
  Step();
  EXPECT_LT(crate->getLinearVelocity().magnitude(), 0.05f) << Str(crate->getLinearVelocity());
  EXPECT_EQ(crate->getLinearDamping(), damping);
  EXPECT_FALSE(crate->readBodyFlag(NX_BF_KINEMATIC));
  EXPECT_EQ(world->m_materialIndices[5], material5);
  EXPECT_EQ(GetExplosionManager()->ActiveCount(), 0u);
  GameDynamicBody* body = world->FindBodyOfRow(kCrate);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(NxVec3(body->m_gravity[0], body->m_gravity[1], body->m_gravity[2]), NxVec3(0, 0, 0));
}

// Numbers that are not finite never reach the physics world: the call
// answers its failure value and the crate, its gravity, its damping, the
// material table and the explosions stay as they were.
TEST_F(PhysXScriptsTest, NonFiniteNumbersAreRefusedWithoutEffect) {
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return nxActorSetGravity(2, Vec3(0, -math.huge, 0))", "-1"},
      {"return nxActorSetGravity(2, Vec3(0/0, 0, 0))", "-1"},
      {"return nxActorSetDumpings(2, 0/0, 1)", "-1"},
      {"return nxActorAddLocalForceAtLocalPos(2, Vec3(0, 0, 0), Vec3(0, 5, 0), 0/0)", "-1"},
      {"return setNakPosition(2, Vec3(0, 1/0, 0))", "-1"},
      {"return nxActorSetSleep(0/0, false)", "-1"},
      {"setMaterialToScene(5, 0/0, 1, 1)", ""},
      {"addSphericalExplosion(Vec3(0/0, 0, 0), 'Grenade')", ""},
      {"addSphericalExplosion(Vec3(0, 1/0, 0), 'Grenade')", ""},
  };
  const uint16_t material5 = world->m_materialIndices[5];
  const float damping = crate->getLinearDamping();
  const NxVec3 before = crate->getGlobalPosition();
  for (const auto& c : cases) EXPECT_EQ(Run(c.code), c.expected) << c.code;
  EXPECT_EQ(GetExplosionManager()->ActiveCount(), 0u);
  Step(10);
  EXPECT_TRUE(Near(crate->getGlobalPosition(), before, 0.02f)) << Str(crate->getGlobalPosition());
  EXPECT_EQ(crate->getLinearDamping(), damping);
  EXPECT_EQ(world->m_materialIndices[5], material5);
  GameDynamicBody* body = world->FindBodyOfRow(kCrate);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(NxVec3(body->m_gravity[0], body->m_gravity[1], body->m_gravity[2]), NxVec3(0, 0, 0));
  EXPECT_NE(Log().find("nxActorSetGravity: argument 2 is not a finite number, call refused"), std::string::npos);
}

TEST_F(PhysXScriptsTest, ExplosionFromAScriptPushesTheCrateAway) {
  const NxMat34 standing = crate->getGlobalPose();
  const NxVec3 before = standing.t;
  EngineSrand(7);
  // 1.5 m to the crate's -z side, at its height (engine units); +z is open floor.
  ASSERT_EQ(Run("local p = getNakPosition(2) addSphericalExplosion(Vec3(p.x, p.y, p.z - 150), 'Grenade')"), "");
  EXPECT_EQ(GetExplosionManager()->ActiveCount(), 1u);
  for (int i = 0; i < 30 && GetExplosionManager()->ActiveCount(); ++i) {
    RunExplosions();
    Step();
  }
  EXPECT_EQ(GetExplosionManager()->ActiveCount(), 0u);
  Step(10);
  const NxVec3 moved = crate->getGlobalPosition() - before;
  EXPECT_GT(moved.z, 0.1f) << "pushed away from the centre: " << Str(moved);
  EXPECT_GT(moved.z, std::fabs(moved.x)) << Str(moved);

  // A type the settings do not name sets off nothing that moves the crate.
  // The crate back where it stood (the blast may have thrown it off the
  // room's open edge), at rest.
  crate->setGlobalPose(standing);
  crate->setLinearVelocity(NxVec3(0, 0, 0));
  crate->setAngularVelocity(NxVec3(0, 0, 0));
  Step(60);
  const NxVec3 still = crate->getGlobalPosition();
  Step(60);
  const NxVec3 rest = crate->getGlobalPosition();
  ASSERT_TRUE(Near(rest, still, 0.02f)) << Str(still) << " " << Str(rest);
  ASSERT_EQ(Run("local p = getNakPosition(2) addSphericalExplosion(Vec3(p.x, p.y, p.z - 150), 'NoSuchType')"), "");
  for (int i = 0; i < 5; ++i) {
    RunExplosions();
    Step();
  }
  EXPECT_EQ(GetExplosionManager()->ActiveCount(), 0u);
  EXPECT_TRUE(Near(crate->getGlobalPosition(), rest, 0.02f)) << Str(still) << " " << Str(crate->getGlobalPosition());
}

// A redefined material replaces the table entry with a new scene material
// of the script's values; the shapes made before keep theirs. Numbers
// outside 0..63 are refused with the log row.
TEST_F(PhysXScriptsTest, MaterialRedefinitionAffectsOnlyWhatIsBuiltLater) {
  const NxMaterialIndex crateMaterial = GetActorShapeMaterial(crate, 0);
  uint16_t table[64];
  std::copy(std::begin(world->m_materialIndices), std::end(world->m_materialIndices), table);
  EXPECT_EQ(Run("setMaterialToScene(5, 0.25, 0.75, 0.5)"), "");
  const uint16_t index = world->m_materialIndices[5];
  EXPECT_NE(index, table[5]);
  NxMaterial* material = world->scene()->getMaterialFromIndex(index);
  ASSERT_NE(material, nullptr);
  EXPECT_FLOAT_EQ(material->getRestitution(), 0.25f);
  EXPECT_FLOAT_EQ(material->getStaticFriction(), 0.75f);
  EXPECT_FLOAT_EQ(material->getDynamicFriction(), 0.5f);
  EXPECT_EQ(material->getFrictionCombineMode(), NX_CM_AVERAGE);
  EXPECT_EQ(material->getRestitutionCombineMode(), NX_CM_AVERAGE);
  EXPECT_EQ(GetActorShapeMaterial(crate, 0), crateMaterial) << "shapes made before keep their material";
  for (int i = 0; i < 64; ++i)
    if (i != 5) EXPECT_EQ(world->m_materialIndices[i], table[i]) << i;

  std::copy(std::begin(world->m_materialIndices), std::end(world->m_materialIndices), table);
  const NxU32 materials = world->scene()->getNbMaterials();
  for (const char* code : {"setMaterialToScene(64, 0.1, 0.1, 0.1)", "setMaterialToScene(-1, 0.1, 0.1, 0.1)"})
    EXPECT_EQ(Run(code), "") << code;
  EXPECT_TRUE(std::equal(std::begin(table), std::end(table), std::begin(world->m_materialIndices)));
  EXPECT_EQ(world->scene()->getNbMaterials(), materials);
  const std::string log = Log();
  size_t count = 0;
  for (size_t at = log.find("trying add material with number out of GAME_MATERIAL_NUM"); at != std::string::npos;
       at = log.find("trying add material with number out of GAME_MATERIAL_NUM", at + 1))
    ++count;
  EXPECT_EQ(count, 2u);
}

TEST_F(PhysXScriptsTest, TestFluidIsKeptOnceAndLogsTheRefusal) {
  EXPECT_EQ(Run("createTestFluid(Vec3(0, 100, 0)) createTestFluid(Vec3(0, 100, 0))"), "");
  const std::string log = Log();
  EXPECT_NE(log.find("Fluid::Fluid() - scene-&gt;createFluid(fluidDesc) failed"), std::string::npos) << log;
}

// The test fluid's ball: grid points strictly inside the ball; a grid that
// does not fit the particle maximum is refused before anything is made.
TEST(Fluid, BallOfGridPointsAndTooSmallMaximum) {
  Fluid ball(10000, nullptr, NxVec3(1, 2, 3), 0.1f, 10);
  EXPECT_GT(ball.particleCount(), 400u);
  EXPECT_LT(ball.particleCount(), 1000u);
  EXPECT_EQ(ball.fluid(), nullptr);
  Fluid tooMany(10000, nullptr, NxVec3(0, 0, 0), 0.1f, 22);
  EXPECT_EQ(tooMany.particleCount(), 0u);
  EXPECT_TRUE(tooMany.positions().empty());
}

TEST(PhysXScriptsNoWorld, MaterialWithoutASceneIsRefusedWithItsLogRow) {
  testfiles::TempDir dir;
  LogMgr log(dir.path() + "/scripts.html");
  LogMgr* previous = g_LogMgr;
  g_LogMgr = &log;
  ASSERT_EQ(GetPhysics(), nullptr);
  setMaterialToScene(5, 0.1f, 0.1f, 0.1f);
  g_LogMgr = previous;
  const std::string text = testfiles::ReadFile(dir.path() + "/scripts.html");
  EXPECT_NE(text.find("trying add material to not initialized scene"), std::string::npos);
  EXPECT_NE(text.find("physics/scripts/PhysXScripts"), std::string::npos);
}

}  // namespace
