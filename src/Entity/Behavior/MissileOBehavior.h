// One missile (or thrown grenade) of a launcher: a short drop-and-boost,
// then flight homing on its target entity or to a fixed point, a smoke
// trail through a named particle emitter and its mesh drawn; it explodes
// (the "Grenade" explosion type) on arrival, on hitting something or when
// its life time runs out, and the list then deletes it.
#pragma once

#include <string>

#include "Entity/AlarmTimer.h"
#include "Entity/Behavior/ObjectBehaviorList.h"

class CEntity;
class XmlNode;

class CMissileOBehavior : public CObjectBehavior {
 public:
  struct TMissile {
    float wait = 2.0f;        // seconds of drop and boost
    float life_time = 8.0f;   // seconds of the whole flight
    float max_speed = 2000.0f;
    float force = 20.0f;
    float explode_radius = 10.0f;
    float explode_force = 10.0f;
    float explode_damage = 50.0f;
    float dps = 30.0f;        // turn rate factor
    std::string mesh;
    // Reads the description element's keys (null: nothing).
    void Read(const XmlNode* node);
  };
  enum State : int32_t { kBuilt = 0, kBoost = 1, kFlight = 2, kExploded = 3 };
  enum Mode : int32_t { kFollow = 0, kToPoint = 1, kNone = 2 };

  // The saved-game reader's: mode 2, no description.
  CMissileOBehavior();
  // Homing on the target entity (null: none).
  CMissileOBehavior(CEntity* target, const XmlNode* desc);
  // Flying to the point.
  CMissileOBehavior(const D3DXVECTOR3& point, const XmlNode* desc);
  ~CMissileOBehavior() override;

  void ReadDesc(const XmlNode* desc);
  bool Update() override;
  void SetOwner(ObjectBehaviorList* list) override;
  void Serialize(EntityArchive& ar) override;

  float launchValue = 0.0f;
  float speed = 0.0f;
  CAlarmTimer waitTimer;
  CAlarmTimer lifeTimer;
  CEntity* target = nullptr;
  int32_t targetID = -1;
  bool targetIsPlayer = false;
  D3DXVECTOR3 targetPoint{0, 0, 0};
  TMissile settings;
  int32_t meshModel = -1;
  int32_t state = kBuilt;
  int32_t mode = kNone;
  std::string emitterName;

 private:
  // The homing step; true on arrival.
  bool Home(const D3DXVECTOR3& start, float dt);
  void Explode();
  D3DXVECTOR3 Position() const { return D3DXVECTOR3(world._41, world._42, world._43); }
  void MoveTo(const D3DXVECTOR3& p);
};

// The number of the next missile's emitter ("rocket<n>"); a loaded missile
// sets it to the value saved with it.
int32_t& RocketCounter();
