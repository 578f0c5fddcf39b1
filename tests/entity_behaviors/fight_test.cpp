// The staged fight on plain entities (no level, no web: every walk ends at
// once): the hero held while both walk, the fade to white, both put on the
// meeting point for "fight1", the hero let go when the fight ends; a fight
// saved in the middle loads back and goes on.
#include <memory>
#include <string>

#include "../entity_game/EntityFixture.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Behavior/AnimationBehavior.h"
#include "Entity/Behavior/BehaviorRequests.h"
#include "Entity/Behavior/FightBehavior.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Behavior/StayBehavior.h"
#include "Entity/EntitySaveArchive.h"
#include "LUA/Control/EntityList.h"
#include "render/PostProcess.h"
#include "sound/AlarmMusic.h"

namespace {

class FightTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    RegisterStartupBehaviors();
    MakePerson(0, "models/hero.msh", 10, true, true);
    MakePerson(1, "models/partner.msh");
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
    Bind();
    GetStepTime()->step = 0.05f;
    ResetLerpWithColor();
  }
  void TearDown() override {
    list.reset();
    ResetLerpWithColor();
    AlarmMusicManager::Destroy();
    EntityTest::TearDown();
  }
  void Bind() {
    hero = list->GetByID(0);
    fighter = list->GetByID(1);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(fighter, nullptr);
  }
  static CBehaviorAb* Behaviors(CEntity* e) { return e->Ability<CBehaviorAb>(kBehaviorSlot); }
  CFightBehavior* Fight() { return dynamic_cast<CFightBehavior*>(Behaviors(fighter)->GetCurrent()); }
  // One step of both behaviour abilities, the fighter first.
  void Step() {
    Behaviors(fighter)->Update();
    Behaviors(hero)->Update();
  }
  void StartFight() {
    BehaviorRequest request;
    request.target = hero;
    request.point = meeting;
    Behaviors(fighter)->SetBehaviorInstant(MakeRequestedBehavior("Fight", request));
  }

  const D3DXVECTOR3 meeting{300, 0, 200};
  std::unique_ptr<EntityList> list;
  CEntity* hero = nullptr;
  CEntity* fighter = nullptr;
};

}  // namespace

TEST_F(FightTest, BothMeetFadeToWhiteFightAndTheHeroIsLetGoAfter) {
  StartFight();
  CFightBehavior* fight = Fight();
  ASSERT_NE(fight, nullptr);
  EXPECT_EQ(fight->partner, hero);
  EXPECT_EQ(fight->partnerIsPlayer, 1);
  EXPECT_EQ(fight->meetingPoint, meeting);

  // The first update holds the hero and sends both walking; without a web
  // the fighter's walk ends at once and it idles, the hero's ends in its own
  // update and the hold puts the Dummy in its place.
  Step();
  EXPECT_TRUE(Behaviors(hero)->locked);
  EXPECT_EQ(fight->state, int32_t(CFightBehavior::APPROACH));
  EXPECT_EQ(fight->fighterArrived, 1);
  ASSERT_NE(fight->stay, nullptr);
  Step();
  EXPECT_EQ(fight->state, int32_t(CFightBehavior::FADE_OUT)) << "both arrived: the fade to white";
  EXPECT_FALSE(CheckLerpWithColorEnd());
  Step();
  EXPECT_EQ(fight->state, int32_t(CFightBehavior::FADE_OUT)) << "waits for the fade";
  ResetLerpWithColor();  // the frames have brought the fade to its end
  Step();
  EXPECT_EQ(fight->state, int32_t(CFightBehavior::FIGHT));
  ASSERT_NE(fight->fightAnimation, nullptr);
  EXPECT_EQ(fight->fightAnimation->animationName, "fight1");
  auto* heroAnimation = dynamic_cast<CAnimationBehavior*>(Behaviors(hero)->GetCurrent());
  ASSERT_NE(heroAnimation, nullptr);
  EXPECT_EQ(heroAnimation->animationName, "fight1");

  // The fight step puts both on the point facing 0; without a "fight1" the
  // fighter's animation ends at once, and with it the fight.
  hero->SetPosition(D3DXVECTOR3(0, 0, 0));
  for (int i = 0; i < 10 && Fight(); ++i) Step();
  EXPECT_EQ(Fight(), nullptr) << "the fight has ended";
  EXPECT_EQ(fighter->GetPosition(), meeting);
  EXPECT_EQ(hero->GetPosition(), meeting);
  EXPECT_FALSE(Behaviors(hero)->locked) << "the hero takes orders again";
  const CBehavior* heroNow = Behaviors(hero)->GetCurrent();
  EXPECT_TRUE(!heroNow || heroNow->typeId != 0) << "no Dummy holds the hero";
}

// A fight saved while both walk, and one saved during "fight1", load back
// with their fields and go on to their end.
TEST_F(FightTest, AFightSavedInTheMiddleLoadsAndGoesOn) {
  for (int stepsBeforeSaving : {1, 3}) {
    SCOPED_TRACE(stepsBeforeSaving);
    ResetLerpWithColor();
    StartFight();
    for (int i = 0; i < stepsBeforeSaving; ++i) {
      Step();
      ResetLerpWithColor();
    }
    const CFightBehavior* before = Fight();
    ASSERT_NE(before, nullptr);
    const int32_t state = before->state;
    const uint8_t fighterArrived = before->fighterArrived;
    const bool hadAnimation = before->fightAnimation != nullptr;
    const std::string file = SavedEntities(*list);
    ASSERT_TRUE(LoadEntities(*list, file, "l01/fight.emsav"));
    Bind();
    CFightBehavior* fight = Fight();
    ASSERT_NE(fight, nullptr);
    EXPECT_EQ(fight->owner, fighter);
    EXPECT_EQ(fight->partner, hero);
    EXPECT_EQ(fight->state, state);
    EXPECT_EQ(fight->meetingPoint, meeting);
    EXPECT_EQ(fight->fighterArrived, fighterArrived);
    EXPECT_EQ(fight->fightAnimation != nullptr, hadAnimation);
    EXPECT_TRUE(Behaviors(hero)->locked);
    EXPECT_EQ(SavedEntities(*list), file) << "saving again gives the same file";
    for (int i = 0; i < 20 && Fight(); ++i) {
      Step();
      ResetLerpWithColor();
    }
    EXPECT_EQ(Fight(), nullptr);
    EXPECT_FALSE(Behaviors(hero)->locked);
  }
}
