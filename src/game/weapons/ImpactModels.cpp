/*
 * Keeps short-lived models at impact points in a fixed table. Spawning fills the first inactive
 * slot with a pose, a light tint and a birth time, and each draw pass ages the slots and frees
 * expired ones. The active byte alone decides whether a slot is in use, so clearing resets nothing
 * else.
 */
#include "game/weapons/ImpactModels.h"

#include <cstring>

#include "base/winapi/d3dx_math.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "persons/models/ModelDraw.h"
#include "persons/models/ModelDrawRequests.h"
#include "persons/models/ModelTable.h"
#include "world/WorldLights.h"

namespace {
ImpactModelTable g_impacts;
}  // namespace

ImpactModelTable& ImpactModels() { return g_impacts; }

void SpawnImpactModel(int model, const float position[3], const float angles[3]) {
  for (ImpactModel& slot : g_impacts.slots) {
    if (slot.active) continue;
    slot.tint = LightColorAt(position, 25.0f, 0, true, false);
    std::memcpy(slot.position, position, sizeof slot.position);
    std::memcpy(slot.angles, angles, sizeof slot.angles);
    slot.birthTime = float(SceneClock.load());
    slot.active = 1;
    slot.model = model;
    slot.lifetime = kImpactModelLifetime;
    return;
  }
}

void DrawImpactModels() {
  const float now = float(SceneClock.load());
  for (ImpactModel& slot : g_impacts.slots) {
    if (!slot.active) continue;
    // The draw at which the age reaches the lifetime is the last one.
    if (now - slot.birthTime >= slot.lifetime) slot.active = 0;
    // A spawn stores -1 unchecked, so it is caught here before a draw request is built.
    if (slot.model == -1) {
      slot.active = 0;
      continue;
    }
    D3DXMATRIX world;
    D3DXMatrixRotationYawPitchRoll(&world, slot.angles[1], slot.angles[0], slot.angles[2]);
    // The translation goes in after the rotation call, which writes the whole matrix and would
    // erase it.
    world._41 = slot.position[0];
    world._42 = slot.position[1];
    world._43 = slot.position[2];
    ModelDrawRequest(slot.model, static_cast<const float*>(world)).DrawWithTint(slot.tint);
  }
  if (IDirect3DDevice9* d = RenderDevice.device) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d->SetTransform(D3DTS_WORLD, &identity);
  }
}

void ClearImpactModels() {
  for (ImpactModel& slot : g_impacts.slots) slot.active = 0;
}
