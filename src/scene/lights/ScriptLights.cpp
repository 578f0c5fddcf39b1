/*
 * Builds world lights from script calls and from placed models that carry a lamp, and appends them
 * to the world light list. Each record starts zeroed and is filled under LightTableMutex. A
 * light's list index is its handle: scripts pass it to the setters and a model keeps it in
 * linkedLight, so records must keep their places. The stored direction is the local up axis after
 * rotation, which points from the lit target back toward the light.
 */
#include "scene/lights/ScriptLights.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "persons/models/ModelTable.h"
#include "base/winapi/d3dx_math.h"
#include "effects/EffectPasses.h"
#include "scene/shadows/ShadowLights.h"
#include "device/CameraState.h"
#include "world/WorldLights.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"

namespace {

constexpr float kDegToRad = 3.14159265f / 180.0f;

// Angles are in radians; D3DX applies roll first, then pitch, then yaw.
D3DXMATRIX YawPitchRoll(float yaw, float pitch, float roll) {
  D3DXMATRIX m;
  D3DXMatrixRotationYawPitchRoll(&m, yaw, pitch, roll);
  return m;
}

void UnitY(const D3DXMATRIX& m, float out[3]) {
  const D3DXVECTOR3 up(0, 1, 0);
  D3DXVECTOR3 d;
  D3DXVec3TransformNormal(&d, &up, &m);
  out[0] = d.x;
  out[1] = d.y;
  out[2] = d.z;
}

// Each record has its own allocation, so a reference to it survives growth of the list.
std::unique_ptr<WorldLight> NewLight() { return std::make_unique<WorldLight>(ZeroWorldLight()); }

}  // namespace

int32_t AddScriptWorldLight(int32_t type, const float position[3], const float rotation[3], uint32_t packedColour,
                            float attenStart, float attenEnd, float fovDegrees, uint8_t shadows,
                            uint8_t shadeQuality, uint8_t specular, uint8_t dinamic) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  WorldLightRows& list = WorldLightList();
  // Read before the push, so it is the index the new record will have.
  const size_t index = list.size();
  list.push_back(NewLight());
  WorldLight& l = *list.back();
  // Shifted down by one: 0 is stored as -1 and 1 as kind 0.
  l.EffectKind = int8_t(int(dinamic) - 1);
  l.Enabled = 1;
  l.LightKind = type != 0 ? 2 : 0;
  std::memcpy(l.Position, position, sizeof(l.Position));
  // The rotation array holds pitch, yaw and roll, hence the swapped first two arguments.
  UnitY(YawPitchRoll(rotation[1], rotation[0], rotation[2]), l.Direction);
  l.AttenEnd = attenEnd;
  l.AttenStart = attenStart;
  l.InitialAttenEnd = attenEnd;
  // Stored as the cosine of the half angle: 90 degrees gives about 0.707.
  l.CosOuter = std::cos(fovDegrees * 0.5f * kDegToRad);
  l.ShadeQuality = shadeQuality;
  l.ShadowMode = shadows;
  l.Specular = specular;
  std::memset(l.RotationExtra, 0, sizeof(l.RotationExtra));
  // Channels become 0 to 1, so 0xFF8000 gives 1, about 0.502 and 0. The top byte is not read.
  l.BaseColour[0] = float((packedColour >> 16) & 0xFF) / 255.0f;
  l.BaseColour[1] = float((packedColour >> 8) & 0xFF) / 255.0f;
  l.BaseColour[2] = float(packedColour & 0xFF) / 255.0f;
  std::memcpy(l.CurrentColour, l.BaseColour, sizeof(l.BaseColour));
  // Derived from AttenEnd, so it must be recomputed whenever that changes.
  l.RangeSq = l.AttenEnd * l.AttenEnd;
  l.EffectLevel = 255;
  // Its shadow record, only where the shadow list parallels the light list.
  AddShadowLight(int32_t(index), LevelMaps[0]);
  return int32_t(index);
}

int32_t AddScriptWorldLight(const LightDesc& d, const float position[3], const float rotation[3]) {
  // Drops the fraction and keeps the low eight bits: 127.9 packs as 127, 256 as 0.
  auto byte = [](float v) { return uint32_t(int32_t(v)) & 0xFF; };
  const uint32_t packed = byte(d.a) << 24 | byte(d.r) << 16 | byte(d.g) << 8 | byte(d.b);
  return AddScriptWorldLight(d.type, position, rotation, packed, d.atten_start, d.atten_end, d.fov, d.shadows,
                             d.shade_quality, d.specular, d.dinamic);
}

void SetScriptLightPosition(int32_t index, const float position[3]) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  if (WorldLight* l = GetWorldLight(index)) std::memcpy(l->Position, position, sizeof(l->Position));
}

// Uses the light's present position, so place the light first; moving it later does not aim it
// again. A light at (0, 10, 0) with its target at the origin stores (0, 1, 0).
void SetLightDirection(int32_t index, const float target[3]) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  WorldLight* l = GetWorldLight(index);
  if (!l) return;
  D3DXVECTOR3 d(l->Position[0] - target[0], l->Position[1] - target[1], l->Position[2] - target[2]);
  D3DXVec3Normalize(&d, &d);
  l->Direction[0] = d.x;
  l->Direction[1] = d.y;
  l->Direction[2] = d.z;
}

void DisableScriptLight(int32_t index) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  // The record stays in the list, so the indices of other lights do not shift.
  if (WorldLight* l = GetWorldLight(index)) l->Enabled = 0;
}

// Adds a light for each usable model with a linked lamp. Existing links are not checked, so a
// second call on the same list appends a second set.
void CreateObjectLights() {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  WorldLightRows& list = WorldLightList();
  for (size_t i = 0; i < NakModels.rows.size() && i < NakModels.count; ++i) {
    NakModel& o = NakModels.rows[i];
    if (!o.active || !o.modelReady || !o.visible || o.destroyed || !o.lightLinked) continue;
    // Model and light refer to each other by index: linkedLight here, OwnerObject below.
    o.linkedLight = int32_t(list.size());
    list.push_back(NewLight());
    WorldLight& l = *list.back();
    l.OwnerObject = int32_t(i);
    l.EffectKind = int8_t(int(o.lightGroup) - 1);
    l.EffectSpeed = 0.05f;
    l.Enabled = 1;
    l.LightKind = o.lightSpot ? 2 : 0;
    const D3DXMATRIX lamp = YawPitchRoll(o.lightYaw, o.lightPitch, o.lightRoll);
    const D3DXMATRIX object = YawPitchRoll(o.placeYaw, o.placePitch, o.placeRoll);
    D3DXMATRIX rotation, translation, world;
    // With row vectors the left matrix acts first: the lamp's own turn, then the object's, and the
    // translation last so that it is not rotated. The lamp offset therefore turns with both
    // rotations.
    D3DXMatrixMultiply(&rotation, &lamp, &object);
    D3DXMatrixTranslation(&translation, o.position[0], o.position[1], o.position[2]);
    D3DXMatrixMultiply(&world, &rotation, &translation);
    const D3DXVECTOR3 offset(o.lightOffset[0], o.lightOffset[1], o.lightOffset[2]);
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, &offset, &world);
    l.Position[0] = p.x;
    l.Position[1] = p.y;
    l.Position[2] = p.z;
    UnitY(rotation, l.Direction);
    l.AttenEnd = o.lightFar;
    l.AttenStart = o.lightNear;
    l.InitialAttenEnd = o.lightFar;
    l.CosOuter = std::cos(o.lightCone * 0.5f * kDegToRad);
    std::memcpy(l.RotationSpeeds, o.lightExtraAngles, sizeof(l.RotationSpeeds));
    l.ObjectLightByte = o.lightBytes[0];
    l.ShadeQuality = o.lightBytes[1];
    std::memset(l.RotationExtra, 0, sizeof(l.RotationExtra));
    l.ShadowMode = 1;
    l.StateA = l.StateB = 1;
    l.Specular = 1;
    // The model's colour is stored blue first, so the order is reversed to match the red-first
    // BaseColour.
    l.BaseColour[0] = o.lightColour[2] / 255.0f;
    l.BaseColour[1] = o.lightColour[1] / 255.0f;
    l.BaseColour[2] = o.lightColour[0] / 255.0f;
    std::memcpy(l.CurrentColour, l.BaseColour, sizeof(l.BaseColour));
    l.RangeSq = l.AttenEnd * l.AttenEnd;
    l.EffectLevel = l.EffectKind == kLightEffectOff ? 0 : 255;
    l.HasLightModel = o.lightProjects;
    // Percent to factor: 150 becomes 1.5.
    for (int k = 0; k < 3; ++k) l.LightModelScale[k] = o.lightProjection[k] * 0.01f;
    if (l.HasLightModel) {
      // The extra zero byte ends the name even when the texture field is completely filled.
      char name[sizeof(o.lightTexture) + 1] = {};
      std::memcpy(name, o.lightTexture, sizeof(o.lightTexture));
      l.LightModel = GetOrLoadModel(name, 0);
      // A model that fails to load clears the flag, so HasLightModel is never left set with index
      // -1.
      if (l.LightModel == -1) l.HasLightModel = 0;
    }
  }
}
