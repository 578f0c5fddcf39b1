#include "game/weapons/CartridgeCases.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/math/MathUtilRandom.h"
#include "base/winapi/d3dx_math.h"
#include "core/ConsoleVars.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "effects/EffectPasses.h"
#include "persons/PersonTable.h"
#include "persons/models/ModelDrawRequests.h"
#include "persons/models/ModelTable.h"
#include "scene/SceneSetup.h"
#include "sound/VoiceTable.h"
#include "world/CollisionQueries.h"

namespace {

CartridgeCaseTable g_cases;

constexpr float kCaseGravity = -1.5f;
constexpr float kCaseGravityScale = 0.5f;
constexpr float kCaseLifetime = 5.0f;
constexpr float kDegreesToRadians = 0.017453292f;

const char* const kCaseModels[kCartridgeCaseKinds] = {
    "models/predmet/clip/shotgun_gilza.msh",
    "models/predmet/clip/pp-2000_gilza.msh",
    "models/predmet/clip/0102_gilza_9mm.msh",
};

// (rand() - rand()) / 65534, the first draw minus the second: [-0.5, 0.5].
float SignedFraction() {
  const int first = EngineRand();
  const int second = EngineRand();
  return float(first - second) * 1.5259255e-5f;
}

int32_t RegisterHitSound(const char* folder, int number) {
  char name[96];
  std::snprintf(name, sizeof name, "sounds/predmet/gilza_hit/%s/sound_%2.2d.wav", folder, number);
  const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
  return RegisterSound(name, 0.0f, 1000.0f, 0, 1, &origin, 0, 1, 1, 0, 0);
}

bool OwnedByMainHero(int32_t owner) {
  if (owner < 0 || owner >= kPersonTableSize) return false;
  const PersonRecord* p = PersonTable[owner];
  return p && p->IsPlayer;
}

// Before moving: the segment to the next position against the level; on a
// hit the case leaves the surface along its scattered normal at half its
// speed, from the hit point, with a hit sound.
void Bounce(CartridgeCase& c, float next[3]) {
  float hit[3], normal[3];
  if (!RaycastLevelHit(c.position, next, hit, kCartridgeCaseRayGroups, normal)) return;
  for (float& n : normal) n += SignedFraction();
  --c.bouncesLeft;
  const float speed =
      std::sqrt(c.velocity[0] * c.velocity[0] + c.velocity[1] * c.velocity[1] + c.velocity[2] * c.velocity[2]) * 0.5f;
  for (int k = 0; k < 3; ++k) {
    c.velocity[k] = normal[k] * speed;
    next[k] = hit[k];
  }
  PlayCaseHitSound(c.kind, hit);
}

// One unanimated model at the case's place and orientation (roll, then
// pitch, then yaw). The main hero's cases are drawn with their own field of
// view; the projection in force before is put back for the next draw.
void DrawCase(const CartridgeCase& c) {
  // A kind outside the table or a model that did not load has nothing to draw.
  if (c.kind >= kCartridgeCaseKinds) return;
  const int32_t model = g_cases.models[c.kind];
  if (!GetModel(model)) return;
  D3DXMATRIX world;
  D3DXMatrixRotationYawPitchRoll(&world, c.yaw, c.pitch, c.roll);
  world._41 = c.position[0];
  world._42 = c.position[1];
  world._43 = c.position[2];
  const ModelDrawRequest request(model, static_cast<const float*>(world));
  if (!OwnedByMainHero(c.owner)) {
    request.Draw();
    return;
  }
  IDirect3DDevice9* d = RenderDevice.device;
  D3DMATRIX saved{};
  const bool haveSaved = d && d->GetTransform(D3DTS_PROJECTION, &saved) == D3D_OK;
  const D3DXMATRIX savedPass = PassState.projection;
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, CartridgeCaseFieldOfView * kDegreesToRadians, cv::aspect, cv::znear,
                             cv::zfar);
  if (d) d->SetTransform(D3DTS_PROJECTION, &projection);
  PassState.projection = projection;
  request.Draw();
  if (haveSaved) d->SetTransform(D3DTS_PROJECTION, &saved);
  PassState.projection = savedPass;
}

}  // namespace

CartridgeCaseTable& CartridgeCases() { return g_cases; }

void InitCartridgeCases() {
  g_cases.highWater = 0;
  for (CartridgeCase& c : g_cases.slots) c.active = 0;
  for (int k = 0; k < kCartridgeCaseKinds; ++k) g_cases.models[k] = GetOrLoadModel(kCaseModels[k], 0);
  for (int i = 0; i < kCaseHitVoices; ++i) {
    g_cases.smallCalibreVoices[i] = RegisterHitSound("9mm", i);
    g_cases.rifleVoices[i] = RegisterHitSound("195x76", i);
  }
}

void ClearCartridgeCases() {
  for (CartridgeCase& c : g_cases.slots) c.active = 0;
}

int SpawnCartridgeCase(const float start[3], const float target[3], float speed, uint8_t kind, int owner) {
  int index = -1;
  for (int i = 0; i < kCartridgeCaseSlots; ++i)
    if (!g_cases.slots[i].active) {
      index = i;
      break;
    }
  if (index < 0) return -1;
  CartridgeCase& c = g_cases.slots[index];
  float direction[3] = {target[0] - start[0], target[1] - start[1], target[2] - start[2]};
  const float length =
      std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  for (int k = 0; k < 3; ++k) {
    // A target at the start point throws nothing: the case only sinks.
    c.velocity[k] = length > 0.0f ? direction[k] / length * speed : 0.0f;
    c.position[k] = start[k];
  }
  c.gravityScale = kCaseGravityScale;
  c.lifetime = kCaseLifetime;
  c.birthTime = float(SceneClock.load());
  c.owner = owner;
  c.kind = kind;
  c.active = 1;
  c.yaw = SignedFraction() * 6.28f;
  c.pitch = SignedFraction() * 6.28f;
  c.roll = SignedFraction() * 6.28f;
  c.yawRate = SignedFraction();
  c.pitchRate = SignedFraction();
  c.rollRate = SignedFraction();
  c.bouncesLeft = kCartridgeCaseBounces;
  if (uint32_t(index) >= g_cases.highWater) g_cases.highWater = uint32_t(index) + 1;
  return index;
}

void UpdateAndDrawCartridgeCases() {
  const float now = float(SceneClock.load());
  const float dt = FrameTime.load();
  // Only the topmost slot lowers the mark, so the bound shrinks at most onto
  // the slot just visited.
  for (uint32_t i = 0; i < g_cases.highWater; ++i) {
    CartridgeCase& c = g_cases.slots[i];
    if (!c.active) continue;
    // Expired: moved and drawn once more in this frame.
    if (now - c.birthTime > c.lifetime) c.active = 0;
    c.velocity[1] += dt * kCaseGravity * c.gravityScale;
    float next[3];
    for (int k = 0; k < 3; ++k) next[k] = c.position[k] + c.velocity[k] * dt;
    if (c.bouncesLeft > 0) Bounce(c, next);
    std::memcpy(c.position, next, sizeof c.position);
    c.pitch += c.pitchRate * dt;
    c.yaw += c.yawRate * dt;
    c.roll += c.rollRate * dt;
    DrawCase(c);
    if (!c.active && i + 1 == g_cases.highWater) g_cases.highWater = i;
  }
  if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
}

void PlayCaseHitSound(uint8_t kind, const float point[3]) {
  const int32_t* list = kind == 2 ? g_cases.rifleVoices : g_cases.smallCalibreVoices;
  for (int i = 0; i < kCaseHitVoices; ++i) {
    const int32_t voice = VoiceIndexIfSoundOn(list[i]);
    SoundVoice* v = GetSoundVoice(voice);
    if (!v || v->Active) continue;
    // Taken until the sound system has seen it stop (it then copies the
    // restore value back into the free flag).
    v->CutPendingReset = 1;
    v->CutPending = 0;
    std::memcpy(v->Position, point, sizeof v->Position);
    v->Velocity[0] = v->Velocity[1] = v->Velocity[2] = 0.0f;
    v->RewindOnStart = 1;
    v->Active = 1;
    return;
  }
}
