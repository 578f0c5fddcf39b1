// The demo guard's battle with animations of its own: a hit in the frames of
// the playing animation marked "sfreeze" starts no suffer reaction (a
// fatality still does), and the pre-fire turn before a shot turns the guard
// by its window's angle and re-expresses the pose it blends from at the new
// facing.
#include <cmath>
#include <memory>
#include <string>

#include "../../tools/DemoAnims.h"
#include "BehaviorWorld.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/BattleBehavior.h"
#include "persons/AnimationMapping.h"
#include "persons/SkeletonAnimator.h"

namespace {

// The guard's mapping with its idle marked "sfreeze" over its whole clip and,
// whatever it holds, a pre-fire turn of 30 degrees (the look clip) in every
// direction.
std::string MappingWithMarkersAndPreFire() {
  std::string mapping = demoanims::GuardMapping();
  const std::string idle = "<idle name=\"idle\" loop=\"0\" headlookat=\"1\"/>";
  const std::string frozen =
      "<idle name=\"idle\" loop=\"0\" headlookat=\"1\"><marker><sfreeze start=\"0\" end=\"100000\"/></marker></idle>";
  for (size_t at = mapping.find(idle); at != std::string::npos; at = mapping.find(idle, at + frozen.size()))
    mapping.replace(at, idle.size(), frozen);
  const std::string preFire =
      "        <pre_fire><any min=\"-180\" max=\"180\" angle=\"30\"><turn name=\"look\"/></any></pre_fire>\n";
  for (const char* weapon : {"nowpn", "radio", "pistol"}) {
    const std::string open = std::string("      <") + weapon + ">\n";
    mapping.insert(mapping.find(open) + open.size(), preFire);
  }
  return "<entity>" + mapping + "</entity>";
}

class BattleAnimationTest : public BehaviorWorldTest {
 protected:
  // The level with the guard standing under the mapping above, fighting
  // the hero; null on a failure.
  CBattleBehavior* Ready() {
    guard = LoadGuard();
    if (!guard) return nullptr;
    Step(3);
    hero = list->GetPlayer();
    animation = guard->Ability<CAnimationAb>(kAnimationSlot);
    if (!hero || !animation) return nullptr;
    XmlNode* description = ParseXmlTree(MappingWithMarkersAndPreFire(), "test mapping");
    if (!description) return nullptr;
    animation->LoadFromXml(description);
    description->Destroy();
    delete description;
    animation->PlayAnimation("idle");
    Step(3);
    auto* battle = new CBattleBehavior(hero);
    Behaviors(guard)->SetBehaviorInstant(battle);
    return battle;
  }

  CEntity* guard = nullptr;
  CEntity* hero = nullptr;
  CAnimationAb* animation = nullptr;
};

TEST_F(BattleAnimationTest, AHitInFramesMarkedSfreezeStartsNoSufferReaction) {
  CBattleBehavior* battle = Ready();
  ASSERT_NE(battle, nullptr);
  CEntity* sentry = Named("sentry");
  ASSERT_NE(sentry, nullptr);
  struct Case {
    const char* playing;
    int reaction;
    bool suffers;
  };
  const Case cases[] = {{"idle", 2, false}, {"idle", 5, false}, {"idle", 4, true},
                        {"look", 2, true},  {"look", 5, true},  {"look", 4, true}};
  for (const Case& c : cases) {
    battle->state = CBattleBehavior::NOTHING;
    animation->PlayAnimation(c.playing);
    ASSERT_EQ(animation->ActiveMarker("sfreeze") != nullptr, std::string(c.playing) == "idle") << c.playing;
    CSufferEvent hurt;
    hurt.sender = sentry->GetID();
    hurt.desc.reaction = c.reaction;
    EXPECT_FALSE(battle->HandleEvent(hurt));
    EXPECT_EQ(battle->state == CBattleBehavior::SUFFER, c.suffers)
        << "reaction " << c.reaction << " while " << c.playing << " plays";
  }
}

TEST_F(BattleAnimationTest, PreFireTurnReexpressesTheBlendedPoseAtTheNewFacing) {
  CBattleBehavior* battle = Ready();
  ASSERT_NE(battle, nullptr);
  // Without perception the walk that ends at once leads to the attack.
  guard->SetAbility(kPerceptionSlot, nullptr);
  guard->Ability<CRpgAb>(kRpgSlot)->battle = true;
  battle->state = CBattleBehavior::MOVE;
  const float yaw = guard->GetYaw();
  EXPECT_FALSE(battle->Update());
  ASSERT_EQ(battle->state, CBattleBehavior::AIM);
  EXPECT_EQ(battle->preFirePending, 1);
  ASSERT_NE(animation->CurrentEntry(), nullptr);
  EXPECT_EQ(animation->CurrentEntry()->name, "look");
  float turned = 0.0f;
  AngleDifference(yaw, guard->GetYaw(), &turned);
  EXPECT_NEAR(turned * 57.295776f, 30.0f, 0.01f);
  // The idle pose blended from now lies in the guard's own space: its root
  // stands at the guard's feet, not at its place in the level.
  const SkeletonAnimator* from = animation->Blender() ? animation->Blender()->BlendFromTrack() : nullptr;
  ASSERT_NE(from, nullptr);
  const AnimationBone* root = from->GetBone(0);
  ASSERT_NE(root, nullptr);
  const D3DXVECTOR3& at = guard->GetPosition();
  ASSERT_GT(std::hypot(at.x, at.z), 100.0f);
  EXPECT_LT(std::hypot(root->world._41, root->world._43), 30.0f);
}

}  // namespace
