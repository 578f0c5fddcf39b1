// The animation player of an entity's skeleton: plays one mapping entry at
// a time on a SkeletonAnimator, blends from the previous animation's pose
// over its blend time, turns the spine and the head towards points, and
// publishes a finished copy of the pose (the front copy) for the person's
// model instance and the key bone positions. It can take the pose from the
// person's ragdoll bodies instead, and save and restore its four tracks.
//
// Everything here runs in the game step on the worker thread. The hand-over
// to the frame is PersonModelInstance::PublishPose (under the instance's
// pose lock), called by ApplyToInstance with the front copy only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "persons/animation/SkeletonAnimator.h"

struct AnimationMappingEntry;
struct AnimationOwner;

constexpr int kKeyBoneCount = 10;
// The bones whose world positions StoreKeyBonePositions keeps, in order.
extern const char* const kKeyBoneNames[kKeyBoneCount];

class BasicBlender {
 public:
  struct TSaveDesc {
    std::string clipName;  // empty when the track is absent
    float currentFrame = 0.0f;
    float previousFrame = 0.0f;
    bool finished = true;
  };
  enum Track { kCurrent, kBlendFrom, kFront, kBack, kTrackCount };

  // The stay animation the AI picks for the owner's entity; null for none.
  using StayChooser = std::function<const AnimationMappingEntry*()>;

  explicit BasicBlender(AnimationOwner* owner = nullptr);
  ~BasicBlender();
  BasicBlender(const BasicBlender&) = delete;
  BasicBlender& operator=(const BasicBlender&) = delete;

  void Play(const AnimationMappingEntry* entry);
  void Update();
  void ApplyToInstance();
  void TakeRagdollPose();
  void Restore();
  void DropBlendTrack();
  // Without a current track EnsureTracks plays what the chooser answers;
  // without a chooser nothing is played.
  void SetStayChooser(StayChooser chooser) { m_stayChooser = std::move(chooser); }
  bool EnsureTracks();
  // Turns the bone towards the point (yaw up to 60 degrees, pitch up to 30
  // when allowed); m is the turn so far and becomes rotation x m.
  void ApplyBoneLookAt(const D3DXVECTOR3& point, float weight, const char* boneName, bool pitchAllowed,
                       D3DXMATRIX& m);
  void StoreKeyBonePositions();
  void SaveTrackStates();
  bool RestoreTrack(SkeletonAnimator& animator, const TSaveDesc& state);

  SkeletonAnimator* Current() { return m_current.get(); }
  SkeletonAnimator* BlendFromTrack() { return m_blendFrom.get(); }
  const SkeletonAnimator* Front() const { return m_front.get(); }
  const SkeletonAnimator* Back() const { return m_back.get(); }
  float BlendRemaining() const { return m_blendRemaining; }
  // A saved game's blend time left (seconds), put back before Restore.
  void SetBlendRemaining(float seconds) { m_blendRemaining = seconds; }
  // The weight the last blending step used (1 shows the old pose fully).
  float LastBlendWeight() const { return m_lastBlendWeight; }
  const float* KeyBonePosition(int i) const { return m_keyBones[i]; }
  TSaveDesc& SavedState(Track t) { return m_saved[t]; }
  const TSaveDesc& SavedState(Track t) const { return m_saved[t]; }

  BoneLookAt spineLookAt;
  BoneLookAt headLookAt;  // its target is set by the AI's head brain

 private:
  void RefreshTrack(SkeletonAnimator& track);
  void HeadLookAt();
  void SpineLookAt();

  AnimationOwner* m_owner;
  StayChooser m_stayChooser;
  std::unique_ptr<SkeletonAnimator> m_current, m_blendFrom, m_front, m_back;
  float m_blendRemaining = 0.0f;
  float m_lastBlendWeight = 0.0f;
  bool m_twistDone = false;
  int m_twist[4][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
  TSaveDesc m_saved[kTrackCount];
  float m_keyBones[kKeyBoneCount][3] = {};
  // Scratch of ApplyToInstance: sized once, reused every step.
  std::vector<float> m_boneScratch, m_skinScratch;
};
