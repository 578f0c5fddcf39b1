// The Battle behaviour (type 6): an entity fights one enemy. It keeps where
// the enemy was last seen, tells its hostility group where the enemy is, and
// runs a small state machine of tactics: take up the battle stance, aim and
// fire, walk to an attack point, reload, take cover, wander once the enemy
// is lost, and react to hits (suffer animation, block, critical damage).
// It owns its sub-behaviours and its attack sectors; it ends when the enemy
// is dead or gone, turns out to be a friend, or a wander after losing it
// finishes.
#pragma once

#include <cstdint>
#include <memory>

#include "Entity/AlarmTimer.h"
#include "Entity/Behavior/Behavior.h"
#include "Entity/Brain/EventQueue.h"
#include "platform/d3dx/d3dx_math.h"

class CAnimationSufferBehavior;
class CCriticalDamageBehavior;
class CMoveBehavior;
class CToStayBehavior;
class CWanderBehavior;
class SectorAI;

class CBattleBehavior : public CBehavior {
 public:
  enum BattleState : int32_t {
    NOTHING = 0,
    FIRE = 1,
    AIM = 2,
    TOBT = 3,
    MOVE = 4,
    RELOAD = 5,
    COVER_POINT = 6,
    WANDER = 7,
    SUFFER = 8,
    BLOCK = 9,
    CRITICAL_DAMAGE = 10,
  };

  CBattleBehavior() : CBattleBehavior(nullptr) {}
  explicit CBattleBehavior(CEntity* enemy);
  ~CBattleBehavior() override;

  void Start() override;
  bool Update() override;
  // A newer battle request only hands over its enemy.
  void Absorb(CBehavior* newer) override;
  bool HandleEvent(CEvent& event) override;
  void Reattach(CEntity* entity) override;
  void DebugDisplay() override;
  void Serialize(EntityArchive& ar) override;

  // The enemy, and its current position as the last known one.
  void SetEnemy(CEntity* entity);
  CEntity* GetEnemy() const { return enemy; }
  int32_t GetState() const { return state; }

  D3DXVECTOR3 lastKnown{0, 0, 0};
  CToStayBehavior* toStay = nullptr;
  CMoveBehavior* move = nullptr;
  CBehavior* cover = nullptr;  // the cover behaviour (type 13)
  CWanderBehavior* wander = nullptr;
  CAnimationSufferBehavior* suffer = nullptr;
  CCriticalDamageBehavior* criticalDamage = nullptr;
  bool blockTried = false;
  CEntity* enemy = nullptr;
  uint32_t enemyID = 0xFFFFFFFFu;
  uint8_t enemyIsPlayer = 0;
  std::unique_ptr<SectorAI> sectors;
  CAlarmTimer delayTimer;
  CAlarmTimer attackTimer;
  CAlarmTimer moveTimer;
  CAlarmTimer coverTimer;
  int32_t lostSightCount = 0;
  uint32_t lastPlayerShot = 0;
  int32_t attackNode = -1;
  uint8_t preFirePending = 0;
  int32_t state = NOTHING;

 private:
  // The choice of the next tactic from NOTHING.
  int32_t ChooseTactic();
  bool Perceives() const;
  bool HasPerception() const;
  void ReleaseAttackNode();
  SectorAI& Sectors();
  // Points the sector table from the owner at the enemy's position.
  void AimSectors();
  void Say(const char* phrase) const;

  // Tactic starts and steps.
  void StartToStay();
  bool StepToStay();
  void StartAttack();
  bool StepAim();
  void FireShot();
  bool StepFire();
  bool TryBlock();
  bool StepBlock();
  bool StartMoveToAttackPoint();
  bool StepMove();
  void StartReload();
  void StartCover();
  void StartWander();
  bool StepWander();
  void StartSuffer(CEntity* attacker, const CSufferEvent& event);
  bool StepSuffer();
  void StartCriticalDamage(const CDamageEvent::TDesc& damage);
  // Whether this is a player shot the battle has not reacted to yet.
  bool NewPlayerShot();
  // The cover found by the last search, handed to the cover state.
  CBehavior* foundCover = nullptr;
};
