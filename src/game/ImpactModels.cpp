/*
 * Keeps impact models in a fixed table in which `active` alone marks a slot as taken.
 * SpawnImpactModel fills the first free slot and stamps it with SceneClock; DrawImpactModels
 * measures the age on the same clock, draws and frees. ClearImpactModels frees the slots without
 * wiping the other fields, since the next spawn overwrites them.
 */
#include "game/ImpactModels.h"

#include "Entity/ModelDrawRequests.h"
#include "platform/d3dx/d3dx_math.h"
#include "render/FrameClock.h"
#include "render/RenderDevice.h"
#include "render/WorldLights.h"

ImpactModel ImpactModelTable[kImpactModelSlots];

void SpawnImpactModel(int32_t model, const float position[3], const float angles[3]) {
  for (ImpactModel& m : ImpactModelTable) {
    if (m.active) continue;
    // The light of the place, taken once: the model is drawn in it.
    m.tint = LightColorAt(position, 25.0f, 0, true, false);
    for (int k = 0; k < 3; ++k) m.position[k] = position[k], m.angles[k] = angles[k];
    m.birthTime = float(SceneClock.load());
    m.active = 1;
    m.model = model;
    m.lifetime = kImpactModelLifetime;
    return;
  }
}

int DrawImpactModels() {
  const float now = float(SceneClock.load());
  int drawn = 0;
  for (ImpactModel& m : ImpactModelTable) {
    if (!m.active) continue;
    // Freeing the slot here does not stop this pass: the model is still drawn below, so even a
    // frame longer than the lifetime shows it once.
    if (now - m.birthTime >= m.lifetime) m.active = 0;
    if (m.model == -1) {
      m.active = 0;
      continue;
    }
    D3DXMATRIX rotation, world;
    // D3DX takes yaw, pitch, roll in that order, so angles[1] goes first.
    D3DXMatrixRotationYawPitchRoll(&rotation, m.angles[1], m.angles[0], m.angles[2]);
    world = rotation;
    world._41 = m.position[0], world._42 = m.position[1], world._43 = m.position[2];
    // The model's textures in the light of its place.
    ModelDrawRequest(m.model, &world._11).DrawInLight(m.tint);
    ++drawn;
  }
  if (IDirect3DDevice9* d = RenderDevice.device) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d->SetTransform(D3DTS_WORLD, &identity);
  }
  return drawn;
}

void ClearImpactModels() {
  for (ImpactModel& m : ImpactModelTable) m.active = 0;
}
