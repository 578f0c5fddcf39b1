// The door brain: the nearest free waypoint for each exit, the binding of
// both sides, the busy time, and the door-passage answers; the slot brain:
// the part models loaded once and handed to the model instance, the visible
// parts of the enabled slots each step, and the slots read again after a
// saved game.
#include <cmath>
#include <memory>

#include "entity/abilities/BrainAb.h"
#include "entity/behaviours/MoveBehavior.h"
#include "entity/brains/Brain.h"
#include "entity/brains/DoorSlotBrains.h"
#include "EntityFixture.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "world/SceneRecords.h"

namespace {

WaypointNode Node(float x, float z, int group = 0, bool enabled = true, bool blocked = false) {
  WaypointNode n;
  n.position[0] = x;
  n.position[2] = z;
  n.group = group;
  n.enabled = enabled ? 1 : 0;
  n.blocked = blocked ? 1 : 0;
  return n;
}

class DoorSlotBrains : public EntityTest {
 protected:
  void TearDown() override {
    Waypoints.nodes.clear();
    for (uint32_t i = 0; i < ModelCount; ++i) {
      delete ModelTable[i];
      ModelTable[i] = nullptr;
    }
    ModelCount = 0;
    for (int i = 0; i < PersonCount; ++i)
      if (PersonTable[i]) PersonTable[i]->ModelInstance = nullptr;
    m_instances.clear();
    EntityTest::TearDown();
  }
  CBrainAb* Brains(CEntity* e) { return e->Ability<CBrainAb>(kBrainSlot); }
  // A loaded model of that name and bone count in the model table.
  int AddModel(const char* name, uint32_t bones) {
    auto* m = new ModelRecord();
    std::strncpy(m->Name, name, sizeof m->Name - 1);
    m->Loaded = 1;
    m->BoneCount = bones;
    ModelTable[ModelCount] = m;
    return int(ModelCount++);
  }
  PersonModelInstance* GiveInstance(PersonRecord* p, int slot) {
    m_instances.push_back(std::make_unique<PersonModelInstance>(slot));
    p->ModelInstance = m_instances.back().get();
    return p->ModelInstance;
  }
  static void Switch(CEntity& e, const char* slot, int state) {
    CQuestionEvent q;
    q.record.question = 10;
    q.record.answerText = slot;
    q.record.state = state;
    e.SendEvent(q);
  }
  std::vector<std::unique_ptr<PersonModelInstance>> m_instances;
};

TEST_F(DoorSlotBrains, TheNearestFreeWaypointIsEnabledUnblockedAndOfGroupZero) {
  Waypoints.nodes = {Node(0, 100), Node(0, 10, 1), Node(0, 10, 0, false), Node(0, 10, 0, true, true),
                     Node(0, -50), Node(0, 50)};
  const struct {
    D3DXVECTOR3 point;
    int32_t node;
  } cases[] = {
      {{0, 0, 10}, 5},    // the nearer nodes are of group 1, disabled or blocked
      {{0, 0, 0}, 4},     // -50 and 50 are equally near: the first wins
      {{0, 0, 90}, 0},
      {{0, 0, -400}, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(CDoorBrain::FindNearestFreeNode(c.point), c.node) << c.point.z;
  Waypoints.nodes = {Node(0, 0, 2)};
  EXPECT_EQ(CDoorBrain::FindNearestFreeNode({0, 0, 0}), -1);
}

// Each side's waypoint moves onto its exit point and names the door; the
// busy time runs down with the steps; a door without exit bones stays
// unbound and tries again.
TEST_F(DoorSlotBrains, TheDoorBindsItsSidesAndCountsItsBusyTimeDown) {
  Describe("models/door.xml", "<entity><BrainAb><DoorBrain/></BrainAb></entity>");
  CEntity door(MakePerson(0, "models/door.msh"), 3);
  ASSERT_EQ(Brains(&door)->Brains().size(), 1u);
  auto* brain = dynamic_cast<CDoorBrain*>(Brains(&door)->Brains()[0]);
  ASSERT_NE(brain, nullptr);
  Waypoints.nodes = {Node(-200, 0), Node(0, 0, 1), Node(200, 0)};
  GetStepTime()->step = 0.25f;
  brain->busy = 1.0f;
  brain->Update();
  EXPECT_FLOAT_EQ(brain->busy, 0.75f);
  EXPECT_FALSE(brain->resolved) << "no skeleton, no exit bones";
  EXPECT_EQ(brain->leftNode, -1);
  EXPECT_EQ(Waypoints.nodes[0].doorEntity, -1);

  brain->BindExits({-150, 0, 10}, {150, 0, -10});
  EXPECT_TRUE(brain->resolved);
  EXPECT_EQ(brain->leftNode, 0);
  EXPECT_EQ(brain->rightNode, 2);
  EXPECT_EQ(Waypoints.nodes[0].position[0], -150.0f);
  EXPECT_EQ(Waypoints.nodes[0].position[2], 10.0f);
  EXPECT_EQ(Waypoints.nodes[2].position[0], 150.0f);
  EXPECT_EQ(Waypoints.nodes[0].doorEntity, 3);
  EXPECT_EQ(Waypoints.nodes[2].doorEntity, 3);
  EXPECT_EQ(Waypoints.nodes[1].doorEntity, -1);
  brain->Update();
  brain->Update();
  brain->Update();
  EXPECT_LE(brain->busy, 0.0f);
  brain->Update();
  EXPECT_LE(brain->busy, 0.0f) << "counted down only while above 0";
  EXPECT_GT(brain->busy, -0.3f);

  // Without a free waypoint a side keeps -1 and no node names the door.
  CDoorBrain lonely;
  Waypoints.nodes = {Node(0, 0, 1)};
  lonely.BindExits({0, 0, 0}, {1, 0, 0});
  EXPECT_TRUE(lonely.resolved);
  EXPECT_EQ(lonely.leftNode, -1);
  EXPECT_EQ(lonely.rightNode, -1);
}

// The passage between the door's two nodes: the side's exit point, the
// door's yaw (plus pi from the right), the lock person and the busy time;
// other node pairs are left to other doors.
TEST_F(DoorSlotBrains, TheDoorAnswersThePassageBetweenItsNodes) {
  CEntity door(MakePerson(0, "models/door.msh"), 0);
  CDoorBrain brain;
  brain.SetOwner(&door);
  brain.leftNode = 4;
  brain.rightNode = 9;
  brain.leftExit = D3DXVECTOR3(-1, 0, 0);
  brain.rightExit = D3DXVECTOR3(1, 0, 0);
  const struct {
    int32_t from, to, sender, lockPerson;
    float busy;
    bool answered, locked, fromLeft;
  } cases[] = {
      {4, 9, 1, -1, 0, true, false, true},   {9, 4, 1, -1, 0, true, false, false},
      {4, 4, 1, -1, 0, false, false, true},  {-1, 9, 1, -1, 0, false, false, true},
      {4, 9, 7, 7, 0, true, false, true},    {4, 9, 1, 7, 0, true, true, true},
      {9, 4, 7, 7, 0.5f, true, true, false},
  };
  for (const auto& c : cases) {
    DoorDesc pass;
    pass.fromNode = c.from;
    pass.toNode = c.to;
    CQuestionEvent q;
    q.sender = c.sender;
    q.record.question = kQuestionDoorPass;
    q.record.argument = &pass;
    brain.SetLockPerson(c.lockPerson);
    brain.busy = c.busy;
    const std::string label = std::to_string(c.from) + ">" + std::to_string(c.to) + " by " + std::to_string(c.sender);
    EXPECT_EQ(brain.OnEvent(q), c.answered) << label;
    EXPECT_EQ(q.record.answered != 0, c.answered) << label;
    if (!c.answered) {
      EXPECT_EQ(pass.answering, nullptr) << label;
      continue;
    }
    EXPECT_EQ(pass.answering, &door) << label;
    EXPECT_EQ(pass.locked, c.locked) << label;
    EXPECT_EQ(pass.standPosition, c.fromLeft ? brain.leftExit : brain.rightExit) << label;
    EXPECT_FLOAT_EQ(pass.facing, door.GetYaw() + (c.fromLeft ? 0.0f : 3.1415927f)) << label;
  }
  CQuestionEvent other;
  other.record.question = 9;
  EXPECT_FALSE(brain.OnEvent(other)) << "no exit answer";
}

// The slots' part models are loaded once (whether the slot is on or not)
// and handed to the model instance, a bone count unlike the first one's is
// logged; every step the enabled slots' parts become the visible parts.
TEST_F(DoorSlotBrains, SlotPartsAreLoadedOnceAndTheEnabledOnesShown) {
  Describe("models/knight.xml",
           "<entity><BrainAb><Slot>"
           "<body enable=\"1\"><torso model=\"models/body.msh\"/></body>"
           "<head enable=\"1.5\"><face model=\"models/head.msh\"/><eye model=\"models/gone.msh\"/>"
           "<short model=\"a.b\"/></head>"
           "<helmet enable=\"0.9\"><cap model=\"models/helmet.msh\"/></helmet>"
           "</Slot></BrainAb></entity>");
  const int body = AddModel("models/body.msh", 20);
  const int head = AddModel("models/head.msh", 20);
  const int helmet = AddModel("models/helmet.msh", 18);
  PersonRecord* p = MakePerson(0, "models/knight.msh");
  CEntity knight(p, 0);
  ASSERT_EQ(Brains(&knight)->Brains().size(), 1u);
  auto* brain = dynamic_cast<CSlotBrain*>(Brains(&knight)->Brains()[0]);
  ASSERT_NE(brain, nullptr);
  EXPECT_EQ(brain->nodePath, "BrainAb/Slot");

  brain->Update();
  EXPECT_FALSE(brain->resolved) << "no model instance yet";
  EXPECT_EQ(brain->slots[0].parts[0].modelIndex, -1);

  PersonModelInstance* instance = GiveInstance(p, 0);
  const size_t mismatch = LogRows("неверное количество костей ( 20 | 18 | models/helmet.msh )");
  brain->Update();
  ASSERT_TRUE(brain->resolved);
  EXPECT_EQ(LogRows("неверное количество костей ( 20 | 18 | models/helmet.msh )"), mismatch + 1);
  EXPECT_EQ(instance->HasParts, 1);
  const int32_t candidates[] = {body, head, helmet, -1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(instance->PartCandidates[i], candidates[i]) << i;
  EXPECT_EQ(brain->slots[1].parts[1].modelIndex, -1) << "a model that does not load";
  EXPECT_EQ(brain->slots[1].parts[2].modelIndex, -1) << "a name of three characters";
  const int32_t visible[] = {body, head, -1};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(instance->PartModels[i], visible[i]) << i;

  // Switched by name: shown or hidden from the next step on.
  Switch(knight, "helmet", 1);
  Switch(knight, "body", 0);
  brain->Update();
  const int32_t switched[] = {head, helmet, -1};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(instance->PartModels[i], switched[i]) << i;
  EXPECT_EQ(LogRows("неверное количество костей"), mismatch + 1) << "resolved once";

  // After a saved game: an empty brain reads the slots at its saved path.
  CSlotBrain loaded;
  loaded.nodePath = brain->nodePath;
  loaded.Rebind(&knight);
  EXPECT_EQ(loaded.owner, &knight);
  ASSERT_EQ(loaded.slots.size(), 3u);
  EXPECT_TRUE(loaded.slots[0].enabled);
  EXPECT_FALSE(loaded.slots[2].enabled) << "slot states are not saved";
  CSlotBrain lost;
  lost.nodePath = "BrainAb/Gone";
  lost.Rebind(&knight);
  EXPECT_TRUE(lost.slots.empty());
}

// The instance's lists take at most 64 part models and 32 visible ones.
TEST_F(DoorSlotBrains, SlotPartsBeyondTheInstancesListsAreNotWritten) {
  std::string slots;
  for (int s = 0; s < 7; ++s) {
    slots += "<s" + std::to_string(s) + " enable=\"1\">";
    for (int k = 0; k < 10; ++k) slots += "<p model=\"models/p" + std::to_string(s * 10 + k) + ".msh\"/>";
    slots += "</s" + std::to_string(s) + ">";
  }
  Describe("models/many.xml", "<entity><BrainAb><Slot>" + slots + "</Slot></BrainAb></entity>");
  // Numbered from wherever the table stands (earlier tests may have filled it).
  const int first = int(ModelCount);
  for (int i = 0; i < 70; ++i) AddModel(("models/p" + std::to_string(i) + ".msh").c_str(), 4);
  PersonRecord* p = MakePerson(0, "models/many.msh");
  CEntity many(p, 0);
  auto* brain = dynamic_cast<CSlotBrain*>(Brains(&many)->GetBrain(kBrainTypeSlot));
  ASSERT_NE(brain, nullptr);
  PersonModelInstance* instance = GiveInstance(p, 0);
  brain->Update();
  ASSERT_TRUE(brain->resolved);
  for (int i = 0; i < kPersonPartCandidates; ++i) EXPECT_EQ(instance->PartCandidates[i], first + i) << i;
  for (int i = 0; i < kPersonPartModels; ++i) EXPECT_EQ(instance->PartModels[i], first + i) << i;
  EXPECT_EQ(brain->slots[6].parts[9].modelIndex, first + 69) << "loaded, only not listed";
}

}  // namespace
