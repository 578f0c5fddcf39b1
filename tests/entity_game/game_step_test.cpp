// The game step as the worker's command 0 runs it: the order of the entity
// ability passes, the registered updatable objects, the post-step hooks with
// their ping events and the once-a-frame question and inventory pass; the
// pause and the "ai" switch; the game object's life around levels.
#include "entity/abilities/BehaviorAb.h"
#include "EntityFixture.h"
#include "GameStepReady.h"
#include "entity/control/EntityList.h"
#include "entity/control/EntityMgr.h"
#include "entity/control/GameMgr.h"
#include "core/ConsoleVars.h"
#include "app/GameWorker.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "device/video/Video.h"

namespace {

class RecordingUpdatable : public UpdatableEntity {
 public:
  bool Update(float) override {
    Trace().push_back("updatable");
    return true;
  }
};

class GameStepTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    MakePerson(0, "models/a.msh");
    MakePerson(1, "models/b.msh");
    ReadyGameStep();
    game()->Init();
    ASSERT_NE(game()->m_pEM, nullptr);
    for (int id = 0; id < 2; ++id) {
      CEntity* e = game()->m_pEM->GetByID(id);
      ASSERT_NE(e, nullptr);
      for (int slot = 0; slot < kBehaviorSlot; ++slot) e->SetAbility(slot, new RecordingAbility(slot));
      e->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(new RecordingBehavior("b" + std::to_string(id), 5));
    }
    updatable = std::make_unique<RecordingUpdatable>();
    Trace().clear();
  }
  void TearDown() override {
    for (uint8_t& flag : ConsolePauseFlags) flag = 0;
    cv::ai = 1;
    updatable.reset();
    game()->Release();
    MenuState = 1;
    EntityTest::TearDown();
  }
  // One frame of the worker's game update: one fixed step and the frame's
  // own passes.
  std::vector<std::string> Frame() {
    Trace().clear();
    RunWorkerCommand(kWorkerGameUpdate);
    return Trace();
  }
  static std::vector<std::string> PostStep(int id) {
    std::vector<std::string> out;
    for (int slot = 0; slot < kBehaviorSlot; ++slot) out.push_back("post e" + std::to_string(id) + ":" + std::to_string(slot));
    out.push_back("event b" + std::to_string(id) + " 9");
    return out;
  }
  static std::vector<std::string> FramePasses() {
    return {"event b0 11", "event b1 11", "e0:7", "e1:7"};
  }
  static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  std::unique_ptr<RecordingUpdatable> updatable;
};

}  // namespace

TEST_F(GameStepTest, OneStepRunsItsPassesInTheFixedOrder) {
  const std::vector<std::string> expected = Join({
      {"e0:1", "e1:1", "e0:3", "e1:3", "e0:4", "e1:4"},  // animation, mover, mover post-update
      {"updatable"},                                       // the registered objects
      {"e0:0", "e0:2", "e0:5", "e0:6", "e0:8", "update b0",  // RPG ... behaviour, entity by entity
       "e1:0", "e1:2", "e1:5", "e1:6", "e1:8", "update b1"},
      PostStep(0), PostStep(1),  // after the physics step: the hooks and a ping
      FramePasses(),             // once a frame: the question and the inventory pass
  });
  EXPECT_EQ(Frame(), expected);
  EXPECT_FLOAT_EQ(GetStepTime()->now, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(GetStepTime()->step, 1.0f / 60.0f);
}

TEST_F(GameStepTest, PauseStopsTheUpdateAfterTheScripts) {
  ASSERT_EQ(ConsoleCmdPause("pause", "1"), 1.0f);
  EXPECT_EQ(Frame(), Join({PostStep(0), PostStep(1), FramePasses()}));
  EXPECT_EQ(ConsoleCmdPause("pause", ""), 0.0f) << "no argument changes nothing";
  EXPECT_EQ(ConsolePauseFlags[0], 1);
  ASSERT_EQ(ConsoleCmdPause("pause", "0"), 1.0f);
  EXPECT_EQ(cv::slowmomult, 0.0f) << "also when it unpauses";
}

TEST_F(GameStepTest, WithoutAiNoAbilityRunsButTheRestDoes) {
  cv::ai = 0;
  EXPECT_EQ(Frame(), Join({{"updatable"}, PostStep(0), PostStep(1), FramePasses()}));
}

TEST_F(GameStepTest, TheGameObjectMakesItsManagersOnce) {
  EntityList* list = game()->m_pEM;
  EntityMgr* registries = game()->GetEntityMgr();
  game()->Init();
  EXPECT_EQ(game()->m_pEM, list) << "a second Init only empties the draw list";
  EXPECT_EQ(game()->GetEntityMgr(), registries);
  EXPECT_TRUE(game()->Initialised());
  updatable.reset();
  game()->Release();
  EXPECT_EQ(game()->m_pEM, nullptr);
  EXPECT_EQ(game()->GetEntityMgr(), nullptr);
  EXPECT_FALSE(game()->Initialised());
  game()->Release();  // twice is harmless
  // Nothing steps while the game object is released.
  EXPECT_EQ(Frame(), std::vector<std::string>{});
  game()->Init();
}
