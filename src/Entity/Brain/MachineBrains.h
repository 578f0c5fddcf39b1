// The brains of machines: the missile launcher (fires a missile, homing or
// to a point, when the perceived enemy lies in a cone around the launcher's
// axis, within range and in clear sight, at its rate of fire), the simple
// turret (a gun drawn on the entity, turned toward the perceived enemy and
// firing tracers) and the helicopter's death (a death request becomes the
// helicopter-death behaviour and the entity's movement and senses stop).
#pragma once

#include <memory>
#include <string>

#include "Entity/AlarmTimer.h"
#include "Entity/Behavior/TurretAim.h"
#include "Entity/Brain/Brain.h"

class NxActor;
struct RagdollBodyLink;

class CMissileLauncherBrain : public CBrain {
 public:
  CMissileLauncherBrain();
  ~CMissileLauncherBrain() override;
  void ReadDesc(const XmlNode* node);
  void Update() override;
  void Rebind(CEntity* entity) override;
  void Serialize(EntityArchive& ar) override;

  bool resolved = false;
  CAlarmTimer fireTimer;
  D3DXVECTOR3 localPos{0, 0, 0}, localRot{0, 0, 0};
  float deviation = 10.0f;
  float rof = 1.0f;
  float distance = 2000.0f;  // engine units
  int32_t navigation = 0;    // 1: homing missiles
  std::string originBone;
  int32_t originBoneIndex = -1;
  D3DXMATRIX local;
  XmlNode* missile = nullptr;  // owned copy of the "Missile" element
  std::string nodePath;
};

class CSimpleTurretBrain : public CBrain {
 public:
  struct TTurretDesc : TurretDesc {
    float distance = 2000.0f;  // engine units
    std::string originBone;
    int32_t originBoneIndex = -1;
    void Read(const XmlNode* node);
  };

  CSimpleTurretBrain();
  ~CSimpleTurretBrain() override;
  void ReadDesc(const XmlNode* node);
  bool OnEvent(CEvent& event) override;
  void Update() override;
  void Rebind(CEntity* entity) override;
  void Serialize(EntityArchive& ar) override;
  // The gun's kinematic body, met only by rays (shots hit the gun).
  void CreateGunActor();
  void ReleaseGunActor();

  bool initialised = false;
  bool canFire = false;
  CAlarmTimer fireTimer;
  TTurretDesc desc;
  D3DXVECTOR3 gunDirection{1, 0, 0};
  D3DXMATRIX gunWorld;
  NxActor* actor = nullptr;
  RagdollBodyLink* actorRecord = nullptr;

 private:
  void Aim();
};

class CHelicopterDieBrain : public CBrain {
 public:
  CHelicopterDieBrain() {
    brainType = kBrainTypeHelicopterDie;
    className = "CHelicopterDieBrain";
  }
  bool OnEvent(CEvent& event) override;
};

// The mount frame of a gun or launcher on an entity: its yaw-turned frame
// at its position, or the origin bone's frame of its person.
D3DXMATRIX EntityMountFrame(CEntity* owner, int32_t originBoneIndex, const std::string& originBone);

// Enters the three brains in the brain factory.
void RegisterMachineBrains();
