// Ability slot 1: connects an entity to the skeletal animation. It owns the
// entity's animation player and its animation mapping (the "mapping" element
// of the description's "AnimationAb" section), starts entries, runs their
// timed commands each step, advances and publishes the pose after each
// physics step, takes the root motion of the playing animation into the
// entity's position and facing, and turns the entity towards headings and
// points. Headings are measured as atan2(dx, dz); heading = yaw + pi/2.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "entity/Entity.h"
#include "persons/animation/AnimationOwner.h"
#include "persons/animation/BasicBlender.h"

class AnimationMapping;
struct AnimationMappingEntry;

class CAnimationAb : public CAbility {
 public:
  CAnimationAb();
  ~CAnimationAb() override;

  void Init() override;
  void Update() override;
  void LoadFromXml(const XmlNode* node) override;
  void PostStep() override;
  void SetOwner(CEntity* entity) override;
  void Serialize(EntityArchive& ar) override;

  bool HasMapping() const { return m_mapping != nullptr; }
  AnimationMapping* GetMapping() const { return m_mapping.get(); }
  // Makes the entry current, restarts its cool-down timer and plays it.
  void PlayAnimation(const AnimationMappingEntry* entry);
  // The entry of that name; false when the mapping has none.
  bool PlayAnimation(const std::string& name);
  // The person's animation number n names the n-th entry of the mapping in
  // document order; false when there is no such entry.
  bool PlayAnimationNumber(int number);
  // Asks for animation number n at the next step (any thread).
  void RequestAnimationNumber(int number) { m_requested = number; }
  // The first entry under the mapping's element of that name ("stay").
  const AnimationMappingEntry* FindGroupEntry(const char* group) const;
  bool IsAnimationFinished();
  void CancelBlend();
  void ApplyRootMotion();
  void SetFacing(float heading);
  void FacePoint(const D3DXVECTOR3& point);
  float GetTurnToPoint(const D3DXVECTOR3& point, float* difference) const;
  void TurnTowards(float target, float rate);
  void TurnTowardsPoint(const D3DXVECTOR3& point, float rate);

  // After a saved game: the player's tracks again from their snapshots, and
  // the entry the active track plays.
  void RestoreTracks();

  AnimationOwner& Owner() { return m_owner; }
  BasicBlender* Blender() { return m_blender.get(); }
  const AnimationMappingEntry* CurrentEntry() const { return m_current; }
  const D3DXVECTOR3& PendingRootDisplacement() const { return m_pendingRoot; }
  // Adds to the displacement the mover applies at its next update (an
  // entity whose mover has no controller moves at once).
  void AddPendingRootDisplacement(const D3DXVECTOR3& d);
  // The pending root displacement, cleared (the mover takes it).
  D3DXVECTOR3 TakePendingRootDisplacement() {
    const D3DXVECTOR3 d = m_pendingRoot;
    m_pendingRoot = D3DXVECTOR3(0, 0, 0);
    return d;
  }

 private:
  // Brings the owner record the animation code reads up to date.
  void SyncOwner();
  // The owner record's fire item from the inventory's current item (none
  // without one), and its target from the perception's.
  void SyncFireItem();
  void SyncTarget();
  // A new animation player for the owner.
  void MakeBlender();

  AnimationOwner m_owner;
  // The current item as the fire command reads it; the owner record points
  // here while there is one.
  AnimationFireItem m_fireItem;
  std::unique_ptr<BasicBlender> m_blender;
  std::unique_ptr<AnimationMapping> m_mapping;
  const AnimationMappingEntry* m_current = nullptr;
  D3DXVECTOR3 m_pendingRoot{0, 0, 0};
  std::atomic<int> m_requested{-1};
};

// The signed shortest turn from a to b: +1 or -1, and the turn itself in
// *difference when given.
float AngleDifference(float a, float b, float* difference);
// Reduces the angle to [0, 2 pi).
void NormalizeAngle(float& angle);
// D3DXMatrixRotationYawPitchRoll with (pitch, yaw, roll) = v.
void MatrixFromYawPitchRoll(D3DXMATRIX& out, const D3DXVECTOR3& v);

// The entity type name and description file of a model file name:
// "models/guard.msh" gives "guard" and "models/guard.xml".
std::string EntityTypeName(const std::string& modelFile);
std::string EntityDescriptionFile(const std::string& modelFile);

// The animation ability of the person's entity in the running game, or null.
CAnimationAb* GetPersonAnimationAbility(int person);
// Asks the person's entity to play its animation number `number` at its next
// step (triggers run on another thread than the step); false for a person
// without an animated entity or a negative number.
bool RequestPersonAnimation(int person, int number);
