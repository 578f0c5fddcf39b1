#include "game/weapons/ImpactEffects.h"

#include "effects/particles/EmitterInstances.h"
#include "persons/models/ModelTable.h"
#include "world/SurfaceMaterials.h"
#include "world/WorldLights.h"

ImpactEffectSet LevelImpactEffects;

namespace {

D3DXVECTOR3 Vec(const float v[3]) { return D3DXVECTOR3(v[0], v[1], v[2]); }

int32_t CreateNamed(const char* file) { return file[0] ? CreateEmitterInstance(file, false, false) : -1; }

// The emitter on at the point, drawn unculled, without its on/off timer,
// emitting at once (and not finished).
void SwitchOnAt(EmitterInstance& e, const D3DXVECTOR3& at) {
  e.isFinished = 0;
  e.position = at;
  e.isOn = 1;
  e.alwaysVisible = 1;
  e.alwaysOn = 1;
  e.spawnCountdown = 0.0f;
}

// The common part of both bursts: the tint flag, the tint and the light
// colour (each only when given), placed 2 units off the point along `away`, thrown along
// `throwDirection` at the emitter's speed (the length of the file's
// direction), on, drawn unculled, without its on/off timer, emitting at once;
// refreshed once (which emits), then finished so that no further particles
// come and the burst plays out.
void Burst(int emitter, bool tinted, const uint32_t* tint, const uint32_t* light, const D3DXVECTOR3& point,
           const D3DXVECTOR3& away, const D3DXVECTOR3& throwDirection) {
  {
    EmitterAccess e(emitter);
    if (!e) return;
    e->tintOn = tinted ? 1 : 0;
    if (tint) e->tintA = *tint;
    if (light) e->tintB = *light;
    e->direction = throwDirection * e->directionLength;
    SwitchOnAt(*e, point + away * 2.0f);
  }
  RefreshEmitterInstance(emitter);
  if (EmitterAccess e{emitter}) e->isFinished = 1;
}

}  // namespace

void LoadImpactEffectSet() {
  ImpactEffectSet& s = LevelImpactEffects;
  s.blood1 = CreateEmitterInstance("emitters/blood/blood_shoot_01.emt", false, false);
  s.blood2 = CreateEmitterInstance("emitters/blood/blood_shoot_02.emt", false, false);
  s.waterBubbles = CreateEmitterInstance("emitters/water_buble.emt", false, false);
  s.blood3 = CreateEmitterInstance("emitters/blood/blood_shoot_03.emt", false, false);
  CreateBurnEmitters();
}

void LoadMaterialShotEffects() {
  for (GameMaterial& m : GameMaterials) {
    // The emitter table and the model table were emptied with the level
    // before: every index left here would name someone else's slot.
    m.shootEmitter1Index = m.shootEmitter2Index = m.grenadeEmitter1Index = m.grenadeEmitter2Index = -1;
    m.part3dModel = -1;
  }
  for (GameMaterial& m : GameMaterials) {
    if (!m.defined) continue;
    m.shootEmitter1Index = CreateNamed(m.shootEmitter1);
    m.shootEmitter2Index = CreateNamed(m.shootEmitter2);
    m.grenadeEmitter1Index = CreateNamed(m.grenadeEmitter1);
    m.grenadeEmitter2Index = CreateNamed(m.grenadeEmitter2);
    m.part3dModel = m.part3d[0] ? GetOrLoadModel(m.part3d, 0) : -1;
  }
}

void FireHitEmitter(int emitter, const uint32_t* tint, const float point[3], const float normal[3],
                    uint8_t againstFlight, const float flightDirection[3]) {
  if (emitter == -1 || !point || !normal) return;
  bool lit;
  {
    EmitterAccess e(emitter);
    if (!e) return;
    lit = e->weaponTint != 0;
  }
  // The light query takes the light table's lock: never under the emitter
  // table's.
  const uint32_t light = lit ? (LightColorAt(point, 25.0f, 0, true, false) | 0xFF000000u) : 0u;
  const D3DXVECTOR3 n = Vec(normal);
  const D3DXVECTOR3 throwDirection = againstFlight && flightDirection ? -Vec(flightDirection) : n;
  Burst(emitter, lit, tint, lit ? &light : nullptr, Vec(point), n, throwDirection);
}

void FireEmitterFrom(int emitter, const float point[3], const float direction[3]) {
  if (emitter == -1 || !point || !direction) return;
  const D3DXVECTOR3 d = Vec(direction);
  Burst(emitter, false, nullptr, nullptr, Vec(point), d, d);
}

void EmitBubbleTrail(const float from[3], const float direction[3]) {
  const int32_t emitter = LevelImpactEffects.waterBubbles;
  if (emitter == -1 || !from || !direction) return;
  for (int j = 0; j < 50; ++j) {
    const float t = 300.0f * float(j) / 49.0f;
    {
      EmitterAccess e(emitter);
      if (!e) return;
      e->tintOn = 0;
      SwitchOnAt(*e, D3DXVECTOR3(from[0] + direction[0] * t, from[1] + direction[1] * t, from[2] + direction[2] * t));
    }
    RefreshEmitterInstance(emitter);
  }
  if (EmitterAccess e{emitter}) e->isFinished = 1;
}
