// The LookAt behaviour on the demo level: the guard turns on the spot by
// its rotate animations' root turn toward a point to the left, to the
// right or behind it, and stops facing it; a point almost ahead ends the
// behaviour at its first update; a followed entity that moves is followed.
#include "../../tools/AnimWriter.h"
#include "BehaviorWorld.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/LookAtBehavior.h"
#include "entity/behaviours/MoveBehavior.h"
#include "persons/animation/AnimationMapping.h"

namespace {

constexpr float kPi = 3.1415927f;

class LookAtTest : public BehaviorWorldTest {
 protected:
  // The guard with rotate animations of half a turn a second each way.
  CEntity* TurningGuard() {
    CEntity* guard = LoadGuard();
    if (!guard) return nullptr;
    const float pivot[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    for (const auto& clip : {std::make_pair("turn_left", kPi), std::make_pair("turn_right", -kPi)}) {
      animwriter::Clip c;
      c.frames = 30;
      c.tracks.push_back(animwriter::PivotTrack("tag_origin", pivot, up, {{0, 0.0f}, {30, clip.second}}));
      const std::vector<uint8_t> bytes = animwriter::Write(c);
      if (!demolevel::WriteBytes(std::string("anims/guard/") + clip.first + ".anim", bytes.data(), bytes.size()))
        return nullptr;
    }
    // The set under the weapon in the guard's hand.
    const std::string weapon = guard->Ability<CRpgAb>(kRpgSlot)->GetWeaponName();
    const std::string xml = "<entity><AnimationAb><mapping path=\"anims/guard\"><" + weapon + ">" +
                            "<stay><idle name=\"idle\" loop=\"0\"/></stay>"
                            "<rotate><left name=\"turn_left\"/><right name=\"turn_right\"/></rotate>"
                            "</" + weapon + "></mapping></AnimationAb></entity>";
    XmlNode* tree = ParseXmlTree(xml.c_str(), "turning guard");
    if (!tree) return nullptr;
    guard->Ability<CAnimationAb>(kAnimationSlot)->LoadFromXml(tree);
    tree->Destroy();
    delete tree;
    Step(5);
    return guard;
  }
  // Steps until the look-at ends; the steps taken, -1 when it did not.
  int TurnUntilDone(CEntity* e, int limit) {
    for (int i = 0; i < limit; ++i) {
      Step();
      if (!Behaviors(e)->GetCurrent()) return i + 1;
    }
    return -1;
  }
  static float Off(const CEntity* e, const D3DXVECTOR3& point) {
    const D3DXVECTOR3& p = e->GetPosition();
    float d = 0.0f;
    AngleDifference(Heading(e), std::atan2(point.x - p.x, point.z - p.z), &d);
    return std::fabs(d) * 180.0f / kPi;
  }
};

TEST_F(LookAtTest, TheGuardTurnsToFaceAPointOnEitherSideOrBehind) {
  CEntity* guard = TurningGuard();
  ASSERT_NE(guard, nullptr);
  for (const float degrees : {60.0f, -100.0f, 180.0f, -30.0f}) {
    SCOPED_TRACE(degrees);
    const D3DXVECTOR3 p = guard->GetPosition();
    const float h = Heading(guard) + degrees * kPi / 180.0f;
    const D3DXVECTOR3 point(p.x + 100.0f * std::sin(h), p.y, p.z + 100.0f * std::cos(h));
    Behaviors(guard)->SetBehavior(new CLookAtBehavior(point));
    const int steps = TurnUntilDone(guard, 200);
    ASSERT_GT(steps, 1);
    EXPECT_LT(Off(guard, point), 8.0f) << "after " << steps << " steps";
    const D3DXVECTOR3 moved = guard->GetPosition() - p;
    EXPECT_LT(std::hypot(moved.x, moved.z), 2.0f) << "on the spot";
  }
}

TEST_F(LookAtTest, APointAlmostAheadEndsTheTurnAtOnce) {
  CEntity* guard = TurningGuard();
  ASSERT_NE(guard, nullptr);
  const D3DXVECTOR3 p = guard->GetPosition();
  const float h = Heading(guard) + 4.0f * kPi / 180.0f;
  const float before = Heading(guard);
  Behaviors(guard)->SetBehavior(new CLookAtBehavior(D3DXVECTOR3(p.x + 100 * std::sin(h), p.y, p.z + 100 * std::cos(h))));
  EXPECT_EQ(TurnUntilDone(guard, 10), 1);
  EXPECT_NEAR(Heading(guard), before, 0.1f);
}

// Without rotate animations the entity cannot turn: the look-at ends at its
// first update instead of waiting for the looping idle to end.
TEST_F(LookAtTest, WithoutRotateAnimationsTheLookAtEndsAtOnce) {
  CEntity* guard = LoadGuard();
  ASSERT_NE(guard, nullptr);
  Step(5);
  const float before = Heading(guard);
  const D3DXVECTOR3 p = guard->GetPosition();
  Behaviors(guard)->SetBehavior(new CLookAtBehavior(D3DXVECTOR3(p.x - 100, p.y, p.z - 100)));
  EXPECT_EQ(TurnUntilDone(guard, 10), 1);
  EXPECT_NEAR(Heading(guard), before, 1e-3f);
}

TEST_F(LookAtTest, AFollowedEntityIsFacedWhereItIsNow) {
  CEntity* guard = TurningGuard();
  ASSERT_NE(guard, nullptr);
  CEntity* other = Named("sentry");
  ASSERT_NE(other, nullptr);
  auto* look = new CLookAtBehavior(other);
  EXPECT_EQ(look->targetID, other->GetID());
  Behaviors(guard)->SetBehavior(look);
  // The other one is put behind the guard once the turn has begun.
  Step(2);
  const D3DXVECTOR3 g = guard->GetPosition();
  const float h = Heading(guard) + kPi * 0.9f;
  SetEntityPosition(other, D3DXVECTOR3(g.x + 150 * std::sin(h), g.y, g.z + 150 * std::cos(h)));
  ASSERT_GT(TurnUntilDone(guard, 200), 0);
  EXPECT_LT(Off(guard, other->GetPosition()), 8.0f);
}

}  // namespace
