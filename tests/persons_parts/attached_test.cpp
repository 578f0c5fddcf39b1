// Models hung on person bones: placement from the bone matrix, the bone
// record's offset (translation, degrees, percent) and the tool parameters on
// the attachment bone; the weapon helper bones; drawing order, the head and
// neck gear outside slow motion, hiding, and the normal-map flag kept.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../persons_models/ModelsFixture.h"
#include "core/ConsoleVars.h"
#include "persons/models/BoneAttachedModels.h"
#include "persons/models/ModelDraw.h"
#include "persons/PersonModelInstance.h"

namespace {

// The person stands at zero, so the expected positions below come from the bone matrices, offsets
// and tool parameters alone.
const float kOrigin[3] = {0, 0, 0};

// The comparison is exact, capitals included. Callers in this file use the result as an index
// without testing for -1, so ask only for names the figure has.
int BoneIndex(const ModelRecord& m, const char* name) {
  for (size_t b = 0; b < m.Bones.size(); ++b)
    if (std::strcmp(m.Bones[b].name, name) == 0) return int(b);
  return -1;
}

// A bone matrix: a quarter turn about y (x goes to -z), then a move.
void TurnAndMove(float* m, float x, float y, float z) {
  // Clearing all 16 floats first lets the lines below set just the entries that are not zero.
  std::memset(m, 0, 64);
  m[2] = -1;   // row 0: x -> -z
  m[5] = 1;    // row 1
  m[8] = 1;    // row 2: z -> x
  m[12] = x, m[13] = y, m[14] = z, m[15] = 1;
}

void Move(float* m, float x, float y, float z) {
  std::memset(m, 0, 64);
  m[0] = m[5] = m[10] = m[15] = 1;
  m[12] = x, m[13] = y, m[14] = z;
}

// Points are row vectors, so the translation sits in elements 12 to 14. Through TurnAndMove with
// (10, 20, 30), the point (1, 0, 0) becomes (0, 0, -1) and lands at (10, 20, 29).
void Apply(const float* m, const float p[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

// Builds person 0 with a pose of known matrices, so that placements can be worked out by hand. The
// offsets are spread over several bones, each showing one step of the placement, and the tests add
// their own attached models.
class AttachedModelsTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    // This is a global setting, so it is reset both here and in TearDown to keep one test's slow
    // motion out of the next.
    cv::slowmo = 0;
    mw::Mesh figure = mw::BoxFigure();
    // Returns a reference into the figure, so the changes below must come before the figure is
    // written to its file. An unknown name fails the test but still returns a valid bone.
    auto bone = [&](const char* name) -> mw::Bone& {
      for (mw::Bone& b : figure.bones)
        if (b.name == name) return b;
      ADD_FAILURE() << name;
      return figure.bones[0];
    };
    bone("Bip01 Pelvis").offset = {5, 0, 0};
    bone("Bip01 Spine").offset = {5, 0, 0};
    bone("Bip01 Spine1").offset = {5, 0, 0};
    bone("Bip01 Spine1").offsetScale = {200, 200, 200};
    bone("Bip01 L UpperArm").offset = {5, 0, 0};
    bone("Bip01 L UpperArm").offsetAngles = {0, 0, 90};
    bone("Bip01 R Hand").offset = {5, 0, 0};
    bone("Bip01 L Hand").offset = {5, 0, 0};
    WriteModel("models/guard.msh", figure);
    WriteModel("models/helmet.msh", mw::RigidBox(5.0f));
    WriteModel("models/gun.msh", mw::RigidBox(3.0f));
    WriteModel("models/bag.msh", mw::RigidBox(8.0f));
    CreatePersonRecord(PersonCount);
    ASSERT_EQ(CreatePerson("models/guard.msh", kOrigin, -1.0f, false, 0, false, true, 0, -1), 0);
    person = PersonTable[0];
    instance = person->ModelInstance;
    ASSERT_NE(instance, nullptr);
    model = GetModel(person->modelIndex);
    ASSERT_NE(model, nullptr);
    // Starts with nothing attached, so the draw lists hold only what a test hangs on itself.
    for (int& x : person->BoneAttachedModels) x = -1;
    // Every bone turned and moved to (10, 20, 30); the weapon helper at
    // (100, 0, 0) and the origin tag at (200, 0, 0).
    const int count = int(model->BoneCount);
    std::vector<float> bones(size_t(count) * 16);
    for (int b = 0; b < count; ++b) TurnAndMove(&bones[size_t(b) * 16], 10, 20, 30);
    Move(&bones[size_t(Bone("hlp_wpn")) * 16], 100, 0, 0);
    Move(&bones[size_t(Bone("tag_origin")) * 16], 200, 0, 0);
    ASSERT_TRUE(instance->PublishPose(bones.data(), bones.data(), count));
    ModelPassStateOf(person->modelIndex).OwnerPerson = 0;
    person->WeaponHoldMode = 0;  // right hand: the attachment bone
  }
  void TearDown() override {
    cv::slowmo = 0;
    ModelsTest::TearDown();
  }
  int Bone(const char* name) const { return BoneIndex(*model, name); }
  std::vector<int> DrawnModels() {
    // Draw calls pile up in a shared list. Clearing it first makes the result cover this one call,
    // in drawing order.
    ModelDrawCalls.clear();
    DrawPersonAttachedModels(*instance);
    std::vector<int> drawn;
    for (const ModelDrawCall& c : ModelDrawCalls) drawn.push_back(c.model);
    return drawn;
  }

  // Borrowed pointers: the person and model tables own the records, so these are not freed here.
  PersonRecord* person = nullptr;
  PersonModelInstance* instance = nullptr;
  ModelRecord* model = nullptr;
};

TEST_F(AttachedModelsTest, PlacementFollowsBoneOffsetsAndToolParameters) {
  struct Case {
    const char* what;
    const char* bone;
    float toolRotation[3], toolMove[3];
    int weaponBone, leftWeaponBone;  // -2: the model's own helper bone
    float expected[3];               // where the point (1, 0, 0) lands
  };
  // On the bones with offsets, (1, 0, 0) first takes the record's own transform, then the bone
  // matrix. Offset only: 1 + 5 = 6, turned to z -6, and 30 - 6 = 24. Scaled: 1 * 2 + 5 = 7, so 23;
  // scaling after the move would give 12. Rotated by 90 degrees: (0, 1, 0) plus 5 in x is (5, 1,
  // 0), which lands at (10, 21, 25).
  const Case cases[] = {
      {"offset only", "Bip01 Spine", {0, 0, 0}, {0, 0, 0}, -2, -1, {10, 20, 24}},
      {"scale 200 percent before the move", "Bip01 Spine1", {0, 0, 0}, {0, 0, 0}, -2, -1, {10, 20, 23}},
      {"rotation in degrees before scale and move", "Bip01 L UpperArm", {0, 0, 0}, {0, 0, 0}, -2, -1, {10, 21, 25}},
      {"tool parameters ignored off the attachment bone", "Bip01 Pelvis", {0, 0, 90}, {0, 3, 0}, -2, -1,
       {10, 20, 24}},
      {"tool move on the attachment bone", "Bip01 R Hand", {0, 0, 0}, {0, 3, 0}, -1, -1, {10, 23, 24}},
      {"tool turn and move on the attachment bone", "Bip01 R Hand", {0, 0, 90}, {0, 3, 0}, -1, -1, {10, 24, 25}},
      {"weapon helper replaces offsets and tool parameters", "Bip01 R Hand", {0, 0, 90}, {0, 3, 0}, -2, -1,
       {101, 0, 0}},
      {"left weapon helper", "Bip01 L Hand", {0, 0, 0}, {0, 0, 0}, -2, -2, {201, 0, 0}},
      {"left hand without its helper keeps the offset", "Bip01 L Hand", {0, 0, 0}, {0, 0, 0}, -2, -1,
       {10, 20, 24}},
  };
  // With tool turn and move on the right hand, (1, 0, 0) turns to (0, 1, 0), moves to (0, 4, 0),
  // gains the bone's 5 in x and lands at (10, 24, 25). With a helper bone, only that bone's matrix
  // counts: 100 + 1 = 101 on the right and 200 + 1 = 201 on the left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tool parameters belong to the person and not to a bone, so every case sets both and none
    // inherits the previous values.
    std::memcpy(person->ToolRotation, c.toolRotation, 12);
    std::memcpy(person->ToolTranslation, c.toolMove, 12);
    // -2 is only this table's mark for the helper's real index; -1 passes through and means that
    // there is no helper, so the hand bone itself is used.
    instance->WeaponBone = c.weaponBone == -2 ? Bone("hlp_wpn") : c.weaponBone;
    instance->LeftWeaponBone = c.leftWeaponBone == -2 ? Bone("tag_origin") : c.leftWeaponBone;
    float placed[16], p[3];
    const float point[3] = {1, 0, 0};
    ASSERT_TRUE(AttachedModelPlacement(*instance, Bone(c.bone), placed));
    Apply(placed, point, p);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.expected[k], 1e-4f) << "component " << k;
  }
  float placed[16];
  // BoneCount is one past the last valid index, the nearest value that must be refused.
  EXPECT_FALSE(AttachedModelPlacement(*instance, int(model->BoneCount), placed)) << "a bone the model lacks";
  EXPECT_FALSE(AttachedModelPlacement(*instance, -1, placed));
}

TEST_F(AttachedModelsTest, DrawOrderHeadGearAndHiding) {
  const int helmet = GetOrLoadModel("models/helmet.msh", 0);
  const int gun = GetOrLoadModel("models/gun.msh", 0);
  const int bag = GetOrLoadModel("models/bag.msh", 0);
  ASSERT_GE(bag, 0);
  person->BoneAttachedModels[Bone("Bip01 Spine")] = bag;
  person->BoneAttachedModels[Bone("Bip01 Head")] = helmet;
  // The helmet hangs on two bones, so it must show up twice once slow motion is on.
  person->BoneAttachedModels[Bone("Bip01 Neck")] = helmet;
  person->BoneAttachedModels[Bone("Bip01 R Hand")] = gun;

  EXPECT_EQ(DrawnModels(), (std::vector<int>{bag, gun})) << "head and neck gear waits for slow motion";
  // The gun sits exactly on the weapon helper bone.
  EXPECT_FLOAT_EQ(GetModel(gun)->ModelOrientation[12], 100.0f);
  EXPECT_FLOAT_EQ(GetModel(gun)->ModelOrientation[0], 1.0f);

  cv::slowmo = 1;
  EXPECT_EQ(DrawnModels(), (std::vector<int>{bag, helmet, helmet, gun}));
  cv::slowmo = 0;

  person->WeaponHoldMode = kHoldInLeftHand;
  // This mode moves the right hand's entry to the front, and the hand must not come up again at
  // its usual place in the bone order.
  EXPECT_EQ(DrawnModels(), (std::vector<int>{gun, bag})) << "the right hand first, and once";

  instance->HideAttachedModels = 1;
  EXPECT_TRUE(DrawnModels().empty());
  instance->HideAttachedModels = 0;

  // A model index that names no model, and an entry on a bone past the
  // model's bones, are skipped.
  person->BoneAttachedModels[Bone("Bip01 Spine")] = 900;
  // The attachment array is longer than this model's bone list, so the entry can be written but
  // must not be drawn.
  person->BoneAttachedModels[model->BoneCount] = bag;
  person->WeaponHoldMode = 0;
  EXPECT_EQ(DrawnModels(), (std::vector<int>{gun}));
}

TEST_F(AttachedModelsTest, OrderListsEveryBoneOnce) {
  const int right = model->SpecialBones[kBoneRightHand];
  ASSERT_GE(right, 0);
  std::vector<int> order = AttachedModelBoneOrder(*model, kHoldInLeftHand);
  ASSERT_EQ(order.size(), size_t(model->BoneCount));
  EXPECT_EQ(order[0], right);
  // Any mode but the left-hand one keeps the bones in index order, which makes this list a
  // reference holding each index once.
  std::vector<int> plain = AttachedModelBoneOrder(*model, 0);
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i], int(i));
  // Sorting comes after the check of the first entry because it destroys the drawing order.
  // Equality with the plain list then proves that no bone is missing or doubled.
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, plain);
}

TEST_F(AttachedModelsTest, NormalMapFlagOfTheAttachedModelIsKept) {
  const int bag = GetOrLoadModel("models/bag.msh", 0);
  ASSERT_GE(bag, 0);
  person->BoneAttachedModels[Bone("Bip01 Spine")] = bag;
  struct Case {
    uint8_t request;
    uint32_t lightColor;
    uint8_t own;
  };
  // The cases set the person model's request and the bag's own flag to different values both ways,
  // and one uses a non-zero light colour. Each sets all three inputs, since the records live on
  // between rounds.
  for (const Case& c : {Case{1, 0, 1}, Case{0, 0, 1}, Case{1, 0xFF00FF00u, 1}, Case{1, 0, 0}}) {
    model->RequestedNormalMapped = c.request;
    ModelPassStateOf(person->modelIndex).LightColor = c.lightColor;
    GetModel(bag)->NormalMapped = c.own;
    EXPECT_EQ(DrawnModels().size(), 1u);
    // Drawing must leave the bag's flag as it was, because the model record is shared by whatever
    // else uses the same model.
    EXPECT_EQ(GetModel(bag)->NormalMapped, c.own);
    EXPECT_EQ(ModelPassStateOf(bag).LightColor, c.lightColor) << "the person model's light colour";
    EXPECT_EQ(ModelPassStateOf(bag).Pose.current, nullptr) << "no pointer to the scratch state is left";
  }
}

}  // namespace
