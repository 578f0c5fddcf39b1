/*
 * Turns a clip's tracks into bone matrices for one entity and works out how far the root moved.
 * Bind sizes the bones and SetRange then limits the frames; an advance samples rotation and
 * position into the bones, BlendFrom can mix in another pose at that point, and
 * UpdateWorldMatrices multiplies the result through the parent chain. ApplyEntityTransform and
 * ToLocalSpace carry those world matrices into and out of the entity's place in the world. The
 * bones' computed and driven flags steer each rebuild, so stale flags mean stale matrices. Bounds
 * and look-at work from finished world matrices.
 */
#include "persons/animation/SkeletonAnimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "persons/animation/AnimationClip.h"
#include "persons/animation/AnimationOwner.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"

namespace {

constexpr float kFrameEpsilon = 1.1920929e-7f;  // 2^-23
constexpr float kMaxRootTurn = 2.9670599f;      // 170 degrees
constexpr float kLookAtLimit = 1.2217305f;      // 70 degrees
constexpr size_t kBonePhysicsSize = 188;
// Steps of a tenth of a frame that AdvanceInSteps takes at most.
constexpr int kMaxDistanceSteps = 100000;

// With row vectors the translation belongs in the fourth row, so the rotation must be written
// first: it fills the whole matrix.
void AffineMatrix(D3DXMATRIX* out, const D3DXQUATERNION& q, const D3DXVECTOR3& p) {
  D3DXMatrixRotationQuaternion(out, &q);
  out->_41 = p.x;
  out->_42 = p.y;
  out->_43 = p.z;
}

D3DXMATRIX Inverse(const D3DXMATRIX& m) {
  D3DXMATRIX out;
  // A matrix without an inverse yields the identity, so callers can multiply the result without a
  // check.
  if (!D3DXMatrixInverse(&out, nullptr, &m)) D3DXMatrixIdentity(&out);
  return out;
}

float QuaternionAngle(const D3DXQUATERNION& q) {
  // q and -q are the same rotation, so the sign of w is dropped and the angle lies between 0 and
  // 180 degrees. The cap at 1 keeps rounding from pushing acos out of its domain. A w of 0.5 gives
  // 120 degrees.
  const float w = std::min(1.0f, std::fabs(q.w));
  return 2.0f * std::acos(w);
}

}  // namespace

D3DXMATRIX* MatrixMultiplyTemp(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  thread_local D3DXMATRIX ring[16];
  thread_local unsigned slot = 0;
  slot = (slot + 1) & 15;
  D3DXMatrixMultiply(&ring[slot], &a, &b);
  return &ring[slot];
}

void DecomposeMatrix(const D3DXMATRIX& m, D3DXQUATERNION* rotation, D3DXVECTOR3* position) {
  D3DXVECTOR3 scale;
  // A non-zero result means the matrix could not be decomposed; the translation row is still
  // usable then, so only the rotation falls back to the identity.
  if (D3DXMatrixDecompose(&scale, rotation, position, &m) != 0) {
    D3DXQuaternionIdentity(rotation);
    *position = D3DXVECTOR3(m._41, m._42, m._43);
  }
}

D3DXQUATERNION QuaternionRotationArc(const D3DXVECTOR3& fromIn, const D3DXVECTOR3& toIn) {
  D3DXVECTOR3 from, to;
  D3DXVec3Normalize(&from, &fromIn);
  D3DXVec3Normalize(&to, &toIn);
  const float d = D3DXVec3Dot(&from, &to);
  D3DXQUATERNION q;
  // For opposite directions the cross product vanishes and gives no axis. Any perpendicular axis
  // serves for a half turn: X cross from, or Y cross from when from lies along X.
  if (d < -0.999999f) {
    D3DXVECTOR3 axis, unitX(1, 0, 0), unitY(0, 1, 0);
    D3DXVec3Cross(&axis, &unitX, &from);
    if (D3DXVec3Length(&axis) < kFrameEpsilon) D3DXVec3Cross(&axis, &unitY, &from);
    D3DXVec3Normalize(&axis, &axis);
    const float s = std::sin(1.5707964f), c = std::cos(1.5707964f);
    return D3DXQUATERNION(axis.x * s, axis.y * s, axis.z * s, c);
  }
  // c is twice the cosine of half the angle, which makes cross / c the sine part and c / 2 the
  // cosine part without any trigonometry. Turning X into Y has d = 0 and c = 1.414, giving (0, 0,
  // 0.707, 0.707), 90 degrees about Z.
  const float c = std::sqrt((1.0f + d) * 2.0f);
  D3DXVECTOR3 cross;
  D3DXVec3Cross(&cross, &from, &to);
  q = D3DXQUATERNION(cross.x / c, cross.y / c, cross.z / c, c / 2.0f);
  D3DXQuaternionNormalize(&q, &q);
  return q;
}

// --- AnimationBone --------------------------------------------------------

AnimationBone::AnimationBone() {
  D3DXMatrixIdentity(&local);
  D3DXMatrixIdentity(&world);
}

void AnimationBone::UpdateWorldMatrix(SkeletonAnimator& animator, const D3DXVECTOR3& scale,
                                      const PersonModelInstance* instance) {
  // A bone may already have been built on behalf of one of its children; the flag makes each
  // matrix cost one build per pass.
  if (computed) return;
  // Marked first, so that a parent chain that loops back ends here.
  computed = true;
  // A driven bone keeps the world matrix it was given, and its children are still hung from that
  // matrix.
  if (driven) return;
  AffineMatrix(&local, rotation, position);
  D3DXMATRIX scaled;
  D3DXMatrixScaling(&scaled, scale.x, scale.y, scale.z);
  D3DXMatrixMultiply(&scaled, &scaled, &local);
  AnimationBone* p = animator.GetBone(parent);
  if (p && p != this) {
    if (!p->computed) {
      // The parent is finished here and skipped when its own turn comes, so its scale has to be
      // found now or it would be lost. Children inherit it through the parent's world matrix.
      D3DXVECTOR3 parentScale(1, 1, 1);
      if (instance && instance->ScaledBone == parent)
        parentScale = D3DXVECTOR3(instance->BoneScale[0], instance->BoneScale[1], instance->BoneScale[2]);
      p->UpdateWorldMatrix(animator, parentScale, instance);
    }
    D3DXMatrixMultiply(&world, &scaled, &p->world);
  } else {
    world = scaled;
  }
}

// --- SkeletonAnimator -----------------------------------------------------

void SkeletonAnimator::Bind(AnimationOwner* entity, const AnimationClip* newClip) {
  const ModelRecord* model = entity ? entity->Model() : nullptr;
  // Everything is checked before the first change, so a refused Bind leaves the earlier binding
  // whole.
  if (!model || model->BoneCount == 0 || model->Bones.size() < model->BoneCount || !newClip) return;
  const int count = int(model->BoneCount);
  bones.assign(size_t(count), AnimationBone());
  // A new map is built instead of editing the old one, because copies of this animator may still
  // share that.
  auto names = std::make_shared<BoneNameMap>();
  rootBone = -1;
  rootTrack = -1;
  for (int i = 0; i < count; ++i) {
    const ModelBone& mb = model->Bones[size_t(i)];
    AnimationBone& b = bones[size_t(i)];
    const std::string name(mb.name, strnlen(mb.name, sizeof mb.name));
    b.track = newClip->FindTrack(name);
    b.parent = (mb.parent >= 0 && mb.parent < count) ? mb.parent : -1;
    (*names)[name] = i;
    // The root is detached from its parent only when the clip animates it; otherwise it stays an
    // ordinary bone and rootTrack remains -1.
    if (name == "tag_origin" && b.track >= 0) {
      rootTrack = b.track;
      rootBone = i;
      b.parent = -1;
    }
  }
  boneNames = std::move(names);
  boneCount = count;
  owner = entity;
  clip = newClip;
}

// Call this after Bind, since the clip's length limits the range; without a clip the length counts
// as 0. A start or end of -1 means the clip's own limit. For loopFrame, -1 stops at the end, -2
// holds the end frame, and other values are the frame to return to. On a 40-frame clip, 10, 100,
// -2 becomes start 10, end 40, loopTo 40. The loop frame comes last because it is compared with
// the final end.
void SkeletonAnimator::SetRange(int startFrame, int endFrame, int loopFrame, float newSpeed, float newBlendTime) {
  speed = newSpeed;
  start = startFrame;
  end = endFrame;
  loopTo = loopFrame;
  blendTime = newBlendTime;
  const int frames = clip ? clip->FrameCount() : 0;
  if (end == -1) end = frames;
  if (start == -1) start = 0;
  if (start > end) start = end;
  if (start < 0) start = 0;
  if (end > frames) end = frames;
  if (loopTo == -1) {
  } else if (loopTo == -2) {
    loopTo = end;
  } else if (loopTo < 0) {
    loopTo = 0;
  } else if (loopTo > end) {
    loopTo = end;
  }
}

void SkeletonAnimator::SetFrame(float frame) {
  // Equal frames make the jump itself count as no root travel.
  currentFrame = previousFrame = frame;
  rootDisplacement = D3DXVECTOR3(0, 0, 0);
  rootTurn = 0.0f;
  finished = false;
}

void SkeletonAnimator::Rewind() { SetFrame(float(start)); }

// Unlike SetFrame, this leaves the finished flag and the last root motion as they are.
void SkeletonAnimator::SetFrames(float current, float previous) {
  currentFrame = current;
  previousFrame = previous;
}

bool SkeletonAnimator::ApplyEndRule() {
  const float e = float(end);
  if (!(currentFrame > e)) return true;
  // The frame is pinned at the end, so later forward steps are pinned again and yield no root
  // motion. Holding the end frame, below, pins it too but never sets finished.
  if (loopTo == -1) {
    currentFrame = e - kFrameEpsilon;
    finished = true;
    return false;
  }
  if (loopTo == end) {
    currentFrame = e;
    return true;
  }
  // Wrapping needs loopTo below end: with a span of zero the loop below would never finish. For
  // loopTo 10 and end 30, frame 53 goes to 33 and then to 13, keeping the overshoot.
  const float span = e - float(loopTo);
  // A huge step would take as many subtractions; one remainder does the same.
  if ((currentFrame - e) / span > 64.0f) currentFrame = e - span + std::fmod(currentFrame - e, span);
  while (currentFrame > e) currentFrame = currentFrame - e + float(loopTo);
  return true;
}

// Gives the current root matrix relative to the previous one, so the travel is expressed in the
// root's previous orientation. The caller must have checked that a clip is bound.
void SkeletonAnimator::RootDelta(D3DXMATRIX* delta) const {
  D3DXMATRIX mc, mp;
  clip->TrackMatrix(rootTrack, currentFrame, &mc);
  clip->TrackMatrix(rootTrack, previousFrame, &mp);
  // A frame that went backwards is taken as a wrap, and the travel is joined from two pieces. With
  // loopTo 10, end 30, previous 28 and current 13, it is 28 to 30 plus 10 to 13, five frames
  // forward instead of fifteen back.
  if (previousFrame > currentFrame) {
    D3DXMATRIX mw, me;
    clip->TrackMatrix(rootTrack, float(loopTo == -1 ? start : loopTo), &mw);
    clip->TrackMatrix(rootTrack, float(end), &me);
    const D3DXMATRIX* first = MatrixMultiplyTemp(mc, Inverse(mw));
    const D3DXMATRIX* second = MatrixMultiplyTemp(me, Inverse(mp));
    D3DXMatrixMultiply(delta, first, second);
  } else {
    const D3DXMATRIX inv = Inverse(mp);
    D3DXMatrixMultiply(delta, &mc, &inv);
  }
}

void SkeletonAnimator::Advance(float step) {
  if (!clip) return;
  if (!paused) {
    previousFrame = currentFrame;
    // The step is in seconds and clips run at 30 frames a second: a step of 0.1 at speed 1 moves 3
    // frames.
    currentFrame = currentFrame + speed * step * 30.0f;
  }
  // This runs for a paused clip too, because a frame moved from outside can also lie past the end.
  ApplyEndRule();
  SampleBones(currentFrame);
  // A paused clip stands still: its frames are moved by whoever paused it
  // (a walk follows the distance covered), so the last step's span between
  // the previous and the current frame is no motion of this step. Reporting
  // it again would carry a person on at walking speed for as long as the
  // clip stays paused (through walls, once nothing moves it any more).
  if (paused) {
    rootDisplacement = D3DXVECTOR3(0, 0, 0);
    rootTurn = 0.0f;
    return;
  }
  D3DXMATRIX delta;
  RootDelta(&delta);
  rootDisplacement = D3DXVECTOR3(delta._41, delta._42, delta._43);
  // The x axis turned by the delta's rotation: its first row.
  rootTurn = -std::atan2(delta._13, delta._11);
  // Near a half turn, rounding alone decides whether atan2 gives plus or minus 180 degrees, so
  // such a turn is dropped.
  if (std::fabs(rootTurn) > kMaxRootTurn) rootTurn = 0.0f;
}

void SkeletonAnimator::AdvanceInSteps(float distance) {
  if (!clip) return;
  const float remembered = currentFrame;
  float remaining = distance;
  // Each pass spends the root's horizontal travel over a tenth of a frame. If that is 0.2 units, a
  // distance of 0.5 leaves 0.3, then 0.1, and the third pass ends the loop; the frame has moved
  // 0.3 and the last tenth is not split.
  for (int steps = 0; remaining > 0.0f && steps < kMaxDistanceSteps; ++steps) {
    previousFrame = currentFrame;
    currentFrame += 0.1f;
    if (!ApplyEndRule()) return;
    D3DXMATRIX delta;
    RootDelta(&delta);
    const float travelled = std::sqrt(delta._41 * delta._41 + delta._43 * delta._43);
    // A root that does not move (no root track, a held end frame) would
    // otherwise keep this loop going for ever.
    if (!(travelled > 0.0f) || !(remaining > travelled)) break;
    remaining -= travelled;
  }
  SampleBones(currentFrame);
  UpdateWorldMatrices();
  // The frame pair now spans the whole move rather than its last tenth.
  previousFrame = remembered;
}

// Only rotation and position change here; the matrices keep the old pose until UpdateWorldMatrices
// runs.
void SkeletonAnimator::SampleBones(float frame) {
  if (!clip) return;
  for (AnimationBone& b : bones) clip->SampleTrack(b.track, frame, &b.position, &b.rotation);
}

void SkeletonAnimator::ResetBoneFlags() {
  for (AnimationBone& b : bones) b.computed = b.driven = false;
}

void SkeletonAnimator::UpdateWorldMatrices() {
  // This clears driven as well, so world matrices written from outside before this call are
  // rebuilt from the bones' rotation and position.
  ResetBoneFlags();
  const PersonRecord* person = owner ? owner->Person() : nullptr;
  const PersonModelInstance* instance = person ? person->ModelInstance : nullptr;
  const int scaled = instance ? instance->ScaledBone : -1;
  const D3DXVECTOR3 one(1, 1, 1);
  // The index order need not put parents first, since each bone builds its missing parent itself.
  for (int i = 0; i < int(bones.size()); ++i) {
    if (i == scaled)
      bones[size_t(i)].UpdateWorldMatrix(
          *this, D3DXVECTOR3(instance->BoneScale[0], instance->BoneScale[1], instance->BoneScale[2]), instance);
    else
      bones[size_t(i)].UpdateWorldMatrix(*this, one, instance);
  }
  poseValid = true;
}

// Turns the pose about the entity's origin and then moves it into place. It multiplies onto the
// existing world matrices, so run it once per UpdateWorldMatrices; a second call would apply the
// placement twice.
void SkeletonAnimator::ApplyEntityTransform() {
  if (!owner) return;
  D3DXMATRIX rot, move, m;
  D3DXMatrixRotationY(&rot, owner->heading);
  D3DXMatrixTranslation(&move, owner->position[0], owner->position[1], owner->position[2]);
  D3DXMatrixMultiply(&m, &rot, &move);
  for (AnimationBone& b : bones) D3DXMatrixMultiply(&b.world, &b.world, &m);
}

// With the entity's position and heading this undoes ApplyEntityTransform. It then recovers each
// bone's rotation and position from the world matrices, so a pose written there can be blended or
// rebuilt.
void SkeletonAnimator::ToLocalSpace(const D3DXVECTOR3& point, float yaw) {
  D3DXMATRIX rot, move, m;
  D3DXMatrixRotationY(&rot, yaw);
  D3DXMatrixTranslation(&move, point.x, point.y, point.z);
  D3DXMatrixMultiply(&m, &rot, &move);
  const D3DXMATRIX inv = Inverse(m);
  for (AnimationBone& b : bones) D3DXMatrixMultiply(&b.world, &b.world, &inv);
  // This needs a second pass, because a child and its parent must be in the same space before one
  // is divided by the other. An unrotated parent at x 2 and child at x 5 give the child position
  // 3.
  for (AnimationBone& b : bones) {
    const AnimationBone* p = GetBone(b.parent);
    if (p && p != &b)
      DecomposeMatrix(*MatrixMultiplyTemp(b.world, Inverse(p->world)), &b.rotation, &b.position);
    else
      DecomposeMatrix(b.world, &b.rotation, &b.position);
  }
}

// Weight 0 keeps this pose and 1 takes the other; 0.25 between positions 0 and 8 gives 2. Bones
// are paired by index, so both animators need the same skeleton, and surplus bones keep their
// pose. Call it between sampling and UpdateWorldMatrices, which turns the mix into matrices.
void SkeletonAnimator::BlendFrom(const SkeletonAnimator& other, float weight) {
  if (!other.poseValid) return;
  ResetBoneFlags();
  const float w = std::min(1.0f, std::max(0.0f, weight));
  const size_t n = std::min(bones.size(), other.bones.size());
  for (size_t i = 0; i < n; ++i) {
    AnimationBone& b = bones[i];
    const AnimationBone& o = other.bones[i];
    b.position = b.position * (1.0f - w) + o.position * w;
    D3DXQuaternionSlerp(&b.rotation, &b.rotation, &o.rotation, w);
  }
}

void SkeletonAnimator::LoadBindPose(AnimationOwner* entity) {
  if (bones.empty() || !clip || !entity) return;
  const PersonRecord* person = entity->Person();
  if (!person) return;
  int modelIndex = person->modelIndex;
  // Level 0 uses the person's main model, and a level outside the table falls back to it.
  if (person->CurrentLod > 0 && person->CurrentLod < kPersonLodSlots) modelIndex = person->LodModels[person->CurrentLod];
  const ModelRecord* model = GetModel(modelIndex);
  if (!model) return;
  const size_t n = std::min(bones.size(), model->Bones.size());
  for (size_t i = 0; i < n; ++i) {
    AnimationBone& b = bones[i];
    if (b.driven) continue;
    b.local = D3DXMATRIX(model->Bones[i].bind);
    // UpdateWorldMatrices rebuilds local from rotation and position, so the bind pose has to be
    // stored in those to survive.
    DecomposeMatrix(b.local, &b.rotation, &b.position);
  }
}

void SkeletonAnimator::ComputeBounds(float outMin[3], float outMax[3], const ModelRecord* model) const {
  BoneBounds box;
  // The box lies in whatever space the world matrices are in at the time of the call.
  for (size_t i = 0; i < bones.size(); ++i) box.Add(bones[i].world, i, model);
  box.Finish(outMin, outMax);
}

// --- BoneBounds -----------------------------------------------------------

BoneBounds::BoneBounds() {
  for (int k = 0; k < 3; ++k) {
    // The box starts inside out, so the first bone added replaces both limits.
    lo[k] = std::numeric_limits<float>::max();
    hi[k] = -std::numeric_limits<float>::max();
  }
}

void BoneBounds::Add(const D3DXMATRIX& world, size_t bone, const ModelRecord* model) {
  const float p[3] = {world._41, world._42, world._43};
  float half[3] = {0, 0, 0};
  // Each bone has a 188-byte record with three half extents at byte 28, so bone 1 reads from byte
  // 216. A bone without a complete record counts as a point.
  if (model && (bone + 1) * kBonePhysicsSize <= model->BonePhysics.size())
    std::memcpy(half, &model->BonePhysics[bone * kBonePhysicsSize + 28], 12);
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::min(lo[k], p[k] - half[k]);
    hi[k] = std::max(hi[k], p[k] + half[k]);
  }
  empty = false;
}

void BoneBounds::Finish(float outMin[3], float outMax[3]) const {
  for (int k = 0; k < 3; ++k) {
    // A single origin at x 5 with half extent 2 gives -27 to 37.
    outMin[k] = (empty ? 0.0f : lo[k]) - 30.0f;
    outMax[k] = (empty ? 0.0f : hi[k]) + 30.0f;
  }
}

float SkeletonAnimator::GetClipSpeed() const {
  if (!clip) return 0.0f;
  D3DXMATRIX me, ms;
  clip->TrackMatrix(rootTrack, float(end), &me);
  clip->TrackMatrix(rootTrack, float(start), &ms);
  const D3DXMATRIX* d = MatrixMultiplyTemp(me, Inverse(ms));
  const float length = std::sqrt(d->_41 * d->_41 + d->_43 * d->_43);
  // For example, 60 units of travel at speed 1 with a FrameCount of 29 give 60 * 30 / 30 = 60
  // units a second.
  return length * speed * 30.0f / float(clip->FrameCount() + 1);
}

AnimationBone* SkeletonAnimator::GetBone(int index) {
  // Parent -1 and unknown names both end here as null, so callers can pass an index on unchecked
  // but must test the result.
  if (index < 0 || index >= int(bones.size()) || !clip) return nullptr;
  return &bones[size_t(index)];
}

const AnimationBone* SkeletonAnimator::GetBone(int index) const {
  return const_cast<SkeletonAnimator*>(this)->GetBone(index);
}

int SkeletonAnimator::GetBoneIndex(const std::string& name) const {
  if (!boneNames) return -1;
  // This lookup is case-sensitive, unlike FindBoneIndex.
  auto it = boneNames->find(name);
  return it == boneNames->end() ? -1 : it->second;
}

AnimationBone* SkeletonAnimator::GetBoneByName(const std::string& name) { return GetBone(GetBoneIndex(name)); }

// Copies all fields except the bones, which CopyTo adds; a new field must be added here or copies
// will lack it.
void SkeletonAnimator::Assign(const SkeletonAnimator& s) {
  paused = s.paused;
  poseValid = s.poseValid;
  owner = s.owner;
  clip = s.clip;
  loopTo = s.loopTo;
  start = s.start;
  end = s.end;
  blendTime = s.blendTime;
  speed = s.speed;
  boneCount = s.boneCount;
  rootBone = s.rootBone;
  rootTrack = s.rootTrack;
  rootDisplacement = s.rootDisplacement;
  rootTurn = s.rootTurn;
  boneNames = s.boneNames;
  currentFrame = s.currentFrame;
  previousFrame = s.previousFrame;
  finished = s.finished;
  clipName = s.clipName;
}

void SkeletonAnimator::CopyTo(SkeletonAnimator& target) const {
  if (&target == this) return;
  target.Assign(*this);
  // Same-sized arrays are copied in place: no allocation per step.
  if (target.bones.size() != bones.size()) target.bones.resize(bones.size());
  std::copy(bones.begin(), bones.end(), target.bones.begin());
}

// --- BoneLookAt -----------------------------------------------------------

BoneLookAt::BoneLookAt() { D3DXMatrixIdentity(&reference); }

void BoneLookAt::SetTarget(const D3DXVECTOR3& point) {
  target = point;
  hasTarget = true;
}

// The old point stays stored but unused; Update then aims straight ahead, which eases the held
// turn back to none.
void BoneLookAt::ClearTarget() { hasTarget = false; }

bool BoneLookAt::Update() {
  D3DXVECTOR3 aim;
  const D3DXVECTOR3 ahead(100, 0, 0);
  if (hasTarget)
    aim = target;
  else
    D3DXVec3TransformCoord(&aim, &ahead, &reference);
  // In the bone's own space forward is the x axis, so the needed turn is the arc from x to the
  // aim. The user must write reference before each call.
  const D3DXMATRIX inv = Inverse(reference);
  D3DXVECTOR3 dir;
  D3DXVec3TransformCoord(&dir, &aim, &inv);
  D3DXVec3Normalize(&dir, &dir);
  const D3DXQUATERNION q = QuaternionRotationArc(D3DXVECTOR3(1, 0, 0), dir);
  // A target 90 degrees to the side is refused, and lookPoint also keeps its last value.
  if (QuaternionAngle(q) > kLookAtLimit) return false;
  // Each call closes a tenth of the remaining angle: 50 degrees off becomes 45, then 40.5. The
  // pace therefore depends on the number of calls, not on time.
  D3DXQuaternionSlerp(&held, &held, &q, 0.1f);
  D3DXQuaternionNormalize(&held, &held);
  D3DXMATRIX r;
  D3DXMatrixRotationQuaternion(&r, &held);
  // The held turn comes first, in bone space, and the reference then carries the point 100 units
  // ahead into the world.
  D3DXVec3TransformCoord(&lookPoint, &ahead, MatrixMultiplyTemp(r, reference));
  return true;
}
