// The model file reader: valid files with their defaults and buffers, the
// version and tag checks, and files cut short or corrupt in every step.
#include <cstring>

#include "ModelsFixture.h"
#include "persons/SurfaceMaterialUse.h"

namespace {

// Writes mesh files with the mesh writer, loads them through GetOrLoadModel, and compares the
// model record, its locked buffers and the log with what went into the file. Refused files are
// made from a valid mesh by changing a field or cutting the bytes, and must give -1 or a message
// box. The render settings are globals read during the load, so a test sets them before the call.
// The helper here copies one float from a byte offset in a vertex buffer.
float VertexFloat(IDirect3DVertexBuffer9* vb, size_t offset) {
  void* data = nullptr;
  // Returned when the buffer is null or cannot be locked; no test expects this value, so a failed
  // read shows up as a mismatch.
  float v = -12345.0f;
  if (vb && SUCCEEDED(vb->Lock(0, 0, &data, 0))) {
    std::memcpy(&v, static_cast<uint8_t*>(data) + offset, 4);
    vb->Unlock();
  }
  return v;
}

}  // namespace

TEST_F(ModelsTest, RigidBoxLoadsWithItsBuffersDefaultsAndRootBone) {
  mw::Mesh box = mw::RigidBox(50.0f, 50.0f, "textures/box.dds");
  // The file's material record ends 40 bytes before the full 1944, so the specular power and
  // parallax colours checked below are the reader's presets.
  box.materialRecordSize = 1904;  // older, shorter material records get the presets
  box.surfaceMaterial = 7;
  WriteModel("models/box.msh", box);
  // Cleared before the load so that the mark on material 7 can only come from this model.
  ClearSurfaceMaterialUse();
  const int i = GetOrLoadModel("models/box.msh", 0);
  ASSERT_GE(i, 0);
  const ModelRecord* m = GetModel(i);
  ASSERT_NE(m, nullptr);
  // Six sides with four corners of their own give 24 vertices, and two triangles a side give 12
  // faces.
  EXPECT_EQ(m->VertexCount, 24u);
  EXPECT_EQ(m->FaceCount, 12u);
  EXPECT_EQ(m->BoneCount, 1u);
  EXPECT_STREQ(m->Name, "models/box.msh");
  ASSERT_EQ(m->MaterialRows.size(), 1u);
  EXPECT_NE(m->MaterialRows[0].indexBuffer, nullptr);
  EXPECT_TRUE(m->MaterialRows[0].indices.empty()) << "index lists are freed once the buffers hold them";
  EXPECT_FLOAT_EQ(m->MaterialRows[0].SpecularPower, 32.0f);
  EXPECT_EQ(m->MaterialRows[0].ParallaxHiColor, 0xFFFFFFFFu);
  EXPECT_EQ(m->MaterialRows[0].ParallaxLoColor, 0xFFA5A5A5u);
  // Rigid plain layout: position, normal, texture coordinates in 32 bytes.
  EXPECT_EQ(m->VertexStride, 32u);
  ASSERT_NE(m->VertexBuffer, nullptr);
  // Offset 12 skips the three position floats of the first vertex.
  EXPECT_FLOAT_EQ(VertexFloat(m->VertexBuffer, 12), 1.0f);  // first normal x (+x face)
  EXPECT_EQ(m->PackedLayout, 0);
  // A one-bone model frees its normals and texture coordinates.
  EXPECT_TRUE(m->Normals.empty());
  EXPECT_EQ(m->SpecialBones[kBoneRoot], 0);
  // A named bone that the model lacks is stored as -1, so an index from this table has to be
  // tested before use.
  EXPECT_EQ(m->SpecialBones[kBoneHead], -1);
  EXPECT_EQ(m->RigidModel, 1);
  EXPECT_FLOAT_EQ(m->GlowBase, 0.25f);
  EXPECT_FLOAT_EQ(m->ColliderCentre[1], 50.0f);
  EXPECT_EQ(m->ColliderCount, 1u);
  EXPECT_EQ(m->CollisionModelIndex, -1);
  EXPECT_EQ(m->MaterialId, 7);
  EXPECT_TRUE(SurfaceMaterialUsed(7)) << "the model's surface material is marked used";
  ASSERT_EQ(m->BoneOrder.size(), 1u);
  EXPECT_EQ(m->Bones[0].parent, -1);
}

TEST_F(ModelsTest, VersionAndTagDecideAcceptance) {
  // Acceptance goes by the low 16 bits of the version: 0x00070100 is refused just like 0x0100. The
  // tag may start after other characters but not after a zero byte, as in a search that ends at
  // the terminator. That case passes the length 17 because a string built from the bare literal
  // would end at the zero.
  struct Case {
    const char* name;
    uint32_t version;
    std::string tag;
    bool loads;
    const char* caption;
  } cases[] = {
      {"material table version", 0x0102, "Kravo engine v1", true, nullptr},
      {"high bits set over 0x0101 reads the material table", 0x00010101, "Kravo engine v1", true, nullptr},
      {"old layout 0x0101", 0x0101, "Kravo engine v1", true, nullptr},
      {"tag at the second byte", 0x0102, "xKravo engine v1", true, nullptr},
      {"wrong tag", 0x0102, "Other engine v1", false, "Wrong File"},
      {"tag after a zero byte", 0x0102, std::string("x\0Kravo engine v1", 17), false, "Wrong File"},
      {"old version", 0x0100, "Kravo engine v1", false, "Old Mesh Format, Please Resave"},
      {"old version whatever the high bits", 0x00070100, "Kravo engine v1", false, "Old Mesh Format, Please Resave"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mw::Mesh mesh = mw::RigidBox(10.0f);
    mesh.version = c.version;
    mesh.tag = c.tag;
    // A fresh name for each case keeps an earlier load from answering for this one.
    const std::string file = "models/v" + std::to_string(n++) + ".msh";
    WriteModel(file, mesh);
    // Taken before the load, so the check below demands exactly one new box for this file.
    const int boxes = GetMessageBoxCount();
    const int i = GetOrLoadModel(file.c_str(), 0);
    EXPECT_EQ(i >= 0, c.loads);
    // A caption is given just for the refused cases. The log is written as HTML, so the quotes
    // around the file name are searched for in escaped form.
    if (c.caption) {
      EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
      EXPECT_STREQ(GetLastMessageBoxCaption(), c.caption);
      EXPECT_STREQ(GetLastMessageBoxText(), file.c_str());
      // The engine log names the file too (no box is shown off the window thread).
      EXPECT_NE(LogText().find("model file &quot;" + file + "&quot; is not loaded"), std::string::npos)
          << LogText().substr(LogText().size() > 2000 ? LogText().size() - 2000 : 0);
    }
    if (c.loads) {
      // The old layout and the material table must both end up as one material row.
      EXPECT_EQ(GetModel(i)->MaterialRows.size(), 1u);
    }
  }
}

// Every step of a valid skinned file cut inside it: the model does not load,
// one log row names the file, and nothing reads past the data.
TEST_F(ModelsTest, FileCutInsideAnyStepIsNotLoaded) {
  mw::Mesh mesh = mw::BoxFigure();
  // The empty note between two filled ones puts a zero-length string into the notes step.
  mesh.frameNotes = {"step", "", "step"};
  std::vector<std::pair<std::string, size_t>> marks;
  // The writer also reports the name and byte offset at which each step of the file begins.
  const std::vector<uint8_t> whole = mw::Write(mesh, &marks);
  int n = 0;
  for (const auto& mark : marks) {
    if (mark.first == "final") continue;  // the last step is optional
    // A step starting at byte 100 gives files of 100, 101 and 103 bytes: the step missing
    // altogether, then broken off after one byte and after three, which is inside a four-byte
    // value.
    for (size_t cut : {mark.second, mark.second + 1, mark.second + 3}) {
      SCOPED_TRACE(mark.first + " cut at " + std::to_string(cut));
      const std::string file = "models/cut" + std::to_string(n++) + ".msh";
      WriteGameFile(file, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
      EXPECT_EQ(GetOrLoadModel(file.c_str(), 0), -1);
    }
  }
  EXPECT_NE(LogText().find("is not loaded: cut short"), std::string::npos);
  // Without the final step, or with only part of it, the model loads with its defaults.
  for (size_t extra : {0u, 1u, 5u}) {
    // This relies on the final step being the last mark. The three files end right before it, one
    // byte into it and five bytes into it.
    const size_t cut = marks.back().second + extra;
    const std::string file = "models/final" + std::to_string(extra) + ".msh";
    WriteGameFile(file, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
    const int i = GetOrLoadModel(file.c_str(), 0);
    ASSERT_GE(i, 0) << extra;
    EXPECT_EQ(GetModel(i)->FinalFlags[0], extra >= 1 ? 1 : 1);
  }
}

TEST_F(ModelsTest, CorruptFilesAreRejectedWithALogRow) {
  struct Case {
    const char* name;
    // Spoils one property of an otherwise valid figure, so the refusal can be put down to that
    // property. The lambdas capture nothing, which lets them convert to this plain function
    // pointer.
    void (*change)(mw::Mesh&);
    const char* logged;
  } cases[] = {
      {"bone record larger than 476", [](mw::Mesh& m) { m.boneRecordSize = 477; }, "bones is larger than 476"},
      {"material record larger than 1944", [](mw::Mesh& m) { m.materialRecordSize = 2000; }, "larger than 1944"},
      {"bone box larger than 408", [](mw::Mesh& m) { m.boneBoxSize = 409; }, "larger than 408"},
      {"collider larger than 76", [](mw::Mesh& m) { m.colliderSize = 80; }, "larger than 76"},
      {"attachment larger than 172", [](mw::Mesh& m) { m.attachmentSize = 173; }, "larger than 172"},
      {"morph record larger than 164", [](mw::Mesh& m) { m.morphSize = 200; }, "larger than 164"},
      {"bone physics larger than 188", [](mw::Mesh& m) { m.bonePhysicsSize = 189; }, "larger than 188"},
      {"auxiliary mesh larger than 108", [](mw::Mesh& m) { m.auxSize = 109; }, "larger than 108"},
      {"triangle vertex past the vertices", [](mw::Mesh& m) { m.triangles[4] = 60000; }, "triangle vertex index"},
      {"rigid vertex past the vertices", [](mw::Mesh& m) { m.bones[1].rigidVertices.push_back(9999); },
       "rigid vertex index"},
      {"weighted vertex past the vertices", [](mw::Mesh& m) { m.weighted[0].vertex = 9999; },
       "weighted vertex index"},
      {"weighted bone past the bones", [](mw::Mesh& m) { m.weighted[0].bones[1] = 300; }, "weighted vertex bone"},
      {"rotation key past the pool", [](mw::Mesh& m) { m.bones[2].rotationKeys = {5}; }, "rotation key index"},
      {"negative position key", [](mw::Mesh& m) { m.bones[2].positionKeys = {-1}; }, "position key index"},
      {"material vertex past the vertices", [](mw::Mesh& m) { m.materials[0].indices[0] = 7000; },
       "material vertex index"},
      {"more than 256 bones",
       [](mw::Mesh& m) {
         // The figure already has 20 bones; 240 more make the 260 named in the expected log text,
         // over the limit of 256.
         for (int i = 0; i < 240; ++i) m.bones.push_back({"extra" + std::to_string(i), "Bip01"});
       },
       "bone count 260 is more than 256"},
      {"frame note longer than the file", [](mw::Mesh& m) {
         m.frameNotes = {"x"};
         // The note holds one byte but claims 2147483647, so the reader has to compare the length
         // with the data left before it takes the text.
         m.noteLengthOverride = 0x7FFFFFFF;
       }, "per-frame notes"},
      {"vertex slots beyond 16-bit indices", [](mw::Mesh& m) { m.vertexSlots = 70000; }, "more than 65536"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mw::Mesh mesh = mw::BoxFigure();
    c.change(mesh);
    const std::string file = "models/bad" + std::to_string(n++) + ".msh";
    WriteModel(file, mesh);
    EXPECT_EQ(GetOrLoadModel(file.c_str(), 0), -1);
    const std::string log = LogText();
    EXPECT_NE(log.find(file), std::string::npos);
    EXPECT_NE(log.find(c.logged), std::string::npos);
  }
  // The slot of a failed load stays allocated and unloaded, and is reused.
  WriteModel("models/good.msh", mw::RigidBox(5));
  // Index 0 shows that all the failed loads above used the same first slot and did not grow the
  // table.
  EXPECT_EQ(GetOrLoadModel("models/good.msh", 0), 0);
}

TEST_F(ModelsTest, ShorterBoneRecordsKeepTheFactorDefault) {
  mw::Mesh mesh = mw::BoxFigure();
  // Differs from the default of 1, so the checks can tell a value read from the file from one
  // filled in.
  for (mw::Bone& b : mesh.bones) b.factor = 2.0f;
  mesh.boneRecordSize = 344;  // ends before the sixteen factors
  WriteModel("models/short.msh", mesh);
  const ModelRecord* m = GetModel(GetOrLoadModel("models/short.msh", 0));
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->Bones[3].factors[0], 1.0f);
  EXPECT_FLOAT_EQ(m->Bones[3].factors[15], 1.0f);
  // With the full record size the same mesh delivers its factors up to the last one.
  mesh.boneRecordSize = 476;
  WriteModel("models/full.msh", mesh);
  EXPECT_FLOAT_EQ(GetModel(GetOrLoadModel("models/full.msh", 0))->Bones[3].factors[15], 2.0f);
}

TEST_F(ModelsTest, WeightedEntriesAreSortedByWeightLaterTiesFirst) {
  mw::Mesh mesh = mw::BoxFigure();
  // In the first entry the two weights of 0.5 come out with bone 3 before bone 2, then bone 1 with
  // 0.2; the sum of 1.2 is not normalised. In the second, bone 0x7FFF becomes 0xFFFF and its
  // weight 0.9 becomes 0. That happens before the sort, or it would stay ahead of 0.1. The number
  // is accepted although it lies past the bones, unlike the 300 in the corrupt files.
  mesh.weighted = {{0, {1, 2, 3}, {0.2f, 0.5f, 0.5f}}, {1, {0x7FFF, 2}, {0.9f, 0.1f}}};
  WriteModel("models/w.msh", mesh);
  const ModelRecord* m = GetModel(GetOrLoadModel("models/w.msh", 0));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Weighted.size(), 2u);
  EXPECT_EQ(m->Weighted[0].bones, (std::vector<uint16_t>{3, 2, 1}));
  EXPECT_EQ(m->Weighted[0].weights, (std::vector<float>{0.5f, 0.5f, 0.2f}));
  EXPECT_EQ(m->Weighted[1].bones, (std::vector<uint16_t>{2, 0xFFFF}));
  EXPECT_EQ(m->Weighted[1].weights, (std::vector<float>{0.1f, 0.0f}));
}

TEST_F(ModelsTest, SpecialBonesGunBoneAndLowerBodyFlags) {
  mw::Mesh mesh = mw::BoxFigure();
  mesh.bones.push_back({"Bone01", "Bip01 Spine1"});
  // This bone and the next share a parent in the upper body, so their different lowerBody flags
  // come from the names and not from the place in the skeleton.
  mesh.bones.push_back({"Bone R Strap", "Bip01 Spine1"});
  mesh.bones.push_back({"Strap", "Bip01 Spine1"});
  WriteModel("models/figure.msh", mesh);
  const ModelRecord* m = GetModel(GetOrLoadModel("models/figure.msh", 0));
  ASSERT_NE(m, nullptr);
  const int gun = FindBoneIndex("Bone01", m);
  // Checked before the index is used: a negative result cast to size_t would point far outside the
  // bone array.
  ASSERT_GE(gun, 0);
  EXPECT_EQ(m->Bones[size_t(gun)].kind, 11);
  EXPECT_EQ(m->Bones[size_t(FindBoneIndex("Bip01 R Hand", m))].kind, 5);
  EXPECT_EQ(m->SpecialBones[kBoneHead], FindBoneIndex("Bip01 Head", m));
  EXPECT_EQ(m->SpecialBones[kBonePelvis], FindBoneIndex("Bip01 Pelvis", m));
  EXPECT_EQ(m->SpecialBones[kBoneRoot], 0);
  EXPECT_EQ(m->RigidModel, 0);
  EXPECT_EQ(m->Bones[size_t(FindBoneIndex("Bone R Strap", m))].lowerBody, 1);
  EXPECT_EQ(m->Bones[size_t(FindBoneIndex("Strap", m))].lowerBody, 0);
  EXPECT_EQ(m->Bones[size_t(FindBoneIndex("Bip01 Head", m))].lowerBody, 0);
  EXPECT_EQ(m->Bones[size_t(FindBoneIndex("Bip01 L Foot", m))].lowerBody, 1);
  // Animation records and bone box corners.
  EXPECT_TRUE(m->AnimationPresent(9));
  EXPECT_FALSE(m->AnimationPresent(10));
  EXPECT_FLOAT_EQ(m->AnimationFrame(9, 1), 30.0f);
  float corner[3];
  // The boxes lie in one byte array, 408 bytes to a bone. Corners of 12 bytes begin at 312, and
  // eight of them reach exactly to 408; the extra 12 picks the second corner. For bone 1 that is
  // 408 + 312 + 12 = 732. The copy avoids reading floats through a byte pointer.
  std::memcpy(corner, &m->BoneBoxes[size_t(FindBoneIndex("Bip01 Head", m)) * 408 + 312 + 12], 12);
  EXPECT_FLOAT_EQ(corner[0], -10.0f);
  EXPECT_FLOAT_EQ(corner[1], -11.0f);
  EXPECT_FLOAT_EQ(corner[2], 10.0f);
}

TEST_F(ModelsTest, VertexBufferLayoutsFollowTheSettings) {
  // A rigid volumetric model gets the packed 32-byte layout with the
  // shader path and normal mapping off.
  mw::Mesh vol = mw::RigidBox(10.0f);
  vol.volumetricKind = 1;
  WriteModel("models/vol.msh", vol);
  const ModelRecord* v = GetModel(GetOrLoadModel("models/vol.msh", 0));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->PackedLayout, 1);
  EXPECT_EQ(v->VertexStride, 32u);
  uint32_t packed = 0;
  void* data = nullptr;
  ASSERT_TRUE(SUCCEEDED(v->VertexBuffer->Lock(0, 0, &data, 0)));
  // The packed normal follows the 12 position bytes.
  std::memcpy(&packed, static_cast<uint8_t*>(data) + 12, 4);
  v->VertexBuffer->Unlock();
  // A component of 1 becomes 255 and 0 becomes 127; x sits in the third byte from the bottom, y in
  // the second, z in the lowest.
  EXPECT_EQ(packed, 0x00FF7F7Fu);  // normal (1, 0, 0)
  // Normal mapping without the shader path: the 56-byte tangent frame buffer.
  BumpMapping = 1;
  mw::Mesh bumped = mw::RigidBox(10.0f);
  bumped.normalMapped = 1;
  WriteModel("models/bumped.msh", bumped);
  EXPECT_EQ(GetModel(GetOrLoadModel("models/bumped.msh", 0))->VertexStride, 56u);
  // A skinned model on the shader path: texture coordinates, shader skinning
  // buffer and the shared software-skinning buffer.
  BumpMapping = 0;
  NewRendererSwitch = 1;
  // The name has not been loaded in this test, so the buffers are built under the switch just set.
  WriteModel("models/figure.msh", mw::BoxFigure());
  const ModelRecord* s = GetModel(GetOrLoadModel("models/figure.msh", 0));
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->TexCoordBuffer, nullptr);
  EXPECT_EQ(s->SkinningStride, 44u);
  EXPECT_NE(s->SkinningBuffer, nullptr);
  EXPECT_EQ(s->SoftwareSkinStride, 32u);
  // The buffer is shared between models, so it may be larger than this model needs, but must hold
  // 32 bytes for each of its vertices.
  EXPECT_GE(SoftwareSkinBufferSize, s->VertexCount * 32);
  EXPECT_EQ(s->MaxInfluences, 2u);
  // The chest's top vertices carry the chest and neck palette entries.
  const WeightedVertex& w = s->Weighted[0];
  // One word holds a vertex's palette entries, a byte each, the first influence in the lowest
  // byte. An entry is a position in Palette, which in turn gives the bone: here 3, then 4.
  const uint32_t word = s->PaletteIndices[w.vertex];
  EXPECT_EQ(s->Palette[word & 0xFF], 3);
  EXPECT_EQ(s->Palette[(word >> 8) & 0xFF], 4);
  // The weights lie four to a vertex, so the index times 4 is the first influence, matching the
  // lowest byte of the word.
  EXPECT_FLOAT_EQ(s->PaletteWeights[size_t(w.vertex) * 4], 0.75f);
}

TEST_F(ModelsTest, PackedUnitVectors) {
  const float cases[][3] = {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
  const uint32_t expected[] = {0x007F7FFFu, 0x00007F7Fu, 0x007FFF7Fu};
  // The axes show the byte order and the range: (-1, 0, 0) gives 00 for x and 7F for y and z,
  // while (0, 0, 1) puts FF in the lowest byte. The top byte stays 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PackUnitVector(cases[i]), expected[i]) << i;
}

TEST_F(ModelsTest, AuxiliaryMeshesGetTheirBoxSizeAndBuffer) {
  mw::Mesh mesh = mw::RigidBox(10.0f);
  mesh.aux[1].vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  mesh.aux[1].firstIndices = {0, 1, 2};
  // Two entries do not make a triangle; the loader still keeps the list as written.
  mesh.aux[1].secondIndices = {2, 1};
  mesh.aux[1].min = {-1, -2, -3};
  mesh.aux[1].max = {4, 5, 6};
  WriteModel("models/aux.msh", mesh);
  const ModelRecord* m = GetModel(GetOrLoadModel("models/aux.msh", 0));
  ASSERT_NE(m, nullptr);
  // An auxiliary mesh without vertices gets no buffer, so users of the pointer have to allow for
  // null.
  EXPECT_EQ(m->AuxMeshes[0].vertexBuffer, nullptr);
  const ModelAuxMesh& aux = m->AuxMeshes[1];
  ASSERT_NE(aux.vertexBuffer, nullptr);
  float size[3];
  // The size is stored in the raw record at byte 56 as maximum minus minimum: 4 - (-1) = 5 in x
  // and 6 - (-3) = 9 in z.
  std::memcpy(size, aux.record.data() + 56, 12);
  EXPECT_FLOAT_EQ(size[0], 5.0f);
  EXPECT_FLOAT_EQ(size[2], 9.0f);
  EXPECT_EQ(aux.secondIndices, (std::vector<uint16_t>{2, 1}));
  EXPECT_FLOAT_EQ(VertexFloat(aux.vertexBuffer, 24 + 4), 5.0f);  // second vertex y, 24-byte stride
  // More first-list indices than vertices, or an index past them, is refused.
  mesh.aux[1].claimedFirst = 4;
  WriteModel("models/aux_b.msh", mesh);
  EXPECT_EQ(GetOrLoadModel("models/aux_b.msh", 0), -1);
  // Takes back the false count, so that the index 3, one past the last vertex 2, is the sole
  // reason for the next refusal.
  mesh.aux[1].claimedFirst = -1;
  mesh.aux[1].firstIndices = {0, 1, 3};
  WriteModel("models/aux_i.msh", mesh);
  EXPECT_EQ(GetOrLoadModel("models/aux_i.msh", 0), -1);
  EXPECT_NE(LogText().find("auxiliary mesh"), std::string::npos);
}
