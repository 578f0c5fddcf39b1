// Person control: animation changes on both layers, turning, walking to a
// point, the functions by index, group relations from "txt/group.txt",
// stance, evasive moves, item slots and the hero persons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "GameDir.h"
#include "base/math/MathUtilRandom.h"
#include "base/files/ResourceManager.h"
#include "physics/ragdolls/Ragdoll.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonAim.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonControl.h"
#include "persons/PersonMorphs.h"
#include "persons/PersonTable.h"
#include "world/SceneRecords.h"

namespace {

constexpr int kModel = 900;

class ControlTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.entered());
    ReleasePersonTable();
    model = new ModelRecord();
    model->Loaded = 1;
    model->Animations.assign(size_t(kAnimationRecordCount) * kAnimationRecordSize, 0);
    ModelTable[kModel] = model;
    for (auto& row : GroupRelations)
      for (int32_t& v : row) v = 7;
    HeroNeutral = false;
  }
  void TearDown() override {
    ModelTable[kModel] = nullptr;
    delete model;
    ReleasePersonTable();
  }
  // Animation record n exists, starting at frame `start`.
  void Animation(int n, float start = 0.0f) {
    uint8_t* r = &model->Animations[size_t(n) * kAnimationRecordSize];
    std::memcpy(r, &start, 4);
    r[20] = 1;
  }
  PersonRecord* Person(int slot, int group = 1) {
    PersonRecord* p = AllocatePersonSlot(slot);
    p->group = group;
    p->modelIndex = kModel;
    p->inUse = p->sceneByte128 = 1;
    if (PersonCount <= slot) PersonCount = slot + 1;
    return p;
  }

  testfiles::GameDir dir;
  ModelRecord* model = nullptr;
};

TEST_F(ControlTest, EveryIndexFunctionRefusesThePersonCount) {
  Person(0);
  const int32_t n = PersonCount;
  const float at[3] = {0, 0, 0};
  EXPECT_EQ(MovePersonToWaypoint(n, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(PersonMoveToWaypointDone(n, false), -1);
  EXPECT_EQ(PersSetBase(n, 1, 0), -1);
  EXPECT_EQ(PersWaitAnyBase(n), -1);
  EXPECT_EQ(PersSetTraccer(n, true), -1);
  EXPECT_EQ(PersSetShootLight(n, true), -1);
  EXPECT_EQ(PersAiControl(n, true), -1);
  EXPECT_EQ(AcquireTarget(n), -1);
  EXPECT_EQ(AcquireTarget(-1), -1);
  EXPECT_FALSE(SetPersonAnimation(n, 0, false, 0, 0));
  EXPECT_EQ(FindPersonItemSlot(n, 1), -1);
  MovePersonToPoint(n, at, 0, false, false);  // nothing, no crash
}

TEST_F(ControlTest, AnimationSettersAndTheBaseFallback) {
  PersonRecord* p = Person(0);
  Animation(0);
  Animation(300, 12.0f);
  // Blend speed 0 stores 1; SetPersonAnimation never changes the base.
  ASSERT_TRUE(SetPersonAnimation(0, 300, false, 0.0f, 0));
  EXPECT_EQ(p->FirstAnimState.BlendSpeed, 1.0f);
  EXPECT_EQ(p->SecondAnimState.Animation, 300);
  EXPECT_EQ(p->AnimationBase, 0);
  // IfPresent: 300 lies in the third set.
  ASSERT_TRUE(SetPersonAnimationIfPresent(0, 300, false, 0.2f, 0));
  EXPECT_EQ(p->AnimationBase, 256);
  EXPECT_EQ(p->SecondAnimState.Frame, 12.0f);
  p->AnimationBaseFixed = 1;
  p->AnimationBase = 128;
  EXPECT_TRUE(SetPersonAnimationIfPresent(0, 300, false, 0.2f, 0));
  EXPECT_EQ(p->AnimationBase, 128);
  // A missing base animation of the set: false, and the set drops by 128
  // (SetPersonAnimation leaves it).
  p->AnimationBaseFixed = 0;
  EXPECT_FALSE(SetPersonAnimation(0, 128, false, 0.2f, 0));
  EXPECT_EQ(p->AnimationBase, 128);
  EXPECT_FALSE(SetPersonAnimationIfPresent(0, 128, false, 0.2f, 0));
  EXPECT_EQ(p->AnimationBase, 0);
  // A timed animation above 1024 changes nothing.
  const int32_t before = p->SecondAnimState.Animation;
  EXPECT_FALSE(PlayPersonTimedAnimation(0, 1025, 0.2f));
  EXPECT_EQ(p->SecondAnimState.Animation, before);
}

// The free animation of behaviours: both layers start the animation without
// blending; the instance ends it once its time has passed.
TEST_F(ControlTest, FreeAnimationRunsForItsTime) {
  PersonRecord* p = Person(0);
  Animation(0, 3.0f);
  Animation(40);
  EXPECT_FALSE(PlayPersonAnimationFree(0, 0, 1.0f)) << "no model instance";
  PersonModelInstance instance(0);
  p->ModelInstance = &instance;
  ASSERT_TRUE(SetPersonAnimation(0, 40, false, 0.2f, 0));
  p->FirstAnimState.FrameBlend = p->SecondAnimState.FrameBlend = 1;
  EXPECT_FALSE(IsPersonAnimationFree(0));
  ASSERT_TRUE(PlayPersonAnimationFree(0, 0, 0.5f));
  EXPECT_TRUE(IsPersonAnimationFree(0));
  EXPECT_EQ(p->FirstAnimState.Animation, 0);
  EXPECT_EQ(p->SecondAnimState.Animation, 0);
  EXPECT_EQ(p->FirstAnimState.FrameBlend, 0);
  EXPECT_EQ(p->SecondAnimState.FrameBlend, 0);
  instance.AdvanceFreeAnimation(0.3f);
  EXPECT_TRUE(IsPersonAnimationFree(0));
  instance.AdvanceFreeAnimation(0.3f);
  EXPECT_FALSE(IsPersonAnimationFree(0)) << "over after half a second";

  // Durations that would never end, and indices out of range, are refused.
  const float refused[] = {std::nanf(""), INFINITY, -1.0f};
  for (float t : refused) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(PlayPersonAnimationFree(0, 0, t));
    EXPECT_FALSE(IsPersonAnimationFree(0));
  }
  EXPECT_FALSE(PlayPersonAnimationFree(PersonCount, 0, 1.0f));
  EXPECT_FALSE(IsPersonAnimationFree(PersonCount));
  // A model without the animation: the free time still runs.
  EXPECT_FALSE(instance.PlayFreeAnimation(77, 1.0f));
  EXPECT_TRUE(IsPersonAnimationFree(0));
  p->ModelInstance = nullptr;
}

TEST_F(ControlTest, TurningUnwrapsAndUsesTheTurnAnimations) {
  PersonRecord* p = Person(0);
  const float from[3] = {0, 0, 0};
  float dir[3];
  // A small turn across the wrap stays small.
  p->heading = -0.1f;
  const float target = -6.2f;
  const float to[3] = {std::cos(target), 0, -std::sin(target)};
  const float h = HeadingTowardsNearest(from, to, 0);
  EXPECT_LT(std::fabs(h - p->heading), 0.3f);
  // 0.6 rad turns at once; 0.8 with both turn animations plays one.
  Animation(0);
  Animation(kAnimTurnUp);
  Animation(kAnimTurnDown);
  struct Case {
    float diff;
    bool animated;
  } cases[] = {{0.6f, false}, {0.8f, true}};
  for (const Case& c : cases) {
    p->heading = 0.0f;
    p->SecondAnimState.Animation = 0;
    p->FirstAnimState.Animation = 0;
    TurnPersonTowards(from, to, dir, 0);  // settle the unwrap
    p->heading = -1.0f;
    const float way[3] = {std::cos(-1.0f + c.diff), 0, -std::sin(-1.0f + c.diff)};
    const float h0 = HeadingTowardsNearest(from, way, 0);
    p->heading = -1.0f;
    TurnPersonTowards(from, way, dir, 0);
    if (c.animated) {
      EXPECT_EQ(p->heading, -1.0f) << "turns by its animation";
      EXPECT_TRUE(p->SecondAnimState.Animation == kAnimTurnUp || p->SecondAnimState.Animation == kAnimTurnDown);
      EXPECT_EQ(GetPersonStance(0), 1);
    } else {
      EXPECT_NEAR(p->heading, h0, 1e-5f);
    }
  }
  // Groups 43 and 44 never turn.
  p->group = 43;
  p->heading = 0.5f;
  TurnPersonToPoint(0, to);
  EXPECT_EQ(p->heading, 0.5f);
}

TEST_F(ControlTest, WalkingToAPoint) {
  PersonRecord* p = Person(0, 0);
  Animation(0);
  Animation(kAnimWalk);
  const float target[3] = {500, 0, 0};
  // Immobile: it only turns.
  p->Immobile = 1;
  MovePersonToPoint(0, target, 0, false, false);
  EXPECT_EQ(p->MoveState, 0);
  EXPECT_NEAR(p->MoveDirection[0], 1.0f, 1e-6f);
  // While the first layer plays base + 25 nothing at all happens.
  p->Immobile = 0;
  p->FirstAnimState.Animation = 25;
  p->MoveDirection[0] = 0;
  MovePersonToPoint(0, target, 0, false, false);
  EXPECT_EQ(p->MoveDirection[0], 0.0f);
  // Otherwise it walks (no run animation: the walk is the fallback too).
  p->FirstAnimState.Animation = 0;
  MovePersonToPoint(0, target, 0, true, false);
  EXPECT_EQ(p->SecondAnimState.Animation, kAnimWalk);
  EXPECT_EQ(p->MoveState, 1);
  EXPECT_EQ(p->RequestedTarget[0], 500.0f);
}

TEST_F(ControlTest, IndexFunctions) {
  PersonRecord* p = Person(0);
  Animation(0);
  Animation(128);
  EXPECT_EQ(PersSetTraccer(0, false), 0);
  EXPECT_EQ(p->NoTracer, 1);
  EXPECT_EQ(PersSetShootLight(0, true), 0);
  EXPECT_EQ(p->NoShootLight, 0);
  EXPECT_EQ(PersSetBase(0, 4, 9), 1);  // unknown set: nothing but the flag
  EXPECT_EQ(p->AnimationBase, 0);
  EXPECT_EQ(PersSetBase(0, 1, 0), 1);
  EXPECT_EQ(p->AnimationBase, 128);
  EXPECT_EQ(PersWaitAnyBase(0), 1);
  p->SecondAnimState.Animation = 384;
  EXPECT_EQ(PersWaitAnyBase(0), 0);
  EXPECT_EQ(MovePersonToWaypoint(0, 3, 1, 0, 0, 0), 0);
  EXPECT_EQ(MovePersonToWaypoint(0, 3, 1, 0, 0, 0), 1);  // already moving there
  EXPECT_EQ(p->StallTimeout, 1.0f);
  EXPECT_EQ(p->MoveScale, 1.0f);
  // Swapped slots take their ragdoll rows with them.
  PersonRecord* q = Person(1);
  RagdollRows[0].dropSmoke = 5;
  RagdollRows[1].dropSmoke = 6;
  SwapPersonSlots(0, 1);
  EXPECT_EQ(PersonTable[0], q);
  EXPECT_EQ(PersonTable[1], p);
  EXPECT_EQ(RagdollRows[0].dropSmoke, 6);
  RagdollRows[0].dropSmoke = RagdollRows[1].dropSmoke = -1;
}

// The candidate of the target acquisition is the person's target, checked
// against the person count (never a distance taken as an index).
TEST_F(ControlTest, TargetAcquisitionChecksTheTargetIndex) {
  PersonRecord* p = Person(0, 1);
  PersonRecord* t = Person(1, 2);
  p->PerceptionDistance[0] = 5000;
  p->PerceptionDistance[1] = 3000;
  t->position[0] = 1000;
  p->TargetPerson = 2000;  // far beyond the table
  EXPECT_EQ(AcquireTarget(0), -1);
  p->TargetPerson = 1;
  GroupRelations[1][2] = -1;
  p->heading = 0.0f;  // facing +x
  p->ViewConeCos = 0.5f;
  EXPECT_EQ(AcquireTarget(0), 1);
  EXPECT_EQ(p->AimTarget, 1);
  GroupRelations[1][2] = 1;  // a friend is no target
  EXPECT_EQ(AcquireTarget(0), -1);
}

TEST_F(ControlTest, GroupTableFromTheFile) {
  // Row 0 from "5 0 1 2": the label is ignored; rows past 64 are not read.
  std::string text = "5 0 1 2\n";
  for (int r = 1; r < 70; ++r) text += std::to_string(r) + " -" + std::to_string(r) + "\n";
  ASSERT_TRUE(dir.Write("txt/group.txt", text));
  LoadGroupRelations();
  EXPECT_EQ(GroupRelations[0][0], 0);
  EXPECT_EQ(GroupRelations[0][1], 1);
  EXPECT_EQ(GroupRelations[0][2], 2);
  EXPECT_EQ(GroupRelations[0][3], 7);  // not in the line: unchanged
  EXPECT_EQ(GroupRelations[63][0], -63);
  // Same group: 1 whatever the diagonal; groups outside the table: 0.
  Person(0, 5);
  Person(1, 5);
  PersonRecord* stray = Person(2, 200);
  EXPECT_EQ(GetGroupRelation(0, 1), 1);
  EXPECT_EQ(GetGroupRelation(0, 2), 0);
  SetGroupRelation(2, 0, -4);  // ignored, no write outside the table
  EXPECT_EQ(GetGroupRelation(2, 0), 0);
  stray->group = -3;
  EXPECT_EQ(GetGroupRelation(2, 0), 0);
  // Towards the hero: its attitude, 0 while the hero is neutral.
  PersonRecord* hero = Person(3, 5);
  hero->IsPlayer = 1;
  PersonTable[0]->AttitudeToPlayer = -2;
  EXPECT_EQ(GetGroupRelation(0, 3), -2);
  HeroNeutral = true;
  EXPECT_EQ(GetGroupRelation(0, 3), 0);
}

// The attitude towards the player is shared inside the person's group: never
// with other groups, the player, or from group 0.
TEST_F(ControlTest, GroupSharesItsAttitude) {
  PersonRecord* source = Person(0, 4);
  PersonRecord* mate = Person(1, 4);
  PersonRecord* other = Person(2, 5);
  PersonRecord* hero = Person(3, 4);
  hero->IsPlayer = 1;
  PersonRecord* loner = Person(4, 0);
  PersonRecord* loner2 = Person(5, 0);
  source->AttitudeToPlayer = -3;
  SharePersonGroupValue(0);
  EXPECT_EQ(mate->AttitudeToPlayer, -3);
  EXPECT_EQ(other->AttitudeToPlayer, 0);
  EXPECT_EQ(hero->AttitudeToPlayer, 0);
  loner->AttitudeToPlayer = 2;
  SharePersonGroupValue(4);
  EXPECT_EQ(loner2->AttitudeToPlayer, 0);
  SharePersonGroupValue(99);  // beyond the person count: nothing
}

TEST_F(ControlTest, RandomIntStaysBelowItsBound) {
  EXPECT_EQ(RandomInt(0), 0);
  EngineSrand(7);
  for (int i = 0; i < 2000; ++i) {
    const int r = RandomInt(3);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 2);
  }
}

TEST_F(ControlTest, EvasiveMovesCoolDownAndConditions) {
  PersonRecord* p = Person(0, 30);  // group 30 passes every probe
  for (int a : {16, 17, 37, 38, 14, 15, 39, 40}) Animation(a);
  Animation(128 + 39);
  Animation(128 + 40);
  p->EvadeCooldown = 1.0f;
  p->LastEvadeTime = -10.0f;
  EXPECT_TRUE(TryPersonSideStep(0));
  EXPECT_EQ(p->MoveState, 3);
  // Again at once: the cool-down refuses a side step, a roll may start
  // (once the side step's blend is over).
  p->MoveState = 0;
  p->FirstAnimState.FrameBlend = p->SecondAnimState.FrameBlend = 0;
  EXPECT_FALSE(TryPersonSideStepOther(0));
  EXPECT_TRUE(TryPersonRollSide(0));
  EXPECT_EQ(p->MoveState, 10);
  // Leaps only from the second set.
  EXPECT_FALSE(TryPersonLeapSide(0));
  p->AnimationBase = 128;
  p->FirstAnimState.FrameBlend = p->SecondAnimState.FrameBlend = 0;  // the roll's blend is over
  EXPECT_TRUE(TryPersonLeapSide(0));
  EXPECT_EQ(p->MoveState, 6);
  // Immobile persons never evade.
  p->Immobile = 1;
  EXPECT_FALSE(TryPersonRollOtherSide(0));
}

TEST_F(ControlTest, ItemSlots) {
  PersonRecord* p = Person(0);
  p->Items[3][0] = 77;
  p->Items[3][1] = 0;
  p->Items[7][0] = 77;
  p->Items[7][1] = 2;
  EXPECT_EQ(FindPersonItemSlot(0, 77), 7);
  EXPECT_EQ(FindPersonItemSlot(0, 78), -1);
  // Another person's held item goes with its model in the hand.
  model->SpecialBones[kBoneRightHand] = 4;
  p->BoneAttachedModels[4] = 12;
  p->AttachedItems[2][0] = 55;
  p->AttachedItems[2][1] = 10;
  ClearPersonItemSlot(0, 2);
  EXPECT_EQ(p->AttachedItems[2][0], 0);
  EXPECT_EQ(p->BoneAttachedModels[4], -1);
  // The hero keeps the tool id for a later pick-up.
  p->IsPlayer = 1;
  p->AttachedItems[2][0] = 55;
  p->AttachedItems[2][1] = 10;
  ClearPersonItemSlot(0, 2);
  EXPECT_EQ(p->AttachedItems[2][0], 55);
  EXPECT_EQ(p->AttachedItems[2][1], 0);
  // Dropping a non-hero's item: gone, nothing spawned.
  p->IsPlayer = 0;
  p->AttachedItems[4][0] = 56;
  p->AttachedItems[4][1] = 1;
  DropPersonItem(0, 4);
  EXPECT_EQ(p->AttachedItems[4][0], 0);
  // Held slot numbers outside 0..22 change nothing.
  const PersonRecord copy = *p;
  for (int s : {-1, 23, 1000}) {
    ClearPersonItemSlot(0, s);
    DropPersonItem(0, s);
  }
  EXPECT_EQ(std::memcmp(copy.AttachedItems, p->AttachedItems, sizeof copy.AttachedItems), 0);
}

TEST_F(ControlTest, HeroPersonsOfTheLevel) {
  Person(0);
  PersonRecord* h = Person(1);
  h->Dying = 1;
  const int32_t heroes[2] = {1, 99};
  MarkHeroPersons(heroes, 2);
  EXPECT_EQ(h->IsPlayer, 1);
  EXPECT_EQ(h->Dying, 0);
  EXPECT_FLOAT_EQ(h->heading, 1.46f);
  EXPECT_EQ(MainHeroPersons[0], 1);
  EXPECT_EQ(MainHeroPersons[1], -1);
  EXPECT_EQ(PersonTable[0]->IsPlayer, 0);
}

TEST_F(ControlTest, MorphSlotsRiseHoldFallAndStayOnTheirPerson) {
  auto target = std::make_unique<ModelMorphTarget>();
  target->blendSpeed = 0.1f;  // full weight after 10 thirtieths
  target->vertices = {1};
  target->bases = {0, 0, 0};
  target->targets = {10, 0, 0};
  model->MorphTargets[2] = std::move(target);
  model->Positions.assign(8, 0.0f);
  PersonRecord* a = Person(0);
  PersonRecord* b = Person(1);
  EXPECT_TRUE(StartPersonMorph(0, 2, 2.0f, 0));
  EXPECT_FALSE(StartPersonMorph(0, 2, 2.0f, 0)) << "active, no restart";
  EXPECT_FALSE(StartPersonMorph(0, 16, 1.0f, 1));
  EXPECT_FALSE(StartPersonMorph(0, -1, 1.0f, 1));
  float now = 0.0f;
  for (int i = 0; i < 11; ++i) UpdatePersonMorphs(*a, *model, 1.0f, now);
  EXPECT_EQ(a->MorphWeight[2], 1.0f);
  EXPECT_FLOAT_EQ(model->Positions[4], 10.0f);
  // Person b shares the model: its own (zero) shape is drawn, then a's base
  // comes back.
  RestoreModelMorphBase(*a, *model);
  EXPECT_EQ(model->Positions[4], 0.0f);
  UpdatePersonMorphs(*b, *model, 1.0f, now);
  EXPECT_EQ(model->Positions[4], 0.0f);
  // Held for two seconds of game time, then falling to inactive.
  now = 1.9f;
  UpdatePersonMorphs(*a, *model, 1.0f, now);
  EXPECT_EQ(a->MorphWeight[2], 1.0f);
  now = 2.1f;
  for (int i = 0; i < 12; ++i) UpdatePersonMorphs(*a, *model, 1.0f, now);
  EXPECT_EQ(a->MorphActive[2], 0);
  EXPECT_EQ(a->MorphWeight[2], 0.0f);
  // A restart begins at weight 0.
  EXPECT_TRUE(StartPersonMorph(0, 2, 0.0f, 0));
  UpdatePersonMorphs(*a, *model, 1.0f, now);
  EXPECT_TRUE(StartPersonMorph(0, 2, 0.0f, 1));
  EXPECT_EQ(a->MorphWeight[2], 0.0f);
}

// A way that counts as blocked (any mode but 0) goes by a waypoint node:
// of the nodes ahead at 400, 300 and 200, the nearest is tried first.
TEST_F(ControlTest, BlockedWayGoesByTheNearestWaypointAhead) {
  PersonRecord* p = Person(0, 0);
  Animation(0);
  Animation(kAnimWalk);
  Waypoints.Clear();
  for (float x : {400.0f, 300.0f, 200.0f, -150.0f}) {
    WaypointNode n;
    n.enabled = 1;
    n.position[0] = x;
    n.position[2] = 10.0f;
    Waypoints.nodes.push_back(n);
    Waypoints.links.emplace_back();
  }
  const float target[3] = {450, 0, 0};
  MovePersonToPoint(0, target, 1, false, false);
  EXPECT_EQ(p->MovePoint[0], 200.0f);
  EXPECT_EQ(p->FinalTarget[0], 450.0f);
  EXPECT_EQ(p->MoveState, 1);
  // Mode 2 looks behind.
  MovePersonToPoint(0, target, 2, false, false);
  EXPECT_EQ(p->MovePoint[0], -150.0f);
  Waypoints.Clear();
}

TEST_F(ControlTest, ShotLinesAndAimAngles) {
  PersonRecord* shooter = Person(0);
  PersonRecord* target = Person(1);
  target->BoxHalfSize[0] = 20.0f;
  shooter->TargetPerson = 1;
  // A free middle line: answer 2, the end point at the middle height, and
  // the side remembered for the next shot at this target.
  float s[3] = {0, 150, 0};
  const float low[3] = {500, 0, 0}, high[3] = {500, 180, 0};
  int32_t counter = 0;
  EXPECT_EQ(FindClearShotLine(s, low, high, 1, 0, nullptr, &counter), 2);
  EXPECT_NEAR(s[1], 90.0f, 5.0f);
  EXPECT_GE(counter, 1);
  EXPECT_LE(counter, 3);
  const int32_t side = counter;
  float again[3] = {0, 150, 0};
  FindClearShotLine(again, low, high, 1, 0, nullptr, &counter);
  EXPECT_EQ(counter, side) << "the same side again";
  EXPECT_EQ(FindClearShotLine(s, low, high, 7, 0, nullptr, &counter), 0) << "no such target";

  // Aim angles: only in aim mode; a look point below and ahead pitches down.
  shooter->heading = -6.2831853f;  // facing +x
  shooter->AimMode = 1;
  shooter->HasLookPoint = 1;
  shooter->LookPoint[0] = 1000;
  shooter->LookPoint[1] = -840;
  UpdatePersonAim(*shooter);
  EXPECT_NEAR(shooter->AimPitch, std::atan2(1000.0f, 1000.0f), 1e-3f);
  EXPECT_NEAR(shooter->AimYaw, 0.0f, 1e-3f);
  shooter->AimMode = 0;
  shooter->AimPitch = 0.3f;
  UpdatePersonAim(*shooter);
  EXPECT_EQ(shooter->AimPitch, 0.3f);
}

}  // namespace
