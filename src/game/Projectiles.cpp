/*
 * Keeps flying shots in a fixed pool and moves them along straight lines. A launch fills the
 * lowest free slot; each step then tests the shot's path through the hit handlers, writes its
 * streak, moves it and removes it outside the level. The slots and their high-water count are
 * shared by launching, stepping and removal, while the streak list is rebuilt by each step and
 * then drawn. Launches and steps take no lock, so they must not overlap.
 */
#include "game/Projectiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/MathUtilRandom.h"

#include "PhysX/ToolTable.h"
#include "game/CartridgeCases.h"
#include "game/ImpactEffects.h"
#include "game/ProjectileHits.h"
#include "game/WeaponEffects.h"
#include "persons/PersonSounds.h"
#include "persons/PersonTable.h"
#include "platform/d3d9/d3d9.h"
#include "render/CameraState.h"
#include "render/FrameClock.h"
#include "render/RenderDevice.h"
#include "render/TextureTables.h"
#include "world/LevelMapFile.h"

ProjectilePool Projectiles;
uint32_t ShotCounter = 0;

namespace {

// Each hook may be null, so it is tested before it is called.
ProjectileEntityHooks g_hooks;
std::vector<StreakVertex> g_streaks;

// The person weapon's fixed values: tool 41, a 2-unit streak at most 150
// long in amber.
constexpr int kPersonWeaponTool = 41;
// Below the launch cap of 600, so it reaches the slot unchanged.
constexpr float kPersonWeaponSpeed = 300.0f;
constexpr uint32_t kPersonStreakColour = 0xFFC08000u;
constexpr float kPersonWeaponImpulse = 1000.0f;

D3DXVECTOR3 V(const float v[3]) { return D3DXVECTOR3(v[0], v[1], v[2]); }

// Two crossed quads along the flight: the side vector (0, 1, 0) turned by
// +-45 degrees about the axis, the first twice as wide.
void WriteStreak(const Projectile& p, float stepLength) {
  D3DXVECTOR3 axis = V(p.direction);
  D3DXVec3Normalize(&axis, &axis);
  const D3DXVECTOR3 pos = V(p.position);
  // The streak reaches ahead from the position over the step about to be made, and never past it:
  // at 300 a second and 0.02 s the step is 6, so a trail length of 150 is drawn 6 long.
  const D3DXVECTOR3 tail = axis * std::min(stepLength, p.trailLength);
  const D3DXVECTOR3 up(0, 1, 0);
  for (int q = 0; q < 2; ++q) {
    D3DXMATRIX turn;
    D3DXMatrixRotationAxis(&turn, &axis, q == 0 ? D3DX_PI / 4 : -D3DX_PI / 4);
    D3DXVECTOR3 side;
    D3DXVec3TransformNormal(&side, &up, &turn);
    // The side vector is a half width: for a level shot with trailWidth 2 the quads are 8 and 4
    // across.
    side *= q == 0 ? 2.0f * p.trailWidth : p.trailWidth;
    const D3DXVECTOR3 corners[4] = {pos - side, pos + side, pos + tail - side, pos + tail + side};
    for (const D3DXVECTOR3& c : corners) g_streaks.push_back({c.x, c.y, c.z, p.trailColour});
  }
}

// The streaks of the step, additive over the scene: two triangles a quad.
void DrawStreaks() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d || g_streaks.empty()) return;
  struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  static const float kCorner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  static const int kOrder[6] = {0, 1, 2, 2, 1, 3};
  std::vector<Vertex> vertices;
  vertices.reserve(g_streaks.size() / 4 * 6);
  // Four corners make a quad, and its two triangles share the edge between corners 1 and 2.
  // Corners 0 and 1 lie at the shot, 2 and 3 at the far end, which the order in WriteStreak must
  // keep.
  for (size_t q = 0; q + 3 < g_streaks.size(); q += 4)
    for (int k : kOrder) {
      const StreakVertex& s = g_streaks[q + size_t(k)];
      vertices.push_back({s.x, s.y, s.z, s.colour, kCorner[k][0], kCorner[k][1]});
    }
  // Counts the stored corners, not the six vertices drawn per quad: one streak adds 8 vertices and
  // 4 polygons.
  FrameStatistics.vertices += int32_t(g_streaks.size());
  FrameStatistics.polygons += int32_t(g_streaks.size() / 2);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  d->SetTransform(D3DTS_WORLD, &identity);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  d->SetTexture(0, GrayTexture);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFC08080u);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // With both factors ONE the colour is added in full, so the streak's alpha does not weaken it
  // and the drawing order of streaks does not matter.
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(), sizeof(Vertex));
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// A shot may rise 10000 (100 m) above the level's top before it counts as outside; the other five
// faces are exact, and a point on a face is still inside.
bool OutsideLevel(const float p[3]) {
  const LevelMap& map = LevelMaps[0];
  const D3DXVECTOR3& lo = map.boundsMin;
  const D3DXVECTOR3& hi = map.boundsMax;
  return p[0] > hi.x || p[1] > hi.y + 10000.0f || p[2] > hi.z || p[0] < lo.x || p[1] < lo.y || p[2] < lo.z;
}

}  // namespace

void SetProjectileEntityHooks(const ProjectileEntityHooks& hooks) { g_hooks = hooks; }
const ProjectileEntityHooks& GetProjectileEntityHooks() { return g_hooks; }

int LaunchProjectile(const float start[3], const float direction[3], float speed, float damage, int shooter,
                     uint8_t kind, float** positionOut, int toolId, float secondaryDamage, float bodyImpulse,
                     uint8_t drawTrail, float trailWidth, float trailLength, uint32_t trailColour,
                     uint8_t impactKind) {
  // The alarm, the spent round and the shot count come before the search for a slot, so they
  // happen even when the pool is full and -1 is returned.
  RaiseShotAlarm(shooter, toolId);
  if (shooter != -1) {
    if (g_hooks.spendAmmo) g_hooks.spendAmmo(shooter);
    // Counts the player's shots (what the behaviours that read it expect).
    if (g_hooks.playerId && g_hooks.playerId() == shooter && shooter != -1) ++ShotCounter;
  }
  int slot = -1;
  for (int i = 0; i < kProjectileSlots; ++i)
    if (!Projectiles.slots[i].active) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;
  Projectile& p = Projectiles.slots[slot];
  const ToolRecord* tool = toolId != -1 ? GetToolRecord(toolId) : nullptr;
  p.trailLength = trailLength;
  p.impactKind = impactKind;
  p.trailColour = trailColour;
  p.trailWidth = trailWidth;
  // The tool's value is in thousandths: 500 gives a factor of 0.5. Without a tool the factor is 0.
  p.damageFactor = tool ? float(tool->I32(ToolRecord::kProjectileScale)) * 0.001f : 0.0f;
  p.kind = kind;
  p.shooter = shooter;
  p.active = 1;
  p.drawTrail = drawTrail;
  // The address points into the fixed pool and stays valid, but once this shot ends the slot may
  // carry another one.
  if (positionOut) *positionOut = p.position;
  for (int k = 0; k < 3; ++k) p.position[k] = start[k];
  if (shooter != -1 && tool) p.personImpulse = float(tool->I32(ToolRecord::kProjectileValue));
  p.bodyImpulse = bodyImpulse;
  D3DXVECTOR3 dir = V(direction);
  const float length = D3DXVec3Length(&dir);
  if (length > 0.0f && std::isfinite(length)) dir /= length;
  // Zero, infinite and NaN lengths all end here; the negated comparison is what catches NaN, which
  // would otherwise spread into the velocity and position.
  if (!(length > 0.0f) || !std::isfinite(length) || (dir.x == 0 && dir.y == 0 && dir.z == 0)) dir = {1, 0, 0};
  p.direction[0] = dir.x, p.direction[1] = dir.y, p.direction[2] = dir.z;
  // The cap is applied only to speeds given above zero: 900 becomes 600, while 0 becomes 100000
  // and is not cut back.
  if (!(speed > 0.0f)) speed = 100000.0f;
  else if (speed > 600.0f) speed = 600.0f;
  for (int k = 0; k < 3; ++k) p.velocity[k] = p.direction[k] * speed;
  p.speed = speed;
  p.damage = damage;
  p.secondaryDamage = secondaryDamage;
  // The fraction is cut off: a draw of 16000 gives 1.46 and so 1 ricochet. The result is 0, 1 or
  // 2, and 3 only for a draw of 32767.
  p.ricochetsLeft = kind == 1 ? 0 : uint8_t(3.0f * float(EngineRand()) / 32767.0f);
  Projectiles.count = std::max(Projectiles.count, uint32_t(slot + 1));
  StartFlightSound(slot);
  return slot;
}

// The beam, the fire sound and the cartridge case do not depend on the slot, so they appear even
// when the pool had no room for the shot.
int LaunchPersonShot(const float start[3], const float direction[3], float damage, int person) {
  const int slot = LaunchProjectile(start, direction, kPersonWeaponSpeed, damage, person, 0, nullptr,
                                    kPersonWeaponTool, 0.0f, 1.0f, 1, 2.0f, 150.0f, kPersonStreakColour, 0);
  if (slot != -1) {
    // Set after the launch, which takes personImpulse from the tool's record and was handed a
    // bodyImpulse of 1.
    Projectiles.slots[slot].personImpulse = kPersonWeaponImpulse;
    Projectiles.slots[slot].bodyImpulse = kPersonWeaponImpulse;
  }
  const float along[1][3] = {{direction[0], direction[1], direction[2]}};
  WriteShotBeams(start, along, 1, kPersonStreakColour, person);
  if (person >= 0 && person < kPersonTableSize && PersonTable[person]) {
    PersonRecord& p = *PersonTable[person];
    PlayPersonSound(p.WeaponFire, p, false, false);
    // The spent case flies out to the shooter's right, a little up.
    const float right[3] = {-direction[2], 0.0f, direction[0]};
    // The flat part of the direction is turned by a quarter: a shot along +x throws the case
    // towards a point 100 away along +z and 40 above the muzzle. A steep shot has a shorter flat
    // part and so a shorter sideways reach.
    const float target[3] = {start[0] + right[0] * 100.0f, start[1] + 40.0f, start[2] + right[2] * 100.0f};
    // Spreads the speed evenly from 148 (draw 0) to 152 (draw 32767).
    const float speed = 150.0f + 4.0f * (float(EngineRand()) / 32767.0f - 0.5f);
    SpawnCartridgeCase(start, target, speed, 2, person);
  }
  return slot;
}

void RemoveProjectile(int slot) {
  if (slot < 0 || slot >= kProjectileSlots) return;
  StopFlightSound(slot);
  Projectiles.slots[slot].active = 0;
  // The count drops by one at most and may still cover free slots. With slots 0 to 4 flying,
  // removing 2 leaves it at 5 and removing 4 makes it 4; loops up to the count must therefore test
  // `active`.
  if (uint32_t(slot) + 1 == Projectiles.count) Projectiles.count = uint32_t(slot);
}

void StepProjectiles(float seconds) {
  g_streaks.clear();
  // The count is read anew on each turn, since a removal inside the loop may lower it.
  for (uint32_t i = 0; i < Projectiles.count; ++i) {
    Projectile& p = Projectiles.slots[i];
    if (!p.active) continue;
    const float stepLength =
        std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] + p.velocity[2] * p.velocity[2]) *
        seconds;
    // A handler that lets the shot go on has moved it: the end is taken anew.
    // The number of passes is bounded: each pass moves the shot along its
    // flight or ends it, but a pass-through at the very same point (a shape
    // the ray starts in) must not hold the frame.
    for (int pass = 0; pass < 64; ++pass) {
      const float end[3] = {p.position[0] + p.velocity[0] * seconds, p.position[1] + p.velocity[1] * seconds,
                            p.position[2] + p.velocity[2] * seconds};
      if (TestProjectileSegment(int(i), p.position, end) != 1) break;
    }
    UpdateFlightSound(int(i));
    // The limit is tested before a whole streak of 8 is written, so 510 streaks fill it exactly;
    // further shots fly on without one. The streak comes before the move because it starts at the
    // old position.
    if (p.drawTrail && g_streaks.size() < size_t(kStreakVertexLimit) && p.active) WriteStreak(p, stepLength);
    // A handler may have ended the shot during the tests, and a freed slot must not be moved or
    // removed again.
    if (!p.active) continue;
    // Starts from where the handlers left the shot, not from where the frame found it.
    for (int k = 0; k < 3; ++k) p.position[k] += p.velocity[k] * seconds;
    if (OutsideLevel(p.position)) RemoveProjectile(int(i));
  }
}

void UpdateProjectiles() {
  // Shots advance by the whole frame time here, so a further pass in the same frame would move
  // them twice.
  if (!MainPassFlag) return;
  if (Projectiles.count == 0) {
    // StepProjectiles, which normally empties the list, is not run for an empty pool; without this
    // the last step's streaks would remain readable.
    g_streaks.clear();
    return;
  }
  StepProjectiles(FrameTime.load());
  DrawStreaks();
}

const std::vector<StreakVertex>& ProjectileStreakVertices() { return g_streaks; }

// The voices are only forgotten here, not stopped. Shots that may still be sounding need
// FreeProjectileSlots, which stops each active one before freeing its slot.
void ClearProjectilePool() {
  Projectiles.count = 0;
  for (Projectile& p : Projectiles.slots) {
    p.active = 0;
    p.flightVoice = -1;
  }
  g_streaks.clear();
}

void FreeProjectileSlots() {
  for (int i = 0; i < kProjectileSlots; ++i) {
    if (Projectiles.slots[i].active) StopFlightSound(i);
    Projectiles.slots[i].active = 0;
  }
  Projectiles.count = 0;
}
