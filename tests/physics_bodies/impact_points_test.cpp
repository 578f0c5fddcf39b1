// Impact tests over contact streams of many points: the first point that
// moves away from the other body fast enough makes the impact, wherever it
// stands in the stream, and its speed sets the damage.
#include <string>
#include <vector>

#include "BodiesFixture.h"
#include "platform/physx/physx_contact_stream.h"

namespace {

struct StreamCase {
  const char* name;
  int before;          // points moving into the other body ahead of the first impact point
  bool impact;         // whether an impact point follows them
  float expectDamage;  // damage of the first impact point (0: none)
};

class ImpactPointsTest : public BodiesTest {
 protected:
  // A stream of one shape pair: `before` points whose patch normal points
  // against their motion (none is an impact), then, when asked, a patch of
  // two impact points, x = 1 m then x = 3 m beside the body's centre of
  // mass. The body moves up at 6 m/s and turns at 2 rad/s about z, so a
  // point x metres beside its centre moves up at 6 + 2x m/s.
  static NxContactStreamData Stream(const NxVec3& origin, int before, bool impact) {
    NxContactStreamData data;
    data.pairs.emplace_back();
    NxContactStreamPair& pair = data.pairs.back();
    // Patches of three points each, so that points run across patches and batches.
    for (int i = 0; i < before; ++i) {
      if (i % 3 == 0) {
        pair.patches.emplace_back();
        pair.patches.back().normal = NxVec3(0, -1, 0);
      }
      NxContactStreamPoint p;
      p.point = origin + NxVec3(0.1f * float(i % 5), 0, 0.2f);
      pair.patches.back().points.push_back(p);
    }
    if (impact) {
      pair.patches.emplace_back();
      pair.patches.back().normal = NxVec3(0, 1, 0);
      for (float x : {1.0f, 3.0f}) {
        NxContactStreamPoint p;
        p.point = origin + NxVec3(x, 0, 0);
        pair.patches.back().points.push_back(p);
      }
    }
    return data;
  }
};

TEST_F(ImpactPointsTest, TheFirstImpactPointOfTheStreamCountsWhereverItStands) {
  const StreamCase cases[] = {
      {"impact first", 0, true, 56.0f},
      {"impact last of a batch of eight", 7, true, 56.0f},
      {"impact first of the second batch", 8, true, 56.0f},
      {"impact deep in the stream", 21, true, 56.0f},
      {"no impact point in a long stream", 17, false, 0.0f},
      {"no impact point in a short one", 2, false, 0.0f},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    NxActor* other = KinematicBox(0, -0.5f, 0, 0.5f);
    ASSERT_NE(other, nullptr);
    GameDynamicBody* body = LevelBody(0);
    ASSERT_NE(body, nullptr);
    body->m_actor->setLinearVelocity(NxVec3(0, 6.0f, 0));
    body->m_actor->setAngularVelocity(NxVec3(0, 0, 2.0f));
    const NxContactStreamData stream = Stream(body->m_actor->getCMassGlobalPosition(), c.before, c.impact);
    NxContactPair pair;
    pair.actors[0] = body->m_actor;
    pair.actors[1] = other;
    pair.stream = &stream;
    pair.sumNormalForce = NxVec3(0, 500.0f, 0);
    body->HandleImpact(other, pair, NX_NOTIFY_ON_TOUCH);
    EXPECT_EQ(GetNakModelImpact(0)->reported != 0, c.impact);
    // 7 x (6 + 2 x 1) m/s from the first impact point, not the faster second.
    EXPECT_NEAR(NakModels.rows[0].hitPoints, 100.0f - c.expectDamage, 1e-3f);
  }
}

}  // namespace
