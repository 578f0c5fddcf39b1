// Multi-part persons: the part models of a group share one bone palette
// holding only the bones some member uses, and their shader-skinning buffers
// and in-memory palette words are refilled with numbers of that palette.
// Parts that cannot share it (another bone count, bones or vertices outside
// the model) are reported and left out; the rest of the group goes on.
#include <cstring>
#include <string>
#include <vector>

#include "../persons_models/ModelsFixture.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonParts.h"

namespace {

const float kOrigin[3] = {0, 0, 0};

// A part on the box figure's skeleton (20 bones): four vertices, each
// either weighted (bones, weights) or rigid on one bone.
struct VertexUse {
  std::vector<uint16_t> bones;
  std::vector<float> weights;  // empty: rigid on bones[0]
};

mw::Mesh Part(const std::vector<VertexUse>& uses, size_t extraBones = 0) {
  mw::Mesh m = mw::BoxFigure();
  for (mw::Bone& b : m.bones) b.rigidVertices.clear();
  for (size_t i = 0; i < extraBones; ++i) m.bones.push_back(mw::Bone("extra" + std::to_string(i), "Bip01"));
  m.positions.clear();
  m.normals.clear();
  m.uvs.clear();
  m.weighted.clear();
  for (size_t v = 0; v < uses.size(); ++v) {
    m.positions.push_back({float(v), 1, 0});
    m.normals.push_back({0, 1, 0});
    m.uvs.push_back({0, 0});
    if (uses[v].weights.empty())
      m.bones[uses[v].bones[0]].rigidVertices.push_back(uint16_t(v));
    else
      m.weighted.push_back({uint16_t(v), uses[v].bones, uses[v].weights});
  }
  m.triangles = {0, 1, 2, 1, 3, 2};
  m.materials.clear();
  m.materials.push_back({"", m.triangles});
  return m;
}

uint32_t Word(uint8_t a, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0) {
  return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

class PersonPartsTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    NewRendererSwitch = 1;  // the models get their shader-skinning buffers
    WriteModel("models/guard.msh", mw::BoxFigure());
  }
  void TearDown() override {
    NewRendererSwitch = 0;
    ModelsTest::TearDown();
  }
  PersonModelInstance* NewPerson(const char* model) {
    const int slot = PersonCount;
    CreatePersonRecord(slot);
    if (CreatePerson(model, kOrigin, -1.0f, false, 0, false, true, 0, -1) != slot) return nullptr;
    PersonModelInstance* in = PersonTable[slot]->ModelInstance;
    if (in) in->HasParts = 1;
    return in;
  }
  int Load(const std::string& name, const mw::Mesh& mesh) {
    WriteModel(name, mesh);
    return GetOrLoadModel(name.c_str(), 0);
  }
  // The palette word and first weight of vertex v, in memory and in the
  // shader-skinning buffer.
  void ExpectVertex(int model, uint32_t v, uint32_t word, float weight0) {
    ModelRecord* m = GetModel(model);
    ASSERT_NE(m, nullptr);
    ASSERT_LT(v, m->PaletteIndices.size());
    EXPECT_EQ(m->PaletteIndices[v], word) << m->Name << " vertex " << v;
    EXPECT_FLOAT_EQ(m->PaletteWeights[size_t(v) * 4], weight0) << m->Name << " vertex " << v;
    ASSERT_NE(m->SkinningBuffer, nullptr);
    void* data = nullptr;
    ASSERT_EQ(m->SkinningBuffer->Lock(0, 0, &data, 0), D3D_OK);
    const uint8_t* at = static_cast<const uint8_t*>(data) + size_t(v) * m->SkinningStride;
    uint32_t stored = 0;
    float storedWeight = 0;
    std::memcpy(&stored, at + 40, 4);
    std::memcpy(&storedWeight, at + 24, 4);
    m->SkinningBuffer->Unlock();
    EXPECT_EQ(stored, word) << m->Name << " vertex " << v << " in the buffer";
    EXPECT_FLOAT_EQ(storedWeight, weight0) << m->Name << " vertex " << v << " in the buffer";
  }
};

TEST_F(PersonPartsTest, PartsShareOnePaletteOfTheBonesTheyUse) {
  PersonModelInstance* in = NewPerson("models/guard.msh");
  ASSERT_NE(in, nullptr);
  // Both parts use the spine (2); the body also the pelvis (1), the head
  // part the neck (4) and the head (5), and its five-influence vertex names
  // the upper spine (3) too.
  const int body = Load("models/body.msh", Part({{{2, 1}, {0.75f, 0.25f}}, {{1}, {}}, {{2}, {}}, {{1}, {}}}));
  const int head =
      Load("models/head.msh",
           Part({{{5}, {}}, {{4, 2}, {0.6f, 0.4f}}, {{5, 4, 2, 1, 3}, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f}}, {{2}, {}}}));
  ASSERT_GE(body, 0);
  ASSERT_GE(head, 0);
  in->PartCandidates[0] = body;
  in->PartCandidates[1] = head;
  ComposePersonMultiMesh(*in);

  ModelRecord* composite = GetModel(in->CurrentModelIndex);
  ASSERT_NE(composite, nullptr);
  EXPECT_EQ(composite->Composed, 1);
  const std::vector<uint16_t> palette{1, 2, 3, 4, 5};
  EXPECT_EQ(composite->Palette, palette);
  EXPECT_EQ(GetModel(body)->Palette, palette);
  EXPECT_EQ(GetModel(head)->Palette, palette);
  EXPECT_EQ(composite->ComposedParts, (std::vector<uint32_t>{uint32_t(body), uint32_t(head)}));
  EXPECT_EQ(GetModel(head)->UsedByBases, (std::vector<uint32_t>{uint32_t(in->BaseModelIndex)}));
  // Palette numbers: pelvis 0, spine 1, upper spine 2, neck 3, head 4.
  ExpectVertex(body, 0, Word(1, 0), 0.75f);
  ExpectVertex(body, 1, Word(0), 1.0f);
  ExpectVertex(body, 2, Word(1), 1.0f);
  ExpectVertex(head, 0, Word(4), 1.0f);
  ExpectVertex(head, 1, Word(3, 1), 0.6f);
  ExpectVertex(head, 2, 0, 0.0f);  // five influences: no palette word, no weight
  EXPECT_EQ(GetModel(body)->MaxInfluences, 4u) << "the group's largest count, clamped to 4";
  EXPECT_EQ(GetModel(head)->MaxInfluences, 4u);
}

TEST_F(PersonPartsTest, ComposesOnlyWhenTheCandidatesChange) {
  PersonModelInstance* in = NewPerson("models/guard.msh");
  ASSERT_NE(in, nullptr);
  const int body = Load("models/body.msh", Part({{{2}, {}}, {{1}, {}}, {{2}, {}}, {{1}, {}}}));
  const int hand = Load("models/hand.msh", Part({{{11}, {}}, {{11}, {}}, {{11}, {}}, {{11}, {}}}));
  in->PartCandidates[0] = body;
  ComposePersonMultiMesh(*in);
  EXPECT_EQ(GetModel(body)->Palette, (std::vector<uint16_t>{1, 2}));
  GetModel(body)->PaletteIndices[0] = 0xABu;  // a rewrite would show
  ComposePersonMultiMesh(*in);
  EXPECT_EQ(GetModel(body)->PaletteIndices[0], 0xABu) << "the same candidates are not composed again";
  in->PartCandidates[5] = hand;
  ComposePersonMultiMesh(*in);
  EXPECT_EQ(GetModel(body)->Palette, (std::vector<uint16_t>{1, 2, 11}));
  ExpectVertex(body, 0, Word(1), 1.0f);
  ExpectVertex(hand, 0, Word(2), 1.0f);
  EXPECT_EQ(GetModel(in->CurrentModelIndex)->ComposedParts.size(), 2u);

  // An instance without parts is left alone.
  in->HasParts = 0;
  in->PartCandidates[6] = Load("models/other.msh", Part({{{7}, {}}, {{7}, {}}, {{7}, {}}, {{7}, {}}}));
  ComposePersonMultiMesh(*in);
  EXPECT_EQ(GetModel(in->CurrentModelIndex)->ComposedParts.size(), 2u);
}

TEST_F(PersonPartsTest, SharedPartRefillsTheOtherCharacterToo) {
  WriteModel("models/soldier.msh", mw::BoxFigure());
  PersonModelInstance* first = NewPerson("models/guard.msh");
  PersonModelInstance* second = NewPerson("models/soldier.msh");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first->BaseModelIndex, second->BaseModelIndex);
  const int head = Load("models/head.msh", Part({{{5}, {}}, {{5}, {}}, {{4}, {}}, {{4}, {}}}));
  const int body1 = Load("models/body1.msh", Part({{{2}, {}}, {{2}, {}}, {{2}, {}}, {{2}, {}}}));
  const int body2 = Load("models/body2.msh", Part({{{1}, {}}, {{1}, {}}, {{1}, {}}, {{1}, {}}}));
  first->PartCandidates[0] = body1;
  first->PartCandidates[1] = head;
  ComposePersonMultiMesh(*first);
  second->PartCandidates[0] = body2;
  second->PartCandidates[1] = head;
  ComposePersonMultiMesh(*second);
  // The second group holds the first character's base model, then body2 and
  // the head; all of them get the second palette.
  const std::vector<uint16_t> palette = GetModel(second->CurrentModelIndex)->Palette;
  EXPECT_EQ(GetModel(head)->Palette, palette);
  EXPECT_EQ(GetModel(body2)->Palette, palette);
  EXPECT_EQ(GetModel(first->BaseModelIndex)->Palette, palette);
  EXPECT_EQ(GetModel(head)->UsedByBases.size(), 2u);
}

TEST_F(PersonPartsTest, NormalMappedMemberUpgradesTheGroup) {
  PersonModelInstance* in = NewPerson("models/guard.msh");
  ASSERT_NE(in, nullptr);
  const int plain = Load("models/body.msh", Part({{{2}, {}}, {{1}, {}}, {{2}, {}}, {{1}, {}}}));
  const int mapped = Load("models/head.msh", Part({{{5}, {}}, {{5}, {}}, {{5}, {}}, {{5}, {}}}));
  ASSERT_EQ(GetModel(plain)->SkinningStride, 44u);
  GetModel(mapped)->NormalMapped = 1;
  in->PartCandidates[0] = plain;
  in->PartCandidates[1] = mapped;
  ComposePersonMultiMesh(*in);
  EXPECT_EQ(GetModel(plain)->NormalMapped, 1);
  EXPECT_EQ(GetModel(plain)->SkinningStride, 52u);
  ExpectVertex(plain, 3, Word(0), 1.0f);
  // The tangent frame follows the palette word.
  void* data = nullptr;
  ASSERT_EQ(GetModel(plain)->SkinningBuffer->Lock(0, 0, &data, 0), D3D_OK);
  uint32_t tangent = 0;
  std::memcpy(&tangent, static_cast<uint8_t*>(data) + 3 * 52 + 44, 4);
  GetModel(plain)->SkinningBuffer->Unlock();
  const float x[3] = {1, 0, 0};
  EXPECT_EQ(tangent, PackUnitVector(x));
}

TEST_F(PersonPartsTest, PartsThatCannotShareThePaletteAreLeftOut) {
  PersonModelInstance* in = NewPerson("models/guard.msh");
  ASSERT_NE(in, nullptr);
  const int good = Load("models/body.msh", Part({{{2}, {}}, {{1}, {}}, {{2}, {}}, {{1}, {}}}));
  // A part with a bone the composite lacks (21 bones, the extra one used).
  const int wider = Load("models/wide.msh", Part({{{20}, {}}, {{20}, {}}, {{2}, {}}, {{2}, {}}}, 1));
  const int badBone = Load("models/badbone.msh", Part({{{3}, {}}, {{3}, {}}, {{3}, {}}, {{3}, {}}}));
  const int badVertex = Load("models/badvertex.msh", Part({{{6}, {}}, {{6}, {}}, {{6}, {}}, {{6}, {}}}));
  ASSERT_GE(wider, 0);
  ASSERT_GE(badBone, 0);
  ASSERT_GE(badVertex, 0);
  // Damage in memory that a reader bug or a stale record could leave.
  GetModel(badBone)->Weighted.push_back({0, {300}, {1.0f}});
  GetModel(badVertex)->Bones[6].rigidVertices.push_back(60000);
  const int boxesBefore = GetMessageBoxCount();
  in->PartCandidates[0] = wider;
  in->PartCandidates[1] = badBone;
  in->PartCandidates[2] = good;
  in->PartCandidates[3] = badVertex;
  ComposePersonMultiMesh(*in);
  EXPECT_EQ(GetMessageBoxCount(), boxesBefore + 1);
  EXPECT_STREQ(GetLastMessageBoxCaption(), GetModel(wider)->Name);
  EXPECT_EQ(std::string(GetLastMessageBoxText()).rfind("Multymesh error, ", 0), 0u);
  const std::string log = LogText();
  EXPECT_NE(log.find("21 bones where the composite"), std::string::npos);
  EXPECT_NE(log.find(": a weighted vertex names a vertex or bone outside the model"), std::string::npos);
  EXPECT_NE(log.find(": bone 6 names vertex 60000 outside the model"), std::string::npos);
  // The good part is composed on its own.
  ModelRecord* composite = GetModel(in->CurrentModelIndex);
  EXPECT_EQ(composite->ComposedParts, (std::vector<uint32_t>{uint32_t(good)}));
  EXPECT_EQ(composite->Palette, (std::vector<uint16_t>{1, 2}));
  ExpectVertex(good, 0, Word(1), 1.0f);
  EXPECT_TRUE(GetModel(wider)->UsedByBases.empty());
  // Nothing new to compose: the refused parts are not reported again.
  ComposePersonMultiMesh(*in);
  EXPECT_EQ(GetMessageBoxCount(), boxesBefore + 1);
}

}  // namespace
