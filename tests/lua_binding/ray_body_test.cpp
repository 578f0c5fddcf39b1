// Rays, the segment-against-trigger test and the physics bodies of level
// objects, in a physics world of the test: one dynamic box of half size one
// metre at the origin, the body of level object 0.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <string>
#include <vector>

#include "ApiSnippets.h"
#include "LUA/EngineFunctions.h"
#include "LUA/RayBodyFunctions.h"
#include "PhysicsTestWorld.h"
#include "render/SceneSetup.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"

namespace {

// Builds one box actor in a physics scene, ties it to level object 0 through GameBodies and checks
// script calls against it, reading the actor back to see what they did. Script rays count 100
// units to one unit of the scene, so the faces of the box lie at 100. The laser test replaces the
// queue hook to record beams instead of drawing them, and puts the hook and the aim colour back at
// its end.
class RayBody : public ScriptApiTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(physics.Ready());
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(1, 1, 1);
    // Group 2 answers to ray mask 4, which is 1 << 2; mask 8 is the bit of group 3 and misses the
    // box.
    box.group = 2;  // CollisionID.DYNAMIC
    NxBodyDesc body;
    NxActorDesc desc;
    // The descriptor holds pointers to box and body, so both locals must live until createActor
    // has read them. The body names no mass, so the density supplies it.
    desc.shapes.pushBack(&box);
    desc.body = &body;
    desc.density = 100.0f;
    actor = physics.world->scene()->createActor(desc);
    ASSERT_NE(actor, nullptr);
    NakModels = NakModelTable{};
    NakModels.count = 1;
    NakModels.rows.resize(1);
    // GameBodies runs parallel to the level-object rows: entry 0 belongs to object 0.
    GameBodies.assign(1, NakModelPhysics{});
    GameBodies[0].actor = actor;

    LevelTrigger t{};
    for (int k = 0; k < 3; ++k) t.boxMin[k] = -50.0f, t.boxMax[k] = 50.0f;
    PrepareLevelTrigger(t);
    TriggerTable = {t};

    OpenState();
  }
  void TearDown() override {
    CloseState();
    // The actor pointer is dropped here, while the physics member that owns the scene is destroyed
    // only after TearDown.
    GameBodies.clear();
    NakModels = NakModelTable{};
    TriggerTable.clear();
  }
  PhysicsTestWorld physics;
  NxActor* actor = nullptr;
};

TEST_F(RayBody, Rays) {
  // F, D and R are Lua globals set by the first case for the later ones. From z = -500 the near
  // face at z = -100 is 400 away, so a length of 300 misses. A miss leaves the position vector at
  // its old 7 but resets the contact's depth from 400 to 0.
  RunCases({
      {"F, D = Vec3(0, 0, -500), Vec3(0, 0, 1) function R(x) return math.floor(x + 0.5) end", ""},
      {"return rayDetect(4, F, D, 1000), rayDetect(8, F, D, 1000), rayDetect(4, F, D, 300)", "true false false"},
      {"local hit, d = rayDetectDist(4, F, D, 1000) return hit, R(d)", "true 400"},
      {"return rayDetectDist(4, F, D, 300)", "false 0"},
      {"local p = Vec3(7, 7, 7) local hit, d = rayDetectDistPos(4, F, D, 1000, p) return hit, R(d), R(p.z)", "true 400 -100"},
      {"local p = Vec3(7, 7, 7) local hit, d = rayDetectDistPos(4, F, D, 10, p) return hit, d, p.z", "false 0 7"},
      {"local p, n = Vec3(), Vec3() local hit = rayDetectDistPosNorm(4, F, D, 1000, p, n) return hit, n.z", "true -1"},
      {"local c = contact() return rayGetContact(4, F, D, 1000, c), R(c.depth), R(c.pos.z), c.normal.z", "true 400 -100 -1"},
      {"local c = contact() rayGetContact(4, F, D, 1000, c) return rayGetContact(4, F, D, 1, c), c.depth", "false 0"},
      // non-finite rays are refused; wrong types are script errors
      {"return rayDetect(4, Vec3(0/0, 0, 0), D, 1000), rayDetectDist(4, F, D, 1/0)", "false false 0"},
      {"return rayDetect('4', F, D, 1000)", "error: "},
      {"return rayGetContact(4, F, D, 1000, Vec3())", "error: "},
  });
}

TEST_F(RayBody, BodiesOfLevelObjects) {
  RunCases({
      {"return isDynBodyEnabled(0), isDynBodyEnabled(1), isDynBodyEnabled(-1)", "1 -1 -1"},
      {"return dynBodyDisable(0), dynBodySetVelocity(0, Vec3(1, 0, 0))", "1 1"},
  });
  // Disabling makes the body kinematic. The velocity call still returns 1 then, so its result does
  // not tell a script whether the body moves.
  EXPECT_TRUE(actor->readBodyFlag(NX_BF_KINEMATIC));
  EXPECT_EQ(actor->getLinearVelocity().x, 0.0f) << "a kinematic body is left still";
  RunCases({{"return dynBodyEnable(0), dynBodySetVelocity(0, Vec3(2, 0, 0))", "1 1"}});
  EXPECT_FALSE(actor->readBodyFlag(NX_BF_KINEMATIC));
  EXPECT_EQ(actor->getLinearVelocity().x, 2.0f);

  // non-finite values never reach the physics world
  RunCases({{"return dynBodySetVelocity(0, Vec3(1/0, 0, 0)), dynBodyAddForceAtPos(0, Vec3(0/0, 0, 0), Vec3())", "-1 -1"}});
  EXPECT_EQ(actor->getLinearVelocity().x, 2.0f);

  // a force at a world point keeps the freeze flags; at a local point it clears them
  actor->raiseBodyFlag(NX_BF_FROZEN_POS_X);
  RunCases({{"return dynBodyAddForceAtPos(0, Vec3(0, 1, 0), Vec3())", "1"}});
  EXPECT_TRUE(actor->readBodyFlag(NX_BF_FROZEN_POS_X));
  RunCases({{"return dynBodyAddForceAtRelPos(0, Vec3(0, 1, 0), Vec3()), dynBodyAddForceAtRelPos(3, Vec3(), Vec3())", "1 -1"}});
  EXPECT_FALSE(actor->readBodyFlag(NX_BF_FROZEN_POS_X));

  // transforms: there and back, and a turned body
  NxMat33 turn;
  // A quarter turn, combined with the shift below, tells vectors, which only turn, from positions,
  // which also move.
  turn.rotY(1.5707964f);
  actor->setGlobalOrientation(turn);
  actor->setGlobalPosition(NxVec3(1, 0, 0));
  // Rounding to thousandths hides float noise. The local origin comes back as x = 1, the actor's
  // own coordinate, so these transforms do not apply the factor 100 of the rays.
  RunCases({
      {"local v = WorldToLocalVec(0, LocalToWorldVec(0, Vec3(1, 2, 3))) "
       "return math.floor(v.x * 1000 + 0.5), math.floor(v.y * 1000 + 0.5), math.floor(v.z * 1000 + 0.5)",
       "1000 2000 3000"},
      {"local p = WorldToLocalPos(0, LocalToWorldPos(0, Vec3(0, 0, 2))) return math.floor(p.z * 1000 + 0.5)", "2000"},
      {"local p = LocalToWorldPos(0, Vec3(0, 0, 0)) return p.x, LocalToWorldVec(5, Vec3(1, 1, 1)).x", "1 0"},
  });
}

// The beams a test's laser functions queue.
struct QueuedBeam {
  Vec3 start, direction;
  float length;
  uint32_t colour, value;
};
// Stands outside the test because the recording lambda captures nothing and could not reach a
// local vector.
std::vector<QueuedBeam> g_beams;

TEST_F(RayBody, LaserAimAndAimColour) {
  const LaserQueueHook bound = GetLaserQueueHook();
  LaserQueueHook capture;
  capture.queue = [](const Vec3& s, const Vec3& d, float length, uint8_t, float, uint32_t colour, uint32_t value) {
    g_beams.push_back({s, d, length, colour, value});
  };
  SetLaserQueueHook(capture);
  g_beams.clear();
  RunCases({
      {"return drawLaserAim(Vec3(1, 2, 3), Vec3(1, 0, 0), 50, 1, 2, ARGBColor(255, 255, 0, 0), 7)", "0"},
      // a step above the half angle, or a zero length: nothing
      {"return drawLaserAimSector(Vec3(), 1000, 0.1, 0.05, Vec3(), 0, 1, ARGBColor(), 0), "
       "drawLaserAimSector(Vec3(), 0, 0.1, 0.3, Vec3(), 0, 1, ARGBColor(), 0)",
       "0 0"},
  });
  // A count of 1 also shows that the two sector calls queued nothing, and the assertion keeps an
  // empty vector from being indexed.
  ASSERT_EQ(g_beams.size(), 1u);
  EXPECT_EQ(g_beams[0].colour, 0xFFFF0000u);
  EXPECT_EQ(g_beams[0].value, 7u);
  EXPECT_EQ(g_beams[0].length, 50.0f);

  // A fan along +z towards the box 400 cm ahead: the middle beams stop at
  // it, the outer ones (0.3 rad aside pass it by) keep the full length.
  g_beams.clear();
  // The turn of -pi/2 about y swings the fan's middle from +x to +z. Steps of 0.1 from -0.3 to 0.3
  // make seven beams, but summed floats may pass the limit before the last, hence six or seven. At
  // 400 ahead a beam at 0.2 is about 81 aside and hits the box; at 0.3 it is about 124 aside and
  // misses.
  RunCases({{"return drawLaserAimSector(Vec3(0, 0, -500), 1000, 0.1, 0.3, Vec3(0, -1.5707964, 0), 1, 1, ARGBColor(), 0)",
             "1"}});
  ASSERT_GE(g_beams.size(), 6u);
  ASSERT_LE(g_beams.size(), 7u);
  EXPECT_NEAR(g_beams[0].length, 1000.0f, 1e-3f);
  // Beam 3 lies at -0.3 + 3 * 0.1 = 0, the middle of the fan.
  EXPECT_NEAR(g_beams[3].length, 400.0f, 0.5f);
  EXPECT_NEAR(g_beams[3].direction.z, 1.0f, 1e-5f);

  g_beams.clear();
  RunCases({
      {"setAimColor(ARGBColor(255, 0, 255, 0))", ""},
      {"return drawLaserAimSector(Vec3(0/0, 0, 0), 1000, 0.1, 0.3, Vec3(), 0, 1, ARGBColor(), 0)", "-1"},
      {"return drawLaserAim(Vec3(), Vec3(1, 0, 0), 1/0, 0, 1, ARGBColor(), 0)", "-1"},
      {"return setAimColor(1)", "error: "},
  });
  EXPECT_TRUE(g_beams.empty());
  EXPECT_EQ(AimColour, 0xFF00FF00u);
  // The aim colour is global, so the green set above would otherwise carry over to later tests.
  AimColour = 0xFFFFFFFFu;
  SetLaserQueueHook(bound);
}

TEST_F(RayBody, SegmentAgainstATrigger) {
  // The trigger spans -50 to 50 on each axis. The third segment stops at x = -150, short of it. A
  // trigger index that does not exist and a NaN end point both answer false, not a script error.
  RunCases({
      {"return segmentTriggerIntersect(Vec3(-200, 0, 0), Vec3(200, 0, 0), 0)", "true"},
      {"return segmentTriggerIntersect(Vec3(-200, 300, 0), Vec3(200, 300, 0), 0)", "false"},
      {"return segmentTriggerIntersect(Vec3(-200, 0, 0), Vec3(-150, 0, 0), 0)", "false"},
      {"return segmentTriggerIntersect(Vec3(-200, 0, 0), Vec3(200, 0, 0), 1)", "false"},
      {"return segmentTriggerIntersect(Vec3(-200, 0, 0), Vec3(0/0, 0, 0), 0)", "false"},
  });
}

TEST_F(RayBody, EveryNameIsBound) {
  size_t count = 0;
  const char* const* names = RayBodyFunctionNames(&count);
  ExpectBound(names, count);
}

}  // namespace
