// What the guns share: the turret description (mount offset, turning
// limits and rate, rate of fire, damage, models), the aiming law that turns
// a gun toward a point within its limits at its turn rate, and the shot of
// a gun (its sound, a tracer projectile and the muzzle flash). Used by the
// turrets mounted on level objects and by the guns of entities.
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3dx/d3dx_math.h"

class EntityArchive;
class XmlNode;

// A number attribute of a description: absent, `current`; present but not
// a finite number, `bad`; else its value.
float DescNumber(const XmlNode* node, const char* name, float current, float bad);
// A vector attribute ("x y z"): taken only when at least three numbers are
// given, all finite; else `v` stays.
void DescVector(const XmlNode* node, const char* name, D3DXVECTOR3& v);
// Seconds between shots at `rof` shots a second; a rate that is not
// positive (or so small the interval overflows) never fires.
float ShotInterval(float rof);
// The "distance" attribute (metres; 20 when absent or not a number) in
// engine units.
float DescDistance(const XmlNode* node);
// The yaw-pitch-roll rotation of rot (pitch, yaw, roll) with pos as translation.
D3DXMATRIX LocalMountMatrix(const D3DXVECTOR3& pos, const D3DXVECTOR3& rot);

struct TurretDesc {
  D3DXVECTOR3 localPos{0, 0, 0};
  D3DXVECTOR3 localRot{0, 0, 0};  // pitch, yaw, roll (radians)
  float minHor = -10.0f, maxHor = 10.0f, minVert = -10.0f, maxVert = 10.0f;  // degrees
  float rof = 1.0f;       // shots per second
  float damage = 5.0f;
  float dps = 40.0f;      // turn rate, degrees per second
  float deviation = 10.0f;  // degrees
  std::string mesh, sound, fxMesh;
  int32_t meshModel = -1, fxMeshModel = -1;  // not saved
  float fxShift = 0.0f, fxScale = 1.0f;
  bool notrace = false;
  D3DXMATRIX local;

  TurretDesc();
  // Reads the attributes of a description element (null: nothing) and
  // builds the local matrix; no model is loaded.
  void Read(const XmlNode* node);
  void BuildLocal() { local = LocalMountMatrix(localPos, localRot); }
  // The mesh and flash models (model table indices, -1 for none).
  void LoadModels();
  // Seconds between shots; a rate that is not positive never fires.
  float FireInterval() const;
};

// The saved record's aiming fields, in their order: local_pos, local_rot,
// the four limits, rof and damage.
void SerializeTurretAim(EntityArchive& ar, TurretDesc& desc);

// The aiming angles (yaw, pitch; radians) of direction d relative to axis a.
void RelativeAimAngles(const D3DXVECTOR3& a, const D3DXVECTOR3& d, float* yaw, float* pitch);

struct GunAim {
  D3DXVECTOR3 gunDirection{1, 0, 0};  // in the gun base frame
  D3DXMATRIX world;                   // the gun's world matrix
};
// One step of the aiming law. base: the gun base frame (local x mount);
// target: the point aimed at, null for none (the gun returns to rest);
// gunDirection: the current aim in the base frame; turn: false keeps the
// current angles. A target outside the limits counts as none.
GunAim AimGun(const D3DXMATRIX& base, const D3DXVECTOR3* target, const D3DXVECTOR3& gunDirection,
              const TurretDesc& desc, float dt, bool turn);
// The angle (degrees) between the barrel (the world matrix's x axis) and
// the line from the gun to the point.
float AimErrorDegrees(const D3DXMATRIX& gunWorld, const D3DXVECTOR3& point);
// The gun fires: its sound at the muzzle, a tracer projectile along the
// direction (shooter -1 for none) and the muzzle flash.
void FireGun(const TurretDesc& desc, const D3DXMATRIX& gunWorld, const D3DXVECTOR3& direction, int shooter);
