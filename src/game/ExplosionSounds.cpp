/*
 * Keeps a bank of registered voices for explosion sounds, indexed by copy, kind and variant.
 * InitProjectileEffectResources empties the bank and fills it through RegisterBankSounds;
 * PlayExplosionSound then picks a variant and looks through the copies for a free voice. The eight
 * copies let the same variant sound several times at once.
 */
#include "game/ExplosionSounds.h"

#include "LUA/LogMgr.h"
#include "core/Config.h"
#include "core/MathUtilRandom.h"
#include "render/TextureTables.h"
#include "sound/SoundDevice.h"
#include "sound/VoiceTable.h"

ExplosionSoundBank ExplosionSounds;

namespace {

const char* const kExplosionFiles[4] = {
    "sounds/predmet/explosion/explosion_01.wav",
    "sounds/predmet/explosion/explosion_02.wav",
    "sounds/predmet/explosion/explosion_plazma.wav",
    "sounds/predmet/explosion/watersplash.wav",
};

}  // namespace

void RegisterBankSounds(const char* file, int copy, int kind, int count) {
  if (!SoundOn || copy < 0 || copy >= 8 || kind < 0 || kind >= kExplosionKinds) return;
  if (count > kExplosionVariants) count = kExplosionVariants;
  ExplosionSoundBank::Copy& c = ExplosionSounds.copies[copy];
  // The count restarts at zero and grows per registered voice, so after a failure it still matches
  // the filled front of the row; the rest stays -1.
  c.count[kind] = 0;
  for (int i = 0; i < count; ++i) c.voices[kind][i] = -1;
  for (int i = 0; i < count; ++i) {
    const int32_t voice = RegisterSound(file, 30.0f, 5000.0f, 0, 1, nullptr, 0, 1, 1, 0, 0);
    if (voice == -1) break;
    c.voices[kind][i] = voice;
    ExplosionSounds.busy[copy][kind][i] = 0;
    ++c.count[kind];
  }
}

void InitProjectileEffectResources() {
  // Every row starts empty, the unregistered kinds 4..7 included: an
  // uninitialised row would name voice 0, a real voice.
  for (ExplosionSoundBank::Copy& c : ExplosionSounds.copies) {
    for (auto& row : c.voices)
      for (int32_t& v : row) v = -1;
    for (uint32_t& n : c.count) n = 0;
  }
  for (auto& copy : ExplosionSounds.busy)
    for (auto& row : copy)
      for (uint8_t& b : row) b = 0;
  for (int copy = 0; copy < 8; ++copy)
    for (int kind = 0; kind < 4; ++kind) RegisterBankSounds(kExplosionFiles[kind], copy, kind, 8);
  // A file that did not load leaves its rows empty: that kind stays silent.
  if (!SoundOn) return;
  // Copy 0 stands for the kind here because PlayExplosionSound takes its variant range from that
  // copy's count.
  for (int kind = 0; kind < 4; ++kind)
    if (ExplosionSounds.copies[0].count[kind] == 0)
      ENGINE_LOG(2, "Explosion sound %s not loaded: no voice, explosions of kind %d are silent",
                 kExplosionFiles[kind], kind);
}

void PlayExplosionSound(int kind, const float point[3]) {
  if (!SoundOn || kind < 0 || kind >= 4) return;
  // The range check below also covers an empty row, whose count is 0.
  const int variant = RandomInt(float(ExplosionSounds.copies[0].count[kind]));
  if (variant < 0 || variant >= kExplosionVariants) return;
  // The first copy whose voice exists and is not still sounding plays. When all eight are taken,
  // the request is dropped and no running sound is cut off.
  for (int copy = 0; copy < 8; ++copy) {
    const int32_t voice = ExplosionSounds.copies[copy].voices[kind][variant];
    SoundVoice* v = GetSoundVoice(voice);
    if (!v) continue;
    // Taken while it still sounds; free again once it has stopped.
    uint8_t& busy = ExplosionSounds.busy[copy][kind][variant];
    if (busy && v->Playing) continue;
    busy = 1;
    const float zero[3] = {0, 0, 0};
    SetVoiceVelocity(voice, zero);
    PlayVoiceAt(voice, v->Looping, true, point);
    return;
  }
}

void SetMaterialTextureSwitch() { EnableMaterialTexturesOnDemand(); }
