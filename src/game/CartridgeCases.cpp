#include "game/CartridgeCases.h"

#include <cmath>
#include <cstdio>

#include "Entity/ModelDrawRequests.h"
#include "core/MathUtilRandom.h"
#include "persons/ModelTable.h"
#include "platform/d3dx/d3dx_math.h"
#include "core/ConsoleVars.h"
#include "persons/PersonTable.h"
#include "render/EffectPasses.h"
#include "render/FrameClock.h"
#include "render/RenderDevice.h"
#include "sound/VoiceTable.h"
#include "world/CollisionQueries.h"

CartridgeCaseTable CartridgeCases;
float HeroWeaponFov = 45.0f;

namespace {

const char* const kCaseModels[3] = {
    "models/predmet/clip/shotgun_gilza.msh",
    "models/predmet/clip/pp-2000_gilza.msh",
    "models/predmet/clip/0102_gilza_9mm.msh",
};

// (rand() - rand()) / 65534: a signed fraction in [-0.5, 0.5].
float SignedFraction() {
  const int a = EngineRand();
  const int b = EngineRand();
  return float(a - b) * 1.5259255e-5f;
}

// The level geometry groups a case bounces off.
constexpr uint32_t kCaseBounceGroups = 135;

// The camera projection with a vertical field of view in degrees, set on the
// device (the hero's cases are drawn with the weapon's own field of view).
void SetCaseProjection(float fovDegrees) {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, fovDegrees * 0.017453292f, cv::aspect, cv::znear, cv::zfar);
  d->SetTransform(D3DTS_PROJECTION, &projection);
}

// A case's click where it struck: the first of its list's four voices that
// exists and is not playing; none when all four are busy.
void PlayCaseHitSound(uint8_t kind, const float point[3]) {
  for (int32_t voice : CartridgeCases.hitSounds[kind == 2 ? 1 : 0]) {
    if (voice < 0 || !GetSoundVoice(voice) || (GetVoiceStatus(voice) & 1u)) continue;
    const float still[3] = {0, 0, 0};
    SetVoiceVelocity(voice, still);
    PlayVoiceAt(voice, 0, true, point);
    return;
  }
}

}  // namespace

void InitCartridgeCases() {
  CartridgeCases.count = 0;
  for (CartridgeCase& c : CartridgeCases.slots) c.active = 0;
  for (int k = 0; k < 3; ++k) CartridgeCases.models[k] = GetOrLoadModel(kCaseModels[k], 0);
  const char* const folders[2] = {"sounds/predmet/gilza_hit/9mm", "sounds/predmet/gilza_hit/195x76"};
  for (int list = 0; list < 2; ++list)
    for (int i = 0; i < 4; ++i) {
      char name[96];
      std::snprintf(name, sizeof name, "%s/sound_%02d.wav", folders[list], i);
      CartridgeCases.hitSounds[list][i] = RegisterSound(name, 0.0f, 1000.0f, 0, 1, nullptr, 0, 1, 1, 0, 0);
    }
}

int SpawnCartridgeCase(const float start[3], const float target[3], float speed, uint8_t kind, int owner) {
  int slot = -1;
  for (int i = 0; i < kCartridgeCaseSlots; ++i)
    if (!CartridgeCases.slots[i].active) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;
  CartridgeCase& c = CartridgeCases.slots[slot];
  D3DXVECTOR3 dir(target[0] - start[0], target[1] - start[1], target[2] - start[2]);
  D3DXVec3Normalize(&dir, &dir);
  for (int k = 0; k < 3; ++k) c.velocity[k] = dir[k] * speed, c.position[k] = start[k];
  c.gravityScale = 0.5f;
  c.lifetime = 5.0f;
  c.birthTime = float(SceneClock.load());
  c.owner = owner;
  c.kind = kind;
  c.active = 1;
  c.bouncesLeft = kCartridgeCaseBounces;
  c.yaw = SignedFraction() * 6.28f;
  c.pitch = SignedFraction() * 6.28f;
  c.roll = SignedFraction() * 6.28f;
  c.yawRate = SignedFraction();
  c.pitchRate = SignedFraction();
  c.rollRate = SignedFraction();
  if (uint32_t(slot) >= CartridgeCases.count) CartridgeCases.count = uint32_t(slot) + 1;
  return slot;
}

int StepCartridgeCases(float dt) {
  const float now = float(SceneClock.load());
  int drawn = 0;
  for (uint32_t i = 0; i < CartridgeCases.count; ++i) {
    CartridgeCase& c = CartridgeCases.slots[i];
    if (!c.active) continue;
    if (now - c.birthTime > c.lifetime) c.active = 0;
    c.velocity[1] += dt * -1.5f * c.gravityScale;
    float next[3];
    for (int k = 0; k < 3; ++k) next[k] = c.position[k] + c.velocity[k] * dt;
    float hit[3], normal[3];
    if (c.bouncesLeft > 0 && RaycastLevelHit(c.position, next, hit, kCaseBounceGroups, normal)) {
      // Off the struck surface at half the speed, in a direction scattered
      // about its normal.
      const float speed =
          0.5f * std::sqrt(c.velocity[0] * c.velocity[0] + c.velocity[1] * c.velocity[1] + c.velocity[2] * c.velocity[2]);
      for (float& n : normal) n += SignedFraction();
      c.bouncesLeft--;
      for (int k = 0; k < 3; ++k) c.velocity[k] = normal[k] * speed, next[k] = hit[k];
      PlayCaseHitSound(c.kind, hit);
    }
    for (int k = 0; k < 3; ++k) c.position[k] = next[k];
    c.pitch += c.pitchRate * dt;
    c.yaw += c.yawRate * dt;
    c.roll += c.rollRate * dt;
    // A case of an unknown kind or without its model is not drawn.
    const int32_t model = c.kind < 3 ? CartridgeCases.models[c.kind] : -1;
    if (model != -1 && GetModel(model)) {
      D3DXMATRIX world;
      D3DXMatrixRotationYawPitchRoll(&world, c.yaw, c.pitch, c.roll);
      world._41 = c.position[0], world._42 = c.position[1], world._43 = c.position[2];
      // The hero's own cases are drawn as its weapon is, with the weapon's
      // field of view; the game's is put back for what follows.
      const bool hero = c.owner != -1 && c.owner == MainHeroPersons[0];
      if (hero) SetCaseProjection(HeroWeaponFov);
      ModelDrawRequest(model, &world._11).Draw();
      if (hero) SetCaseProjection(cv::fov);
      ++drawn;
    }
    if (!c.active && i + 1 == CartridgeCases.count) CartridgeCases.count = i;
  }
  if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
  return drawn;
}

void UpdateAndDrawCartridgeCases() { StepCartridgeCases(FrameTime.load()); }
