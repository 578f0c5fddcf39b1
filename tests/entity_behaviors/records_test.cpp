// The behaviours' saved records in the entity archive: a walking entity's
// Move (path, door record, waiting sub-behaviour, followed player), its
// queued LookAt and its Mine default come back with the same fields and
// links and save to the same file again; records whose state no behaviour
// has, cut files and bytes changed at random are refused without a crash.
#include <random>
#include <sstream>

#include "PersonListFixture.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/behaviours/LookAtBehavior.h"
#include "entity/behaviours/MoveBehavior.h"
#include "entity/behaviours/StayBehavior.h"
#include "entity/behaviours/ToStayBehavior.h"
#include "entity/EntitySaveArchive.h"
#include "entity/helpers/WebAnalizer.h"
#include "entity/control/EntityList.h"
#include "world/SceneRecords.h"

namespace {

// Fixture that fills the three places of one entity's behaviour ability: Mine as the default, Move
// as the current one and LookAt as the next. The tests cast to these classes by place, so a change
// to the arrangement in SetUp must be carried into the damage cases too.
class BehaviorRecordsTest : public PersonListTest {
 protected:
  void SetUp() override {
    PersonListTest::SetUp();
    a = list->GetByID(0);
    behaviors = a->Ability<CBehaviorAb>(kBehaviorSlot);
    ASSERT_NE(behaviors, nullptr);
    // The default is settled first; the instant request and the queued one below then fill the
    // other two places.
    behaviors->SetBehavior(new CMineBehavior());
    behaviors->SetAsDefault();

    // Path points name nodes of the level's web.
    Waypoints.Clear();
    // Four nodes make the indexes 0 to 3 valid, which covers the 3 and 2 of the path points and
    // the 2 and 3 of the door.
    Waypoints.nodes.resize(4);
    Waypoints.links.resize(4);
    CPathTraking path;
    path.start = D3DXVECTOR3(1, 2, 3);
    path.goal = D3DXVECTOR3(400, 0, 250);
    path.gap = 0.0f;
    // The first point is the goal itself and has -1 for a node. Two different real nodes follow,
    // so points restored in the wrong order would be noticed.
    path.points = {{D3DXVECTOR3(400, 0, 250), -1}, {D3DXVECTOR3(0, 0, 250), 3}, {D3DXVECTOR3(-150, 0, 250), 2}};
    auto* move = new CMoveBehavior(path);
    move->tolerance = 50.0f;
    move->style = "run";
    // Entity 2 is the player, so this target also tests the targetIsPlayer flag.
    move->SetTargetEntity(list->GetByID(2));
    move->state = CMoveBehavior::WAIT;
    move->door.fromNode = 2;
    move->door.toNode = 3;
    move->door.answering = list->GetByID(1);
    // 1.25, like 50.0 and 0.5 elsewhere in the set-up, is exact in binary, so the tests can
    // compare without a tolerance.
    move->door.facing = 1.25f;
    move->door.locked = true;
    move->door.animation = "door_open_left";
    move->wait = new CStayBehavior();
    move->wait->state = 1;
    behaviors->SetBehaviorInstant(move);
    auto* look = new CLookAtBehavior(list->GetByID(2));
    behaviors->SetBehavior(look);
    look->turnStarted = 1;  // after its start
    look->heading = 0.5f;
  }
  void TearDown() override {
    // The web is a global, so it is emptied for whatever test runs next.
    Waypoints.Clear();
    PersonListTest::TearDown();
  }
  std::string Saved() { return SavedEntities(*list); }
  bool Load(const std::string& text) { return LoadEntities(*list, text, "l03/behaviours.emsav"); }
  CEntity* a = nullptr;
  CBehaviorAb* behaviors = nullptr;
};

TEST_F(BehaviorRecordsTest, MoveLookAtAndMineComeBackWithTheirLinks) {
  const std::string file = Saved();
  ASSERT_TRUE(Load(file));
  CEntity* loaded = list->GetByID(0);
  auto* b = loaded->Ability<CBehaviorAb>(kBehaviorSlot);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(dynamic_cast<CMineBehavior*>(b->GetDefault()), nullptr);
  EXPECT_EQ(b->GetDefault()->typeId, 30);
  auto* move = dynamic_cast<CMoveBehavior*>(b->GetCurrent());
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->owner, loaded);
  EXPECT_EQ(move->state, uint32_t(CMoveBehavior::WAIT));
  EXPECT_EQ(move->tolerance, 50.0f);
  EXPECT_EQ(move->style, "run");
  EXPECT_EQ(move->target, list->GetPlayer()) << "the followed player is found again";
  EXPECT_EQ(move->targetIsPlayer, 1);
  ASSERT_NE(move->path, nullptr);
  // The path has an owner link of its own, which must lead to the loaded entity and not to the one
  // that was saved.
  EXPECT_EQ(move->path->owner, loaded);
  ASSERT_EQ(move->path->points.size(), 3u);
  EXPECT_EQ(move->path->points[1].node, 3);
  EXPECT_EQ(move->path->points[0].node, -1);
  EXPECT_EQ(move->path->goal, D3DXVECTOR3(400, 0, 250));
  EXPECT_EQ(move->door.answering, list->GetByID(1)) << "the door by its ID";
  EXPECT_EQ(move->door.animation, "door_open_left");
  EXPECT_TRUE(move->door.locked);
  EXPECT_EQ(move->door.facing, 1.25f);
  EXPECT_EQ(move->door.toNode, 3);
  ASSERT_NE(move->wait, nullptr);
  EXPECT_EQ(move->wait->owner, loaded);
  EXPECT_EQ(move->wait->state, 1);
  EXPECT_EQ(move->rotate, nullptr);
  EXPECT_EQ(move->passage, nullptr);
  auto* look = dynamic_cast<CLookAtBehavior*>(b->GetNext());
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(look->mode, int32_t(CLookAtBehavior::ENTITY));
  EXPECT_EQ(look->target, list->GetPlayer());
  EXPECT_EQ(look->turnStarted, 1u);
  EXPECT_EQ(look->heading, 0.5f);
  EXPECT_EQ(Saved(), file) << "saving again gives the same file";
}

TEST_F(BehaviorRecordsTest, ARecordWhoseStateNoBehaviourHasIsRefused) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*damage)(CBehaviorAb&);
  };
  const Case cases[] = {
      {"move state", [](CBehaviorAb& b) { static_cast<CMoveBehavior*>(b.GetCurrent())->state = 6; }},
      {"look-at mode", [](CBehaviorAb& b) { static_cast<CLookAtBehavior*>(b.GetNext())->mode = 3; }},
      {"mine state", [](CBehaviorAb& b) { static_cast<CMineBehavior*>(b.GetDefault())->state = 2; }},
      {"stance change state",
       [](CBehaviorAb& b) {
         // The fixture has no stance change, so this case requests one, and sets the state only
         // after the request.
         auto* s = new CToStayBehavior(true);
         b.SetBehavior(s);
         s->state = 3;
       }},
  };
  const std::string good = Saved();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from the sound file, which removes the damage of the case before. The
    // entity is looked up only after this load.
    ASSERT_TRUE(Load(good));
    CEntity* e = list->GetByID(0);
    c.damage(*e->Ability<CBehaviorAb>(kBehaviorSlot));
    const std::string damaged = Saved();
    // The damage was done to the live entities. They are restored before the refusal is tested,
    // and the rows are counted after that, so exactly one new row must come from the damaged file.
    ASSERT_TRUE(Load(good));
    const size_t rows = LogRows("l03/behaviours.emsav");
    EXPECT_FALSE(Load(damaged));
    EXPECT_EQ(LogRows("l03/behaviours.emsav"), rows + 1);
    EXPECT_NE(dynamic_cast<CMoveBehavior*>(list->GetByID(0)->Ability<CBehaviorAb>(kBehaviorSlot)->GetCurrent()),
              nullptr)
        << "the entities stay as they were";
  }
}

TEST_F(BehaviorRecordsTest, CutAndScrambledFilesAreRefusedWithoutACrash) {
  const std::string file = Saved();
  // Cuts that drop only the last one or two characters are left out: with 100 characters the last
  // cut is at 95. Adding 2 on the left also avoids the wrap-around that an unsigned size minus 2
  // could give.
  for (size_t cut = 0; cut + 2 < file.size(); cut += 5) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(Load(file.substr(0, cut)));
  }
  // The fixed seed gives the same damage in every run, so a crash can be repeated.
  std::mt19937 random(11);
  for (int i = 0; i < 300; ++i) {
    std::string damaged = file;
    // The string holds 14 characters, so the index 0 to 13 never picks its closing zero.
    for (int k = 0; k < 3; ++k) damaged[random() % damaged.size()] = "0123456789 -x\n"[random() % 14];
    // The result is not checked: a digit changed for another, or for itself, may leave a valid
    // file. Only getting through without a crash counts.
    Load(damaged);
  }
  // Some of the damaged files may have loaded, so this shows that the list can still take the
  // intact one.
  EXPECT_TRUE(Load(file));
}

}  // namespace
