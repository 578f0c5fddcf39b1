// The TeamMate behaviour (type 24): makes an NPC the companion of a leader
// (the player when none is given). It takes up the battle stance, stands
// idle while the leader is within 10 m, walks after the leader when it is
// farther (re-planning every 2 s), and fights every enemy it can see with
// the attack animations of its weapon's battle sectors, turning to it
// first. It never ends by itself.
#pragma once

#include <cstdint>

#include "Entity/AlarmTimer.h"
#include "Entity/Behavior/Behavior.h"
#include "platform/d3dx/d3dx_math.h"

class CAnimationSufferBehavior;
class CLookAtBehavior;
class CMoveBehavior;
class CPathTraking;
class CStayBehavior;
class CToStayBehavior;
class SectorAI;

class CTeamMateBehavior : public CBehavior {
 public:
  enum State : uint32_t { NOTHING = 0, TOBT = 1, STAY = 2, MOVE = 3, ATTACK = 4, PRE_ATTACK = 5 };

  // For the factory and for loading: the leader is the player.
  CTeamMateBehavior() : CTeamMateBehavior(nullptr) {}
  explicit CTeamMateBehavior(CEntity* leader);
  ~CTeamMateBehavior() override;

  void Start() override { state = NOTHING; }
  bool Update() override;
  void Reattach(CEntity* entity) override;
  void DebugDisplay() override;
  void Serialize(EntityArchive& ar) override;

  // Whether the candidate is an enemy the owner sees and can attack from
  // where it stands (points the owner's sight at it).
  bool IsValidEnemy(CEntity* candidate);
  // The first active entity that is a valid enemy, or null.
  CEntity* FindEnemy();

  CEntity* leader = nullptr;
  int32_t leaderID = -1;
  uint8_t leaderIsPlayer = 0;
  CEntity* enemy = nullptr;
  int32_t enemyID = -1;
  uint8_t enemyIsPlayer = 0;
  D3DXVECTOR3 enemySeenAt{0, 0, 0};
  SectorAI* sectors = nullptr;
  CAlarmTimer replanTimer;
  CLookAtBehavior* lookAt = nullptr;
  CToStayBehavior* toStay = nullptr;
  CMoveBehavior* move = nullptr;
  CStayBehavior* stay = nullptr;
  CAnimationSufferBehavior* suffer = nullptr;
  uint32_t state = NOTHING;

 private:
  bool IsLeaderFar() const;
  bool FindFollowPath(CPathTraking& path) const;
  CMoveBehavior* NewFollowWalk() const;
  int Choose();
  void StartByCode(int code);
  void SetEnemy(CEntity* entity);
  void PlaceSectors(const CEntity* facing);
  void StartToStay();
  void StartStay();
  void StartMove();
  void StartAttack();
  void StartPreAttack();
  bool StepMove();
  bool StepAttack();
  bool StepPreAttack();
};
