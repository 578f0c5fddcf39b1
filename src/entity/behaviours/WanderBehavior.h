// The wander behaviour: an entity roams around a point for a limited time,
// walking to random reachable waypoints near it, saying "Wondering" and
// playing its search animation after each walk; when the time is up it says
// "NothingFound", plays the nothing-found animation and takes up the battle
// stance, and ends. Noises heard meanwhile move the centre to the noise.
#pragma once

#include <cstdint>
#include <string>

#include "core/AlarmTimer.h"
#include "entity/behaviours/Behavior.h"
#include "base/winapi/d3dx_math.h"

class CMoveBehavior;
class CToStayBehavior;

class CWanderBehavior : public CBehavior {
 public:
  enum State : int32_t { kNothing = 0, kSearch = 1, kMove = 2, kNothingFound = 3, kToStay = 4 };

  CWanderBehavior() : CWanderBehavior(D3DXVECTOR3(0, 0, 0)) {}
  explicit CWanderBehavior(const D3DXVECTOR3& centre);
  ~CWanderBehavior() override;

  void Start() override;
  bool Update() override;
  void Absorb(CBehavior* newer) override;
  bool HandleEvent(CEvent& event) override;
  void Reattach(CEntity* entity) override;
  void DebugDisplay() override;
  void Serialize(EntityArchive& ar) override;

  D3DXVECTOR3 centre{0, 0, 0};
  CAlarmTimer wanderTimer;
  CToStayBehavior* toStay = nullptr;
  CMoveBehavior* move = nullptr;
  int32_t state = kNothing;

 private:
  void PlanWalk();
  bool StartSearch();
  bool StartNothingFound();
  void StartToStay();
  void Say(const char* phrase) const;
};

// A float parameter of the owner's character sheet by its key
// ("Rpg::NPC_WanderTime"); `fallback` without an RPG ability or such a key.
float RpgParamByKey(const CEntity* owner, const char* key, float fallback);
// A walk to a random waypoint near the centre that the web flood within
// `radius` of the owner reaches (reserved for 5 s), or straight to the
// centre when none is; null without an RPG ability.
CMoveBehavior* NewWanderWalk(CEntity* owner, const D3DXVECTOR3& centre, float radius);
// Posts a phrase for the owner's speaker (sender and target the owner).
void PostOwnerPhrase(const CEntity* owner, const char* phrase);
