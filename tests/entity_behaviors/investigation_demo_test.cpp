// The investigation behaviours on the demo level: the second room's
// watchman hears a noise by the doorway and leaves its post to check it;
// sent to a body it walks over the web to it and looks into it; it finds the
// body of the guard, of its own outfit, that falls in its view; the unarmed
// worker frightened by the hero runs to a node the hero cannot see.
#include "BehaviorWorld.h"
#include "Entity/Behavior/FearBehavior.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Behavior/SearchBehavior.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/EntityScriptApi.h"
#include "Entity/Ability/MoverAb.h"
#include "PhysX/Raycasts.h"

namespace {

class InvestigationDemoTest : public BehaviorWorldTest {
 protected:
  static float Apart(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
  }
  static int CurrentType(CEntity* e) {
    const CBehavior* b = Behaviors(e)->GetCurrent();
    return b ? b->typeId : -1;
  }
};

// The hero's harmless noise at the doorway: the watchman (of another
// outfit) goes to check it and is soon a good way from its post.
TEST_F(InvestigationDemoTest, TheWatchmanHearsANoiseAndLeavesItsPostToCheckIt) {
  ASSERT_NE(LoadGuard(), nullptr);
  CEntity* watchman = Named("watchman");
  ASSERT_NE(watchman, nullptr);
  ASSERT_NE(list->GetPlayer(), nullptr);
  const D3DXVECTOR3 post = watchman->GetPosition();
  auto* noise = new CSoundEvent();
  const float at[3] = {-20.0f, 0.0f, 250.0f};
  noise->SetSource(at, 200.0f);
  noise->sender = list->GetPlayer()->GetID();
  GetEventQueue()->Post(noise);
  bool checked = false;
  float farthest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    Step();
    checked = checked || CurrentType(watchman) == 12;
    farthest = std::max(farthest, Apart(watchman->GetPosition(), post));
  }
  EXPECT_TRUE(checked) << "the check behaviour ran";
  EXPECT_GT(farthest, 150.0f) << "it left its post";
}

// Sent to a body by the doorway, the watchman draws its weapon, walks over
// the web to the node nearest to the body, and ends within 300 units of it,
// where it looks into it.
TEST_F(InvestigationDemoTest, TheWatchmanWalksToABodyAndLooksIntoIt) {
  ASSERT_NE(LoadGuard(), nullptr);
  CEntity* watchman = Named("watchman");
  ASSERT_NE(watchman, nullptr);
  const D3DXVECTOR3 body(-100.0f, 0.0f, 300.0f);
  auto* found = new CFoundCorpseBehavior(body);
  Behaviors(watchman)->SetBehaviorInstant(found);
  bool walked = false;
  uint32_t state = found->state;
  for (int i = 0; i < 600 && Behaviors(watchman)->GetCurrent() == found && state < CFoundCorpseBehavior::PLAY; ++i) {
    Step();
    if (Behaviors(watchman)->GetCurrent() != found) break;
    state = found->state;
    walked = walked || state == CFoundCorpseBehavior::MOVETO;
  }
  EXPECT_TRUE(walked);
  EXPECT_GE(state, uint32_t(CFoundCorpseBehavior::PLAY)) << "it arrived";
  EXPECT_LT(Apart(watchman->GetPosition(), body), 300.0f);
  EXPECT_TRUE(watchman->Ability<CRpgAb>(kRpgSlot)->battle) << "with its weapon drawn";
}

// The guard and the watchman are of one outfit: when the guard falls dead
// where it stands, the watchman, who sees into the first room from its
// post, reports the body once and goes to look into it.
TEST_F(InvestigationDemoTest, TheWatchmanFindsTheGuardsBody) {
  CEntity* guard = LoadGuard();
  ASSERT_NE(guard, nullptr);
  CEntity* watchman = Named("watchman");
  ASSERT_NE(watchman, nullptr);
  EXPECT_EQ(guard->hostilityGroup, watchman->hostilityGroup) << "one outfit from the start";
  // On its route, in the second room, in the watchman's view.
  guard->Ability<CMoverAb>(kMoverSlot)->SetPosition(D3DXVECTOR3(180.0f, 0.0f, 250.0f));
  Step(5);
  ASSERT_EQ(entityscript::PersonKill(int32_t(guard->GetID())), 1);
  bool found = false;
  for (int i = 0; i < 300 && !found; ++i) {
    Step();
    found = CurrentType(watchman) == 28;
  }
  EXPECT_TRUE(found) << "the found-corpse behaviour";
  EXPECT_TRUE(guard->Ability<CRpgAb>(kRpgSlot)->Param(kRpgFoundCorpse).boolValue) << "marked found";
}

// Frightened by the hero (in the first room), the worker by the second
// room's ladder says "Fear" and runs to a web node the hero cannot see.
TEST_F(InvestigationDemoTest, TheWorkerRunsToANodeTheHeroCannotSee) {
  ASSERT_NE(LoadGuard(), nullptr);
  CEntity* worker = Named("worker");
  CEntity* hero = list->GetPlayer();
  ASSERT_NE(worker, nullptr);
  ASSERT_NE(hero, nullptr);
  auto* fear = new CFearBehavior(hero);
  Behaviors(worker)->SetBehaviorInstant(fear);
  Step();
  ASSERT_EQ(Behaviors(worker)->GetCurrent(), fear);
  ASSERT_EQ(fear->state, CFearBehavior::kFleeing) << "a hiding place was found";
  ASSERT_NE(fear->move, nullptr);
  ASSERT_NE(fear->move->path, nullptr);
  const D3DXVECTOR3 goal = fear->move->targetPoint;
  const D3DXVECTOR3 eye = hero->GetPosition() + D3DXVECTOR3(0, 120, 0);
  EXPECT_TRUE(SegmentBlocked(eye, goal + D3DXVECTOR3(0, 120, 0), 3, 0x12000097u)) << "hidden from the hero";
  const D3DXVECTOR3 start = worker->GetPosition();
  for (int i = 0; i < 300 && fear->state == CFearBehavior::kFleeing; ++i) Step();
  EXPECT_EQ(fear->state, CFearBehavior::kCowering) << "it cowers once there";
  EXPECT_GT(Apart(worker->GetPosition(), start), 50.0f);
}

}  // namespace
