/*
 * Loads what projectile flights and impacts need at level start, then fires it by index as shots
 * land. InitProjectileEffects must run first: it fills ImpactEffects, the emitter and model
 * indexes in GameMaterials, and the ProjectileSounds bank, with -1 marking an entry that has
 * nothing to play. Bursts go through StartBurst, which re-arms an existing emitter instance
 * instead of creating one. A flight voice is reserved in flightTaken from StartFlightSound until
 * StopFlightSound, whereas hit voices are looked up and played without any reservation.
 */
#include "game/ImpactEffects.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "PhysX/SurfaceMaterials.h"
#include "PhysX/ToolTable.h"
#include "core/Config.h"
#include "core/MathUtilRandom.h"
#include "game/CartridgeCases.h"
#include "game/ExplosionSounds.h"
#include "render/Trails.h"
#include "game/ImpactModels.h"
#include "game/Projectiles.h"
#include "game/ToolEffects.h"
#include "persons/ModelTable.h"
#include "render/EmitterInstances.h"
#include "render/WorldLights.h"
#include "sound/VoiceTable.h"
#include "world/NakModelMotion.h"

ImpactEffectSet ImpactEffects;
ProjectileSoundBank ProjectileSounds;

namespace {

const char* const kFlightSound = "sounds/predmet/zar_9mm/bfly/bfly_00.wav";
const char* const kHitFolders[5] = {
    "sounds/predmet/zar_9mm/steps/", "sounds/predmet/zar_rip/steps/", "sounds/predmet/zar_hand/steps/",
    "sounds/predmet/zar_truba/steps/", "sounds/predmet/zar_bita/steps/",
};
const char* const kGibModels[] = {
    "head.msh",    "l_calf.msh",  "l_forearm.msh", "meat_01.msh",     "meat_02.msh",   "meat_03.msh",
    "meat_04.msh", "meat_05.msh", "body_01.msh",   "body_02.msh",     "body_03.msh",   "l_upper_arm.msh",
    "l_thing.msh", "l_forearm.msh", "l_calf.msh",
};

// The file of variant i: the two characters before the first '.' replaced
// by the two-digit number.
std::string VariantName(const char* file, int i) {
  // For i = 3, "bfly_00.wav" becomes "bfly_03.wav". The search takes the first dot of the whole
  // path, so a folder name containing one would be altered instead.
  std::string name(file);
  const size_t dot = name.find('.');
  // Without two characters before the dot there is nothing to replace, and the name is returned
  // unchanged.
  if (dot == std::string::npos || dot < 2) return name;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02d", i % 100);
  name[dot - 2] = digits[0];
  name[dot - 1] = digits[1];
  return name;
}

// The count must not exceed kFlightVariants, the size of the row being filled.
void LoadFlightSounds(const char* file, int copy, int kind, int count) {
  ProjectileSoundBank::Copy& c = ProjectileSounds.copies[copy];
  c.flightCount[kind] = 0;
  // Emptied before the sound check, so with sound off the row holds -1 and not voices of an
  // earlier level.
  for (int i = 0; i < count; ++i) c.flight[kind][i] = -1;
  if (!SoundOn) return;
  for (int i = 0; i < count; ++i) {
    // Not shared: each copy gets a voice of its own for the same file.
    const int32_t voice =
        RegisterSound(VariantName(file, i).c_str(), 80.0f, 2500.0f, 0, 1, nullptr, 1, 1, 0, 0, 0);
    // Stopping at the first failure keeps the loaded variants contiguous from 0, which lets
    // flightCount serve as the bound for the random pick in TakeFlightVoice.
    if (voice == -1) break;
    c.flight[kind][i] = voice;
    ProjectileSounds.flightTaken[copy][kind][i] = 0;
    ++c.flightCount[kind];
  }
}

// The folder with the material's step-sound name inserted after "/steps/".
std::string HitSoundPath(const std::string& folder, const char* stepName) {
  // "sounds/predmet/zar_9mm/steps/" with the step name "metal" gives
  // "sounds/predmet/zar_9mm/steps/metal/". Anything that followed "/steps/" is kept after the
  // inserted name.
  const size_t at = folder.find("/steps");
  if (at == std::string::npos) return folder + stepName + "/";
  // 6 is the length of "/steps"; the slash after it is skipped if present, so that it is not
  // doubled.
  size_t after = at + 6;
  if (after < folder.size() && folder[after] == '/') ++after;
  return folder.substr(0, after) + stepName + "/" + folder.substr(after);
}

void LoadHitSounds(int copy, int hitKind, const char* given) {
  // A folder shorter than ten characters counts as not given and is replaced by the default one.
  std::string folder = std::strlen(given) < 10 ? "sounds/predmet/zar_9mm/steps/" : given;
  // HitSoundPath looks for "/steps" with a forward slash, so backslashes must be converted first.
  for (char& ch : folder)
    if (ch == '\\') ch = '/';
  ProjectileSoundBank::Copy& c = ProjectileSounds.copies[copy];
  for (int m = 0; m < GAME_MATERIAL_NUM; ++m) {
    // Materials with the same stepSound share a group. Each of them resets and refills it, with
    // the same result, because the path depends only on the folder and stepSound.
    const int g = HitSoundGroupOf(m);
    if (g == -1) continue;
    c.hitCount[g][hitKind] = 0;
    for (int32_t& v : c.hit[g][hitKind]) v = -1;
    if (!SoundOn) continue;
    const GameMaterialName* step = SurfaceMaterials::NameRow(GameMaterials[m].stepSound);
    if (!step || step->number == -1) continue;
    const std::string path = HitSoundPath(folder, step->name);
    for (int j = 0; j < kHitVariants; ++j) {
      char file[32];
      std::snprintf(file, sizeof file, "hit_%02d.wav", j);
      const int32_t voice = RegisterSound((path + file).c_str(), 60.0f, 2500.0f, 0, 1, nullptr, 0, 1, 1, 0, 0);
      // As with the flight sounds, a gap ends the loading, so hitCount covers variants 0 to
      // hitCount - 1.
      if (voice == -1) break;
      c.hit[g][hitKind][j] = voice;
      ++c.hitCount[g][hitKind];
    }
  }
}

void StartBurst(int32_t emitter, const float point[3], const float normal[3], const D3DXVECTOR3& along,
                bool lit, uint32_t tint) {
  {
    // The block limits the accessor's life: it is gone before RefreshEmitterInstance works on the
    // same emitter, and a new one is taken afterwards.
    EmitterAccess e(emitter);
    if (!e) return;
    // Only emitters marked weaponTint take the tint and the light of the place; for the others the
    // tint is stored but switched off.
    if (lit && e->weaponTint) {
      e->tintOn = 1;
      e->tintA = tint;
      // The OR sets the top byte to full, whatever LightColorAt returned there.
      e->lightColour = LightColorAt(point, 25.0f, 0, true, false) | 0xFF000000u;
    } else {
      e->tintOn = 0;
      e->tintA = tint;
    }
    // Held at 0 across the refresh and set to 1 only after it.
    e->alwaysOn = 0;
    e->isFinished = 0;
    // Starts the burst 2 units off the surface: point (10, 0, 0) with normal (0, 1, 0) gives (10,
    // 2, 0).
    e->position = D3DXVECTOR3(point[0] + 2 * normal[0], point[1] + 2 * normal[1], point[2] + 2 * normal[2]);
    // Keeps the emitter's own speed when it is turned: a unit vector is scaled by directionLength,
    // or by 1 where that is not positive, so the direction never collapses to zero.
    const float speed = e->directionLength > 0.0f ? e->directionLength : 1.0f;
    e->direction = along * speed;
    e->isOn = 1;
    e->ownerShows = 1;
    e->isEmitting = 1;
    e->spawnCountdown = 0.0f;
  }
  RefreshEmitterInstance(emitter);
  // The burst plays out; no further emission.
  if (EmitterAccess e{emitter}) e->alwaysOn = 1;
}

// Takes voice (copy, kind, variant) of the flight sounds when free.
int32_t TakeFlightVoice(int kind) {
  // Every copy loads the same files, so the count of copy 0 stands for all of them.
  const int variant = RandomInt(float(ProjectileSounds.copies[0].flightCount[kind]));
  // Guards the table index against whatever the random pick returns.
  if (variant < 0 || variant >= kFlightVariants) return -1;
  for (int copy = 0; copy < kSoundBankCopies; ++copy) {
    const int32_t voice = ProjectileSounds.copies[copy].flight[kind][variant];
    // Copies are tried in order and the first free one wins. Once all eight of this variant are
    // taken the result is -1 and the new projectile flies silently; other variants are not tried.
    if (voice == -1 || ProjectileSounds.flightTaken[copy][kind][variant]) continue;
    ProjectileSounds.flightTaken[copy][kind][variant] = 1;
    return voice;
  }
  return -1;
}

// A projectile remembers only its voice number, so the whole bank is searched for it. Do not pass
// -1: it would match every empty entry.
void ReleaseFlightVoice(int32_t voice) {
  for (int copy = 0; copy < kSoundBankCopies; ++copy)
    for (int k = 0; k < kFlightKinds; ++k)
      for (int v = 0; v < kFlightVariants; ++v)
        if (ProjectileSounds.copies[copy].flight[k][v] == voice) ProjectileSounds.flightTaken[copy][k][v] = 0;
}

}  // namespace

int HitSoundGroupOf(int material) {
  if (material < 0 || material >= GAME_MATERIAL_NUM || !GameMaterials[material].defined) return -1;
  // stepSound is itself the group number. A value of -1 passes through as "none", and values from
  // 64 up become -1 because the bank has no row for them.
  const int g = GameMaterials[material].stepSound;
  return g < kHitSoundGroups ? g : -1;
}

void InitProjectileEffects() {
  InitProjectileEffectResources();
  InitCartridgeCases();
  LoadTrailTextures();
  for (int tool = 0; tool <= kMaxToolId; ++tool) CreateToolEmitters(tool);
  ClearProjectilePool();
  ClearImpactModels();
  SetMaterialTextureSwitch();
  GetOrLoadModel("models/3dpart/sandy.msh", 0);

  // Back to -1 throughout, so no instance number from the previous level survives a failed load.
  ImpactEffects = ImpactEffectSet();
  ImpactEffects.blood[0] = CreateEmitterInstance("emitters/blood/blood_shoot_01.emt", false, false);
  ImpactEffects.blood[1] = CreateEmitterInstance("emitters/blood/blood_shoot_02.emt", false, false);
  ImpactEffects.waterBubbles = CreateEmitterInstance("emitters/water_buble.emt", false, false);
  ImpactEffects.blood[2] = CreateEmitterInstance("emitters/blood/blood_shoot_03.emt", false, false);
  CreateEmitterInstances("emitters/burn.emt", false, false, ImpactEffects.burn,
                         int(sizeof ImpactEffects.burn / sizeof ImpactEffects.burn[0]));

  // The loaders below touch only flight kind 0 and hit kinds 0 to 4 of defined materials. The rest
  // must be set to -1 here, since a zero would read as voice number 0.
  for (ProjectileSoundBank::Copy& c : ProjectileSounds.copies) {
    for (auto& row : c.flight)
      for (int32_t& v : row) v = -1;
    for (uint32_t& n : c.flightCount) n = 0;
    for (auto& group : c.hit)
      for (auto& row : group)
        for (int32_t& v : row) v = -1;
    for (auto& group : c.hitCount)
      for (uint32_t& n : group) n = 0;
  }
  std::memset(ProjectileSounds.flightTaken, 0, sizeof ProjectileSounds.flightTaken);
  for (int copy = 0; copy < kSoundBankCopies; ++copy) {
    // Only kind 0 gets flight sounds; for other kinds TakeFlightVoice finds -1 and returns no
    // voice.
    LoadFlightSounds(kFlightSound, copy, 0, 8);
    // "-" is shorter than ten characters, so kind 0 falls back to the default folder, the same one
    // as kHitFolders[0].
    LoadHitSounds(copy, 0, "-");
    for (int kind = 1; kind < 5; ++kind) LoadHitSounds(copy, kind, kHitFolders[kind]);
  }

  for (GameMaterial& m : GameMaterials) {
    // Reset before the test for defined, so undefined materials do not keep indexes from an
    // earlier level. FireHitEmitter ignores -1.
    m.shootEmitter1Index = m.shootEmitter2Index = m.grenadeEmitter1Index = m.grenadeEmitter2Index = -1;
    m.part3dModel = -1;
    if (!m.defined) continue;
    if (m.shootEmitter1[0]) m.shootEmitter1Index = CreateEmitterInstance(m.shootEmitter1, false, false);
    if (m.shootEmitter2[0]) m.shootEmitter2Index = CreateEmitterInstance(m.shootEmitter2, false, false);
    if (m.grenadeEmitter1[0]) m.grenadeEmitter1Index = CreateEmitterInstance(m.grenadeEmitter1, false, false);
    if (m.grenadeEmitter2[0]) m.grenadeEmitter2Index = CreateEmitterInstance(m.grenadeEmitter2, false, false);
    if (m.part3d[0]) m.part3dModel = GetOrLoadModel(m.part3d, 0);
  }
  LoadMaterialHitSounds();
  // The returned indexes are dropped; the calls serve only to have the models loaded at level
  // start.
  for (const char* gib : kGibModels)
    GetOrLoadModel((std::string("models/person/geebs/human/") + gib).c_str(), 0);
}

void FireHitEmitter(int32_t emitter, uint32_t tint, const float point[3], const float normal[3], bool againstFlight,
                    int slot) {
  if (emitter == -1) return;
  D3DXVECTOR3 along(normal[0], normal[1], normal[2]);
  // A slot outside the pool falls back to the surface normal.
  if (againstFlight && slot >= 0 && slot < kProjectileSlots) {
    const float* d = Projectiles.slots[slot].direction;
    // A projectile flying along (0, 0, 1) throws its burst along (0, 0, -1), back the way it came.
    along = D3DXVECTOR3(-d[0], -d[1], -d[2]);
  }
  StartBurst(emitter, point, normal, along, true, tint);
}

void FireEmitterFrom(int32_t emitter, const float point[3], const float direction[3]) {
  if (emitter == -1) return;
  // The direction doubles as the normal, so the burst is moved 2 units along its own path; tinting
  // is off.
  StartBurst(emitter, point, direction, D3DXVECTOR3(direction[0], direction[1], direction[2]), false, 0);
}

void StartFlightSound(int slot) {
  if (!SoundOn || slot < 0 || slot >= kProjectileSlots) return;
  // The slot's kind and position must already be set, as they choose the voice and where it
  // starts.
  Projectile& p = Projectiles.slots[slot];
  if (p.kind >= kFlightKinds) return;
  // Gives the old voice back first; overwriting flightVoice would leave its flightTaken mark set
  // for the rest of the level.
  if (p.flightVoice != -1) StopFlightSound(slot);
  const int32_t voice = TakeFlightVoice(p.kind);
  if (voice == -1) return;
  p.flightVoice = voice;
  const float zero[3] = {0, 0, 0};
  SetVoiceVelocity(voice, zero);
  SoundVoice* v = GetSoundVoice(voice);
  // Uses the voice's own looping setting, and loops if the record cannot be found.
  PlayVoiceAt(voice, v ? v->Looping : 1, true, p.position);
}

void UpdateFlightSound(int slot) {
  if (slot < 0 || slot >= kProjectileSlots) return;
  const Projectile& p = Projectiles.slots[slot];
  // Also covers slots that got no voice because all copies were taken.
  if (!GetSoundVoice(p.flightVoice)) return;
  SetVoicePosition(p.flightVoice, p.position);
  SetVoiceVelocity(p.flightVoice, p.velocity);
}

// Does not test SoundOn, so a voice is still stopped and handed back if sound was switched off
// during the flight.
void StopFlightSound(int slot) {
  if (slot < 0 || slot >= kProjectileSlots) return;
  Projectile& p = Projectiles.slots[slot];
  if (p.flightVoice == -1) return;
  StopVoice(p.flightVoice);
  // Must precede the reset below, because the release searches by this number.
  ReleaseFlightVoice(p.flightVoice);
  p.flightVoice = -1;
}

void PlayProjectileHitSound(int slot, int material) {
  if (!SoundOn || slot < 0 || slot >= kProjectileSlots) return;
  // A material without a hit-sound group (or outside the tables) is silent.
  const int g = HitSoundGroupOf(material);
  if (g == -1) return;
  const int variant = RandomInt(float(ProjectileSounds.copies[0].hitCount[g][0]));
  if (variant < 0 || variant >= kHitVariants) return;
  // Takes the first copy whose voice exists, without asking whether it is already playing, and
  // then returns.
  for (const ProjectileSoundBank::Copy& c : ProjectileSounds.copies) {
    const int32_t voice = c.hit[g][0][variant];
    SoundVoice* v = GetSoundVoice(voice);
    if (!v) continue;
    const float zero[3] = {0, 0, 0};
    SetVoiceVelocity(voice, zero);
    PlayVoiceAt(voice, v->Looping, true, Projectiles.slots[slot].position);
    return;
  }
}

void PlayPersonHitSound(int hitKind, int material, const float point[3]) {
  // Checked here because hitKind indexes the bank directly.
  if (!SoundOn || hitKind < 0 || hitKind >= kHitKinds) return;
  const int g = HitSoundGroupOf(material);
  if (g == -1) return;
  const int variant = RandomInt(float(ProjectileSounds.copies[0].hitCount[g][hitKind]));
  if (variant < 0 || variant >= kHitVariants) return;
  for (const ProjectileSoundBank::Copy& c : ProjectileSounds.copies) {
    const int32_t voice = c.hit[g][hitKind][variant];
    SoundVoice* v = GetSoundVoice(voice);
    // Unlike PlayProjectileHitSound, a voice that is still playing is passed over, so a rapid
    // series of hits does not keep restarting it.
    if (!v || v->Playing) continue;
    const float zero[3] = {0, 0, 0};
    SetVoiceVelocity(voice, zero);
    PlayVoiceAt(voice, v->Looping, true, point);
    return;
  }
}
