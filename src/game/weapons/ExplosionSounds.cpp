/*
 * Turns explosion kinds into voices of the sound system. Level load stores voice indices in a
 * table addressed by copy, kind and variant. A play then picks one variant and walks the copies
 * for a voice it may take. The voices' CutPending flag links the two: registering sets it to mark
 * a voice free, and a play clears it to claim the voice. Registration has to come first, since an
 * unfilled slot holds -1.
 */
#include "game/weapons/ExplosionSounds.h"

#include <cstring>

#include "base/math/MathUtilRandom.h"
#include "base/winapi/d3dx_math.h"
#include "core/Config.h"
#include "device/TextureTables.h"
#include "effects/TrailTextures.h"
#include "sound/SoundDevice.h"
#include "sound/VoiceTable.h"

namespace {

ExplosionSoundBank g_bank;

// The array index is the kind callers pass, so reordering the files changes which sound each kind
// plays; kind 3 is the splash.
const char* const kExplosionFiles[kRegisteredExplosionKinds] = {
    "sounds/predmet/explosion/explosion_01.wav",
    "sounds/predmet/explosion/explosion_02.wav",
    "sounds/predmet/explosion/explosion_plazma.wav",
    "sounds/predmet/explosion/watersplash.wav",
};

}  // namespace

ExplosionSoundBank::ExplosionSoundBank() {
  for (Copy& copy : copies) {
    for (auto& kind : copy.voices)
      for (int32_t& voice : kind) voice = -1;
    for (uint32_t& count : copy.counts) count = 0;
  }
}

ExplosionSoundBank& GetExplosionSoundBank() { return g_bank; }

void InitProjectileEffectResources() {
  for (int copy = 0; copy < kExplosionBankCopies; ++copy)
    for (int kind = 0; kind < kRegisteredExplosionKinds; ++kind)
      RegisterBankSounds(kExplosionFiles[kind], copy, kind, kExplosionVariants);
}

void RegisterBankSounds(const char* file, int copy, int kind, int count) {
  if (!SoundOn) return;
  if (copy < 0 || copy >= kExplosionBankCopies || kind < 0 || kind >= kExplosionKinds) return;
  // Capped because count also bounds the writes into the kind's fixed row of 8 slots.
  if (count > kExplosionVariants) count = kExplosionVariants;
  ExplosionSoundBank::Copy& c = g_bank.copies[copy];
  // Cleared before registering, so a repeated level load counts afresh instead of adding to the
  // old total.
  c.counts[kind] = 0;
  for (int i = 0; i < count; ++i) c.voices[kind][i] = -1;
  const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < count; ++i) {
    // A file already loaded gives its voice again: every slot of a kind
    // holds the same voice.
    const int32_t voice = RegisterSound(file, 30.0f, 5000.0f, 0, 1, &origin, 0, 1, 1, 0, 0);
    // Filled slots stay contiguous from 0: if the third registration fails, the count is 2 and
    // slot 2 onward keeps -1.
    if (voice == -1) return;
    c.voices[kind][i] = voice;
    ++c.counts[kind];
    if (SoundVoice* v = GetSoundVoice(voice)) v->CutPending = 1;
  }
}

void PlayExplosionSound(int kind, const float point[3]) {
  if (!SoundOn) return;
  if (kind < 0 || kind >= kRegisteredExplosionKinds) return;
  // Copy 0's count stands for all copies, as each is filled with the same files.
  const int variant = RandomInt(float(g_bank.copies[0].counts[kind]));
  if (variant < 0 || variant >= kExplosionVariants) return;
  int32_t voice = -1;
  SoundVoice* v = nullptr;
  for (const ExplosionSoundBank::Copy& copy : g_bank.copies) {
    const int32_t candidate = VoiceIndexIfSoundOn(copy.voices[kind][variant]);
    SoundVoice* found = GetSoundVoice(candidate);
    if (found && found->CutPending) {
      voice = candidate;
      v = found;
      break;
    }
  }
  if (!v) return;
  // Distances stay squared throughout, which spares a square root.
  const D3DXVECTOR3 listener = ListenerPositionNow();
  const float dx = point[0] - listener.x, dy = point[1] - listener.y, dz = point[2] - listener.z;
  const float distanceSquared = dx * dx + dy * dy + dz * dz;
  // Out of hearing the voice would never start, and so never be seen to
  // stop and be freed again: it is not taken.
  if (v->Is3D && distanceSquared > v->MaxDistanceSquared) return;
  // Taken until the sound system has seen it stop (it then copies the
  // restore value back into the free flag).
  v->CutPendingReset = 1;
  v->CutPending = 0;
  std::memcpy(v->Position, point, sizeof v->Position);
  v->Velocity[0] = v->Velocity[1] = v->Velocity[2] = 0.0f;
  v->Active = 1;
  PlayVoice(voice, v->Looping, true, distanceSquared);
}

void LoadTrailTextures() {
  TrailTexture = CreateMdlTexture("textures/eff/trail.dds", 0, 0.0f, 0, D3DFMT_UNKNOWN);
  TrailNormalTexture = CreateMdlTexture("textures/eff/trail_norm.bmp", 0, 0.0f, 0, D3DFMT_X8R8G8B8);
}

void SetMaterialTextureSwitch() { EnableMaterialTexturesOnDemand(); }
