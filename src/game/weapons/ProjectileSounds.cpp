/*
 * Loading fills the bank with voice numbers from numbered files and stops a list at its first
 * failure, so the loaded variants sit at the front and a count describes them. Playing draws a
 * variant from copy 0's count, then walks the copies for a usable voice. A flight needs one marked
 * free and keeps it in the projectile's flightVoice until it is stopped; a surface hit takes the
 * first voice that exists; a person hit takes the first that is not active. Flights and surface
 * hits call PlayVoice themselves, person hits only prepare the voice for the sound update.
 */
#include "game/weapons/ProjectileSounds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/files/FileSystem.h"
#include "base/math/MathUtilRandom.h"
#include "core/Config.h"
#include "game/weapons/ProjectilePool.h"
#include "sound/SoundDevice.h"
#include "sound/VoiceTable.h"
#include "world/SurfaceMaterials.h"

ProjectileSoundBank ProjectileSounds;

// Indexed by hit kind. The bank loader reads entries 1 to 4 and passes a blank for kind 0, which
// leads to the same folder as entry 0.
const char* const kHitSoundFolders[5] = {"sounds/predmet/zar_9mm/steps/", "sounds/predmet/zar_rip/steps/",
                                         "sounds/predmet/zar_hand/steps/", "sounds/predmet/zar_truba/steps/",
                                         "sounds/predmet/zar_bita/steps/"};

// Each table is filled as one run from its first element: 8 x 8 flight entries and 64 x 8 x 4 hit
// entries.
void ProjectileSoundCopy::Clear() {
  std::fill(&flight[0][0], &flight[0][0] + kFlightKinds * kFlightVariants, -1);
  std::fill(flightCount, flightCount + kFlightKinds, 0u);
  std::fill(&hit[0][0][0], &hit[0][0][0] + kHitSoundGroups * kHitKinds * kHitVariants, -1);
  std::fill(&hitCount[0][0], &hitCount[0][0] + kHitSoundGroups * kHitKinds, 0u);
}

namespace {

constexpr const char* kDefaultHitFolder = "sounds/predmet/zar_9mm/steps/";
const D3DXVECTOR3 kOrigin(0.0f, 0.0f, 0.0f);
const float kStill[3] = {0.0f, 0.0f, 0.0f};

bool ValidCopy(int copy) { return copy >= 0 && copy < kSoundBankCopies; }

// Checks only the range, not whether the slot is flying; null for an index outside the table.
Projectile* Slot(int slot) {
  if (slot < 0 || slot >= kProjectileSlots) return nullptr;
  return &Projectiles().slots[slot];
}

// Left squared, since PlayVoice is handed the square in this file; a caller must not take the root
// first.
float ListenerDistanceSquared(const float at[3]) {
  const D3DXVECTOR3 listener = ListenerPositionNow();
  const float dx = at[0] - listener.x, dy = at[1] - listener.y, dz = at[2] - listener.z;
  return dx * dx + dy * dy + dz * dz;
}

// A random variant below `count` (at most `limit`), -1 for none.
int PickVariant(uint32_t count, int limit) {
  // With 3 variants loaded the draw is asked for with 3. A result outside 0 to limit - 1 falls
  // back to variant 0, so the index stays inside the table.
  if (count == 0) return -1;
  const int r = RandomInt(float(std::min<uint32_t>(count, uint32_t(limit))));
  return r >= 0 && r < limit ? r : 0;
}

// The voice's position and its flags for a start by the sound update (or
// the caller's PlayVoice) from the sample's beginning; freed when it ends.
void PlaceHitVoice(SoundVoice& v, const float at[3]) {
  // The restore value 1 lets any stop mark the voice free again, so nobody has to give a hit voice
  // back.
  v.CutPendingReset = 1;
  v.CutPending = 0;
  std::memcpy(v.Position, at, sizeof v.Position);
  std::memcpy(v.Velocity, kStill, sizeof v.Velocity);
  v.Active = 1;
  v.RewindOnStart = 1;
}

// The folder a hit kind's files come from, with '/' separators.
std::string HitFolder(const char* given) {
  if (!given || std::strlen(given) < 10) return kDefaultHitFolder;
  std::string folder = given;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return folder;
}

// The folder with the step-sound name and '/' put after its first "/steps"
// and the slash behind it (at the end when it has none).
std::string MaterialFolder(const std::string& folder, const char* stepName) {
  // With the step name "wood", "a/steps/" becomes "a/steps/wood/", "a/steps/b/" becomes
  // "a/steps/wood/b/", and "a" without a steps part becomes "a/wood/".
  size_t at = folder.find("/steps");
  if (at == std::string::npos) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + stepName + "/";
  }
  // Past the six characters of "/steps", and past the slash behind them if there is one.
  at += 6;
  if (at < folder.size() && folder[at] == '/') ++at;
  std::string path = folder.substr(0, at);
  if (path.back() != '/') path += '/';
  return path + stepName + "/" + folder.substr(at);
}

}  // namespace

int MaterialHitSoundGroup(int material) {
  if (material < 0 || material >= GAME_MATERIAL_NUM) return -1;
  const int group = GameMaterials[material].stepSound;
  // The group indexes both the bank and GameMaterialNames, so it has to be below both sizes.
  return group < kHitSoundGroups && group < GAME_MATERIAL_NUM ? group : -1;
}

const char* MaterialStepSoundName(int material) {
  const int group = MaterialHitSoundGroup(material);
  return group < 0 ? "" : GameMaterialNames[group].name;
}

// Entries are reset before the file name is checked, so a bad name leaves the kind empty. Voices
// registered earlier are forgotten here, not stopped.
void LoadFlightSounds(const char* fileOfVariant00, int copy, int kind, int count) {
  if (!ValidCopy(copy) || kind < 0 || kind >= kFlightKinds || !fileOfVariant00) return;
  ProjectileSoundCopy& c = ProjectileSounds.copies[copy];
  count = std::clamp(count, 0, kFlightVariants);
  c.flightCount[kind] = 0;
  for (int i = 0; i < count; ++i) c.flight[kind][i] = -1;
  // The first dot in the whole path counts, so a folder name with a dot would cut the path short.
  // For "bfly_00.wav" the stem is "bfly_", and the loop makes "bfly_00.wav", "bfly_01.wav" and so
  // on.
  const char* dot = std::strchr(fileOfVariant00, '.');
  if (!dot || dot - fileOfVariant00 < 2) return;
  const std::string stem(fileOfVariant00, size_t(dot - fileOfVariant00 - 2));
  for (int i = 0; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%2.2d.wav", i);
    const int32_t voice = RegisterSound((stem + number).c_str(), 80.0f, 2500.0f, 0, 1, &kOrigin, 1, 1, 0, 0, 0);
    // Stopping at the first gap keeps every index below the count a real voice, which the random
    // pick relies on.
    if (voice == -1) break;
    c.flight[kind][i] = voice;
    ++c.flightCount[kind];
    // Marks the voice free; without this StartFlightSound would pass it over.
    if (SoundVoice* v = GetSoundVoice(voice)) v->CutPending = 1;
  }
}

void LoadHitSounds(int copy, int hitKind, const char* folder) {
  if (!ValidCopy(copy) || hitKind < 0 || hitKind >= kHitKinds) return;
  ProjectileSoundCopy& c = ProjectileSounds.copies[copy];
  const std::string base = HitFolder(folder);
  for (int material = 0; material < GAME_MATERIAL_NUM; ++material) {
    // Materials with the same group write the same list, so the last of them in index order
    // decides what it holds.
    const int group = MaterialHitSoundGroup(material);
    if (group < 0) continue;
    c.hitCount[group][hitKind] = 0;
    int32_t* slots = c.hit[group][hitKind];
    std::fill(slots, slots + kHitVariants, -1);
    const char* stepName = MaterialStepSoundName(material);
    if (!GameMaterials[material].defined || !stepName[0]) continue;
    const std::string path = MaterialFolder(base, stepName);
    for (int j = 0; j < kHitVariants; ++j) {
      char file[16];
      std::snprintf(file, sizeof file, "hit_%2.2d.wav", j);
      const int32_t voice = RegisterSound((path + file).c_str(), 60.0f, 2500.0f, 0, 1, &kOrigin, 0, 1, 1, 0, 0);
      if (voice == -1) break;
      slots[j] = voice;
      ++c.hitCount[group][hitKind];
      if (SoundVoice* v = GetSoundVoice(voice)) v->CutPending = 1;
    }
  }
}

void LoadProjectileSoundBank() {
  // Many names in a row, most of them missing: one look at the folders.
  DiskLookupBatch batch;
  // All copies are emptied first because the loads below fill only flight kind 0 and hit kinds 0
  // to 4; the other kinds keep a count of 0 and so stay silent.
  for (ProjectileSoundCopy& c : ProjectileSounds.copies) c.Clear();
  for (int copy = 0; copy < kSoundBankCopies; ++copy) {
    LoadFlightSounds(kBulletFlightSound, copy, 0, kFlightVariants);
    // Kind 0 is given no folder of its own and takes the default one.
    LoadHitSounds(copy, 0, " ");
    for (int kind = 1; kind < 5; ++kind) LoadHitSounds(copy, kind, kHitSoundFolders[kind]);
  }
}

void StartFlightSound(int slot) {
  Projectile* p = Slot(slot);
  if (!SoundOn || !p || p->kind >= kFlightKinds) return;
  // A voice still held from before is given back first; overwriting its number would leave it
  // taken with no owner.
  if (p->flightVoice != -1) StopFlightSound(slot);
  const int variant = PickVariant(ProjectileSounds.copies[0].flightCount[p->kind], kFlightVariants);
  if (variant < 0) return;
  // The variant is fixed and only the copy varies: if copies 0 to 3 of variant 2 are taken, the
  // shot gets copy 4's voice.
  for (const ProjectileSoundCopy& c : ProjectileSounds.copies) {
    const int32_t voice = c.flight[p->kind][variant];
    SoundVoice* v = GetSoundVoice(voice);
    if (!v || !v->CutPending) continue;
    // Taken until StopFlightSound: a stop by the sound system leaves it taken.
    p->flightVoice = voice;
    v->CutPendingReset = 0;
    v->CutPending = 0;
    std::memcpy(v->Position, p->position, sizeof v->Position);
    std::memcpy(v->Velocity, kStill, sizeof v->Velocity);
    v->Active = 1;
    v->RewindOnStart = 1;
    PlayVoice(voice, v->Looping, true, ListenerDistanceSquared(p->position));
    return;
  }
}

// UpdateProjectiles calls this before it advances the shot, so the voice gets the position at the
// start of the frame's step.
void UpdateFlightSound(int slot) {
  Projectile* p = Slot(slot);
  if (!SoundOn || !p) return;
  SoundVoice* v = GetSoundVoice(p->flightVoice);
  if (!v) return;
  std::memcpy(v->Position, p->position, sizeof v->Position);
  std::memcpy(v->Velocity, p->velocity, sizeof v->Velocity);
}

void StopFlightSound(int slot) {
  Projectile* p = Slot(slot);
  if (!p || p->flightVoice == -1) return;
  if (SoundVoice* v = GetSoundVoice(p->flightVoice)) {
    // Set before StopVoice: a stop copies this value into CutPending, and the 0 left by
    // StartFlightSound would mark the voice as taken again.
    v->CutPendingReset = 1;
    v->CutPending = 1;
    v->Active = 0;
    StopVoice(p->flightVoice);
  }
  p->flightVoice = -1;
}

void PlayProjectileHitSound(int slot, int material) {
  const Projectile* p = Slot(slot);
  const int group = MaterialHitSoundGroup(material);
  if (!SoundOn || !p || group < 0) return;
  // Uses hit kind 0 whatever the projectile's own kind is. The position is read from the slot, so
  // call this while the slot still holds the shot that struck.
  const int variant = PickVariant(ProjectileSounds.copies[0].hitCount[group][0], kHitVariants);
  if (variant < 0) return;
  for (const ProjectileSoundCopy& c : ProjectileSounds.copies) {
    const int32_t voice = c.hit[group][0][variant];
    SoundVoice* v = GetSoundVoice(voice);
    if (!v) continue;
    PlaceHitVoice(*v, p->position);
    PlayVoice(voice, v->Looping, true, ListenerDistanceSquared(p->position));
    return;
  }
}

void PlayPersonHitSound(int hitKind, int material, const float point[3]) {
  const int group = MaterialHitSoundGroup(material);
  if (!SoundOn || !point || hitKind < 0 || hitKind >= kHitKinds || group < 0) return;
  const int variant = PickVariant(ProjectileSounds.copies[0].hitCount[group][hitKind], kHitVariants);
  if (variant < 0) return;
  for (const ProjectileSoundCopy& c : ProjectileSounds.copies) {
    const int32_t voice = c.hit[group][hitKind][variant];
    SoundVoice* v = GetSoundVoice(voice);
    // PlaceHitVoice sets Active at once, so a second hit that draws the same voice before the
    // sound update has run is already turned away here.
    if (!v || v->Active) continue;
    // The sound update starts it.
    PlaceHitVoice(*v, point);
    return;
  }
}
