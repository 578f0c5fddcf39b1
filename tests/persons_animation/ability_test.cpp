// The animation ability of a person's entity: the mapping from the entity
// description, idle by itself, walking on request with the pose published
// into the model instance each step, the commands of the playing entry, and
// persons without a description.
#include <cstring>

#include "AnimationFixture.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/control/GameMgr.h"
#include "LuaRecorder.h"
#include "core/ConsoleVars.h"
#include "entity/control/EntityList.h"
#include "persons/animation/AnimCmd.h"
#include "persons/PersonTable.h"

// The persons of the fixture as entities of a list.
class AnimationAbilityTest : public AnimationTest {
 protected:
  void TearDown() override {
    // The list is attached to PersonTable, so it goes before the base class takes the persons
    // down.
    list.reset();
    AnimationTest::TearDown();
  }
  // Every person becomes an enabled entity; the step is a 30th of a second.
  void MakeEntities() {
    for (int i = 0; i < PersonCount; ++i)
      if (PersonRecord* p = PersonTable[i]) {
        p->group = kEntityPersonGroup;
        p->sceneByte128 = 1;
      }
    // Sized by the present PersonCount, so persons must be created first. A further call builds
    // new entities, which is how a test gets a changed description read.
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
    // Clips run at 30 frames a second, so at speed 1 one step is one frame.
    GetStepTime()->step = 1.0f / 30.0f;
  }
  // Null when no list was made yet or when no entity has this ID; tests assert on it before
  // dereferencing.
  CAnimationAb* Ability(int id) {
    CEntity* entity = list ? list->GetByID(id) : nullptr;
    return entity ? entity->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  }
  // The animation pass of a step, then the post-step hooks.
  void Step() {
    // The update pass runs over the whole list before the first post-step hook, so no entity
    // publishes while another still waits for its update.
    list->UpdateAbilities(kAnimationMask);
    for (unsigned i = 0; i < list->GetActiveCount(); ++i) list->GetActive(i)->PostStepAbilities();
  }
  std::unique_ptr<EntityList> list;
};

TEST(AnimationAbilityNames, TypeAndDescriptionFromTheModelFile) {
  // The type name loses the folder and all that follows the first dot, so "guard.lod.msh" is still
  // a "guard". The description path keeps its folder, with either kind of slash, and swaps only
  // the extension.
  EXPECT_EQ(EntityTypeName("models/guard.msh"), "guard");
  EXPECT_EQ(EntityDescriptionFile("models/guard.msh"), "models/guard.xml");
  EXPECT_EQ(EntityTypeName("guard.lod.msh"), "guard");
  EXPECT_EQ(EntityDescriptionFile("a\\b\\dog.msh"), "a\\b\\dog.xml");
}

TEST_F(AnimationAbilityTest, TheGuardIdlesThenWalks) {
  ASSERT_EQ(CreateGuard(), 0);
  cv::ai = 1;
  MakeEntities();
  ASSERT_NE(Ability(0), nullptr);
  CAnimationAb& ability = *Ability(0);
  ASSERT_TRUE(ability.HasMapping());
  EXPECT_EQ(ability.Owner().typeName, "guard");
  PersonModelInstance* instance = PersonTable[0]->ModelInstance;
  ASSERT_NE(instance, nullptr);
  // The fixture's own `owner` follows the same person, so its model gives the bone count for the
  // buffers: 16 floats, one 4x4 matrix, per bone.
  const int count = int(owner.Model()->BoneCount);
  std::vector<float> first(size_t(count) * 16), second(first.size()), skins(first.size());

  // A single post-step without an update before it is enough to choose the stay animation and
  // publish a pose.
  ability.PostStep();
  EXPECT_EQ(ability.Blender()->Current()->clipName, "idle") << "the stay animation by itself";
  EXPECT_EQ(instance->PoseReady, 1);

  ASSERT_TRUE(ability.PlayAnimation("walk"));
  // An unknown name is refused without disturbing what plays: the current entry is still "walk"
  // below.
  EXPECT_FALSE(ability.PlayAnimation("fly"));
  ASSERT_NE(ability.CurrentEntry(), nullptr);
  EXPECT_EQ(ability.CurrentEntry()->name, "walk");
  for (int i = 0; i < 10; ++i) {
    ability.Update();
    ability.PostStep();
  }
  ASSERT_TRUE(instance->CopyPose(first.data(), skins.data(), count));
  // Seven more steps of one frame each put the second copy at another phase of the 30-frame walk.
  for (int i = 0; i < 7; ++i) {
    ability.Update();
    ability.PostStep();
  }
  ASSERT_TRUE(instance->CopyPose(second.data(), skins.data(), count));
  const int thigh = ability.Blender()->Current()->GetBoneIndex("Bip01 L Thigh");
  const int head = ability.Blender()->Current()->GetBoneIndex("Bip01 Head");
  // Compares 64 bytes, the 16 floats of one bone's matrix, bit for bit.
  EXPECT_NE(std::memcmp(&first[size_t(thigh) * 16], &second[size_t(thigh) * 16], 64), 0) << "the legs move";
  // The walk clip has no track for the head, so its matrix must not change even in the last bit.
  EXPECT_EQ(std::memcmp(&first[size_t(head) * 16], &second[size_t(head) * 16], 64), 0) << "the head does not";
}

TEST_F(AnimationAbilityTest, TheAbilityRunsThePlayingEntrysCommands) {
  ASSERT_EQ(CreateGuard(), 0);
  const std::string xml =
      "<entity><AnimationAb><mapping path=\"anims/guard\">"
      "<walk name=\"walk\" loop=\"0\"><AnimCmd script=\"3 step()\"/></walk>"
      "</mapping></AnimationAb></entity>";
  // Written after CreateGuard, which puts the demo files into the folder, and before MakeEntities,
  // which builds the abilities from the description.
  WriteGameFile("models/guard.xml", std::vector<uint8_t>(xml.begin(), xml.end()));
  cv::ai = 1;
  MakeEntities();
  ASSERT_NE(Ability(0), nullptr);
  CAnimationAb& ability = *Ability(0);
  ASSERT_TRUE(ability.PlayAnimation("walk"));
  // Taking the runs also empties the recorder, so only those of the loop below are counted.
  TakeRecordedLuaRuns();
  // Six steps of one frame pass frame 3 once and stay far from the wrap at 30, so a second run
  // would be an error.
  for (int i = 0; i < 6; ++i) {
    ability.PostStep();
    ability.Update();
  }
  const auto runs = TakeRecordedLuaRuns();
  ASSERT_EQ(runs.size(), 1u) << "frame 3 passes once";
  // The leading "3 " is the frame on which the command fires and is not part of the recorded code.
  EXPECT_EQ(runs[0].code, "step()");
}

// With nothing playing, the entity plays the stay animation the animation
// helper picks: an entry under its weapon's "stay" node, not an entry that
// is merely named "idle" elsewhere in the mapping (then nothing plays).
TEST_F(AnimationAbilityTest, TheStayAnimationIsTheWeaponsStayEntry) {
  // In the first case the entry under "stay" uses the walk clip, so the result tells it apart from
  // the "idle" entry beside it. The second case drops the "nowpn" node and leaves only that "idle"
  // entry.
  const struct {
    const char* entity;
    const char* stay;  // null: nothing plays
  } cases[] = {
      {"<entity><RpgAb HP=\"100\"/><AnimationAb><mapping path=\"anims/guard\">"
       "<idle name=\"idle\" loop=\"0\"/>"
       "<nowpn><stay><breathe name=\"walk\" loop=\"0\"/></stay></nowpn>"
       "</mapping></AnimationAb></entity>",
       "walk"},
      {"<entity><RpgAb HP=\"100\"/><AnimationAb><mapping path=\"anims/guard\">"
       "<idle name=\"idle\" loop=\"0\"/>"
       "</mapping></AnimationAb></entity>",
       nullptr},
  };
  ASSERT_EQ(CreateGuard(), 0);
  cv::ai = 1;
  for (const auto& c : cases) {
    const std::string xml = c.entity;
    WriteGameFile("models/guard.xml", std::vector<uint8_t>(xml.begin(), xml.end()));
    MakeEntities();
    ASSERT_NE(Ability(0), nullptr);
    ASSERT_TRUE(Ability(0)->HasMapping());
    // No animation is requested, so whatever plays afterwards was picked by the ability itself.
    Ability(0)->PostStep();
    const SkeletonAnimator* track = Ability(0)->Blender()->Current();
    if (c.stay) {
      ASSERT_NE(track, nullptr) << c.entity;
      EXPECT_EQ(track->clipName, c.stay) << c.entity;
    } else {
      EXPECT_EQ(track, nullptr) << c.entity;
    }
    // Drops the entities built from this description, so the next round starts from new ones.
    list.reset();
  }
}

TEST_F(AnimationAbilityTest, APersonWithoutADescriptionIsNotAnimated) {
  // No crate.xml is written. The entity and its ability are still created, but without a mapping,
  // and the step leaves the pose unpublished.
  WriteModel("models/crate.msh", mw::BoxFigure());
  CreatePersonRecord(PersonCount);
  const float at[3] = {0, 0, 0};
  ASSERT_EQ(CreatePerson("models/crate.msh", at, 0, false, 0, false, true, 0, -1), 0);
  MakeEntities();
  ASSERT_NE(Ability(0), nullptr);
  EXPECT_FALSE(Ability(0)->HasMapping());
  EXPECT_EQ(list->GetByID(0)->GetDescription(), nullptr);
  Step();
  EXPECT_EQ(PersonTable[0]->ModelInstance->PoseReady, 0);
  // An ability without an owner does nothing.
  CAnimationAb nobody;
  EXPECT_FALSE(nobody.HasMapping());
  nobody.PostStep();
  nobody.Update();
  // Person 200 does not exist here, so the request reports failure.
  EXPECT_FALSE(RequestPersonAnimation(200, 1));
}

TEST_F(AnimationAbilityTest, TheGameStepAnimatesEveryPerson) {
  const float a[3] = {0, 0, 0}, b[3] = {300, 0, 0};
  ASSERT_EQ(CreateGuard(a), 0);
  // The record is appended at the current count, which is why the second guard gets ID 1.
  CreatePersonRecord(PersonCount);
  ASSERT_EQ(CreatePerson("models/guard.msh", b, 1.0f, false, 0, false, true, 0, -1), 1);
  cv::ai = 1;
  MakeEntities();
  for (int i = 0; i < 3; ++i) Step();
  for (int p = 0; p < 2; ++p) {
    CAnimationAb* ability = Ability(p);
    ASSERT_NE(ability, nullptr);
    EXPECT_TRUE(ability->HasMapping());
    EXPECT_EQ(PersonTable[p]->ModelInstance->PoseReady, 1);
  }
  // The second guard stands 300 to the right: its published bones are there.
  std::vector<float> bones(size_t(owner.Model()->BoneCount) * 16), skins(bones.size());
  ASSERT_TRUE(PersonTable[1]->ModelInstance->CopyPose(bones.data(), skins.data(), int(owner.Model()->BoneCount)));
  const int hips = Ability(1)->Blender()->Current()->GetBoneIndex("Bip01");
  // Elements 12 to 14 of a D3DX matrix are its translation row, so offset 12 is the bone's x
  // position. The guard's heading of 1 radian does not matter, as turning about y at its own spot
  // leaves that x alone.
  EXPECT_TRUE(Near(bones[size_t(hips) * 16 + 12], 300.0f, 1e-3f));
  // Two persons have the IDs 0 and 1, so 2 finds nothing.
  EXPECT_EQ(Ability(2), nullptr);
}

TEST_F(AnimationAbilityTest, AnEntityRebuiltFromASaveTakesUpItsAnimation) {
  ASSERT_EQ(CreateGuard(), 0);
  cv::ai = 1;
  MakeEntities();
  ASSERT_TRUE(Ability(0)->PlayAnimation("walk"));
  for (int i = 0; i < 12; ++i) Step();
  // This blender belongs to the entity in `list`, which stays alive, so its state can be read
  // while the second entity is built.
  BasicBlender* saved = Ability(0)->Blender();
  const float frame = saved->Current()->currentFrame;
  // An entity as the save loader makes it: the default constructor, the ID,
  // the abilities, then the rebuild.
  CEntity loaded;
  // The ID links the entity to its person and has to be set before the rebuild, which takes the
  // name and yaw from that person.
  loaded.SetID(0);
  // Comes out of the rebuild as the model instance's BurnValue, 3.0.
  loaded.instanceByteCopy = 3;
  loaded.SetAbility(kAnimationSlot, new CAnimationAb());
  loaded.RebuildAfterLoad();
  ASSERT_NE(loaded.GetDescription(), nullptr);
  EXPECT_EQ(loaded.GetName(), "guard");
  EXPECT_FLOAT_EQ(loaded.GetYaw(), PersonTable[0]->heading);
  EXPECT_EQ(PersonTable[0]->ModelInstance->BurnValue, 3.0f);
  auto* animation = loaded.Ability<CAnimationAb>(kAnimationSlot);
  animation->Init();
  // The state of each track is copied before RestoreAnimation, which starts the clips from it.
  for (int t = 0; t < BasicBlender::kTrackCount; ++t)
    animation->Blender()->SavedState(BasicBlender::Track(t)) = saved->SavedState(BasicBlender::Track(t));
  loaded.RestoreAnimation(loaded.GetDescription());
  ASSERT_NE(animation->CurrentEntry(), nullptr);
  EXPECT_EQ(animation->CurrentEntry()->name, "walk");
  ASSERT_NE(animation->Blender()->Current(), nullptr);
  // The clip resumes at the saved frame; one started anew would be back at its beginning.
  EXPECT_FLOAT_EQ(animation->Blender()->Current()->currentFrame, frame);
}

TEST_F(AnimationAbilityTest, RootMotionMovesTheEntityOrWaitsForItsMover) {
  const float a[3] = {0, 0, 0}, b[3] = {300, 0, 0};
  ASSERT_EQ(CreateGuard(a), 0);
  CreatePersonRecord(PersonCount);
  ASSERT_EQ(CreatePerson("models/guard.msh", b, 0.0f, false, 0, false, true, 0, -1), 1);
  cv::ai = 1;
  MakeEntities();
  CEntity* free = list->GetByID(0);
  CEntity* moved = list->GetByID(1);
  // A plain CAbility is enough: what counts is that the mover slot is filled, not what the mover
  // does.
  moved->SetAbility(kMoverSlot, new CAbility());
  for (CEntity* e : {free, moved}) ASSERT_TRUE(e->Ability<CAnimationAb>(kAnimationSlot)->PlayAnimation("walk"));
  for (int i = 0; i < 15; ++i) Step();
  const D3DXVECTOR3 freeAt = free->GetPosition(), movedAt = moved->GetPosition();
  for (CEntity* e : {free, moved}) e->Ability<CAnimationAb>(kAnimationSlot)->ApplyRootMotion();
  const D3DXVECTOR3 step = free->GetPosition() - freeAt;
  EXPECT_GT(D3DXVec3Length(&step), 1.0f) << "the walk carries it forward";
  EXPECT_EQ(free->Ability<CAnimationAb>(kAnimationSlot)->PendingRootDisplacement(), D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(moved->GetPosition(), movedAt) << "the mover takes the displacement";
  const D3DXVECTOR3 pending = moved->Ability<CAnimationAb>(kAnimationSlot)->PendingRootDisplacement();
  // Both guards play the same clip for the same steps with the same heading, so what one moved
  // must equal what the other still has pending.
  EXPECT_NEAR(D3DXVec3Length(&pending), D3DXVec3Length(&step), 1e-3f);
  // Taken once: the track's displacement starts again from zero.
  const D3DXVECTOR3 after = free->GetPosition();
  // No step lies between the two calls, so there is nothing left to move by.
  free->Ability<CAnimationAb>(kAnimationSlot)->ApplyRootMotion();
  EXPECT_EQ(free->GetPosition(), after);
}

TEST_F(AnimationAbilityTest, CommandsAcrossTheLoopRunOnceEachInOrder) {
  ASSERT_EQ(CreateGuard(), 0);
  const std::string xml =
      "<entity><AnimationAb><mapping path=\"anims/guard\">"
      "<walk name=\"walk\" loop=\"0\"><AnimCmd script_a=\"29 late()\" script_b=\"1 early()\"/></walk>"
      "</mapping></AnimationAb></entity>";
  WriteGameFile("models/guard.xml", std::vector<uint8_t>(xml.begin(), xml.end()));
  cv::ai = 1;
  MakeEntities();
  // Set after MakeEntities, which would put it back to 1/30.
  GetStepTime()->step = 1.0f / 20.0f;  // a frame and a half a step
  ASSERT_TRUE(Ability(0)->PlayAnimation("walk"));
  TakeRecordedLuaRuns();
  std::vector<std::string> runs;
  // Steps of 1.5 frames: the loop wraps between 28.5 and 0.
  for (int i = 0; i < 22; ++i) {
    Step();
    for (const auto& run : TakeRecordedLuaRuns()) runs.push_back(run.code);
  }
  // The description lists late() first, so this order comes from the frames and not from the
  // attributes.
  EXPECT_EQ(runs, (std::vector<std::string>{"early()", "late()", "early()"}));
}
