// Person creation (level-of-detail models, bone maps, the person box), bone
// lookups and the bone order, and the tools hung on person bones.
#include <cstring>

#include "ModelsFixture.h"
#include "SceneWriter.h"
#include "base/files/ResourceManager.h"
#include "world/SceneFile.h"

namespace {
// The position is off centre in x and z, so the symmetric boxes expected further down show that a
// person's box is relative to the person and not to the world.
const float kOrigin[3] = {10, 0, 20};

// Prepares the next person slot as the scene reader does.
PersonRecord* PrepareSlot() {
  // CreatePerson fills a record that must already exist at index PersonCount. The pointer is
  // returned so that a test can set fields, such as tools or health, between preparing and
  // creating.
  CreatePersonRecord(PersonCount);
  return PersonTable[PersonCount];
}

int Create(const char* model) {
  PrepareSlot();
  // The last argument of -1 takes the next slot; KeepDynamicStateKeepsHeadingAndHealth passes 0
  // there to build person 0 again.
  return CreatePerson(model, kOrigin, -1.0f, false, 0, false, true, 0, -1);
}
}  // namespace

TEST_F(ModelsTest, BoneLookups) {
  WriteModel("models/figure.msh", mw::BoxFigure());
  const ModelRecord* m = GetModel(GetOrLoadModel("models/figure.msh", 0));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(FindBoneIndex("Bip01 R Hand", static_cast<const ModelRecord*>(nullptr)), -1);
  // Capitals do not matter, but the next check shows that the whole name must match: a name cut
  // short by one letter finds nothing.
  EXPECT_EQ(FindBoneIndex("bip01 r hand", m), 11);
  EXPECT_EQ(FindBoneIndex("Bip01 R Han", m), -1);
  EXPECT_EQ(FindBoneIndexExact("BIP01 HEAD", m), 5);
  // The result is a bone whose parent has the given name, not the named bone itself, which is how
  // "Scene Root" leads to the skeleton's root at 0.
  EXPECT_EQ(FindBoneByParentName("bip01 spine1", m), 4);
  EXPECT_EQ(FindBoneByParentName("Scene Root", m), 0);
  EXPECT_EQ(FindBoneIndex("Bip01 Head", -1), -1);
}

TEST_F(ModelsTest, BoneOrderPutsParentsFirstWhateverTheFileOrder) {
  mw::Mesh mesh = mw::RigidBox(5.0f);
  // Children are listed before their parents on purpose, and the last bone names a parent that
  // does not exist.
  mesh.bones = {{"hand", "arm"}, {"arm", "root"}, {"leg", "root"}, {"root", "Scene Root"}, {"lost", "nobody"}};
  // The new bone list replaces the box's own, so all 24 vertices are assigned to the root bone.
  mesh.bones[3].rigidVertices.clear();
  for (uint16_t i = 0; i < 24; ++i) mesh.bones[3].rigidVertices.push_back(i);
  WriteModel("models/order.msh", mesh);
  const ModelRecord* m = GetModel(GetOrLoadModel("models/order.msh", 0));
  ASSERT_NE(m, nullptr);
  // The order goes level by level: the root 3, its children 1 and 2, then the hand 0 under the
  // arm. Only four bones are reachable, so the final 0 is an unused entry left at its cleared
  // value, not the hand a second time.
  EXPECT_EQ(m->BoneOrder, (std::vector<int32_t>{3, 1, 2, 0, 0})) << "an unreachable bone is not placed";
  EXPECT_EQ(m->Bones[0].parent, 1);
  // The true root and the lost bone both get -1, so the parent index alone cannot tell them apart.
  EXPECT_EQ(m->Bones[3].parent, -1);
  EXPECT_EQ(m->Bones[4].parent, -1);
  // Without a bone under "Scene Root" the order stays cleared.
  mesh.bones[3].parent = "elsewhere";
  WriteModel("models/noroot.msh", mesh);
  const ModelRecord* n = GetModel(GetOrLoadModel("models/noroot.msh", 0));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->BoneOrder, (std::vector<int32_t>(5, 0)));
}

TEST_F(ModelsTest, PersonGetsLevelsOfDetailUpToTheFirstGapAndBoneMaps) {
  mw::Mesh base = mw::BoxFigure();
  mw::Mesh lod1 = mw::BoxFigure();
  // The swap gives the same bone different indices in the two models, so the maps pass only if
  // bones are matched by name.
  std::swap(lod1.bones[5], lod1.bones[6]);  // head and left upper arm swap places
  lod1.bones.pop_back();                     // no "tag_origin"
  WriteModel("models/guard.msh", base);
  WriteModel("models/guard_l1.msh", lod1);
  // Level 3 exists on disk while level 2 does not, which shows that the search stops at the gap
  // instead of skipping over it.
  WriteModel("models/guard_l3.msh", base);
  const int p = Create("models/guard.msh");
  ASSERT_EQ(p, 0);
  EXPECT_EQ(PersonCount, 1);
  const PersonRecord* r = PersonTable[p];
  EXPECT_EQ(r->LodCount, 2) << "the missing level 2 ends the list";
  EXPECT_EQ(r->LodModels[0], r->modelIndex);
  // The level is requested with the ".mda" extension, which opens the ".msh" file, and the table
  // keeps the name as it was requested.
  EXPECT_STREQ(GetModel(r->LodModels[1])->Name, "models/guard_l1.mda");
  // The head is bone 5 in the base and 6 in the level, so each map undoes the other. Base bone 19,
  // "tag_origin", was removed from the level and maps to -1.
  EXPECT_EQ(r->BaseToLodBones[1][5], 6);
  EXPECT_EQ(r->BaseToLodBones[1][19], -1);
  EXPECT_EQ(r->LodToBaseBones[1][6], 5);
  // Level 0 is the base model itself, so its map leaves indices unchanged.
  EXPECT_EQ(r->BaseToLodBones[0][7], 7);
  EXPECT_EQ(r->HeadBone, 5);
  EXPECT_EQ(r->BoneCount, 20);
  EXPECT_EQ(r->boneWork->size(), 20u * 96);
  EXPECT_EQ(r->inUse, 1);
  EXPECT_EQ(r->decalMaximum, int32_t(GetModel(r->modelIndex)->FaceCount));
  EXPECT_NE(r->DecalVertexBuffer, nullptr);
  EXPECT_FLOAT_EQ(r->HeadPoint[1], 100.0f);
  EXPECT_FLOAT_EQ(r->EyePoint[1], 50.0f);
  EXPECT_FLOAT_EQ(r->WorldMatrix[0], 1.0f);
  EXPECT_EQ(PersonList.size(), 1u);
}

TEST_F(ModelsTest, PersonBoxComesFromAnEnabledCylinderCollider) {
  WriteModel("models/guard.msh", mw::BoxFigure());  // collider 0: cylinder radius 30, height 180
  WriteModel("models/crate.msh", mw::RigidBox(20.0f));  // collider 0: box
  const int a = Create("models/guard.msh");
  const int b = Create("models/crate.msh");
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  // Values are the minimum x, y, z, then the maximum. Radius 30 gives -30 to 30 in x and z, and
  // height 180 runs upwards from 0, so the box stands on the person's position. The crate has no
  // cylinder and gets the fixed fallback box.
  const float cylinder[6] = {-30, 0, -30, 30, 180, 30}, fallback[6] = {-40, 0, -40, 40, 170, 40};
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(PersonTable[a]->Box[k], cylinder[k]) << k;
    EXPECT_FLOAT_EQ(PersonTable[b]->Box[k], fallback[k]) << k;
  }
  EXPECT_EQ(PersonTable[a]->BoxFromCollider, 1);
  // Half of the height of 180.
  EXPECT_FLOAT_EQ(PersonTable[a]->BoxHalfSize[1], 90.0f);
  EXPECT_EQ(PersonTable[b]->BoxFromCollider, 0);
  EXPECT_FLOAT_EQ(PersonTable[b]->VisibilityBox[4], 150.0f);
}

TEST_F(ModelsTest, PersonCreationFailures) {
  WriteModel("models/guard.msh", mw::BoxFigure());
  // No dot: -1 and the count stays.
  EXPECT_EQ(Create("models/guard"), -1);
  EXPECT_EQ(PersonCount, 0);
  // A missing model: -1, but the prepared slot is used up.
  EXPECT_EQ(Create("models/missing.msh"), -1);
  EXPECT_EQ(PersonCount, 1);
  EXPECT_EQ(Create("models/guard.msh"), 1) << "the next person takes the next slot";
  // A model with more bones than a person's per-bone arrays hold is refused.
  mw::Mesh big = mw::BoxFigure();
  // The figure's 20 bones and these 120 make 140.
  for (int i = 0; i < 120; ++i) big.bones.push_back({"extra" + std::to_string(i), "Bip01"});
  WriteModel("models/big.msh", big);
  EXPECT_EQ(Create("models/big.msh"), -1);
  // The count is 2 from the missing model and the guard. Unlike a missing model, the refused one
  // does not use up its slot.
  EXPECT_EQ(PersonCount, 2);
}

TEST_F(ModelsTest, KeepDynamicStateKeepsHeadingAndHealth) {
  WriteModel("models/guard.msh", mw::BoxFigure());
  PersonRecord* r = PrepareSlot();
  const int32_t health = 70;
  // Health lies in the prepared record as an integer at byte 560, the same offset the scene test
  // writes, and creation turns it into the floating-point hitPoints. It has to be written after
  // the slot is prepared and before the person is created.
  std::memcpy(reinterpret_cast<uint8_t*>(r) + 560, &health, 4);
  ASSERT_EQ(CreatePerson("models/guard.msh", kOrigin, -2.0f, false, 0, false, true, 0, -1), 0);
  EXPECT_FLOAT_EQ(r->hitPoints, 70.0f);
  EXPECT_FLOAT_EQ(r->heading, -2.0f);
  r->hitPoints = 12.0f;
  r->inUse = 0;
  // The sixth argument is now true and the last names slot 0, so the same record is filled again
  // and r stays valid. The heading of -3 passed here must lose to the stored -2, and the lowered
  // 12 hit points must not go back to 70.
  ASSERT_EQ(CreatePerson("models/guard.msh", kOrigin, -3.0f, false, 0, true, true, 0, 0), 0);
  EXPECT_FLOAT_EQ(r->heading, -2.0f);
  EXPECT_FLOAT_EQ(r->hitPoints, 12.0f);
}

TEST_F(ModelsTest, ToolsOnPersonBones) {
  WriteModel("models/guard.msh", mw::BoxFigure());
  WriteModel("models/pistol.msh", mw::RigidBox(3.0f));
  // A tool file: 4 bytes, then the tool's model file name in 128 bytes.
  std::vector<uint8_t> tool(4 + 128, 0);
  // The 17 characters are copied without a terminator; the zero-filled buffer supplies it.
  std::memcpy(tool.data() + 4, "models/pistol.msh", 17);
  WriteGameFile("tools/tool_0012.tol", tool);
  WriteGameFile("tools/tool_0000.tol", tool);
  WriteGameFile("tools/tool_0007.tol", tool);
  PersonRecord* r = PrepareSlot();
  std::strcpy(r->boneTools[1], "tools/tool_0012.tol");  // right hand
  std::strcpy(r->boneTools[2], "tools/tool_0007.tol");  // left hand
  std::strcpy(r->boneTools[7], "tools/tool_0000.tol");  // head: number 0
  std::strcpy(r->boneTools[8], "tool.tol");             // neck: too short
  ASSERT_EQ(CreatePerson("models/guard.msh", kOrigin, -1.0f, false, 0, false, true, 0, -1), 0);
  EXPECT_EQ(r->handToolState, 1);
  // The tool number comes from the digits in the file name: "tool_0012" gives 12.
  EXPECT_EQ(r->handTool, 12);
  EXPECT_EQ(r->WeaponHoldMode, 3);
  EXPECT_EQ(r->secondHandFlag, 1);
  EXPECT_EQ(r->secondHandTool, 7);
  // Number 0 is a valid tool, so the flag has to be tested to learn whether there is one. The neck
  // entry, too short to hold a number, leaves its flag at 0.
  EXPECT_EQ(r->headToolFlag, 1) << "a head tool numbered 0 still counts";
  EXPECT_EQ(r->headTool, 0);
  EXPECT_EQ(r->neckToolFlag, 0);
  const int pistol = GetOrLoadModel("models/pistol.msh", 0);
  // Both tool files name the same model, so both hands hold one shared index; bone 11 is "Bip01 R
  // Hand". Bones without a tool hold -1.
  EXPECT_EQ(r->BoneAttachedModels[11], pistol);
  EXPECT_EQ(r->BoneAttachedModels[8], pistol);
  EXPECT_EQ(r->BoneAttachedModels[0], -1);
  EXPECT_EQ(AttachToolToBone("Bip01", "tools/tool_0099.tol", 0, 0), -1) << "no such file";
}

TEST_F(ModelsTest, ReleaseAllPersonsFreesPersonsAndTheirDeviceObjects) {
  WriteModel("models/guard.msh", mw::BoxFigure());
  // The baseline is taken before any person exists, so the final comparison catches a device
  // object left behind by either person or by their model.
  const int32_t before = DeviceObjectCount;
  ASSERT_EQ(Create("models/guard.msh"), 0);
  ASSERT_EQ(Create("models/guard.msh"), 1);
  EXPECT_GT(DeviceObjectCount, before);
  ReleaseAllPersons();
  EXPECT_EQ(PersonCount, 0);
  EXPECT_EQ(PersonTable[0], nullptr);
  EXPECT_TRUE(PersonList.empty());
  EXPECT_EQ(ModelCount, 0u);
  ReleaseSoftwareSkinBuffer();  // shared by all models, kept across levels
  EXPECT_EQ(DeviceObjectCount, before);
}

// The scene file's person records create real persons with their models.
TEST_F(ModelsTest, SceneFilePersonsGetTheirModelsAndLevelsOfDetail) {
  WriteModel("models/guard.msh", mw::BoxFigure());
  WriteModel("models/guard_l1.msh", mw::BoxFigure());
  scenewriter::PersonDescription description;
  // The description file holds the model name at offset 0 and the health at 560. The scene's
  // person block names this file, so reading the scene leads from block to description to model
  // and then to its levels of detail.
  description.head.Text(0, "models/guard.msh", 128).I32(560, 80);
  const std::string desc = description.Write();
  WriteGameFile("persons/guard.prs", std::vector<uint8_t>(desc.begin(), desc.end()));
  scenewriter::SceneFile scene;
  scenewriter::Record block(scenewriter::kPersonBlockSize);
  block.Text(0, "persons/guard.prs", 128).U8(128, 1).U8(164, 1).Vec3(132, 40, 0, 60);
  scene.persons.push_back(block);
  const std::string bytes = scene.Write();
  ResourceFile* f = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "levels/test.scn");
  ASSERT_TRUE(ReadSceneFile(f)) << LogText();
  ResourceManager::Close(f);
  ASSERT_EQ(PersonCount, 1);
  const PersonRecord* p = PersonTable[0];
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->inUse, 1);
  EXPECT_STREQ(GetModel(p->modelIndex)->Name, "models/guard.msh");
  EXPECT_EQ(p->LodCount, 2);
  // Both levels were written from the same figure, so the bones map to equal indices.
  EXPECT_EQ(p->BaseToLodBones[1][11], 11);
  EXPECT_FLOAT_EQ(p->hitPoints, 80.0f);
  EXPECT_FLOAT_EQ(p->Box[4], 180.0f);
  ReleaseAllPersons();
  EXPECT_EQ(PersonCount, 0);
  EXPECT_EQ(GetModel(0), nullptr);
}
