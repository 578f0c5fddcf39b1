/*
 * Produces an entity's pose from its animations and hands it to the model instance. Play binds a
 * clip to a new current track and may keep a copy of the last finished pose to blend from. Update
 * advances the current track, turns spine and head, blends, and copies the result into the front
 * track, with the previous result kept in the back one. ApplyToInstance publishes from the front
 * track only, so it shows what the last Update finished. TakeRagdollPose fills the current track
 * from physics bodies instead, and the next Update passes that pose on. Each completed Update also
 * saves the track states from which Restore rebuilds the tracks.
 */
#include "persons/animation/BasicBlender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/StepTime.h"
#include "base/log/LogMgr.h"
#include "core/ConsoleVars.h"
#include "base/math/MathUtil.h"
#include "persons/animation/AnimationClip.h"
#include "persons/animation/AnimationMapping.h"
#include "persons/animation/AnimationOwner.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "persons/PersonsHooks.h"

// The order is that of the rows in m_keyBones, so moving a name moves its stored position.
const char* const kKeyBoneNames[kKeyBoneCount] = {
    "Bip01 R Hand", "Bip01 L Hand", "Bip01 Head", "Bip01 R Forearm", "Bip01 L Forearm",
    "Bip01 R Foot", "Bip01 L Foot", "Bip01",      "Bip01 Spine",     "Bip01 Spine1"};

namespace {

// Each pair is a twist bone and the bone whose world matrix it takes over in TakeRagdollPose.
const char* const kTwistNames[4][2] = {{"Bip01 L ForeTwist", "Bip01 L Forearm"},
                                       {"Bip01 R ForeTwist", "Bip01 R Forearm"},
                                       {"Bip01 RUpArmTwist", "Bip01 R UpperArm"},
                                       {"Bip01 LUpArmTwist", "Bip01 L UpperArm"}};
const char* const kSpineBone = "Bip01 Spine1";
const char* const kHeadBone = "Bip01 Head";
constexpr float kHalfPi = 1.5707964f;
constexpr float kSpineYawLimit = 1.0471976f;    // 60 degrees
constexpr float kSpinePitchLimit = 0.5235988f;  // 30 degrees
constexpr float kHeadYawMin = -0.61086524f;     // -35 degrees
constexpr float kHeadYawMax = 1.5707964f;       // 90 degrees

D3DXMATRIX Inverse(const D3DXMATRIX& m) {
  D3DXMATRIX out;
  // A matrix that cannot be inverted gives the identity, so callers never read an unset result.
  if (!D3DXMatrixInverse(&out, nullptr, &m)) D3DXMatrixIdentity(&out);
  return out;
}

// Rotation about y by -pi/2 followed by the bone's world matrix.
D3DXMATRIX LookReference(const D3DXMATRIX& world) {
  D3DXMATRIX r, out;
  D3DXMatrixRotationY(&r, -kHalfPi);
  D3DXMatrixMultiply(&out, &r, &world);
  return out;
}

void MissingAnimation(const std::string& name, const AnimationOwner* owner) {
  LogWrite(3, LogFormat("Missing animation ( %s | %s )", name.c_str(), owner ? owner->typeName.c_str() : ""),
           ".\\Entity\\Ability\\Animation\\BasicBlender", __LINE__);
}

}  // namespace

BasicBlender::BasicBlender(AnimationOwner* owner) : m_owner(owner) {}

BasicBlender::~BasicBlender() = default;

// Needed after each change to a track's bones, so that the world matrices read next match the new
// pose.
void BasicBlender::RefreshTrack(SkeletonAnimator& track) {
  track.UpdateWorldMatrices();
  track.ApplyEntityTransform();
}

// A null entry or a clip that cannot be had leaves the current track playing as it was.
void BasicBlender::Play(const AnimationMappingEntry* entry) {
  if (!entry || !m_owner) return;
  AnimationHolder::Slot* slot = GetAnimationHolder()->GetClip(m_owner, entry->name, true);
  if (!slot) {
    MissingAnimation(entry->name, m_owner);
    return;
  }
  const AnimationClip* clip = slot->clip.get();
  if (m_front && entry->blendEnable) {
    // A pose that is not valid, or a finished run of the same clip, is replaced at once without a
    // blend.
    if (!m_front->poseValid || (m_front->clip == clip && m_front->finished)) {
      m_current.reset();
      m_blendFrom.reset();
    } else {
      if (!m_blendFrom) m_blendFrom = std::make_unique<SkeletonAnimator>();
      // The blend starts from the front track, which already holds the look-at turns and any blend
      // in progress, so interrupting a blend does not make the pose jump.
      m_front->CopyTo(*m_blendFrom);
      m_blendRemaining = m_front->blendTime;
    }
  }
  m_current = std::make_unique<SkeletonAnimator>();
  m_current->clipName = entry->name;
  m_current->Bind(m_owner, clip);
  m_current->SetRange(entry->start, entry->end, entry->loopTo, entry->speed, entry->blendTime);
  m_current->Rewind();
  // A step of zero and a refresh pose the new track without letting time pass, so it can be read
  // before the next Update.
  m_current->Advance(0.0f);
  RefreshTrack(*m_current);
  // The owner holds a plain pointer to the current track, so it must be set again whenever that
  // track is replaced.
  m_owner->animator = m_current.get();
}

void BasicBlender::DropBlendTrack() {
  m_blendFrom.reset();
  m_blendRemaining = 0.0f;
}

// Creates on demand what the other methods rely on. With nothing playing it asks the stay chooser
// for an entry; false means there is no owner or still no track. Front and back begin as copies of
// the current track, so Update has two buffers to swap.
bool BasicBlender::EnsureTracks() {
  if (!m_owner) return false;
  if (!m_current) {
    Play(m_stayChooser ? m_stayChooser() : nullptr);
    if (!m_current) return false;
    m_current->Advance(0.0f);
    RefreshTrack(*m_current);
  }
  if (!m_front) {
    m_front = std::make_unique<SkeletonAnimator>();
    m_current->CopyTo(*m_front);
  }
  if (!m_back) {
    m_back = std::make_unique<SkeletonAnimator>();
    m_current->CopyTo(*m_back);
  }
  // The indices are looked up once and kept, which relies on the bone order staying the same for
  // every clip this blender plays.
  if (!m_twistDone) {
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 2; ++k) m_twist[i][k] = m_current->GetBoneIndex(kTwistNames[i][k]);
    m_twistDone = true;
  }
  return true;
}

void BasicBlender::SpineLookAt() {
  if (!m_owner->playing || !m_owner->playing->spineLookAt) return;
  AnimationBone* spine = m_current->GetBoneByName(kSpineBone);
  if (!spine) return;
  spineLookAt.reference = LookReference(spine->world);
  D3DXVECTOR3 aim(0, 0, 0);
  bool hasAim = true;
  // A perceived target comes before the player; with neither, the look-at runs without a target.
  if (m_owner->hasTarget)
    aim = D3DXVECTOR3(m_owner->targetPosition);
  else if (m_owner->hasPlayer)
    aim = D3DXVECTOR3(m_owner->playerPosition);
  else
    hasAim = false;
  if (hasAim) {
    // Aims 120 units above the position, so a target standing at height 0 is looked at at height
    // 120.
    aim.y += 120.0f;
    spineLookAt.SetTarget(aim);
  } else {
    spineLookAt.ClearTarget();
  }
  // If the update fails it is repeated without a target, so the look point used below does not
  // come from the failed run.
  if (!spineLookAt.Update()) {
    spineLookAt.ClearTarget();
    spineLookAt.Update();
  }
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  ApplyBoneLookAt(spineLookAt.lookPoint, 1.0f, kSpineBone, true, m);
}

// Has to run after SpineLookAt, because the head's world matrix must already include the spine's
// turn.
void BasicBlender::HeadLookAt() {
  AnimationBone* head = m_current->GetBoneByName(kHeadBone);
  if (!head) return;
  headLookAt.reference = LookReference(head->world);
  if (!headLookAt.Update()) {
    headLookAt.ClearTarget();
    headLookAt.Update();
  }
  // The look point is moved into the reference's space, so the angles are measured from where the
  // head faces now.
  const D3DXMATRIX inv = Inverse(headLookAt.reference);
  D3DXVECTOR3 p;
  D3DXVec3TransformCoord(&p, &headLookAt.lookPoint, &inv);
  D3DXVec3Normalize(&p, &p);
  Vec3 angles;
  Vec3(p).ToAngles(angles);
  // Limits the yaw to -35..90 degrees: 2.0 radians becomes 1.5708 and -1.0 becomes -0.6109.
  const float yaw = std::min(kHeadYawMax, std::max(kHeadYawMin, angles.y));
  D3DXMATRIX ry, rx, turn;
  D3DXMatrixRotationY(&ry, yaw);
  D3DXMatrixRotationX(&rx, -angles.z);
  // With row vectors the left matrix acts first: yaw, then pitch, then the bone's own local
  // transform.
  D3DXMatrixMultiply(&turn, &ry, &rx);
  D3DXMatrixMultiply(&head->local, &turn, &head->local);
  DecomposeMatrix(head->local, &head->rotation, &head->position);
  RefreshTrack(*m_current);
}

void BasicBlender::Update() {
  // EnsureTracks stands first, so the tracks are created even while cv::ai is off; everything
  // after it is then skipped.
  if (!EnsureTracks() || !cv::ai) return;
  const float step = GetStepTime()->step;
  // While this returns 2 the current track is neither advanced nor blended, which keeps the pose
  // set by TakeRagdollPose.
  if (PersonRagdollActive(m_owner->person) != 2) {
    m_current->Advance(step);
    // The exact comparison works because the countdown below is clamped to 0. The old pose is
    // dropped in the update after the time ran out.
    if (m_blendFrom && m_blendRemaining == 0.0f) m_blendFrom.reset();
    // The look-at steps read world matrices, so these must be current first. They run before the
    // blend, so their turns are blended in as well.
    RefreshTrack(*m_current);
    SpineLookAt();
    HeadLookAt();
    if (m_blendFrom) {
      const float total = m_blendFrom->blendTime;
      // The weight is taken before the step is subtracted. With a blend time of 0.5 and steps of
      // 0.25 it is 1, then 0.5, and the third update drops the old pose.
      const float w = total > 0.0f ? 1.0f - (total - m_blendRemaining) / total : 0.0f;
      m_lastBlendWeight = w;
      m_current->BlendFrom(*m_blendFrom, w);
      m_blendRemaining = std::max(0.0f, m_blendRemaining - step);
    } else {
      m_lastBlendWeight = 0.0f;
    }
    RefreshTrack(*m_current);
  }
  if (m_current->poseValid) {
    // The last result moves to the back, and the older buffer is overwritten with the new pose.
    std::swap(m_front, m_back);
    m_current->CopyTo(*m_front);
    StoreKeyBonePositions();
  }
  SaveTrackStates();
}

// Turns one bone toward a point, yaw and pitch limited separately, in a frame that stands at the
// bone and faces by the owner's heading. The matrix m carries the turns of earlier calls in and
// this one out, so bones of a chain can be turned one after another. A bone without a parent is
// left alone.
void BasicBlender::ApplyBoneLookAt(const D3DXVECTOR3& point, float weight, const char* boneName, bool pitchAllowed,
                                   D3DXMATRIX& m) {
  AnimationBone* bone = m_current ? m_current->GetBoneByName(boneName) : nullptr;
  const AnimationBone* parent = bone ? m_current->GetBone(bone->parent) : nullptr;
  if (!bone || !parent) return;
  const D3DXVECTOR3 bonePos(bone->world._41, bone->world._42, bone->world._43);
  D3DXMATRIX frame;
  D3DXMatrixRotationY(&frame, m_owner->heading + kHalfPi);
  frame._41 = bonePos.x;
  frame._42 = bonePos.y;
  frame._43 = bonePos.z;
  D3DXMatrixMultiply(&frame, &m, &frame);
  const D3DXVECTOR3 unitZ(0, 0, 1);
  D3DXVECTOR3 forward, toTarget = point - bonePos;
  D3DXVec3TransformCoord(&forward, &unitZ, &frame);
  // Subtracting the bone's position leaves a direction; dropping its height makes the yaw purely
  // horizontal.
  forward -= bonePos;
  forward.y = 0;
  D3DXVECTOR3 flat = toTarget;
  flat.y = 0;
  D3DXVec3Normalize(&forward, &forward);
  D3DXVec3Normalize(&flat, &flat);
  D3DXVec3Normalize(&toTarget, &toTarget);
  D3DXQUATERNION yaw = QuaternionRotationArc(forward, flat);
  D3DXVECTOR3 axis;
  float angle;
  D3DXQuaternionToAxisAngle(&yaw, &axis, &angle);
  // At the weight of 1 that SpineLookAt passes, 45 degrees stays 45 and 90 becomes 60.
  angle = angle > kSpineYawLimit ? kSpineYawLimit : angle * weight;
  if (D3DXVec3Length(&axis) > 0.0f) D3DXQuaternionRotationAxis(&yaw, &axis, angle);
  D3DXMATRIX rotation;
  D3DXMatrixRotationQuaternion(&rotation, &yaw);
  if (pitchAllowed) {
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives no
    // number. A point 45 degrees above the bone gives 0.785, is limited to 0.5236 and becomes
    // negative.
    const float dot = std::min(1.0f, std::max(-1.0f, D3DXVec3Dot(&flat, &toTarget)));
    float pitch = std::min(kSpinePitchLimit, std::acos(dot));
    if (point.y > bonePos.y) pitch = -pitch;
    D3DXMATRIX rx;
    D3DXMatrixRotationX(&rx, pitch);
    D3DXMatrixMultiply(&rotation, &rx, &rotation);
  }
  const D3DXMATRIX inverseFrame = Inverse(frame);
  D3DXMATRIX world = bone->world;
  // Into the frame, turned, and back out: as the frame's origin is the bone, it turns in place.
  // The parent's inverse then makes the result local again.
  D3DXMatrixMultiply(&world, &world, &inverseFrame);
  D3DXMatrixMultiply(&world, &world, &rotation);
  D3DXMatrixMultiply(&world, &world, &frame);
  const D3DXMATRIX inverseParent = Inverse(parent->world);
  D3DXMATRIX local;
  D3DXMatrixMultiply(&local, &world, &inverseParent);
  DecomposeMatrix(local, &bone->rotation, &bone->position);
  RefreshTrack(*m_current);
  D3DXMatrixMultiply(&m, &rotation, &m);
}

// A bone the skeleton lacks takes the entity's position, so every row holds a usable point.
void BasicBlender::StoreKeyBonePositions() {
  for (int i = 0; i < kKeyBoneCount; ++i) {
    const AnimationBone* bone = m_front ? m_front->GetBoneByName(kKeyBoneNames[i]) : nullptr;
    if (bone) {
      m_keyBones[i][0] = bone->world._41;
      m_keyBones[i][1] = bone->world._42;
      m_keyBones[i][2] = bone->world._43;
    } else {
      for (int k = 0; k < 3; ++k) m_keyBones[i][k] = m_owner ? m_owner->position[k] : 0.0f;
    }
  }
}

void BasicBlender::ApplyToInstance() {
  if (!EnsureTracks() || !m_front->poseValid) return;
  PersonRecord* person = m_owner->Person();
  PersonModelInstance* instance = person ? person->ModelInstance : nullptr;
  const ModelRecord* model = person ? GetModel(person->modelIndex) : nullptr;
  if (!instance || !model) return;
  // The smallest of the four counts keeps the loop inside both bone lists and the instance. A
  // negative MaxBones counts as 0 instead of wrapping to a huge size.
  const size_t count = std::min({m_front->bones.size(), size_t(model->BoneCount), model->Bones.size(),
                                 size_t(std::max(0, instance->MaxBones))});
  if (count == 0) return;
  m_boneScratch.resize(count * 16);
  m_skinScratch.resize(count * 16);
  for (size_t i = 0; i < count; ++i) {
    const D3DXMATRIX& world = m_front->bones[i].world;
    std::memcpy(&m_boneScratch[i * 16], &world, 64);
    const D3DXMATRIX offset(model->Bones[i].skinOffset);
    D3DXMATRIX skin;
    // The offset acts first, taking a vertex into the bone's space, and the bone's world matrix
    // then places it.
    D3DXMatrixMultiply(&skin, &offset, &world);
    std::memcpy(&m_skinScratch[i * 16], &skin, 64);
  }
  instance->PublishPose(m_boneScratch.data(), m_skinScratch.data(), int(count));
  float lo[3], hi[3];
  m_front->ComputeBounds(lo, hi, model);
  // The boxes hold the low corner in 0..2 and the high one in 3..5. Bounds of 10 and 30 give
  // centre 20 and half size 10.
  for (int k = 0; k < 3; ++k) {
    person->Box[k] = lo[k];
    person->Box[k + 3] = hi[k];
    person->BoxCentre[k] = (lo[k] + hi[k]) * 0.5f;
    person->BoxHalfSize[k] = (hi[k] - lo[k]) * 0.5f;
    // The frame culls the person by this box.
    person->VisibilityBox[k] = lo[k];
    person->VisibilityBox[k + 3] = hi[k];
  }
}

void BasicBlender::TakeRagdollPose() {
  if (!EnsureTracks()) return;
  SkeletonAnimator& track = *m_current;
  track.ResetBoneFlags();
  const PersonsHooks& hooks = GetPersonsHooks();
  // Without the hook there are no bodies, and the loop is skipped.
  const int bodies = hooks.ragdollBodyCount ? hooks.ragdollBodyCount(m_owner->person) : 0;
  for (int b = 0; b < bodies; ++b) {
    RagdollBodyPose pose;
    if (!hooks.ragdollBodyPose || !hooks.ragdollBodyPose(m_owner->person, b, &pose)) continue;
    AnimationBone* bone = track.GetBone(pose.bone);
    if (!bone) continue;
    bone->world = D3DXMATRIX(pose.matrix);
    bone->driven = true;
  }
  // Must follow the loop over the bodies, because it copies the world matrices set there.
  for (const auto& pair : m_twist) {
    AnimationBone* twist = track.GetBone(pair[0]);
    const AnimationBone* driver = track.GetBone(pair[1]);
    if (!twist || !driver) continue;
    twist->world = driver->world;
    twist->driven = true;
  }
  track.LoadBindPose(m_owner);
  const D3DXVECTOR3 one(1, 1, 1);
  for (AnimationBone& bone : track.bones) bone.UpdateWorldMatrix(track, one, nullptr);
  // Update copies the current track to the front only when this is set.
  track.poseValid = true;
}

// The track order must match the one in Restore. A missing track is saved as an empty state, which
// RestoreTrack refuses.
void BasicBlender::SaveTrackStates() {
  const SkeletonAnimator* tracks[kTrackCount] = {m_current.get(), m_blendFrom.get(), m_front.get(), m_back.get()};
  for (int i = 0; i < kTrackCount; ++i) {
    TSaveDesc& d = m_saved[i];
    if (tracks[i]) {
      d.clipName = tracks[i]->clipName;
      d.currentFrame = tracks[i]->currentFrame;
      d.previousFrame = tracks[i]->previousFrame;
      d.finished = tracks[i]->finished;
    } else {
      d = TSaveDesc();
    }
  }
}

bool BasicBlender::RestoreTrack(SkeletonAnimator& animator, const TSaveDesc& state) {
  if (state.clipName.empty() || !m_owner) return false;
  const AnimationMappingEntry* entry = m_owner->mapping ? m_owner->mapping->FindByName(state.clipName) : nullptr;
  AnimationHolder::Slot* slot = entry ? GetAnimationHolder()->GetClip(m_owner, state.clipName, true) : nullptr;
  if (!entry || !slot) {
    MissingAnimation(state.clipName, m_owner);
    return false;
  }
  animator.clipName = state.clipName;
  animator.Bind(m_owner, slot->clip.get());
  animator.SetRange(entry->start, entry->end, entry->loopTo, 1.0f, 0.2f);
  animator.Rewind();
  // Set after Rewind so that it cannot undo them; the zero step then poses the track at the saved
  // frame.
  animator.currentFrame = state.currentFrame;
  animator.previousFrame = state.previousFrame;
  animator.finished = state.finished;
  animator.Advance(0.0f);
  RefreshTrack(animator);
  return true;
}

void BasicBlender::Restore() {
  std::unique_ptr<SkeletonAnimator>* tracks[kTrackCount] = {&m_current, &m_blendFrom, &m_front, &m_back};
  const TSaveDesc saved[kTrackCount] = {m_saved[0], m_saved[1], m_saved[2], m_saved[3]};
  for (int i = 0; i < kTrackCount; ++i) {
    auto track = std::make_unique<SkeletonAnimator>();
    // A track that cannot be rebuilt is left null, and EnsureTracks supplies a new one for
    // current, front or back when next needed.
    if (RestoreTrack(*track, saved[i]))
      *tracks[i] = std::move(track);
    else
      tracks[i]->reset();
  }
  if (m_owner) m_owner->animator = m_current.get();
}
