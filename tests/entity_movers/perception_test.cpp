// The perception ability: view parameters per weapon from the description,
// the view volume, own group and range by light, and the perceived list.
#include <cstring>

#include "../physics_world/PhysicsWorldFixture.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BrainAb.h"
#include "entity/abilities/PerceptionAb.h"
#include "entity/brains/Brain.h"
#include "entity/helpers/SectorAI.h"
#include "entity/abilities/RpgAb.h"
#include "entity/control/EntityList.h"
#include "base/files/XmlTree.h"
#include "persons/PersonTable.h"
#include "device/CameraState.h"

namespace {

class PerceptionTest : public PhysicsSceneTest {
 protected:
  void SetUp() override {
    PhysicsSceneTest::SetUp();
    if (HasFatalFailure()) return;
    ReleasePersonTable();
  }
  void TearDown() override {
    if (list) list->Clear();
    list.reset();
    ReleasePersonTable();
    DestroyStepTime();
    PhysicsSceneTest::TearDown();
  }
  // Entities on persons at the given places, each in a group of its own;
  // the eye turns by the yaw about y, so yaw 0 looks along +z.
  void Make(const std::vector<D3DXVECTOR3>& at) {
    PersonRecord* persons[kPersonTableSize] = {};
    for (size_t i = 0; i < at.size(); ++i) {
      persons[i] = AllocatePersonSlot(int(i));
      std::strncpy(reinterpret_cast<char*>(persons[i]), "models/none.msh", 127);
      persons[i]->group = kEntityPersonGroup;
      persons[i]->sceneByte128 = 1;
      for (int k = 0; k < 3; ++k) persons[i]->position[k] = at[i][k];
    }
    PersonCount = int(at.size());
    list = std::make_unique<EntityList>(int(at.size()));
    list->Attach(persons);
    for (size_t i = 0; i < at.size(); ++i) {
      list->GetByID(int(i))->hostilityGroup = int(i);
      list->GetByID(int(i))->SetYaw(0.0f);
    }
  }
  CPerceptionAb* Eye(int id) { return list->GetByID(id)->Ability<CPerceptionAb>(kPerceptionSlot); }

  std::unique_ptr<EntityList> list;
};

TEST_F(PerceptionTest, ViewParametersFromTheDescription) {
  CPerceptionAb p;
  XmlNode* root = ParseXmlTree(
      "<e><PerceptionAb><nowpn vertical=\"x\" distance=\"30\" ignore_lighting=\"1\"/>"
      "<pistol horizontal=\"80\"/><pistol hear=\"5\"/></PerceptionAb></e>", "test");
  ASSERT_NE(root, nullptr);
  p.LoadFromXml(root);
  EXPECT_EQ(p.GetViewParams("nowpn").vertical, 20.0f) << "not a number: the reader's fallback";
  EXPECT_EQ(p.GetViewParams("nowpn").distance, 30.0f);
  EXPECT_TRUE(p.GetViewParams("nowpn").ignore_lighting);
  EXPECT_EQ(p.GetViewParams("pistol").horizontal, 100.0f) << "the later element wins";
  EXPECT_EQ(p.GetViewParams("pistol").hear, 5.0f);
  EXPECT_EQ(p.GetViewParams("rifle").vertical, 40.0f);
  root->Destroy();
  delete root;
}

TEST_F(PerceptionTest, GroupsRangeByLightAndTheList) {
  Make({D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 300), D3DXVECTOR3(0, 0, 1500)});
  CPerceptionAb* eye = Eye(0);
  ASSERT_NE(eye, nullptr);
  CEntity* near = list->GetByID(1);
  CEntity* far = list->GetByID(2);
  for (CEntity* e : {near, far}) e->Ability<CRpgAb>(kRpgSlot)->SetLightLevel(1.0f);
  eye->Update();
  EXPECT_TRUE(eye->CanPerceive(near));
  EXPECT_TRUE(eye->CanPerceive(far)) << "within 20 m in full light";
  // In the dark the range shrinks, never below 180.
  far->Ability<CRpgAb>(kRpgSlot)->SetLightLevel(0.2f);
  EXPECT_FALSE(eye->CanPerceive(far)) << "400 units in light 0.2";
  near->Ability<CRpgAb>(kRpgSlot)->SetLightLevel(0.0f);
  EXPECT_TRUE(eye->CanPerceive(near) == (300.0f <= 180.0f));
  // A living member of its own group is never seen, nor itself.
  near->Ability<CRpgAb>(kRpgSlot)->SetLightLevel(1.0f);
  near->hostilityGroup = 0;
  EXPECT_FALSE(eye->CanPerceive(near));
  near->hostilityGroup = 1;
  // Behind the eye: outside the volume.
  near->SetPosition(D3DXVECTOR3(0, 0, -300));
  EXPECT_FALSE(eye->CanPerceive(near));
  near->SetPosition(D3DXVECTOR3(0, 0, 300));
  // The list: everyone seen without a target, the target alone with one.
  eye->UpdatePerceived(false);
  EXPECT_NE(eye->FindPerceived(near), nullptr);
  EXPECT_EQ(eye->FindPerceived(list->GetByID(0)), nullptr);
  eye->SetTarget(far);
  EXPECT_EQ(eye->targetID, 2);
  eye->UpdatePerceived(true);
  EXPECT_EQ(eye->FindPerceived(near), nullptr);
  // A wall between them blocks the sight line.
  NxBoxShapeDesc box;
  box.dimensions = NxVec3(5, 5, 0.1f);
  NxActorDesc d;
  d.shapes.pushBack(&box);
  d.globalPose.t = NxVec3(0, 1, 1.5f);
  ASSERT_NE(scene().createActor(d), nullptr);
  EXPECT_FALSE(eye->CanPerceive(near));
  EXPECT_GT(CPerceptionAb::TakeSightLineCount(), 0u);
}

TEST_F(PerceptionTest, LightBeamPointsRunFromTheFarEndBack) {
  Make({D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 300)});
  CEntity* player = list->GetByID(1);
  player->Ability<CRpgAb>(kRpgSlot)->SetParamFloat(121, 5.0f);  // 5 m
  const float eye[3] = {0, 100, 0}, target[3] = {0, 100, 10};
  for (int i = 0; i < 3; ++i) {
    CameraState.eye[i] = eye[i];
    CameraState.target[i] = target[i];
  }
  std::vector<D3DXVECTOR3> points;
  Eye(0)->CollectBeamPoints(points, player);
  ASSERT_EQ(points.size(), 5u);
  EXPECT_NEAR(points[0].z, 500.0f, 1e-3f);
  EXPECT_NEAR(points[4].z, 100.0f, 1e-3f);
  // A wall 2 m ahead cuts the beam there.
  NxBoxShapeDesc box;
  box.dimensions = NxVec3(5, 5, 0.1f);
  NxActorDesc d;
  d.shapes.pushBack(&box);
  d.globalPose.t = NxVec3(0, 1, 2.1f);
  NxActor* wall = scene().createActor(d);
  ASSERT_NE(wall, nullptr);
  wall->getShapes()[0]->setGroup(1);
  Eye(0)->CollectBeamPoints(points, player);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_NEAR(points[0].z, 200.0f, 1.0f);
}

}  // namespace

// A dead entity is seen only by an owner with a found-corpse brain, or by
// one without any brain ability; the living are seen either way.
TEST_F(PerceptionTest, TheDeadAreSeenOnlyWithAFoundCorpseBrain) {
  const struct {
    const char* owner;
    bool brainAbility;
    bool foundCorpse;
    bool seesTheDead;
  } cases[] = {{"no brain ability", false, false, true},
               {"brains without a found-corpse brain", true, false, false},
               {"a found-corpse brain", true, true, true}};
  for (const auto& c : cases) {
    Make({D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 300)});
    CEntity* owner = list->GetByID(0);
    CEntity* other = list->GetByID(1);
    if (!c.brainAbility) {
      owner->SetAbility(kBrainSlot, nullptr);
    } else {
      auto* brains = new CBrainAb();
      if (c.foundCorpse) {
        auto* brain = new CBrain();
        brain->brainType = kBrainTypeFoundCorpse;
        brains->brains.push_back(brain);
      }
      owner->SetAbility(kBrainSlot, brains);
    }
    other->Ability<CRpgAb>(kRpgSlot)->SetLightLevel(1.0f);
    CPerceptionAb* eye = Eye(0);
    ASSERT_NE(eye, nullptr);
    eye->Update();
    EXPECT_TRUE(eye->CanPerceive(other)) << c.owner << ": alive";
    other->Ability<CRpgAb>(kRpgSlot)->SetParamFloat(kRpgHP, 0.0f);
    EXPECT_EQ(eye->CanPerceive(other), c.seesTheDead) << c.owner << ": dead";
    list->Clear();
    list.reset();
    ReleasePersonTable();
  }
}

// The battle target: the nearest perceived entity that a sector of the
// weapon's battle node can attack; none when nothing is perceived.
TEST_F(PerceptionTest, TheBattleTargetIsTheNearestSeenThatASectorReaches) {
  Make({D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 300), D3DXVECTOR3(0, 0, 600), D3DXVECTOR3(0, 0, -300)});
  CEntity* owner = list->GetByID(0);
  for (int id = 1; id < 4; ++id) list->GetByID(id)->Ability<CRpgAb>(kRpgSlot)->SetLightLevel(1.0f);
  struct Case {
    const char* sectors;
    int target;  // -1 none
  };
  const Case cases[] = {
      {"<near><shoot name=\"shoot\"/></near>", 1},
      // The nearest is too near for the only sector: the next one.
      {"<far distance_near=\"4\"><shoot name=\"shoot\"/></far>", 2},
      // A sector without animations attacks nothing.
      {"<empty/>", -1},
  };
  for (const Case& c : cases) {
    const std::string xml = std::string("<entity><AnimationAb><mapping path=\"anims/none\"><nowpn><battle>") +
                            c.sectors + "</battle></nowpn></mapping></AnimationAb></entity>";
    XmlNode* tree = ParseXmlTree(xml.c_str(), "battle sectors");
    ASSERT_NE(tree, nullptr);
    owner->Ability<CAnimationAb>(kAnimationSlot)->LoadFromXml(tree);
    tree->Destroy();
    delete tree;
    Eye(0)->Update();
    SectorAI table;
    table.Init(owner);
    ASSERT_EQ(table.sectors.size(), 1u) << c.sectors;
    CEntity* chosen = table.ChooseTarget(owner);
    EXPECT_EQ(chosen, c.target < 0 ? nullptr : list->GetByID(c.target)) << c.sectors;
    EXPECT_EQ(Eye(0)->FindPerceived(list->GetByID(3)), nullptr) << "the one behind is not seen";
  }
  // Nothing perceived: none, and the origin and heading stay.
  for (int id = 1; id < 4; ++id) list->GetByID(id)->hostilityGroup = 0;
  SectorAI table;
  table.Init(owner);
  table.origin = D3DXVECTOR3(1, 2, 3);
  table.heading = 0.25f;
  EXPECT_EQ(table.ChooseTarget(owner), nullptr);
  EXPECT_EQ(table.origin, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(table.heading, 0.25f);
}
