// The cover-attack behaviour (type 14, "CoverAttack"): an NPC walks to a
// cover marker the level designer placed, lines up with the marker's heading
// and from there attacks with its weapon's cover-attack animations of the
// marker's kind, waiting for targets in between. An attack marked "exit"
// ends it: the NPC then fights that target in a battle. The marker is taken
// (occupied) for as long as the behaviour exists. Also the two searches for a
// marker: one from which the seeker can attack a point, and the nearest one
// that suits the seeker at all.
#pragma once

#include <cstdint>

#include "Entity/Behavior/Behavior.h"
#include "platform/d3dx/d3dx_math.h"

class AIObjCoverPoint;
class CMoveBehavior;
class CToStayBehavior;
class SectorAI;

class CCoverAttackBehavior : public CBehavior {
 public:
  enum State : uint32_t { NOTHING = 0, TO_STAY = 1, MOVE = 2, ALIGN = 3, STAY = 4, ATTACK = 5 };

  // Without a marker (the factory's and the loader's): it finishes at its
  // first decision.
  CCoverAttackBehavior();
  // Takes the marker (marked occupied until this behaviour is deleted).
  explicit CCoverAttackBehavior(AIObjCoverPoint* marker);
  ~CCoverAttackBehavior() override;

  void Start() override;
  bool Update() override;
  void DebugDisplay() override { DrawLabelText("CoverAttack"); }
  bool HandleEvent(CEvent& event) override;
  void Reattach(CEntity* entity) override;
  void Serialize(EntityArchive& ar) override;

  // Whether an attack from the cover reaches the point (the last attack
  // chosen exits the cover, or the attack sectors hold an animation for it).
  bool CanAttack(const D3DXVECTOR3& target);
  // Whether the marker's "valid" sectors hold an animation for the point.
  bool FindAttackAnimation(const D3DXVECTOR3& target);

  D3DXVECTOR3 coverPoint{0, 0, 0};
  uint8_t atCover = 0;
  uint8_t exit = 0;
  CEntity* target = nullptr;
  CToStayBehavior* toStay = nullptr;
  CMoveBehavior* move = nullptr;
  SectorAI* sectors = nullptr;
  AIObjCoverPoint* coverMarker = nullptr;
  int32_t coverMarkerId = -1;
  uint32_t state = NOTHING;
  int32_t targetId = -1;
  uint8_t targetIsPlayer = 0;

 private:
  void EnsureAttackSectors();
  int ChooseAction();
  CEntity* FindTarget();
  void StartAttack();
  void StartStay();
  void StartToStay();
  void StartMove();
  void RefreshTarget();
};

// The nearest free cover marker within 2000 units of the seeker whose
// "valid" cover-attack sectors reach the point; null for none.
AIObjCoverPoint* FindCoverAttackPoint(CEntity* target, CEntity* seeker, const D3DXVECTOR3& point);
// The nearest free cover marker within 2000 units of the entity that has
// "valid" cover-attack sectors for it; null for none. The point takes no part.
AIObjCoverPoint* FindCoverPoint(CEntity* entity, const D3DXVECTOR3& point);
