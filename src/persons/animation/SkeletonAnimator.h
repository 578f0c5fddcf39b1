// The skeletal animator: plays one clip on one entity's skeleton. It keeps a
// frame range with a loop rule, advances at 30 frames a second of game time
// times its speed, samples every bone, accumulates the root motion of the
// clip's "tag_origin" track, builds world matrices through the parent chain
// and blends towards another animator's pose. BoneLookAt turns one bone
// towards a point within 70 degrees.
//
// Matrices are row-vector 4x4 (a point is transformed as point x matrix).
// Everything here runs on the game step's thread; the scratch matrices of
// MatrixMultiplyTemp are per thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/winapi/d3dx_math.h"

class AnimationClip;
class SkeletonAnimator;
struct AnimationOwner;
struct ModelRecord;
struct PersonModelInstance;

struct AnimationBone {
  bool computed = false;
  bool driven = false;  // the world matrix was written by someone else (ragdoll, look-at)
  int parent = -1;
  int track = -1;
  D3DXQUATERNION rotation{0, 0, 0, 1};
  D3DXVECTOR3 position{0, 0, 0};
  D3DXMATRIX local;
  D3DXMATRIX world;

  AnimationBone();
  // Local matrix from rotation and position (unless driven), the parent
  // first when it is not computed yet, then world = scaling x local x parent.
  void UpdateWorldMatrix(SkeletonAnimator& animator, const D3DXVECTOR3& scale, const PersonModelInstance* instance);
};

using BoneNameMap = std::map<std::string, int>;

class SkeletonAnimator {
 public:
  // Builds one bone per bone of the owner's person model and binds the clip;
  // nothing happens unless the owner's model has bones.
  void Bind(AnimationOwner* owner, const AnimationClip* clip);
  void SetRange(int start, int end, int loopTo, float speed, float blendTime);
  void Rewind();
  void SetFrame(float frame);
  void SetFrames(float current, float previous);
  void Advance(float step);
  // Moves the frame in tenths until the root has travelled `distance`
  // horizontally; ends early when a step makes no progress.
  void AdvanceInSteps(float distance);
  void SampleBones(float frame);
  void UpdateWorldMatrices();
  void ResetBoneFlags();
  void ApplyEntityTransform();
  void ToLocalSpace(const D3DXVECTOR3& point, float yaw);
  void BlendFrom(const SkeletonAnimator& other, float weight);
  void LoadBindPose(AnimationOwner* owner);
  // Box of the bone origins widened by the bones' half extents and 30 units.
  void ComputeBounds(float outMin[3], float outMax[3], const ModelRecord* model) const;
  // Horizontal root travel of the range, units per second.
  float GetClipSpeed() const;

  AnimationBone* GetBone(int index);
  const AnimationBone* GetBone(int index) const;
  int GetBoneIndex(const std::string& name) const;
  AnimationBone* GetBoneByName(const std::string& name);
  const AnimationBone* GetBoneByName(const std::string& name) const { return GetBone(GetBoneIndex(name)); }

  void CopyTo(SkeletonAnimator& target) const;
  void Assign(const SkeletonAnimator& source);

  bool paused = false;
  bool poseValid = false;
  AnimationOwner* owner = nullptr;
  const AnimationClip* clip = nullptr;
  int loopTo = -1;
  int start = 0;
  int end = 0x7fffffff;
  float blendTime = 0.2f;
  float speed = 1.0f;
  int boneCount = 0;
  std::vector<AnimationBone> bones;
  int rootBone = -1;
  int rootTrack = -1;
  D3DXVECTOR3 rootDisplacement{0, 0, 0};
  float rootTurn = 0.0f;
  // Shared between an animator and its copies: built once by Bind.
  std::shared_ptr<const BoneNameMap> boneNames;
  float currentFrame = 0.0f;
  float previousFrame = 0.0f;
  bool finished = false;
  std::string clipName;

 private:
  // The end rule of Advance; false when the range ended without a loop.
  bool ApplyEndRule();
  void RootDelta(D3DXMATRIX* delta) const;
};

// The box a person is culled by: its bone origins widened by each bone's
// half extents in the model's bone physics, then by 30 units on every side
// (a box of 60 round the origin when no bone was added).
struct BoneBounds {
  BoneBounds();
  void Add(const D3DXMATRIX& world, size_t bone, const ModelRecord* model);
  void Finish(float outMin[3], float outMax[3]) const;

  float lo[3], hi[3];
  bool empty = true;
};

struct BoneLookAt {
  D3DXMATRIX reference;  // the bone's current world matrix, written by the user
  D3DXVECTOR3 target{0, 0, 0};
  bool hasTarget = false;
  D3DXQUATERNION held{0, 0, 0, 1};
  D3DXVECTOR3 lookPoint{0, 0, 0};

  BoneLookAt();
  void SetTarget(const D3DXVECTOR3& point);
  void ClearTarget();
  // False (held rotation unchanged) when the aim is more than 70 degrees off.
  bool Update();
};

// The shortest rotation turning direction `from` into `to`.
D3DXQUATERNION QuaternionRotationArc(const D3DXVECTOR3& from, const D3DXVECTOR3& to);
// Rotation and translation of an affine matrix (scale dropped).
void DecomposeMatrix(const D3DXMATRIX& m, D3DXQUATERNION* rotation, D3DXVECTOR3* position);
// a x b into the next of 16 per-thread scratch matrices (valid for 16 calls).
D3DXMATRIX* MatrixMultiplyTemp(const D3DXMATRIX& a, const D3DXMATRIX& b);
