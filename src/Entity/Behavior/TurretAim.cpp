/*
 * Reads gun descriptions, turns guns towards their targets and fires them. Read fills a TurretDesc
 * from XML and LoadModels then resolves its model names to indices. AimGun takes the aim direction
 * in the base frame and returns the next one together with the gun's world matrix; a caller keeps
 * the direction and passes it in again, as nothing is stored here. That world matrix is what
 * AimErrorDegrees measures against a point and what FireGun uses to place the shot.
 */
#include "Entity/Behavior/TurretAim.h"

#include <cfloat>
#include <cmath>
#include <sstream>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/Misc/AudioHelper/AudioHelper.h"
#include "Entity/ModelDrawRequests.h"
#include "core/ConfigFile.h"
#include "core/MathUtil.h"
#include "core/XmlTree.h"
#include "game/Projectiles.h"
#include "game/WeaponEffects.h"
#include "persons/ModelTable.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.295776f;

// Whole text as a finite number.
bool FiniteNumber(const std::string& text, float* out) {
  if (!IsNumberString(text)) return false;
  // NAN as the fallback makes a failed parse drop out at the same finite test that rejects
  // overflow.
  const float v = ParseFloatOr(text, NAN);
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

void Angles(const D3DXVECTOR3& v, float* yaw, float* elevation) {
  Vec3 angles;
  Vec3(v.x, v.y, v.z).ToAngles(angles);
  *yaw = angles.y;
  *elevation = angles.z;
}

D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
  D3DXVECTOR3 u;
  D3DXVec3Normalize(&u, &v);
  return u;
}

D3DXVECTOR3 Translation(const D3DXMATRIX& m) { return D3DXVECTOR3(m._41, m._42, m._43); }

// One component of the turn: toward the target by the shortest way, never past it.
float TurnToward(float current, float target, float step) {
  // The return value serves as the direction of the shorter way round. If it changes after the
  // step, the target was reached or passed and is returned exactly: from 0 towards 0.1 with a step
  // of 0.25, the result is 0.1 and not 0.25, so the gun does not swing about its target.
  const float s = AngleDifference(current, target, nullptr);
  const float next = current + step * s;
  if (AngleDifference(next, target, nullptr) != s) return target;
  return next;
}

}  // namespace

float DescNumber(const XmlNode* node, const char* name, float current, float bad) {
  const XmlAttribute* a = node ? node->FindAttribute(name) : nullptr;
  if (!a) return current;
  float v = 0.0f;
  return FiniteNumber(a->GetValue(), &v) ? v : bad;
}

void DescVector(const XmlNode* node, const char* name, D3DXVECTOR3& v) {
  const XmlAttribute* a = node ? node->FindAttribute(name) : nullptr;
  if (!a) return;
  std::istringstream in(a->GetValue());
  // Collected apart from v, so that a text such as "1 2 x" cannot leave it half changed.
  float xyz[3];
  std::string word;
  for (float& c : xyz) {
    if (!(in >> word) || !FiniteNumber(word, &c)) return;
  }
  v = D3DXVECTOR3(xyz[0], xyz[1], xyz[2]);
}

D3DXMATRIX LocalMountMatrix(const D3DXVECTOR3& pos, const D3DXVECTOR3& rot) {
  D3DXMATRIX m;
  D3DXMatrixRotationYawPitchRoll(&m, rot.y, rot.x, rot.z);
  // The offset goes into the fourth row, where D3DX keeps translation, so a point is rotated first
  // and then moved by pos unrotated.
  m._41 = pos.x;
  m._42 = pos.y;
  m._43 = pos.z;
  return m;
}

TurretDesc::TurretDesc() { D3DXMatrixIdentity(&local); }

void TurretDesc::Read(const XmlNode* node) {
  if (!node) return;
  DescVector(node, "local_pos", localPos);
  DescVector(node, "local_rot", localRot);
  // A limit that is present but unreadable becomes 0, not the default, which narrows the gun's
  // range; an absent one keeps its current value.
  minHor = DescNumber(node, "min_hor", minHor, 0.0f);
  maxHor = DescNumber(node, "max_hor", maxHor, 0.0f);
  minVert = DescNumber(node, "min_vert", minVert, 0.0f);
  maxVert = DescNumber(node, "max_vert", maxVert, 0.0f);
  // Unreadable text gives 0, which ShotInterval turns into a gun that never fires.
  rof = DescNumber(node, "rof", rof, 0.0f);
  dps = DescNumber(node, "dps", dps, 0.0f);
  deviation = DescNumber(node, "deviation", deviation, 0.0f);
  damage = DescNumber(node, "damage", damage, 0.0f);
  if (const XmlAttribute* a = node->FindAttribute("mesh")) mesh = a->GetValue();
  if (const XmlAttribute* a = node->FindAttribute("sound")) sound = a->GetValue();
  if (const XmlAttribute* a = node->FindAttribute("fx_mesh")) fxMesh = a->GetValue();
  // Only the exact text "1" sets the flag; "true" clears it.
  if (const XmlAttribute* a = node->FindAttribute("notrace")) notrace = a->GetValue() == "1";
  // Here the current value is also the fallback, so bad text cannot scale the flash down to
  // nothing.
  fxShift = DescNumber(node, "fx_shift", fxShift, fxShift);
  fxScale = DescNumber(node, "fx_scale", fxScale, fxScale);
  // Has to follow the reading of localPos and localRot, from which the matrix is built.
  BuildLocal();
}

void TurretDesc::LoadModels() {
  meshModel = mesh.empty() ? -1 : GetOrLoadModel(mesh.c_str(), 0, false);
  fxMeshModel = fxMesh.empty() ? -1 : GetOrLoadModel(fxMesh.c_str(), 0, false);
}

float TurretDesc::FireInterval() const { return ShotInterval(rof); }

float ShotInterval(float rof) {
  // Four shots a second give 0.25. Zero, negative and NaN rates all fail the comparison and get
  // FLT_MAX, and the next line does the same for a rate so tiny that its inverse is infinite.
  const float interval = rof > 0.0f ? 1.0f / rof : FLT_MAX;
  return std::isfinite(interval) ? interval : FLT_MAX;
}

float DescDistance(const XmlNode* node) {
  const float metres = DescNumber(node, "distance", 20.0f, 20.0f) * 100.0f;
  // A finite number of metres can still overflow when scaled, as 1e38 does; it then counts as the
  // default 20 metres.
  return std::isfinite(metres) ? metres : 2000.0f;
}

// The order is the record's layout and must stay the same for saving and loading. The local matrix
// is not rebuilt here, so after loading it needs BuildLocal.
void SerializeTurretAim(EntityArchive& ar, TurretDesc& desc) {
  ar.Vec(desc.localPos);
  ar.Vec(desc.localRot);
  ar.Float(desc.minHor);
  ar.Float(desc.maxHor);
  ar.Float(desc.minVert);
  ar.Float(desc.maxVert);
  ar.Float(desc.rof);
  ar.Float(desc.damage);
}

// Turns d back by the yaw and elevation of a, then reads the angles of the result.
void RelativeAimAngles(const D3DXVECTOR3& a, const D3DXVECTOR3& d, float* yaw, float* pitch) {
  float axisYaw = 0.0f, axisElevation = 0.0f;
  Angles(a, &axisYaw, &axisElevation);
  D3DXMATRIX r;
  D3DXMatrixRotationYawPitchRoll(&r, -axisYaw, 0.0f, -axisElevation);
  D3DXVECTOR3 turned;
  D3DXVec3TransformNormal(&turned, &d, &r);
  Angles(turned, yaw, pitch);
}

// Works in the base frame: finds the rest axis and the wanted direction there, turns the current
// angles towards the wanted ones, and rebuilds direction and world matrix from the angles.
GunAim AimGun(const D3DXMATRIX& base, const D3DXVECTOR3* target, const D3DXVECTOR3& gunDirection,
              const TurretDesc& desc, float dt, bool turn) {
  // The rest axis: the base frame's x axis.
  D3DXMATRIX quarter;
  D3DXMatrixRotationY(&quarter, 1.5707963f);
  const D3DXMATRIX restFrame = quarter * base;
  const D3DXVECTOR3 z(0, 0, 1);
  D3DXVECTOR3 rest;
  D3DXVec3TransformNormal(&rest, &z, &restFrame);
  D3DXMATRIX inverse;
  // A base matrix that cannot be inverted is answered with the identity, so the later transforms
  // still have a defined matrix.
  if (!D3DXMatrixInverse(&inverse, nullptr, &base)) D3DXMatrixIdentity(&inverse);
  D3DXVECTOR3 restLocal, aimLocal;
  D3DXVec3TransformNormal(&restLocal, &rest, &inverse);
  aimLocal = restLocal;
  if (target) {
    const D3DXVECTOR3 toTarget = Unit(*target - Translation(base));
    D3DXVec3TransformNormal(&aimLocal, &toTarget, &inverse);
    float yaw = 0.0f, pitch = 0.0f;
    RelativeAimAngles(restLocal, aimLocal, &yaw, &pitch);
    const float yawDeg = yaw * kDegreesPerRadian, pitchDeg = pitch * kDegreesPerRadian;
    // Both angles must be within their limits, ends included. With limits of -10 to 10, a target
    // at yaw 12 and pitch 3 sends the gun to rest on both axes instead of stopping at the yaw
    // limit.
    if (yawDeg < desc.minHor || yawDeg > desc.maxHor || pitchDeg < desc.minVert || pitchDeg > desc.maxVert)
      aimLocal = restLocal;
  }
  float yaw = 0.0f, pitch = 0.0f, targetYaw = 0.0f, targetPitch = 0.0f;
  // The present angles are recovered from gunDirection, so passing a stale direction would make
  // the gun jump back.
  RelativeAimAngles(restLocal, gunDirection, &yaw, &pitch);
  RelativeAimAngles(restLocal, aimLocal, &targetYaw, &targetPitch);
  if (turn) {
    // At 40 degrees a second and a dt of 0.05 the step is 2 degrees, about 0.035 radians. Yaw and
    // pitch each get the full step, so a diagonal turn takes as long as its larger part.
    const float step = dt * desc.dps * kRadiansPerDegree;
    yaw = TurnToward(yaw, targetYaw, step);
    pitch = TurnToward(pitch, targetPitch, step);
  }
  D3DXMATRIX rz, ry;
  D3DXMatrixRotationZ(&rz, pitch);
  D3DXMatrixRotationY(&ry, yaw);
  // With row vectors the left factor acts first: the barrel is pitched about z, then swung about
  // y. The reverse order would tilt it about an axis that does not follow the yaw.
  const D3DXMATRIX gun = rz * ry;
  GunAim out;
  const D3DXVECTOR3 x(1, 0, 0);
  D3DXVec3TransformNormal(&out.gunDirection, &x, &gun);
  out.world = gun * base;
  return out;
}

float AimErrorDegrees(const D3DXMATRIX& gunWorld, const D3DXVECTOR3& point) {
  const D3DXVECTOR3 muzzle = Translation(gunWorld);
  const D3DXVECTOR3 x(1, 0, 0);
  D3DXVECTOR3 tip;
  D3DXVec3TransformCoord(&tip, &x, &gunWorld);
  // The difference of the two transformed points is the x axis without the translation, and Unit
  // removes any scale in the matrix.
  const D3DXVECTOR3 barrel = Unit(tip - muzzle);
  const D3DXVECTOR3 line = Unit(point - muzzle);
  float dot = D3DXVec3Dot(&barrel, &line);
  // Rounding can push the dot product of two unit vectors slightly past 1, where acos would return
  // NaN.
  dot = dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
  return std::acos(dot) * kDegreesPerRadian;
}

// The projectile and beam follow the direction argument, not the barrel of gunWorld, so the caller
// must keep the two in agreement or spread them on purpose.
void FireGun(const TurretDesc& desc, const D3DXMATRIX& gunWorld, const D3DXVECTOR3& direction, int shooter) {
  const D3DXVECTOR3 muzzle = Translation(gunWorld);
  if (!desc.sound.empty())
    if (CAudioHelper* audio = GetAudioHelper()) audio->PlaySoundAt(desc.sound, muzzle, true);
  const float start[3] = {muzzle.x, muzzle.y, muzzle.z};
  const float along[3] = {direction.x, direction.y, direction.z};
  LaunchProjectile(start, along, 300.0f, desc.damage, shooter, 0, nullptr, 41, 0.0f, 1.0f, 1, 2.0f, 150.0f,
                   0xFFC08000u, 0);
  const float beam[1][3] = {{along[0], along[1], along[2]}};
  WriteShotBeams(start, beam, 1, 0xFFC08000u, shooter);
  // Stays -1 when fx_mesh is empty or LoadModels has not run, and the shot then has no flash.
  if (desc.fxMeshModel != -1) {
    D3DXMATRIX flash;
    D3DXMatrixScaling(&flash, desc.fxScale, desc.fxScale, desc.fxScale);
    // Set after the scaling, so the shift itself is not scaled: with scale 2 and shift 30 the
    // flash sits 30 along the barrel, not 60.
    flash._41 = desc.fxShift;
    const D3DXMATRIX at = flash * gunWorld;
    // Drawn without lighting, as the weapons' flashes are.
    QueueModelDraw(desc.fxMeshModel, static_cast<const float*>(at), 1);
  }
}
