// Processor skinning against hand-computed vertices (rigid bones, weighted
// vertices, weights that do not sum to one, untouched slots), the vector
// path against the plain one on a table of poses, and the bone pose of a
// model's built-in animation (frame clamp, frame blends, state blends,
// bad key indices, the cached single-bone pose, hidden parts).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "persons/models/ModelSkinning.h"
#include "persons/models/ModelTable.h"
#include "base/winapi/d3dx_math.h"

namespace {

struct V3 {
  float x, y, z;
};

// Row-vector layout: the translation is the fourth row, elements 12 to 14, and a point is
// multiplied from the left.
std::vector<float> Translation(float x, float y, float z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}
// Rotation by 90 degrees about Y (row vectors: x -> -z, z -> x), then a move.
std::vector<float> QuarterTurnY(float x, float y, float z) {
  // A point (x, y, z) becomes (z, y, -x) plus the move, so vertex 0 at (1, 2, 3) turns to (3, 2,
  // -1).
  return {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, x, y, z, 1};
}

// A model of `vertices` vertices (position i = (i+1, 2(i+1), 3(i+1)), normal
// (0, 1, 0), tangent (1, 0, 0), binormal (0, 0, 1)) and `bones` bones.
ModelRecord Model(uint32_t vertices, uint32_t bones) {
  // Every stream has four floats per vertex. The fourth is 1 for positions and 0 for directions,
  // so a translation acts on positions only. The bones get no vertices or tracks here; callers add
  // what they need.
  ModelRecord m;
  m.VertexCount = vertices;
  m.BoneCount = bones;
  m.Bones.resize(bones);
  for (uint32_t v = 0; v < vertices; ++v) {
    const float f = float(v + 1);
    const float p[4] = {f, 2 * f, 3 * f, 1}, n[4] = {0, 1, 0, 0}, t[4] = {1, 0, 0, 0}, b[4] = {0, 0, 1, 0};
    m.Positions.insert(m.Positions.end(), p, p + 4);
    m.Normals.insert(m.Normals.end(), n, n + 4);
    m.Tangents.insert(m.Tangents.end(), t, t + 4);
    m.Binormals.insert(m.Binormals.end(), b, b + 4);
  }
  return m;
}

// The tangent is compared only in the layout that has one; the same entry serves both layouts.
struct Expect {
  uint16_t vertex;
  V3 position, normal, tangent;
};

// The number of matrices sets the model's bone count, so rigid may not have more entries than
// matrices. Vertices in untouched must come out with the sentinel still in every float.
struct SkinCase {
  const char* name;
  uint32_t vertices;
  std::vector<std::vector<uint16_t>> rigid;  // per bone
  std::vector<WeightedVertex> weighted;
  std::vector<std::vector<float>> matrices;  // per bone
  std::vector<Expect> expect;
  std::vector<uint16_t> untouched;
};

// A value that none of the hand-computed results contain, so a slot that was written by mistake
// can be told from one left alone.
const float kSentinel = -777.0f;

void CheckSlot(const float* slot, const Expect& e, bool tangent, const char* path) {
  const float want[9] = {e.position.x, e.position.y, e.position.z, e.normal.x, e.normal.y,
                         e.normal.z,   e.tangent.x,  e.tangent.y,  e.tangent.z};
  // Position, normal and tangent start at floats 0, 4 and 8, and the fourth float of each is
  // skipped. Without tangents a slot ends after 8 floats, so reading offsets 8 to 10 would run
  // into the next vertex; hence only 6 components then.
  const int offs[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
  for (int k = 0; k < (tangent ? 9 : 6); ++k)
    EXPECT_NEAR(slot[offs[k]], want[k], 1e-5f) << path << " vertex " << e.vertex << " component " << k;
}

TEST(Skinning, HandComputedVertices) {
  // Weights are used as given and never brought to a sum of one. In the case with outside
  // influences only bone 0 counts, with 0.5: 0.5 * (3, 2, 3) = (1.5, 1, 1.5). Normals and tangents
  // take the first influence's rotation unweighted, so they keep length 1 even where the weights
  // sum to 0.75.
  const SkinCase cases[] = {
      {"one bone moves its rigid vertices",
       2,
       {{0, 1}},
       {},
       {Translation(10, 20, 30)},
       {{0, {11, 22, 33}, {0, 1, 0}, {1, 0, 0}}, {1, {12, 24, 36}, {0, 1, 0}, {1, 0, 0}}},
       {}},
      {"a turning bone turns normals without moving them",
       1,
       {{0}},
       {},
       {QuarterTurnY(5, 0, 0)},
       {{0, {3 + 5, 2, -1}, {0, 1, 0}, {0, 0, -1}}},
       {}},
      {"two bones share a vertex by weight; the normal follows the first bone",
       1,
       {{}, {}},
       {{0, {0, 1}, {0.5f, 0.5f}}},
       {QuarterTurnY(0, 0, 0), Translation(0, 10, 0)},
       // 0.5 * (3, 2, -1) + 0.5 * (1, 12, 3)
       {{0, {2, 7, 1}, {0, 1, 0}, {0, 0, -1}}},
       {}},
      {"weights that do not sum to one scale the position",
       1,
       {{}, {}},
       {{0, {0, 1}, {0.5f, 0.25f}}},
       {Translation(2, 0, 0), Translation(0, 4, 0)},
       // 0.5 * (3, 2, 3) + 0.25 * (1, 6, 3)
       {{0, {1.75f, 2.5f, 2.25f}, {0, 1, 0}, {1, 0, 0}}},
       {}},
      {"an influence outside the bones is left out; an entry without influences writes nothing",
       2,
       {{}},
       {{0, {0, 0xFFFF, 7}, {0.5f, 0.0f, 1.0f}}, {1, {}, {}}},
       {Translation(2, 0, 0)},
       {{0, {1.5f, 1, 1.5f}, {0, 1, 0}, {1, 0, 0}}},
       {1}},
      {"rigid and weighted vertices side by side; an unlisted vertex keeps its slot",
       3,
       {{0}, {2}},
       {},
       {Translation(1, 1, 1), Translation(-1, -1, -1)},
       {{0, {2, 3, 4}, {0, 1, 0}, {1, 0, 0}}, {2, {2, 5, 8}, {0, 1, 0}, {1, 0, 0}}},
       {1}},
  };
  for (const SkinCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRecord m = Model(c.vertices, uint32_t(c.matrices.size()));
    for (size_t b = 0; b < c.rigid.size(); ++b) m.Bones[b].rigidVertices = c.rigid[b];
    m.Weighted = c.weighted;
    std::vector<float> mats;
    for (const auto& mat : c.matrices) mats.insert(mats.end(), mat.begin(), mat.end());
    // Each case runs four times, through both layouts and both routines, against the same
    // hand-computed numbers. An error common to the two routines is therefore caught here, while a
    // comparison of one with the other would miss it.
    for (bool tangent : {false, true}) {
      const size_t stride = tangent ? 16 : 8;
      for (int path = 0; path < 2; ++path) {
        // A fresh buffer for each run, so one routine's output cannot hide a vertex the other
        // failed to write.
        std::vector<float> out(c.vertices * stride, kSentinel);
        if (path == 0)
          SkinVerticesPlain(&m, out.data(), mats.data(), tangent);
        else
          SkinVerticesVector(&m, out.data(), mats.data(), tangent);
        const char* name = path == 0 ? "plain" : "vector";
        for (const Expect& e : c.expect) CheckSlot(&out[e.vertex * stride], e, tangent, name);
        for (uint16_t v : c.untouched)
          for (size_t k = 0; k < stride; ++k) EXPECT_EQ(out[v * stride + k], kSentinel) << name;
      }
    }
  }
}

// The selected routine (both layouts) gives the plain result.
TEST(Skinning, SelectedRoutinesMatchThePlainPath) {
  ModelRecord m = Model(2, 1);
  m.Bones[0].rigidVertices = {0, 1};
  const std::vector<float> mat = QuarterTurnY(1, 2, 3);
  // The second pass forces the plain routines, so both outcomes of the selection are covered.
  for (bool forcePlain : {false, true}) {
    SelectSkinningRoutines(forcePlain);
    // Two vertices take 2 * 8 = 16 floats without tangents and 2 * 16 = 32 with them.
    std::vector<float> a(16), b(16), c(32), d(32);
    SkinModelVertices(&m, a.data(), mat.data());
    SkinVerticesPlain(&m, b.data(), mat.data(), false);
    SkinModelVerticesTangent(&m, c.data(), mat.data());
    SkinVerticesPlain(&m, d.data(), mat.data(), true);
    for (int v = 0; v < 2; ++v)
      for (int k : {0, 1, 2, 4, 5, 6}) {
        EXPECT_EQ(a[v * 8 + k], b[v * 8 + k]);
        EXPECT_EQ(c[v * 16 + k], d[v * 16 + k]);
      }
  }
  // The selection is global and the loop ends with the plain routines forced. Calling without an
  // argument puts the default choice back for later tests.
  SelectSkinningRoutines();
}

// On a table of affine poses the vector path writes the plain path's bits.
TEST(Skinning, VectorPathEqualsPlainPathOnPoses) {
  const uint32_t bones = 6, vertices = 64;
  ModelRecord m = Model(vertices, bones);
  // Every third vertex is weighted over three neighbouring bones, the rest are rigid, so both
  // kinds alternate in the output. Vertex 9, for example, has 0.6 of bone 3, 0.3 of bone 4 and 0.1
  // of bone 5.
  for (uint16_t v = 0; v < vertices; ++v) {
    if (v % 3 == 0)
      m.Weighted.push_back({v, {uint16_t(v % bones), uint16_t((v + 1) % bones), uint16_t((v + 2) % bones)},
                            {0.6f, 0.3f, 0.1f}});
    else
      m.Bones[v % bones].rigidVertices.push_back(v);
    // Sine and cosine give values of both signs that are not round, so a different order of
    // additions or multiplications would be likely to show in the last bits.
    m.Positions[v * 4 + 0] = std::sin(float(v)) * 37.0f;
    m.Normals[v * 4 + 2] = std::cos(float(v));
  }
  struct Pose {
    float yaw, pitch, roll, x, y, z, scale;
  };
  const Pose poses[] = {{0, 0, 0, 0, 0, 0, 1},           {0.3f, -1.2f, 2.0f, 10, -5, 7, 1},
                        {3.1f, 0.01f, -0.5f, 1e3f, 0, -2e3f, 1}, {-2.2f, 1.5f, 0.7f, 0.125f, 99, 3, 0.5f},
                        {1.0f, 1.0f, 1.0f, -40, 40, -40, 2.5f}};
  for (const Pose& p : poses) {
    std::vector<float> mats;
    for (uint32_t b = 0; b < bones; ++b) {
      D3DXMATRIX r, s, t, rs, all;
      // Yaw and roll depend on the bone number, so the bones differ even in the all-zero pose and
      // a matrix taken from the wrong bone changes the result.
      D3DXMatrixRotationYawPitchRoll(&r, p.yaw * float(b + 1), p.pitch, p.roll - float(b));
      D3DXMatrixScaling(&s, p.scale, p.scale, p.scale);
      D3DXMatrixTranslation(&t, p.x + float(b), p.y, p.z);
      // With row vectors the left factor acts first: scale, then rotation, then translation. The
      // translation is therefore not scaled.
      D3DXMatrixMultiply(&rs, &s, &r);
      D3DXMatrixMultiply(&all, &rs, &t);
      const float* f = &all._11;
      mats.insert(mats.end(), f, f + 16);
    }
    for (bool tangent : {false, true}) {
      const size_t stride = tangent ? 16 : 8;
      std::vector<float> plain(vertices * stride, 0), vec(vertices * stride, 0);
      SkinVerticesPlain(&m, plain.data(), mats.data(), tangent);
      SkinVerticesVector(&m, vec.data(), mats.data(), tangent);
      for (size_t v = 0; v < vertices; ++v)
        for (size_t k = 0; k < stride; ++k) {
          if (k % 4 == 3) continue;  // the fourth component is not read
          // Comparing the bytes is stricter than comparing the floats: it also tells 0 from -0.
          ASSERT_EQ(std::memcmp(&plain[v * stride + k], &vec[v * stride + k], 4), 0)
              << "pose yaw " << p.yaw << " vertex " << v << " component " << k << ": " << plain[v * stride + k]
              << " vs " << vec[v * stride + k];
        }
    }
  }
}

// --- bone pose ---

// Two bones (root and child) with identity bind matrices, K frames and one
// rotation key; position key k is (10 k, 0, 0), used by frame k on both bones.
ModelRecord Skeleton(uint32_t frames) {
  ModelRecord m = Model(2, 2);
  m.FrameCount = frames;
  m.RotationKeyCount = 1;
  // The only rotation key is the identity quaternion, with w last, so in these tests world
  // positions are plain sums of position keys.
  m.RotationKeys = {0, 0, 0, 1};
  m.PositionKeyCount = frames;
  for (uint32_t k = 0; k < frames; ++k) m.PositionKeys.insert(m.PositionKeys.end(), {10.0f * float(k), 0, 0});
  for (uint32_t b = 0; b < 2; ++b) {
    ModelBone& bone = m.Bones[b];
    // Identity bind matrices and skin offsets add nothing of their own. A test that wants to see
    // the fallback to the bind matrix changes it first.
    for (int i = 0; i < 16; ++i) bone.bind[i] = bone.skinOffset[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    bone.rotationKeys.assign(frames, 0);
    // Frame k names position key k, while all frames share rotation key 0. Tests can therefore
    // spoil the key of a single frame.
    for (uint32_t k = 0; k < frames; ++k) bone.positionKeys.push_back(int32_t(k));
  }
  m.Bones[1].parent = 0;
  // The parent comes before the child, whose world matrix is built on the parent's.
  m.BoneOrder = {0, 1};
  m.Bones[0].rigidVertices = {0};
  m.Bones[1].rigidVertices = {1};
  return m;
}

// Element 12 of a bone's 16 floats is the x of its translation.
float WorldX(const ModelRecord& m, int bone) { return m.Pose.BoneWorldMatrices[size_t(bone) * 16 + 12]; }

TEST(BonePose, FramesClampAndBlend) {
  struct Case {
    const char* name;
    ModelAnimState state;
    float childX;  // the child adds its own key to its parent's
  };
  ModelAnimState half;
  half.Frame = 1.5f;
  ModelAnimState past;
  past.Frame = 3.5f;  // K - 1 + 0.5 with K = 4: clamped to 3
  ModelAnimState blend;
  blend.FrameBlend = 1;
  blend.BlendFromFrame = 0;
  blend.BlendToFrame = 2.7f;  // keys at trunc: 2
  blend.BlendWeight = 0.25f;
  // Frame 1.5 puts the root at 15, halfway from 10 to 20, and the child at 15 + 15 = 30. Past the
  // end, frame 3 gives 30 and 60. The frame blend goes from key 0 at 0 to key 2 at 20; a weight of
  // 0.25 gives 5 for the root and 10 for the child.
  const Case cases[] = {{"between frames 1 and 2", half, 30}, {"past the end", past, 60},
                        {"frame blend", blend, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRecord m = Skeleton(4);
    // The pose code advances blends in the state it is given, so it gets a copy and not the
    // constant table entry.
    ModelAnimState s = c.state;
    ModelPoseInput in;
    in.current = in.target = &s;
    ASSERT_TRUE(ComputeModelBonePose(&m, in));
    EXPECT_NEAR(WorldX(m, 0), c.childX / 2, 1e-4f);
    EXPECT_NEAR(WorldX(m, 1), c.childX, 1e-4f);
    // The bounds enclose the bone origins, not the vertices: for frame 1.5 they run from the root
    // at 15 to the child at 30.
    EXPECT_NEAR(m.Pose.BoundsMax[0], c.childX, 1e-4f);
    EXPECT_NEAR(m.Pose.BoundsMin[0], c.childX / 2, 1e-4f);
  }
}

TEST(BonePose, StateBlendWeighsTheBlendFromState) {
  ModelRecord m = Skeleton(4);
  ModelAnimState cur, from;
  cur.Frame = 3;
  cur.StateBlend = 1;
  cur.StateBlendWeight = 0.25f;
  from.Frame = 1;
  ModelPoseInput in;
  in.current = in.target = &cur;
  in.blendFrom = &from;
  ASSERT_TRUE(ComputeModelBonePose(&m, in));
  // The weight is the share of the current state: 10 from the old state plus a quarter of the way
  // to 30 gives 15.
  EXPECT_NEAR(WorldX(m, 0), 10 + (30 - 10) * 0.25f, 1e-4f);
}

TEST(BonePose, BlendsAdvanceAndEnd) {
  ModelRecord m = Skeleton(4);
  ModelAnimState target, cur;
  target.FrameBlend = 1;
  target.BlendToFrame = 3;
  target.BlendSpeed = 0.25f;
  cur.FrameBlend = 1;
  cur.BlendToFrame = 1;
  cur.BlendSpeed = 0.1f;
  ModelPoseInput in;
  in.current = &cur;
  in.target = &target;
  in.FrameTicks = 2;
  ASSERT_TRUE(ComputeModelBonePose(&m, in));
  // The weight grows by speed times ticks, 0.25 * 2 = 0.5 a call. The second call reaches 1, which
  // ends the blend and makes BlendToFrame the state's frame.
  EXPECT_FLOAT_EQ(target.BlendWeight, 0.5f);
  EXPECT_EQ(target.FrameBlend, 1);
  in.FrameTicks = 2;
  ASSERT_TRUE(ComputeModelBonePose(&m, in));
  EXPECT_EQ(target.FrameBlend, 0);
  EXPECT_EQ(target.Frame, 3.0f);
  // Six calls in all leave the current state ample time: at 0.1 * 2 = 0.2 a call its weight would
  // come to 1.2. Its own BlendToFrame is 1, so a final frame of 3 can only come from the target.
  for (int i = 0; i < 4; ++i) ComputeModelBonePose(&m, in);
  EXPECT_EQ(cur.FrameBlend, 0);
  EXPECT_EQ(cur.Frame, 3.0f) << "the current state ends on the target's frame";
}

TEST(BonePose, BadKeysFallBackToTheBindMatrix) {
  struct Case {
    const char* name;
    void (*spoil)(ModelRecord&);
  };
  // The state samples frame 2, so entry 2 is the one to spoil. The pools hold 1 rotation key and 4
  // position keys, which makes indices 1 and 4 the first ones past the end.
  const Case cases[] = {
      {"rotation key index equal to the key count", [](ModelRecord& m) { m.Bones[0].rotationKeys[2] = 1; }},
      {"negative position key", [](ModelRecord& m) { m.Bones[0].positionKeys[2] = -1; }},
      {"position key past the pool", [](ModelRecord& m) { m.Bones[0].positionKeys[2] = 4; }},
      {"bone not animated", [](ModelRecord& m) { m.Bones[0].animated = 0; }},
      {"no track", [](ModelRecord& m) { m.Bones[0].rotationKeys.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRecord m = Skeleton(4);
    // No position key is 7 (they are 0, 10, 20 and 30), so a root at 7 proves that the bind matrix
    // was used.
    m.Bones[0].bind[12] = 7;  // the bind matrix moves the root by 7
    c.spoil(m);
    ModelAnimState s;
    s.Frame = 2;
    ModelPoseInput in;
    in.current = in.target = &s;
    ASSERT_TRUE(ComputeModelBonePose(&m, in));
    EXPECT_NEAR(WorldX(m, 0), 7, 1e-5f);
    // The root's 7 plus the child's own key 2, at 20, makes 27: a bad track affects only its own
    // bone, and children follow the fallback position.
    EXPECT_NEAR(WorldX(m, 1), 27, 1e-5f) << "the child still samples its own keys";
  }
}

TEST(BonePose, SingleBoneAtFrameZeroIsComputedOnce) {
  ModelRecord m = Model(1, 1);
  m.FrameCount = 2;
  m.RotationKeyCount = 1;
  m.RotationKeys = {0, 0, 0, 1};
  m.PositionKeyCount = 2;
  m.PositionKeys = {5, 0, 0, 9, 0, 0};
  for (int i = 0; i < 16; ++i) m.Bones[0].bind[i] = m.Bones[0].skinOffset[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  m.Bones[0].rotationKeys = {0, 0};
  m.Bones[0].positionKeys = {0, 1};
  ModelAnimState s;
  ModelPoseInput in;
  in.current = in.target = &s;
  ASSERT_TRUE(ComputeModelBonePose(&m, in));
  EXPECT_EQ(m.BonePoseCached, 1);
  EXPECT_FLOAT_EQ(WorldX(m, 0), 5);
  // Changing the key after the first call makes the cache visible: a second computation would give
  // 6 instead of 5.
  m.PositionKeys[0] = 6;  // not read again while the frame stays 0
  ASSERT_TRUE(ComputeModelBonePose(&m, in));
  EXPECT_FLOAT_EQ(WorldX(m, 0), 5);
  s.Frame = 1;
  ASSERT_TRUE(ComputeModelBonePose(&m, in));
  EXPECT_FLOAT_EQ(WorldX(m, 0), 9) << "a non-zero frame takes the full walk";
}

TEST(BonePose, HiddenLeftHandCollapsesOntoTheBoneOrigin) {
  ModelRecord m = Skeleton(1);
  m.Bones[1].kind = 4;  // left hand
  ModelAnimState s;
  ModelPoseInput in;
  in.current = in.target = &s;
  // Hiding needs both the switch and the entry for the part. Entry 3 is the one that acts on a
  // bone of kind 4.
  in.HidePartsByOwner = 1;
  in.HiddenParts[3] = 1;
  ASSERT_TRUE(ComputeModelBonePose(&m, in));
  // Room for two vertices of 8 floats; vertex 1, the one on the hand, starts at float 8.
  std::vector<float> out(16, kSentinel);
  SkinVerticesPlain(&m, out.data(), m.Pose.SkinMatrixArray.data(), false);
  // Vertex 1 (2, 4, 6) on the hand lands where the hand's origin is.
  EXPECT_FLOAT_EQ(out[8 + 0], WorldX(m, 1));
  EXPECT_FLOAT_EQ(out[8 + 1], 0);
  EXPECT_FLOAT_EQ(out[8 + 2], 0);
  float saved[16];
  // The local matrix is 16 floats, 64 bytes, kept at byte 408 of the raw bone record. It is copied
  // out so that the bytes are not read through a float pointer.
  std::memcpy(saved, &m.Bones[1].record[408], 64);
  EXPECT_EQ(saved[0], 0.0f) << "the collapsed local matrix is saved in the bone record";
}

TEST(BonePose, ModelsWithoutUsableBonesAreRefused) {
  ModelAnimState s;
  ModelPoseInput in;
  in.current = in.target = &s;
  ModelRecord none = Model(1, 0);
  EXPECT_FALSE(ComputeModelBonePose(&none, in));
  // BoneCount claims two bones but the vector holds one. The count alone must not be trusted, or
  // the walk would read past the end of Bones.
  ModelRecord short_ = Model(1, 2);
  short_.Bones.resize(1);
  EXPECT_FALSE(ComputeModelBonePose(&short_, in));
  ModelRecord ok = Skeleton(2);
  // Neither current nor target is set, so a usable skeleton is refused for want of a state.
  ModelPoseInput noState;
  EXPECT_FALSE(ComputeModelBonePose(&ok, noState));
  ModelRecord badOrder = Skeleton(2);
  // One entry lies past the two bones and the other is negative. Unlike the cases above this is
  // not refused: position i in the order then stands for bone i.
  badOrder.BoneOrder = {5, -1};
  EXPECT_TRUE(ComputeModelBonePose(&badOrder, in)) << "an unusable order entry falls back to the index";
}

}  // namespace
