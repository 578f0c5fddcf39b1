/*
 * Shots live in a fixed table: a launch claims the lowest free slot, the frame update walks the
 * slots below the high-water count, and a removal clears the active flag and gives the flight
 * voice back. For each flying shot the update first tests the step ahead, repeating while the hit
 * handler lets it go on, then moves its sound, writes its streak and finally advances its
 * position. Streaks go into one locked vertex buffer and are drawn together after the unlock. The
 * main-pass check comes first, so a call in another pass changes nothing.
 */
#include "game/weapons/ProjectilePool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math/MathUtilRandom.h"
#include "core/DeviceSetup.h"
#include "core/TestMode.h"
#include "device/CameraState.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/TextureTables.h"
#include "device/surfaces/RenderSurfaces.h"
#include "effects/FrameDrawCounters.h"
#include "effects/particles/ParticleDrawing.h"
#include "game/weapons/ProjectileHits.h"
#include "game/weapons/ProjectileSounds.h"
#include "game/weapons/WeaponHooks.h"
#include "physics/items/ToolTable.h"
#include "world/LevelMapFile.h"

uint32_t ShotCounter = 0;

namespace {

ProjectilePool g_pool;
// A hook may be unset, so LaunchProjectile tests each one before calling it.
WeaponEntityHooks g_hooks;

constexpr float kMaxSpeed = 600.0f;
constexpr float kSpeedForNone = 100000.0f;  // a speed of 0 or less (not the maximum)
// A streak takes 8 vertices, so this is room for 510 of them: the last may start at 4072 and ends
// at 4080, inside the 4096 locked. Further shots still fly, without a streak.
constexpr uint32_t kStreakVertexRoom = 4080;
constexpr uint32_t kStreakBufferVertices = 4096;
// In radians, 45 degrees: quads turned by plus and minus this angle stand at right angles to each
// other.
constexpr float kQuarterTurn = 0.7853982f;

// A zero vector stays zero instead of dividing by zero, so a caller that needs a direction must
// test the result.
void Normalise(const float in[3], float out[3]) {
  const float length = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
  for (int k = 0; k < 3; ++k) out[k] = length > 0.0f ? in[k] / length : 0.0f;
}

// v turned by `angle` about the unit axis (Rodrigues).
void RotateAbout(const float v[3], const float axis[3], float angle, float out[3]) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float dot = v[0] * axis[0] + v[1] * axis[1] + v[2] * axis[2];
  const float cross[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                          axis[0] * v[1] - axis[1] * v[0]};
  for (int k = 0; k < 3; ++k) out[k] = v[k] * c + cross[k] * s + axis[k] * dot * (1.0f - c);
}

// The top is raised by 10000 units, so shots may climb well above the level and come down again;
// the sides and the floor are exact, and a point on a bound still counts as inside.
bool OutsideLevel(const float p[3]) {
  const LevelMap& map = LevelMaps[0];
  const D3DXVECTOR3& lo = map.boundsMin;
  const D3DXVECTOR3& hi = map.boundsMax;
  return p[0] > hi.x || p[1] > hi.y + 10000.0f || p[2] > hi.z || p[0] < lo.x || p[1] < lo.y || p[2] < lo.z;
}

// Writes the two crossed quads of a streak; the vertices written (8).
uint32_t WriteStreak(const Projectile& s, float stepLength, FixedParticleVertex* out) {
  float axis[3];
  Normalise(s.direction, axis);
  // The streak is never longer than the frame's step: at speed 600 and a 0.02 s frame the step is
  // 12, so a trailLength of 50 is drawn as 12.
  const float length = std::min(stepLength, s.trailLength);
  const float tail[3] = {axis[0] * length, axis[1] * length, axis[2] * length};
  static const float kUp[3] = {0.0f, 1.0f, 0.0f};
  const struct {
    float angle, width;
  } quads[2] = {{kQuarterTurn, 2.0f * s.trailWidth}, {-kQuarterTurn, s.trailWidth}};
  uint32_t n = 0;
  for (const auto& q : quads) {
    float side[3];
    RotateAbout(kUp, axis, q.angle, side);
    for (float& c : side) c *= q.width;
    // Two corners at the shot's position, then two at the far end, which lies ahead along the
    // flight. The side vector is applied both ways, so with a trailWidth of 1 the quads are 4 and
    // 2 wide.
    const float signs[4][2] = {{-1, 0}, {1, 0}, {-1, 1}, {1, 1}};
    for (const auto& sg : signs) {
      FixedParticleVertex& v = out[n++];
      for (int k = 0; k < 3; ++k) v.position[k] = s.position[k] + sg[0] * side[k] + sg[1] * tail[k];
      v.colour = s.trailColour;
    }
  }
  return n;
}

void DrawStreaks(IDirect3DDevice9* d, uint32_t vertices) {
  ParticleDeviceObjects& o = ParticleObjects(d);
  if (!o.quadIndices || !o.cornerStream || !o.fixedDeclaration) return;
  const uint32_t quads = vertices / 4;
  FrameDrawCounters.Add(vertices, quads * 2);
  d->SetTexture(0, GrayTexture);
  SetStageTextureTimesDiffuse(d, 0);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFC08080u);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetVertexDeclaration(o.fixedDeclaration);
  d->SetStreamSource(0, EffectVertexBuffer, 0, kFixedParticleVertexBytes);
  d->SetStreamSource(1, o.cornerStream, 0, 8);
  d->SetIndices(o.quadIndices);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  d->SetTransform(D3DTS_WORLD, &identity);
  // The streaks add to the picture, so their order among themselves does not matter, and without
  // depth writes they cannot hide what is drawn after them. Culling is off because a quad may be
  // seen from either side.
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, quads * 2);
  // Depth writes, culling, blending and stream 1 are put back; the shaders, the texture stages and
  // the blend factors stay as set above.
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetStreamSource(1, nullptr, 0, 0);
}

}  // namespace

ProjectilePool& Projectiles() { return g_pool; }

void SetWeaponEntityHooks(const WeaponEntityHooks& hooks) { g_hooks = hooks; }
const WeaponEntityHooks& GetWeaponEntityHooks() { return g_hooks; }

// The alarm, the ammunition and the shot count come before the search for a slot, so they take
// effect even when the pool is full and -1 is returned.
int LaunchProjectile(const float start[3], const float direction[3], float speed, float damage, int shooter,
                     uint8_t kind, float** positionOut, int toolId, float secondaryDamage, float bodyImpulse,
                     uint8_t drawTrail, float trailWidth, float trailLength, uint32_t trailColour,
                     uint8_t impactKind) {
  RaiseShotAlarm(shooter, toolId);
  if (g_hooks.entityExists && shooter >= 0 && g_hooks.entityExists(shooter)) {
    if (g_hooks.spendAmmo) g_hooks.spendAmmo(shooter);
    // Every shot of the player counts (the battle behaviour reacts to it).
    int player = -1;
    float where[3];
    if (g_hooks.playerEntity && g_hooks.playerEntity(&player, where) && player == shooter) ++ShotCounter;
  }
  int slot = -1;
  for (int i = 0; i < kProjectileSlots; ++i)
    if (!g_pool.slots[i].active) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;
  TestRow("projectile %d launched by entity %d", slot, shooter);
  Projectile& s = g_pool.slots[slot];
  const ToolRecord* tool = toolId >= 0 ? GetToolRecord(toolId) : nullptr;
  s.trailLength = trailLength;
  s.impactKind = impactKind;
  s.trailColour = trailColour;
  s.trailWidth = trailWidth;
  // The record holds thousandths: 1500 becomes a factor of 1.5. Without a tool the factor is 0.
  s.damageFactor = tool ? float(tool->I32(ToolRecord::kProjectileScale)) * 0.001f : 0.0f;
  s.kind = kind;
  s.shooter = shooter;
  s.active = 1;
  // The slots never move, so the address stays valid, but once this shot ends a later launch may
  // put another shot's position there.
  if (positionOut) *positionOut = s.position;
  std::memcpy(s.position, start, sizeof s.position);
  if (shooter != -1 && tool) s.personImpulse = float(tool->I32(ToolRecord::kProjectileValue));
  s.bodyImpulse = bodyImpulse;
  Normalise(direction, s.direction);
  // A zero direction becomes +x, so that the shot always has a velocity and a drawable axis.
  if (s.direction[0] == 0.0f && s.direction[1] == 0.0f && s.direction[2] == 0.0f) s.direction[0] = 1.0f;
  // 900 is cut to 600, while 0 or a negative speed becomes 100000 and passes the limit on purpose
  // of the branch order.
  if (speed <= 0.0f)
    speed = kSpeedForNone;
  else if (speed > kMaxSpeed)
    speed = kMaxSpeed;
  for (int k = 0; k < 3; ++k) s.velocity[k] = s.direction[k] * speed;
  s.speed = speed;
  s.damage = damage;
  s.secondaryDamage = secondaryDamage;
  // The fraction is cut off: a draw of 20000 gives 1.83, so 1 ricochet, and only a draw of 32767
  // reaches 3.
  s.ricochetsLeft = kind == 1 ? 0 : uint8_t(3.0f * float(EngineRand()) / 32767.0f);
  s.drawTrail = drawTrail;
  g_pool.highWater = std::max(g_pool.highWater, uint32_t(slot) + 1);
  // Last, because it reads the slot's kind and position.
  StartFlightSound(slot);
  return slot;
}

void RemoveProjectile(int slot) {
  if (slot < 0 || slot >= kProjectileSlots) return;
  StopFlightSound(slot);
  g_pool.slots[slot].active = 0;
  // One step down only, even if the slots below are free too. The count is therefore an upper
  // limit, and the update still has to test each slot's active flag.
  if (uint32_t(slot) + 1 == g_pool.highWater) g_pool.highWater = uint32_t(slot);
}

void UpdateProjectiles() {
  if (!MainPassFlag) return;
  IDirect3DDevice9* d = RenderDevice.device;
  if (d) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d->SetTransform(D3DTS_WORLD, &identity);
  }
  if (g_pool.highWater == 0) return;
  FixedParticleVertex* vertices = nullptr;
  // Without a device or a successful lock the shots still move and hit; only the streaks are left
  // out.
  if (d && EffectVertexBuffer) {
    void* data = nullptr;
    if (SUCCEEDED(EffectVertexBuffer->Lock(0, kStreakBufferVertices * kFixedParticleVertexBytes, &data,
                                           D3DLOCK_DISCARD)))
      vertices = static_cast<FixedParticleVertex*>(data);
  }
  uint32_t written = 0;
  const float dt = FrameTime.load();
  for (uint32_t i = 0; i < g_pool.highWater; ++i) {
    Projectile& s = g_pool.slots[i];
    if (!s.active) continue;
    const float step[3] = {s.velocity[0] * dt, s.velocity[1] * dt, s.velocity[2] * dt};
    const float stepLength = std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]);
    // The end point is worked out anew each round, since the handler may have changed the position
    // or velocity. The loop ends only when the handler returns 0.
    for (;;) {
      const float end[3] = {s.position[0] + s.velocity[0] * dt, s.position[1] + s.velocity[1] * dt,
                            s.position[2] + s.velocity[2] * dt};
      if (!TestProjectileSegment(int(i), s.position, end)) break;
    }
    UpdateFlightSound(int(i));
    // The test may have ended the shot, hence the active check here and again before the bounds
    // test.
    if (vertices && s.drawTrail && written < kStreakVertexRoom && s.active)
      written += WriteStreak(s, stepLength, vertices + written);
    for (int k = 0; k < 3; ++k) s.position[k] += s.velocity[k] * dt;
    if (s.active && OutsideLevel(s.position)) RemoveProjectile(int(i));
  }
  if (vertices) EffectVertexBuffer->Unlock();
  if (d && written) DrawStreaks(d, written);
}

// The voice numbers are forgotten too: a stale one would make the next launch in that slot stop a
// voice it does not own.
void ResetProjectilePool() {
  g_pool.highWater = 0;
  for (Projectile& s : g_pool.slots) {
    s.active = 0;
    s.flightVoice = -1;
  }
}

// Walks the whole table, not just the slots below the high-water count, and unlike
// ResetProjectilePool gives each flying shot's voice back.
void FreeProjectileSlots() {
  for (int i = 0; i < kProjectileSlots; ++i) {
    if (g_pool.slots[i].active) StopFlightSound(i);
    g_pool.slots[i].active = 0;
  }
  g_pool.highWater = 0;
}
