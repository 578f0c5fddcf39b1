/*
 * Turns a model's animation state into one world and one skin matrix per bone, then moves vertices
 * with those skin matrices on the processor. For each bone, key frames are sampled and blended
 * into a local matrix, adjusted for special and hidden bones, and chained onto the parent. The
 * results stay in the model's Pose, so ComputeModelBonePose has to run before
 * SkinModelVertices(int32_t), which reads them and fills the shared buffer. The plain and vector
 * skinning loops are interchangeable behind the g_skin pointer.
 */
#include "persons/models/ModelSkinning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define ENGINE_SKIN_SSE 1
#endif

#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"
#include "platform/d3d9/d3d9.h"
#include "base/winapi/d3dx_math.h"

namespace {

// ---------------------------------------------------------------------------
// Skinning
// ---------------------------------------------------------------------------

// Point and direction through a row-vector matrix, summed in the same order
// as the vector path so that both give the same bits for affine matrices.
inline void PointPlain(const float* m, const float* p, float* o) {
  const float x = p[0], y = p[1], z = p[2];
  // An affine matrix has 0, 0, 0, 1 in its fourth column, so w is exactly 1 and the divisions
  // change nothing. The vector path never divides, so a projective matrix would give different
  // results there.
  const float w = ((x * m[3] + y * m[7]) + z * m[11]) + m[15];
  o[0] = (((x * m[0] + y * m[4]) + z * m[8]) + m[12]) / w;
  o[1] = (((x * m[1] + y * m[5]) + z * m[9]) + m[13]) / w;
  o[2] = (((x * m[2] + y * m[6]) + z * m[10]) + m[14]) / w;
}
// The translation row is left out because directions don't move, and the result is not
// renormalised: a scaling matrix scales the normal too.
inline void DirPlain(const float* m, const float* p, float* o) {
  const float x = p[0], y = p[1], z = p[2];
  o[0] = (x * m[0] + y * m[4]) + z * m[8];
  o[1] = (x * m[1] + y * m[5]) + z * m[9];
  o[2] = (x * m[2] + y * m[6]) + z * m[10];
}

// Borrowed pointers into the model's arrays, valid only while those are not resized. Sources hold
// 4 floats per vertex whatever the output stride is.
struct Streams {
  const float* pos;
  const float* nrm;
  const float* tan;
  const float* bin;
  size_t stride;  // floats per output slot
  bool tangent;
};

Streams StreamsOf(const ModelRecord* m, bool tangentFrame) {
  // 16 floats are the 64-byte slot, 8 the 32-byte one. Within a slot the position starts at float
  // 0, the normal at 4, the tangent at 8 and the binormal at 12.
  Streams s{m->Positions.data(), m->Normals.data(), m->Tangents.data(), m->Binormals.data(),
            size_t(tangentFrame ? 16 : 8), tangentFrame};
  return s;
}

// Vertex indices and array sizes are not checked here, so callers must have done it. Rigid
// vertices are written after weighted ones, so a vertex in both lists ends with its rigid result.
void SkinPlain(const ModelRecord* m, float* out, const float* mats, bool tangentFrame) {
  const Streams s = StreamsOf(m, tangentFrame);
  const uint32_t bones = m->BoneCount;
  for (const WeightedVertex& e : m->Weighted) {
    const size_t v = e.vertex;
    float* o = out + v * s.stride;
    // The first influence alone turns the normal and tangent frame, so without a usable one the
    // whole vertex is skipped, even if later influences are valid.
    if (e.bones.empty() || e.bones[0] >= bones) continue;
    const float* first = mats + size_t(e.bones[0]) * 16;
    DirPlain(first, s.nrm + v * 4, o + 4);
    if (s.tangent) {
      DirPlain(first, s.tan + v * 4, o + 8);
      DirPlain(first, s.bin + v * 4, o + 12);
    }
    // Weights are used as given, with no rescaling. A vertex at the origin with weights 0.75 and
    // 0.25 on bones that shift x by 4 and 8 lands at 0.75 * 4 + 0.25 * 8 = 5.
    float sum[3] = {0, 0, 0};
    for (size_t k = 0; k < e.bones.size(); ++k) {
      if (e.bones[k] >= bones) continue;  // an influence the reader left unused
      float t[3];
      PointPlain(mats + size_t(e.bones[k]) * 16, s.pos + v * 4, t);
      const float w = e.weights[k];
      sum[0] = sum[0] + w * t[0];
      sum[1] = sum[1] + w * t[1];
      sum[2] = sum[2] + w * t[2];
    }
    o[0] = sum[0];
    o[1] = sum[1];
    o[2] = sum[2];
  }
  // Rigid vertices follow one bone at full weight. The double limit keeps the index inside both
  // the matrices, which cover BoneCount, and the bone list.
  for (size_t b = 0; b < m->BoneCount && b < m->Bones.size(); ++b) {
    const float* mat = mats + b * 16;
    for (uint16_t v16 : m->Bones[b].rigidVertices) {
      const size_t v = v16;
      float* o = out + v * s.stride;
      PointPlain(mat, s.pos + v * 4, o);
      DirPlain(mat, s.nrm + v * 4, o + 4);
      if (s.tangent) {
        DirPlain(mat, s.tan + v * 4, o + 8);
        DirPlain(mat, s.bin + v * 4, o + 12);
      }
    }
  }
}

#ifdef ENGINE_SKIN_SSE
struct Rows {
  __m128 r0, r1, r2, r3;
};
// Unaligned loads, because the matrices come from plain float arrays with no promise of 16-byte
// alignment.
inline Rows LoadRows(const float* m) {
  return Rows{_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8), _mm_loadu_ps(m + 12)};
}
// Scales whole rows and adds them, giving all output components at once. The fourth lane is 0 for
// an affine matrix.
inline __m128 DirVec(const Rows& r, const float* p) {
  __m128 a = _mm_mul_ps(_mm_set1_ps(p[0]), r.r0);
  a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(p[1]), r.r1));
  return _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(p[2]), r.r2));
}
inline __m128 PointVec(const Rows& r, const float* p) { return _mm_add_ps(DirVec(r, p), r.r3); }

// Follows SkinPlain step for step, including the skip rules and the order of the two passes; a
// change to one belongs in both. The stores here write four floats, so the fourth float of each
// group is overwritten, whereas SkinPlain leaves it as it was.
void SkinVector(const ModelRecord* m, float* out, const float* mats, bool tangentFrame) {
  const Streams s = StreamsOf(m, tangentFrame);
  const uint32_t bones = m->BoneCount;
  for (const WeightedVertex& e : m->Weighted) {
    const size_t v = e.vertex;
    float* o = out + v * s.stride;
    if (e.bones.empty() || e.bones[0] >= bones) continue;
    const Rows first = LoadRows(mats + size_t(e.bones[0]) * 16);
    _mm_storeu_ps(o + 4, DirVec(first, s.nrm + v * 4));
    if (s.tangent) {
      _mm_storeu_ps(o + 8, DirVec(first, s.tan + v * 4));
      _mm_storeu_ps(o + 12, DirVec(first, s.bin + v * 4));
    }
    __m128 sum = _mm_setzero_ps();
    for (size_t k = 0; k < e.bones.size(); ++k) {
      if (e.bones[k] >= bones) continue;
      const Rows r = LoadRows(mats + size_t(e.bones[k]) * 16);
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(e.weights[k]), PointVec(r, s.pos + v * 4)));
    }
    _mm_storeu_ps(o, sum);
  }
  for (size_t b = 0; b < m->BoneCount && b < m->Bones.size(); ++b) {
    const Rows r = LoadRows(mats + b * 16);
    for (uint16_t v16 : m->Bones[b].rigidVertices) {
      const size_t v = v16;
      float* o = out + v * s.stride;
      _mm_storeu_ps(o, PointVec(r, s.pos + v * 4));
      _mm_storeu_ps(o + 4, DirVec(r, s.nrm + v * 4));
      if (s.tangent) {
        _mm_storeu_ps(o + 8, DirVec(r, s.tan + v * 4));
        _mm_storeu_ps(o + 12, DirVec(r, s.bin + v * 4));
      }
    }
  }
}
#endif

using SkinRoutine = void (*)(const ModelRecord*, float*, const float*, bool);
#ifdef ENGINE_SKIN_SSE
// Set at build time, so skinning works even if SelectSkinningRoutines is never called.
SkinRoutine g_skin = SkinVector;
#else
SkinRoutine g_skin = SkinPlain;
#endif

// ---------------------------------------------------------------------------
// Bone pose
// ---------------------------------------------------------------------------

struct Sample {
  D3DXQUATERNION rotation;
  D3DXVECTOR3 translation;
};

// Key k starts at float k * 4, so key 3 is floats 12 to 15. The index is not checked; KeysValid
// must have accepted it.
D3DXQUATERNION RotationKey(const ModelRecord* m, int32_t k) {
  const float* q = &m->RotationKeys[size_t(k) * 4];
  return D3DXQUATERNION(q[0], q[1], q[2], q[3]);
}
D3DXVECTOR3 PositionKey(const ModelRecord* m, int32_t k) {
  const float* p = &m->PositionKeys[size_t(k) * 3];
  return D3DXVECTOR3(p[0], p[1], p[2]);
}

// Both lists need an entry for every frame. KeysValid indexes them by frame without checking their
// length, so this test has to come first.
bool HasTrack(const ModelRecord* m, const ModelBone& b) {
  return m->FrameCount > 0 && b.rotationKeys.size() >= m->FrameCount && b.positionKeys.size() >= m->FrameCount;
}

// The key indices of frames k0 and k1 are usable: the track is animated and
// every index lies in its pool.
bool KeysValid(const ModelRecord* m, const ModelBone& b, int64_t k0, int64_t k1) {
  if (!b.animated || k0 < 0 || k1 < 0 || k0 >= int64_t(m->FrameCount) || k1 >= int64_t(m->FrameCount)) return false;
  // The usable pool is the smaller of the declared count and what is stored: a count of 10 with
  // only 32 floats gives 8 rotation keys, and index 8 is refused.
  const size_t q = std::min<size_t>(m->RotationKeyCount, m->RotationKeys.size() / 4);
  const size_t p = std::min<size_t>(m->PositionKeyCount, m->PositionKeys.size() / 3);
  const int32_t r0 = b.rotationKeys[size_t(k0)], r1 = b.rotationKeys[size_t(k1)];
  const int32_t p0 = b.positionKeys[size_t(k0)], p1 = b.positionKeys[size_t(k1)];
  return r0 >= 0 && r1 >= 0 && p0 >= 0 && p1 >= 0 && size_t(r0) < q && size_t(r1) < q && size_t(p0) < p &&
         size_t(p1) < p;
}

// A frame clamped to the last one when its ceiling reaches the frame count.
float ClampFrame(float f, uint32_t frames) {
  // With 30 frames, 28.6 is kept, but 29.4 has ceiling 30 and becomes 29. The track holds its last
  // frame and does not blend back to the first.
  if (std::ceil(f) >= float(frames)) f = float(frames) - 1.0f;
  return f;
}

// Rotation and translation blended between the keys of frames k0 and k1.
Sample Between(const ModelRecord* m, const ModelBone& b, int64_t k0, int64_t k1, float t) {
  Sample s;
  const D3DXQUATERNION q0 = RotationKey(m, b.rotationKeys[size_t(k0)]);
  const D3DXQUATERNION q1 = RotationKey(m, b.rotationKeys[size_t(k1)]);
  D3DXQuaternionSlerp(&s.rotation, &q0, &q1, t);
  const D3DXVECTOR3 p0 = PositionKey(m, b.positionKeys[size_t(k0)]);
  const D3DXVECTOR3 p1 = PositionKey(m, b.positionKeys[size_t(k1)]);
  s.translation = p0 + (p1 - p0) * t;
  return s;
}

bool SampleAt(const ModelRecord* m, const ModelBone& b, float frame, Sample* out) {
  const float f = ClampFrame(frame, m->FrameCount);
  // Frame 7.25 blends keys 7 and 8 with t = 0.25; a whole frame such as 7 uses the same key twice
  // with t = 0.
  const double k0 = std::floor(double(f)), k1 = std::ceil(double(f));
  // The finite test comes first because converting a NaN or infinity to an integer is undefined. A
  // negative frame is turned away by KeysValid.
  if (!std::isfinite(f) || !KeysValid(m, b, int64_t(k0), int64_t(k1))) return false;
  *out = Between(m, b, int64_t(k0), int64_t(k1), float(double(f) - k0));
  return true;
}

// The local matrix of a bone from the current state, or false for the bind matrix.
bool SampleLocal(const ModelRecord* m, const ModelBone& b, const ModelPoseInput& in, D3DXMATRIX* local) {
  const ModelAnimState& cur = *in.current;
  Sample s;
  // A state blend takes precedence over a frame blend. Weight 0 gives the pose of blendFrom and
  // weight 1 that of the current state.
  if (cur.StateBlend && in.blendFrom) {
    Sample from;
    if (!SampleAt(m, b, cur.Frame, &s) || !SampleAt(m, b, in.blendFrom->Frame, &from)) return false;
    const float w = cur.StateBlendWeight;
    D3DXQUATERNION q;
    D3DXQuaternionSlerp(&q, &from.rotation, &s.rotation, w);
    s.rotation = q;
    s.translation = from.translation + (s.translation - from.translation) * w;
  } else if (cur.FrameBlend) {
    const float a = ClampFrame(cur.BlendFromFrame, m->FrameCount);
    const float c = ClampFrame(cur.BlendToFrame, m->FrameCount);
    if (!std::isfinite(a) || !std::isfinite(c)) return false;
    // Only whole keys take part: a blend from 12.7 to 20.2 uses keys 12 and 20, and BlendWeight
    // alone sets the mix.
    const int64_t ka = int64_t(a), kc = int64_t(c);  // truncation
    if (!KeysValid(m, b, ka, kc)) return false;
    s = Between(m, b, ka, kc, cur.BlendWeight);
  } else if (!SampleAt(m, b, cur.Frame, &s)) {
    return false;
  }
  // Fills the whole matrix, so the translation has to be written after it.
  D3DXMatrixRotationQuaternion(local, &s.rotation);
  local->_41 = s.translation.x;
  local->_42 = s.translation.y;
  local->_43 = s.translation.z;
  return true;
}

// The extra rotation of a special bone, applied as local = extra x local.
void ApplySpecialBone(ModelRecord* m, int bone, uint8_t kind, const ModelPoseInput& in, D3DXMATRIX* local) {
  D3DXMATRIX extra;
  switch (kind) {
    case 1:
      D3DXMatrixRotationX(&extra, in.HeadPitch);
      m->Pose.HeadBone = bone;
      break;
    case 10: D3DXMatrixRotationYawPitchRoll(&extra, in.AimYaw, in.AimPitch, in.AimRoll); break;
    case 11: D3DXMatrixRotationY(&extra, in.AimYaw); break;
    case 12: {
      // A zero axis has no direction to turn about, so the bone keeps its local matrix and
      // SpinePitch is skipped as well.
      if (in.SpineAxis[0] == 0 && in.SpineAxis[1] == 0 && in.SpineAxis[2] == 0) return;
      const D3DXVECTOR3 axisIn(in.SpineAxis[0], in.SpineAxis[1], in.SpineAxis[2]);
      D3DXVECTOR3 axis;
      // Carries the axis through the bone's local rotation. The final product is around x local x
      // pitch, so the pitch acts after the local matrix, on its translation too.
      D3DXVec3TransformNormal(&axis, &axisIn, local);
      D3DXMATRIX around, pitch, pitched;
      D3DXMatrixRotationAxis(&around, &axis, in.SpineAxisAngle);
      D3DXMatrixRotationX(&pitch, in.SpinePitch);
      D3DXMatrixMultiply(&pitched, local, &pitch);
      D3DXMatrixMultiply(local, &around, &pitched);
      return;
    }
    case 19: D3DXMatrixRotationYawPitchRoll(&extra, 0, in.AimPitch, 0); break;
    case 20: D3DXMatrixRotationYawPitchRoll(&extra, 0, in.AimYaw, 0); break;
    case 21: D3DXMatrixRotationYawPitchRoll(&extra, in.Spine3Yaw, in.Spine3Pitch, in.Spine3Roll); break;
    case 22: D3DXMatrixRotationYawPitchRoll(&extra, in.ExtraYaw, in.ExtraPitch, in.ExtraRoll); break;
    default: return;
  }
  const D3DXMATRIX l = *local;
  D3DXMatrixMultiply(local, &extra, &l);
}

// Weight 0.75 with speed 0.125 over 2 ticks reaches 1, which ends the blend and puts the state on
// frameOnEnd.
void AdvanceBlend(ModelAnimState* s, float frameOnEnd, float ticks) {
  if (!s || !s->FrameBlend) return;
  s->BlendWeight += s->BlendSpeed * ticks;
  if (s->BlendWeight >= 1.0f) {
    s->FrameBlend = 0;
    s->Frame = frameOnEnd;
  }
}

void AdvanceBlends(ModelPoseInput& in) {
  if (in.target) AdvanceBlend(in.target, in.target->BlendToFrame, in.FrameTicks);
  // When both pointers name one state it must advance once, or the blend would run at double
  // speed. Otherwise the current state finishes on the target's end frame.
  if (in.current && in.current != in.target)
    AdvanceBlend(in.current, in.target ? in.target->BlendToFrame : in.current->BlendToFrame, in.FrameTicks);
}

inline void Store(float* dst, const D3DXMATRIX& m) { std::memcpy(dst, &m, 64); }

}  // namespace

bool ComputeModelBonePose(ModelRecord* m, ModelPoseInput& in) {
  if (!m || m->BoneCount == 0 || m->Bones.size() < m->BoneCount) return false;
  // Either state can stand in for the other. This changes the caller's input structure, which
  // AdvanceBlends relies on later.
  if (!in.current) in.current = in.target;
  if (!in.target) in.target = in.current;
  if (!in.current) return false;
  const uint32_t bones = m->BoneCount;
  ModelPose& pose = m->Pose;
  pose.BoneWorldMatrices.resize(size_t(bones) * 16);
  pose.SkinMatrixArray.resize(size_t(bones) * 16);

  // The box starts inside out so that the first bone sets both ends. It encloses bone origins, not
  // vertices.
  for (int i = 0; i < 3; ++i) {
    pose.BoundsMin[i] = 1e8f;
    pose.BoundsMax[i] = -1e8f;
  }
  D3DXMATRIX yaw, root;
  D3DXMatrixRotationY(&yaw, in.ModelYaw + m->ModelYawOffset);
  D3DXMatrixMultiply(&root, reinterpret_cast<const D3DXMATRIX*>(m->ModelPreRotation), &yaw);
  const D3DXMATRIX attachment(in.AttachmentMatrix);

  // Short path for a single unattached bone at frame 0. Special-bone turns and hidden parts are
  // not applied here.
  if (bones == 1 && in.target->Frame == 0.0f && !in.AttachedToModel) {
    const ModelBone& b = m->Bones[0];
    // The local matrix is built once and reused; code that changes the bind matrix or keys must
    // clear BonePoseCached. The yaw is not cached, so the model can still turn.
    if (!m->BonePoseCached) {
      D3DXMATRIX local(b.bind);
      if (HasTrack(m, b) && KeysValid(m, b, 0, 0)) {
        const Sample s = Between(m, b, 0, 0, 0.0f);
        D3DXMatrixRotationQuaternion(&local, &s.rotation);
        local._41 = s.translation.x;
        local._42 = s.translation.y;
        local._43 = s.translation.z;
      }
      Store(pose.CachedLocal, local);
      m->BonePoseCached = 1;
    }
    D3DXMATRIX world, skin;
    D3DXMatrixMultiply(&world, reinterpret_cast<const D3DXMATRIX*>(pose.CachedLocal), &root);
    D3DXMatrixMultiply(&skin, reinterpret_cast<const D3DXMATRIX*>(b.skinOffset), &world);
    Store(pose.BoneWorldMatrices.data(), world);
    Store(pose.SkinMatrixArray.data(), skin);
    if (in.NewRenderer) return true;
    AdvanceBlends(in);
    return true;
  }

  // The bone order when it names every bone once, else index order.
  const bool orderUsable = m->BoneOrder.size() == bones;
  // Parents must come before their children, since each child reads the parent's world matrix
  // written earlier in this same pass.
  for (uint32_t i = 0; i < bones; ++i) {
    int32_t bi = orderUsable ? m->BoneOrder[i] : int32_t(i);
    if (bi < 0 || uint32_t(bi) >= bones) bi = int32_t(i);
    ModelBone& b = m->Bones[size_t(bi)];
    D3DXMATRIX local(b.bind);
    if (HasTrack(m, b)) {
      D3DXMATRIX sampled;
      if (SampleLocal(m, b, in, &sampled)) local = sampled;
    }
    ApplySpecialBone(m, bi, b.kind, in, &local);
    // Zero scale also clears the translation, so the bone shrinks to its parent's origin, and its
    // children collapse to the same point. Kind 1 tests HiddenParts[0], kind 9 HiddenParts[8].
    if (in.HidePartsByOwner && !in.ObjectDraw && b.kind >= 1 && b.kind <= 9 && in.HiddenParts[b.kind - 1])
      D3DXMatrixScaling(&local, 0, 0, 0);
    if (in.HidePartsByOwner || in.ObjectDraw == 1) std::memcpy(&b.record[408], &local, 64);
    D3DXMATRIX world;
    const int32_t parent = b.parent;
    // The first bone walked is treated as a root whatever its parent says, because no world matrix
    // has been written yet in this pass.
    if (i == 0 || parent < 0 || uint32_t(parent) >= bones)
      D3DXMatrixMultiply(&world, &local, &root);
    else
      D3DXMatrixMultiply(&world, &local,
                         reinterpret_cast<const D3DXMATRIX*>(&pose.BoneWorldMatrices[size_t(parent) * 16]));
    for (int k = 0; k < 3; ++k) {
      const float t = (&world._41)[k];
      if (t < pose.BoundsMin[k]) pose.BoundsMin[k] = t;
      if (t > pose.BoundsMax[k]) pose.BoundsMax[k] = t;
    }
    D3DXMATRIX skin;
    D3DXMatrixMultiply(&skin, reinterpret_cast<const D3DXMATRIX*>(b.skinOffset), &world);
    // Only the skin matrix gets the attachment here. Were it put into the world matrix now,
    // children would inherit it and then have it applied a second time.
    if (in.AttachedToModel) {
      const D3DXMATRIX s = skin;
      D3DXMatrixMultiply(&skin, &s, &attachment);
    }
    Store(&pose.SkinMatrixArray[size_t(bi) * 16], skin);
    Store(&pose.BoneWorldMatrices[size_t(bi) * 16], world);
  }
  // With every child computed, the world matrices can take the attachment. The bounds were
  // gathered before it and do not include it.
  if (in.AttachedToModel) {
    for (uint32_t b = 0; b < bones; ++b) {
      D3DXMATRIX* w = reinterpret_cast<D3DXMATRIX*>(&pose.BoneWorldMatrices[size_t(b) * 16]);
      const D3DXMATRIX c = *w;
      D3DXMatrixMultiply(w, &c, &attachment);
    }
  }
  // Runs last, so the pose just built uses the blend weights from before this step.
  AdvanceBlends(in);
  return true;
}

void SkinVerticesPlain(const ModelRecord* model, float* out, const float* matrices, bool tangentFrame) {
  SkinPlain(model, out, matrices, tangentFrame);
}

void SkinVerticesVector(const ModelRecord* model, float* out, const float* matrices, bool tangentFrame) {
#ifdef ENGINE_SKIN_SSE
  SkinVector(model, out, matrices, tangentFrame);
#else
  SkinPlain(model, out, matrices, tangentFrame);
#endif
}

void SelectSkinningRoutines(bool forcePlain) {
#ifdef ENGINE_SKIN_SSE
  g_skin = forcePlain ? SkinPlain : SkinVector;
#else
  (void)forcePlain;
  g_skin = SkinPlain;
#endif
}

void SkinModelVertices(const ModelRecord* model, float* out, const float* matrices) {
  g_skin(model, out, matrices, false);
}

void SkinModelVerticesTangent(const ModelRecord* model, float* out, const float* matrices) {
  g_skin(model, out, matrices, true);
}

// The checked entry point: sizes, matrices and buffer are verified before the unchecked loops run.
// Models with fewer than two bones are refused.
bool SkinModelVertices(int32_t index) {
  const ModelRecord* m = GetModel(index);
  if (!m || m->BoneCount < 2 || m->VertexCount == 0) return false;
  const bool tangentFrame = m->SoftwareSkinStride == 64;
  // Vertex lists may name every slot of the model, not only the first
  // VertexCount: the arrays and the buffer must cover them all.
  const size_t n = std::max<size_t>(m->VertexCount, m->VertexSlots);
  if (m->Positions.size() < n * 4 || m->Normals.size() < n * 4 ||
      (tangentFrame && (m->Tangents.size() < n * 4 || m->Binormals.size() < n * 4)))
    return false;
  if (m->Pose.SkinMatrixArray.size() < size_t(m->BoneCount) * 16) return false;
  const uint32_t stride = tangentFrame ? 64 : 32;
  // Computed in 64 bits so that a huge slot count cannot wrap and pass the size test. 100 slots
  // with tangents need 6400 bytes.
  const uint64_t bytes = uint64_t(n) * stride;
  if (!SoftwareSkinBuffer || bytes > SoftwareSkinBufferSize) return false;
  void* data = nullptr;
  // No discard flag is given, so slots the skinning skips keep their earlier contents.
  if (FAILED(SoftwareSkinBuffer->Lock(0, UINT(bytes), &data, 0)) || !data) return false;
  g_skin(m, static_cast<float*>(data), m->Pose.SkinMatrixArray.data(), tangentFrame);
  SoftwareSkinBuffer->Unlock();
  return true;
}
