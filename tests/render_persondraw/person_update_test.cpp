// The per-frame person update: level of detail by camera distance, the
// scripted bone-scale step, what an inactive person keeps, and the pending
// wound decals of visible persons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "physics/items/ToolTable.h"
#include "core/ConsoleVars.h"
#include "scene/persons/PersonsFrame.h"
#include "persons/models/ModelTable.h"
#include "scene/persons/PersonDraw.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "effects/PersonWoundDecals.h"
#include "scene/persons/PersonsUpdate.h"
#include "base/winapi/d3dx_math.h"
#include "device/FrameClock.h"
#include "device/ViewFrustum.h"
#include "device/CameraState.h"
#include "world/WorldLights.h"
#include "scene/WorldDraw.h"
#include "effects/VisualEffects.h"
#include "device/TextureTables.h"
#include "scene/FixedFrame.h"
#include "scene/FixedCamera.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

namespace {

// One person at the origin seen by a camera on the -z axis at a chosen
// distance; the instance is in the instance list for the test's length.
class PersonUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLod_ = cv::lod;
    savedDraw_ = cv::drawpersons;
    savedFactor_ = FrameFactor.load();
    person_ = AllocatePersonSlot(0);
    ASSERT_NE(person_, nullptr);
    person_->sceneByte128 = person_->sceneByte164 = person_->inUse = 1;
    person_->modelIndex = 7;
    person_->LodCount = 3;
    person_->LodModels[0] = 7;
    person_->LodModels[1] = 8;
    person_->LodModels[2] = 9;
    const float box[6] = {-25, 0, -25, 25, 150, 25};
    std::copy(box, box + 6, person_->VisibilityBox);
    instance_ = new PersonModelInstance(0);
    PersonModelInstanceList.push_back(instance_);
    LookFrom(600.0f);
    MainPassFlag = 1;
    TakePersonWoundDecalRequests();
  }
  void TearDown() override {
    ReleaseModelInstances();
    ReleasePersonTable();
    cv::lod = savedLod_;
    cv::drawpersons = savedDraw_;
    FrameFactor = savedFactor_;
    MainPassFlag = 0;
  }
  static void LookFrom(float distance) {
    for (int k = 0; k < 3; ++k) CameraState.eye[k] = 0.0f;
    CameraState.eye[2] = -distance;
    D3DXMATRIX view, projection, vp;
    const D3DXVECTOR3 eye(0, 75, -distance), at(0, 75, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 1.0f, 100000.0f);
    D3DXMatrixMultiply(&vp, &view, &projection);
    FrameViewFrustum.SetFromMatrix(vp);
  }

  PersonRecord* person_ = nullptr;
  PersonModelInstance* instance_ = nullptr;
  int32_t savedLod_ = 0, savedDraw_ = 0;
  float savedFactor_ = 1.0f;
};

TEST_F(PersonUpdate, LevelOfDetailFollowsTheCameraDistance) {
  struct Case {
    int32_t lod;
    float distance;
    int32_t lodCount;
    int32_t expectLevel, expectModel;
  } cases[] = {
      {1, 600.0f, 3, 0, 7},    // within the first 750 units
      {1, 1499.0f, 3, 1, 8},   // one step per 750 units
      {1, 5000.0f, 3, 2, 9},   // farther than the list reaches: the last level
      {0, 5000.0f, 3, 0, 7},   // "lod" off: the person's own model
      {1, 5000.0f, 1, 0, 7},   // a single model
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lod " << c.lod << " at " << c.distance << ", " << c.lodCount << " models");
    cv::lod = c.lod;
    person_->LodCount = c.lodCount;
    LookFrom(c.distance);
    UpdatePersons();
    EXPECT_EQ(instance_->Visible, 1);
    EXPECT_NEAR(instance_->CameraDistance, c.distance, 0.01f);
    EXPECT_EQ(person_->CurrentLod, c.expectLevel);
    EXPECT_EQ(instance_->CurrentModelIndex, c.expectModel);
  }
  EXPECT_EQ(PersonLodForDistance(-1.0f, 3), 0);
  EXPECT_EQ(PersonLodForDistance(1e30f, 3), 2);
}

TEST_F(PersonUpdate, InactiveOrUnseenPersonsAreNotVisible) {
  UpdatePersons();
  ASSERT_EQ(instance_->Visible, 1);
  const float distance = instance_->CameraDistance;
  const int32_t model = instance_->CurrentModelIndex;
  // Each switch alone makes the person inactive: it keeps its last distance
  // and model and is not visible.
  uint8_t* switches[] = {&person_->sceneByte128, &person_->sceneByte164, &person_->inUse};
  for (uint8_t* flag : switches) {
    *flag = 0;
    LookFrom(3000.0f);
    UpdatePersons();
    EXPECT_EQ(instance_->Visible, 0);
    EXPECT_EQ(instance_->CameraDistance, distance);
    EXPECT_EQ(instance_->CurrentModelIndex, model);
    *flag = 1;
  }
  person_->dead = 1;  // left out of the level
  UpdatePersons();
  EXPECT_EQ(instance_->Visible, 0);
  // Killed by its die behaviour (dying): the body stays in view.
  person_->Dying = 1;
  UpdatePersons();
  EXPECT_EQ(instance_->Visible, 1);
  person_->Dying = 0;
  person_->dead = 0;
  // Active but behind the camera.
  for (int k = 0; k < 6; ++k) person_->VisibilityBox[k] = k % 3 == 2 ? -9000.0f : person_->VisibilityBox[k];
  UpdatePersons();
  EXPECT_EQ(instance_->Visible, 0);
}

TEST_F(PersonUpdate, BoneScaleStepsToItsBoundAndStays) {
  FrameFactor = 1.0f;
  instance_->ScaledBone = 2;
  instance_->BoneScaleSpeed = 0.1f;
  instance_->BoneScaleMode = 1;
  for (float& v : instance_->BoneScaleMax) v = 1.25f;
  for (const float expect : {1.1f, 1.2f, 1.25f, 1.25f}) {
    UpdatePersons();
    EXPECT_NEAR(instance_->BoneScale[1], expect, 1e-5f);
  }
  EXPECT_EQ(instance_->BoneScaleMode, 1);
  // Shrinking down to the minimum; a mirror pass does not step.
  instance_->BoneScaleMode = 2;
  for (float& v : instance_->BoneScaleMin) v = 1.1f;
  MainPassFlag = 0;
  UpdatePersons();
  EXPECT_NEAR(instance_->BoneScale[0], 1.25f, 1e-5f);
  MainPassFlag = 1;
  for (const float expect : {1.15f, 1.1f, 1.1f}) {
    UpdatePersons();
    EXPECT_NEAR(instance_->BoneScale[2], expect, 1e-5f);
  }
  // Without a scaled bone nothing moves.
  instance_->ScaledBone = -1;
  instance_->BoneScaleMode = 1;
  UpdatePersons();
  EXPECT_NEAR(instance_->BoneScale[2], 1.1f, 1e-5f);
}

TEST_F(PersonUpdate, PendingDecalsOfVisibleNonPlayerPersonsOnly) {
  person_->DecalPending = 1;
  person_->DecalPendingValue = 42;
  person_->IsPlayer = 1;
  UpdatePersons();
  ApplyPendingPersonDecals();
  EXPECT_TRUE(TakePersonWoundDecalRequests().empty());
  EXPECT_EQ(person_->DecalPending, 1);
  person_->IsPlayer = 0;
  instance_->Visible = 0;
  ApplyPendingPersonDecals();  // not visible this frame
  EXPECT_TRUE(TakePersonWoundDecalRequests().empty());
  UpdatePersons();
  ApplyPendingPersonDecals();
  const auto requests = TakePersonWoundDecalRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], std::make_pair(0, 42));
  EXPECT_EQ(person_->DecalPending, 0);
}

// The player's hero person (its entity has no animation) stands in its
// model's bind pose: each bone's bind matrix is relative to its parent (the
// first bone is a child listed before its parents), the whole figure turned
// by the person's heading and moved to its position, following the person
// when it moves. The visibility box holds the bone origins with 30 units
// round them. A person that is not the hero waits for its animation.
TEST_F(PersonUpdate, HeroPersonStandsInItsModelsBindPose) {
  constexpr int kSkeleton = 901;
  auto* model = new ModelRecord();
  model->Loaded = 1;
  model->BoneCount = 3;
  model->Bones.resize(3);
  D3DXMATRIX bind[3], offset;
  D3DXMatrixTranslation(&bind[0], 10, 0, 0);   // the hand: 10 out from the chest
  D3DXMatrixTranslation(&bind[1], 0, 90, 0);   // the root: the hips, 90 up
  D3DXMatrixTranslation(&bind[2], 0, 40, 0);   // the chest: 40 above the hips
  const int32_t parents[3] = {2, -1, 1};
  D3DXMatrixTranslation(&offset, -10, -130, 0);  // the hand's vertices are modelled at (10, 130, 0)
  for (int b = 0; b < 3; ++b) {
    std::memcpy(model->Bones[size_t(b)].bind, &bind[b], 64);
    D3DXMATRIX none;
    D3DXMatrixIdentity(&none);
    std::memcpy(model->Bones[size_t(b)].skinOffset, b == 0 ? &offset : &none, 64);
    model->Bones[size_t(b)].parent = parents[b];
  }
  ModelTable[kSkeleton] = model;
  struct Unload {
    int slot;
    ~Unload() {
      delete ModelTable[slot];
      ModelTable[slot] = nullptr;
    }
  } unload{kSkeleton};

  PersonRecord* hero = AllocatePersonSlot(1);
  ASSERT_NE(hero, nullptr);
  hero->sceneByte128 = hero->sceneByte164 = hero->inUse = 1;
  hero->modelIndex = kSkeleton;
  hero->IsPlayer = 1;
  const float at[3] = {100, 5, -50};
  std::copy(at, at + 3, hero->position);
  hero->heading = 1.5707964f;  // a quarter turn: model +x faces world -z
  auto* instance = new PersonModelInstance(1);
  PersonModelInstanceList.push_back(instance);
  ASSERT_EQ(instance->MaxBones, 3);

  struct Case {
    const char* what;
    float dx;
    uint8_t player;
    uint8_t posed;
  } cases[] = {{"where the level put it", 0, 1, 1}, {"moved along x", 50, 1, 1}, {"not the hero", 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hero->position[0] = at[0] + c.dx;
    hero->IsPlayer = c.player;
    instance->PoseReady = 0;
    UpdatePersons();
    ASSERT_EQ(instance->PoseReady, c.posed);
    if (!c.posed) continue;
    float bones[48], skins[48];
    ASSERT_TRUE(instance->CopyPose(bones, skins, 3));
    // Bone origins (the translation row of each world matrix).
    const float expect[3][3] = {{100 + c.dx, 135, -60}, {100 + c.dx, 95, -50}, {100 + c.dx, 135, -50}};
    for (int b = 0; b < 3; ++b)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(bones[b * 16 + 12 + k], expect[b][k], 1e-3f) << "bone " << b;
    // The hand's skin matrix takes its vertex (10, 130, 0) to the hand.
    D3DXVECTOR3 vertex(10, 130, 0), skinned;
    D3DXVec3TransformCoord(&skinned, &vertex, reinterpret_cast<const D3DXMATRIX*>(skins));
    EXPECT_NEAR(skinned.x, 100 + c.dx, 1e-3f);
    EXPECT_NEAR(skinned.y, 135, 1e-3f);
    EXPECT_NEAR(skinned.z, -60, 1e-3f);
    const float box[6] = {70 + c.dx, 65, -90, 130 + c.dx, 165, -20};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(hero->VisibilityBox[k], box[k], 1e-3f) << k;
    EXPECT_EQ(instance->Visible, 1) << "culled by the box of its pose";
  }
}

// "drawpersons" at 0 or a non-zero skip: the persons step does nothing.
TEST_F(PersonUpdate, PersonPassOnlyWhenEnabledAndNotSkipped) {
  struct Case {
    int32_t drawpersons;
    int skip;
    uint8_t expectVisible;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "drawpersons " << c.drawpersons << " skip " << c.skip);
    cv::drawpersons = c.drawpersons;
    instance_->Visible = 0;
    UpdatePersonsIfEnabled(c.skip);
    EXPECT_EQ(instance_->Visible, c.expectVisible);
  }
}

}  // namespace

namespace {

// The muzzle point of a held firearm: the tool's muzzle offset in the space
// of the held model's muzzle bone, placed as the held model was drawn. The
// placement already carries the person's position, which is not added again.
TEST(PersonMuzzle, FollowsTheHeldModelsMuzzleBoneWithoutAddingThePersonTwice) {
  PersonRecord* person = AllocatePersonSlot(0);
  ASSERT_NE(person, nullptr);
  for (int32_t& slot : person->BoneAttachedModels) slot = -1;
  for (int k = 0; k < 3; ++k) person->position[k] = 1000.0f;
  const float fallback[3] = {1, 2, 3};
  std::copy(fallback, fallback + 3, person->FallbackMuzzle);

  ModelRecord body;
  body.SpecialBones[kBoneRightHand] = 4;
  // The held weapon: two bones, the muzzle bone 1 moved 10 along x; the
  // model placed at the person's position (1000, 1000, 1000).
  auto* weapon = new ModelRecord();
  weapon->Loaded = 1;
  D3DXMATRIX identity, moved, placed;
  D3DXMatrixIdentity(&identity);
  D3DXMatrixTranslation(&moved, 10, 0, 0);
  D3DXMatrixTranslation(&placed, 1000, 1000, 1000);
  weapon->Pose.BoneWorldMatrices.resize(32);
  std::memcpy(&weapon->Pose.BoneWorldMatrices[0], &identity, 64);
  std::memcpy(&weapon->Pose.BoneWorldMatrices[16], &moved, 64);
  std::memcpy(weapon->ModelOrientation, &placed, 64);
  constexpr int kWeaponModel = 1000;
  ModelTable[kWeaponModel] = weapon;

  // Tool 12 in slot 1: a firearm whose muzzle sits 5 along x of bone 1 and
  // aims along +x.
  const std::vector<ToolRecord> savedTools = ToolTable;
  const int32_t savedSlot = ToolIdMap[12];
  ToolTable.assign(2, ToolRecord());
  std::memset(ToolTable[1].bytes, 0, sizeof ToolTable[1].bytes);
  ToolIdMap[12] = 1;
  ToolRecord& tool = ToolTable[1];
  tool.bytes[ToolRecord::kFirearm] = 1;
  const size_t block = ToolRecord::kBlock1;
  tool.SetI32(block + ToolRecord::kBlockMuzzleBone, 1);
  tool.SetF32(block + ToolRecord::kBlockMuzzleOffset, 5.0f);
  tool.SetF32(block + ToolRecord::kBlockAimOffset, 1.0f);

  PersonModelInstance instance(0);
  instance.Person = person;
  struct Case {
    const char* what;
    int32_t held;
    int32_t handTool;
    uint8_t firearm;
    float x, y, z;  // expected muzzle point
  };
  const Case cases[] = {
      {"nothing in the hand: unchanged", -1, 12, 1, 0, 0, 0},
      {"a held firearm: muzzle bone, offset, placement", kWeaponModel, 12, 1, 1015, 1000, 1000},
      {"a held tool that is no firearm: the fallback", kWeaponModel, 12, 0, 1, 2, 3},
      {"no tool record: the fallback", kWeaponModel, 40, 1, 1, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    person->BoneAttachedModels[4] = c.held;
    person->handTool = c.handTool;
    tool.bytes[ToolRecord::kFirearm] = c.firearm;
    for (float& v : instance.MuzzlePosition) v = 0.0f;
    for (float& v : instance.MuzzleDirection) v = 0.0f;
    UpdateMuzzlePoint(instance, body);
    EXPECT_FLOAT_EQ(instance.MuzzlePosition[0], c.x);
    EXPECT_FLOAT_EQ(instance.MuzzlePosition[1], c.y);
    EXPECT_FLOAT_EQ(instance.MuzzlePosition[2], c.z);
  }
  // The firearm case aims along the muzzle bone's +x.
  person->BoneAttachedModels[4] = kWeaponModel;
  person->handTool = 12;
  tool.bytes[ToolRecord::kFirearm] = 1;
  UpdateMuzzlePoint(instance, body);
  EXPECT_FLOAT_EQ(instance.MuzzleDirection[0], 1.0f);
  EXPECT_FLOAT_EQ(instance.MuzzleDirection[1], 0.0f);

  ModelTable[kWeaponModel] = nullptr;
  delete weapon;
  ToolTable = savedTools;
  ToolIdMap[12] = savedSlot;
  ReleasePersonTable();
}

}  // namespace
