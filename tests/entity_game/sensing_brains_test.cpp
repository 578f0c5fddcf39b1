// The sensing brains on persons of an entity list: the head brain's choice
// of whom to look at (the perception target first, else a person within
// reach for the view time, then a pause) and the head look-at it drives on
// pings; the light brain's level in the character sheet; the spine brain's
// look point, its speed and what it writes to the person; the door's answer
// to the exit question by the rooms of its two sides.
#include <cmath>
#include <memory>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/BrainAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Brain/Brain.h"
#include "Entity/Brain/DoorSlotBrains.h"
#include "Entity/Brain/HeadLightBrains.h"
#include "Entity/Brain/SpineBrain.h"
#include "EntityFixture.h"
#include "LevelVolumeRows.h"
#include "Entity/Misc/AudioHelper/AudioHelper.h"
#include "PhysX/LevelVolumes.h"
#include "core/ConsoleVars.h"
#include "persons/AnimationMapping.h"
#include "persons/BasicBlender.h"
#include "render/EffectPasses.h"
#include "world/LevelText.h"
#include "world/SceneRecords.h"

namespace {

constexpr int32_t kRoomKind = 25;

// A behaviour that answers the spine's question (kind 2): the spine holds.
class HoldingSpine : public RecordingBehavior {
 public:
  HoldingSpine() : RecordingBehavior("hold", 4) {}
  bool HandleEvent(CEvent& event) override {
    if (event.type == kEventQuestion) {
      auto& q = static_cast<CQuestionEvent&>(event).record;
      if (q.question == 2) q.answered = 1;
    }
    return true;
  }
};

class SensingBrains : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    m_settings = LevelSettings;
    m_ambient = PassState.ambient;
    m_ambientMul = cv::MH_AMBIENT_MUL;
  }
  // Persons along x (engine units) described by the xml; the first is the
  // one under test.
  void Make(const std::vector<float>& xs, const std::string& xml) {
    RegisterStartupBrains();
    Describe("models/guard.xml", xml);
    for (size_t i = 0; i < xs.size(); ++i) MakePerson(int(i), "models/guard.msh");
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
    for (size_t i = 0; i < xs.size(); ++i) {
      CEntity* e = list->GetByID(int(i));
      ASSERT_NE(e, nullptr);
      e->SetPosition(D3DXVECTOR3(xs[i], 0.0f, 0.0f));
      e->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(new RecordingBehavior("stand", 4));
    }
    Trace().clear();
  }
  void TearDown() override {
    GetEventQueue()->Clear();
    list.reset();
    LevelVolumeRecords.clear();
    UpdateLevelVolumes();
    Waypoints.nodes.clear();
    cv::ai = 1;
    LevelSettings = m_settings;
    PassState.ambient = m_ambient;
    cv::MH_AMBIENT_MUL = m_ambientMul;
    ReleaseAudioHelper();
    EntityTest::TearDown();
  }
  template <class T>
  T* BrainOf(int id, int type) {
    return dynamic_cast<T*>(list->GetByID(id)->Ability<CBrainAb>(kBrainSlot)->GetBrain(type));
  }
  // One person with a spine brain, steps of 0.1 s.
  CSpineBrain* MakeSpine() {
    Make({0.0f}, "<entity><RpgAb HP=\"100\"/><BrainAb><Spine/></BrainAb></entity>");
    if (HasFatalFailure() || !list || !list->GetByID(0)) return nullptr;
    GetStepTime()->step = 0.1f;
    return BrainOf<CSpineBrain>(0, kBrainTypeSpine);
  }
  static void At(float now) { GetStepTime()->now = now; }
  static int IdOf(const CEntity* e) { return e ? e->GetID() : -1; }

  std::unique_ptr<EntityList> list;
  LevelFileSettings m_settings;
  uint32_t m_ambient = 0;
  float m_ambientMul = 1.0f;
};

// Only persons within 500 units are looked at, each for the view time; then
// the head rests for the ignore time (the first pause is 2 s whatever the
// description says); a perception target is looked at throughout.
TEST_F(SensingBrains, TheHeadLooksAtAPersonWithinReachForTheViewTimeThenPauses) {
  Make({0.0f, 400.0f, 600.0f},
       "<entity><RpgAb HP=\"100\"/><BrainAb><Head view_time=\"3\" ignore_time=\"1\"/></BrainAb></entity>");
  if (HasFatalFailure()) return;
  auto* head = BrainOf<CHeadBrain>(0, kBrainTypeHead);
  ASSERT_NE(head, nullptr);
  EXPECT_FLOAT_EQ(head->viewTime, 3.0f);
  EXPECT_FLOAT_EQ(head->ignoreTime, 1.0f);
  auto* perception = list->GetByID(0)->Ability<CPerceptionAb>(kPerceptionSlot);
  perception->view.FarDistance = 0.0f;  // no view volume: all round
  const struct {
    float now;
    int looked;
  } steps[] = {
      {1.0f, -1},  // the first pause: 2 s
      {2.5f, 1},   // only the nearer person is within reach
      {5.0f, 1},   // looked at until 5.5
      {5.6f, -1},  // the pause of the ignore time begins
      {6.4f, -1},
      {6.7f, 1},
  };
  for (const auto& s : steps) {
    At(s.now);
    EXPECT_EQ(IdOf(head->ChooseLookTarget()), s.looked) << "at " << s.now;
  }
  // The perception target wins, in a pause too, without touching the timers.
  perception->SetTarget(list->GetByID(2));
  At(6.8f);
  EXPECT_EQ(IdOf(head->ChooseLookTarget()), 2);
  At(9.8f);
  EXPECT_EQ(IdOf(head->ChooseLookTarget()), 2);
  perception->SetTarget(nullptr);
  EXPECT_EQ(IdOf(head->ChooseLookTarget()), -1) << "the view time ran out meanwhile";
  // A person without a character sheet is never looked at.
  list->GetByID(1)->DeleteAbility(kRpgSlot);
  At(20.0f);
  EXPECT_EQ(IdOf(head->ChooseLookTarget()), -1);
}

// On pings the head look-at follows the choice: cleared with no one to look
// at, kept for a target without a skeleton, kept while the AI is off; the
// ping always goes on to the behaviour.
TEST_F(SensingBrains, PingsDriveTheHeadLookAtAndGoOn) {
  Make({0.0f, 300.0f}, "<entity><RpgAb HP=\"100\"/><BrainAb><Head/></BrainAb></entity>");
  if (HasFatalFailure()) return;
  CEntity* owner = list->GetByID(0);
  owner->Ability<CPerceptionAb>(kPerceptionSlot)->view.FarDistance = 0.0f;
  BasicBlender* blender = owner->Ability<CAnimationAb>(kAnimationSlot)->Blender();
  ASSERT_NE(blender, nullptr);
  BoneLookAt& look = blender->headLookAt;
  const D3DXVECTOR3 before(1, 2, 3);
  look.SetTarget(before);
  CPingEvent ping;
  At(1.0f);
  owner->SendEvent(ping);
  EXPECT_FALSE(look.hasTarget) << "the first pause: no one to look at";
  EXPECT_EQ(Trace().back(), "event stand 9") << "the ping is not handled by the brain";

  look.SetTarget(before);
  At(2.5f);
  owner->SendEvent(ping);
  EXPECT_TRUE(look.hasTarget) << "the person has no skeleton: the look-at stays";
  EXPECT_EQ(look.target, before);
  EXPECT_EQ(BrainOf<CHeadBrain>(0, kBrainTypeHead)->lookTarget, list->GetByID(1));

  cv::ai = 0;
  At(30.0f);
  owner->SendEvent(ping);
  EXPECT_TRUE(look.hasTarget) << "with the AI off the look-at keeps its target";
  cv::ai = 1;
  owner->SendEvent(ping);
  EXPECT_FALSE(look.hasTarget) << "the view time is over: the head rests";
}

// The light level: eight samples round the person, averaged, times the
// level's multiplier plus its addend, at most 1; the character sheet then
// applies its own minimum.
TEST_F(SensingBrains, TheLightBrainStoresTheLevelWhereThePersonStands) {
  Make({0.0f}, "<entity><RpgAb HP=\"100\"/><BrainAb><Light/></BrainAb></entity>");
  if (HasFatalFailure()) return;
  PassState.ambient = 0x00FFFFFF;
  cv::MH_AMBIENT_MUL = 60.0f;  // every sample reads 0.6
  auto* light = BrainOf<CLightBrain>(0, kBrainTypeLight);
  ASSERT_NE(light, nullptr);
  CRpgAb* rpg = list->GetByID(0)->Ability<CRpgAb>(kRpgSlot);
  LevelSettings.lightCutoff = 0.3f;
  const struct {
    float mult, add, level, stored;
  } cases[] = {
      {1.0f, 0.0f, 0.6f, 0.6f},  {2.0f, 0.0f, 1.0f, 1.0f},   {1.0f, 0.7f, 1.0f, 1.0f},
      {1.0f, -0.2f, 0.4f, 0.4f}, {0.25f, 0.0f, 0.15f, 0.0f}, {1.0f, -1.0f, -0.4f, 0.0f},
  };
  for (const auto& c : cases) {
    LevelSettings.lightMult = c.mult;
    LevelSettings.lightAdd = c.add;
    EXPECT_NEAR(CLightBrain::LightLevelAround(list->GetByID(0)->GetPosition()), c.level, 1e-4) << c.mult << " " << c.add;
    light->Update();
    EXPECT_NEAR(rpg->GetLightLevel(), c.stored, 1e-4) << c.mult << " " << c.add;
  }
}

// The spine's look point starts at the rest point, 500 units ahead at
// height 80, moves with the person, and glides towards its goal at the
// sheet's speed, never slower than 100 units a second; the person gets the
// point, the look-at switched off and no target.
TEST_F(SensingBrains, TheSpineLookPointRestsAheadAndGlidesAtItsSpeed) {
  CSpineBrain* spine = MakeSpine();
  ASSERT_NE(spine, nullptr);
  CEntity* owner = list->GetByID(0);
  PersonRecord* person = owner->GetPersRecord();
  person->TargetPerson = 5;
  // From the person's own point it glides out to the rest point.
  for (int i = 0; i < 20; ++i) spine->Update();
  const D3DXVECTOR3 p = owner->GetPosition();
  const D3DXVECTOR3 rest(person->LookPoint[0], person->LookPoint[1], person->LookPoint[2]);
  EXPECT_NEAR(rest.y - p.y, 80.0f, 1e-3);
  EXPECT_NEAR(std::hypot(rest.x - p.x, rest.z - p.z), 500.0f, 1e-2);
  float turn = 1.0f;
  owner->Ability<CAnimationAb>(kAnimationSlot)->GetTurnToPoint(rest, &turn);
  EXPECT_NEAR(turn, 0.0f, 1e-4) << "straight ahead";
  EXPECT_EQ(person->HasLookPoint, 0);
  EXPECT_EQ(person->TargetPerson, -1);

  // The person walks on: the look point goes with it.
  owner->SetPosition(p + D3DXVECTOR3(1000, 0, 0));
  spine->Update();
  EXPECT_NEAR(person->LookPoint[0], rest.x + 1000.0f, 1e-2);
  EXPECT_NEAR(person->LookPoint[2], rest.z, 1e-2);

  // Away from its goal the point glides back at the sheet's speed.
  const int factor = RpgParamTable().at("SPINE_Factor");
  const struct {
    float factor, moved;
  } speeds[] = {{500.0f, 50.0f}, {20.0f, 10.0f}, {0.0f, 10.0f}};
  for (const auto& s : speeds) {
    owner->Ability<CRpgAb>(kRpgSlot)->SetParamFloat(factor, s.factor);
    spine->relative = false;
    const D3DXVECTOR3 goal(person->LookPoint[0], person->LookPoint[1], person->LookPoint[2]);
    spine->lookPoint = goal + D3DXVECTOR3(0, 300, 0);
    spine->Update();
    EXPECT_NEAR(person->LookPoint[1], goal.y + 300.0f - s.moved, 1e-2) << s.factor;
    EXPECT_TRUE(spine->relative) << "resting goes back to the person's frame";
  }
}

// What else decides the person's spine: an answer to the spine's question
// holds it (off, no target, the point where it was); a scripted animation
// with "NPC_AimFake" keeps the look-at on; a full ragdoll is left alone.
TEST_F(SensingBrains, TheSpineHoldsForAnAnswerAimsFakeInAnimationsAndLeavesARagdoll) {
  CSpineBrain* spine = MakeSpine();
  ASSERT_NE(spine, nullptr);
  CEntity* owner = list->GetByID(0);
  PersonRecord* person = owner->GetPersRecord();
  spine->Update();
  auto* behavior = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  CRpgAb* rpg = owner->Ability<CRpgAb>(kRpgSlot);
  const int aimFake = RpgParamTable().at("NPC_AimFake");
  const struct {
    int type, fake;
    uint8_t on;
  } cases[] = {{9, 1, 1}, {9, 0, 0}, {4, 1, 0}};
  for (const auto& c : cases) {
    behavior->SetBehaviorInstant(new RecordingBehavior("b", c.type));
    rpg->SetParamInt(aimFake, c.fake);
    spine->Update();
    EXPECT_EQ(person->HasLookPoint, c.on) << c.type << " " << c.fake;
    EXPECT_EQ(person->TargetPerson, -1);
  }

  behavior->SetBehaviorInstant(new HoldingSpine());
  spine->relative = false;
  spine->lookPoint = D3DXVECTOR3(5, 6, 7);
  person->TargetPerson = 3;
  person->HasLookPoint = 1;
  spine->Update();
  EXPECT_EQ(spine->lookPoint, D3DXVECTOR3(5, 6, 7)) << "held where it was";
  EXPECT_EQ(person->LookPoint[0], 5.0f);
  EXPECT_EQ(person->HasLookPoint, 0);
  EXPECT_EQ(person->TargetPerson, -1);

  behavior->SetBehaviorInstant(new RecordingBehavior("b", 4));
  SetPersonRagdollActive(0, 2);
  person->LookPoint[0] = -1.0f;
  spine->Update();
  EXPECT_EQ(person->LookPoint[0], -1.0f) << "a ragdoll is not touched";
  EXPECT_EQ(spine->lookPoint, D3DXVECTOR3(5, 6, 7));
  SetPersonRagdollActive(0, 0);
}

// The exit question: a person in the room of one side is sent to the other
// side's point (or the waypoint the door's sheet names for that side); a
// person in neither room, or no person, gets no answer.
TEST_F(SensingBrains, TheDoorSendsAPersonToTheOtherSideOfItsRoom) {
  Make({0.0f, -300.0f, 300.0f, 0.0f},
       "<entity><RpgAb HP=\"100\"/><BrainAb><DoorBrain/></BrainAb></entity>");
  if (HasFatalFailure()) return;
  list->GetByID(3)->SetPosition(D3DXVECTOR3(0, 0, 2000));
  LevelVolumeRecords.resize(2);
  SetVolume(LevelVolumeRecords[0], kRoomKind, D3DXVECTOR3(-500, 0, 0), D3DXVECTOR3(400, 200, 400));
  SetVolume(LevelVolumeRecords[1], kRoomKind, D3DXVECTOR3(500, 0, 0), D3DXVECTOR3(400, 200, 400));
  UpdateLevelVolumes();
  WaypointNode far;
  far.position[0] = -150.0f;
  far.position[2] = 700.0f;
  Waypoints.nodes = {far};
  CEntity* door = list->GetByID(0);
  auto* brain = BrainOf<CDoorBrain>(0, kBrainTypeDoor);
  ASSERT_NE(brain, nullptr);
  brain->leftExit = D3DXVECTOR3(-200, 0, 0);
  brain->rightExit = D3DXVECTOR3(200, 0, 0);
  CRpgAb* rpg = door->Ability<CRpgAb>(kRpgSlot);
  const int leftPath = RpgParamTable().at("DoorLeftExitPath");
  const int rightPath = RpgParamTable().at("DoorRightExitPath");
  const struct {
    int sender, leftOverride, rightOverride;
    bool answered;
    float x, z;
  } cases[] = {
      {1, -1, -1, true, 200, 0},   {2, -1, -1, true, -200, 0}, {3, -1, -1, false, 0, 0},
      {-1, -1, -1, false, 0, 0},   {2, 0, -1, true, -150, 700}, {1, 0, -1, true, 200, 0},
      {1, -1, 5, true, 200, 0},  // a waypoint the web does not have: the bone's point
  };
  for (const auto& c : cases) {
    rpg->SetParamInt(leftPath, c.leftOverride);
    rpg->SetParamInt(rightPath, c.rightOverride);
    CQuestionEvent q;
    q.record.question = 9;
    q.sender = c.sender;
    q.target = 0;
    door->SendEvent(q);
    const std::string label = "asked by " + std::to_string(c.sender);
    EXPECT_EQ(q.record.answered != 0, c.answered) << label;
    if (!c.answered) continue;
    EXPECT_FLOAT_EQ(q.record.answerPosition[0], c.x) << label;
    EXPECT_FLOAT_EQ(q.record.answerPosition[2], c.z) << label;
  }
}

// A door is locked while it plays an opening (a busy animation: it stays
// locked 3 s after a walker asked meanwhile) and while the door linked to it
// plays one; otherwise a walker may pass.
TEST_F(SensingBrains, ADoorIsLockedWhileItOrItsLinkedDoorOpens) {
  Make({0.0f, 500.0f}, "<entity><RpgAb HP=\"100\"/><BrainAb><DoorBrain/></BrainAb></entity>");
  if (HasFatalFailure()) return;
  auto* first = BrainOf<CDoorBrain>(0, kBrainTypeDoor);
  auto* second = BrainOf<CDoorBrain>(1, kBrainTypeDoor);
  ASSERT_TRUE(first && second);
  first->leftNode = 4, first->rightNode = 9;
  second->leftNode = 5, second->rightNode = 6;
  list->GetByID(0)->Ability<CRpgAb>(kRpgSlot)->SetParamInt(RpgParamTable().at("LinkDoorToDoor"), 1);
  // Asks the door for the passage from one node to the other; true when it
  // answered locked.
  const auto locked = [&](int door, int from, int to) {
    DoorDesc pass;
    pass.fromNode = from;
    pass.toNode = to;
    CQuestionEvent q;
    q.sender = 7;
    q.record.question = kQuestionDoorPass;
    q.record.argument = &pass;
    list->GetByID(door)->SendEvent(q);
    EXPECT_NE(q.record.answered, 0) << door;
    return pass.locked;
  };
  EXPECT_FALSE(locked(0, 4, 9));
  EXPECT_FALSE(locked(1, 6, 5));

  static AnimationMappingEntry opening, standing;
  opening.name = "door_open";
  opening.doorActive = true;
  standing.name = "door_idle";
  CAnimationAb* secondAnimation = list->GetByID(1)->Ability<CAnimationAb>(kAnimationSlot);
  secondAnimation->PlayAnimation(&opening);
  EXPECT_TRUE(locked(0, 9, 4)) << "the linked door opens";
  EXPECT_FLOAT_EQ(first->busy, 0.0f);
  EXPECT_TRUE(locked(1, 5, 6)) << "it opens itself";
  EXPECT_FLOAT_EQ(second->busy, 3.0f);

  secondAnimation->PlayAnimation(&standing);
  EXPECT_FALSE(locked(0, 4, 9));
  GetStepTime()->step = 0.25f;
  for (int i = 0; i < 11; ++i) second->Update();
  EXPECT_TRUE(locked(1, 5, 6)) << "still busy after 2.75 s";
  second->Update();
  EXPECT_FALSE(locked(1, 5, 6)) << "passable after 3 s";
}

}  // namespace
