/*
 * Turns a person's sound folder and weapon sound set into registered voices, then plays them from
 * where the person stands. The loaders build file names, register the files and keep the voice
 * numbers in the person's record, with -1 standing for no voice. PlayPersonSound works from those
 * numbers alone, so a loader has to run first. Loading and playing both do nothing while SoundOn
 * is false.
 */
#include "persons/PersonSounds.h"

#include <cstdio>
#include <cstring>

#include "core/Config.h"
#include "base/math/MathUtilRandom.h"
#include "sound/SoundDevice.h"
#include "sound/VoiceTable.h"

namespace {

// Rows stand in loading order, so `list` names the slot to fill. The lists kVoiceUnused,
// kVoiceFall, kVoiceRandom2 and kVoiceRandom3 have no row and stay empty after
// LoadPersonVoiceSounds.
struct ListPattern {
  PersonVoiceListIndex list;
  const char* pattern;
};

// In loading order.
const ListPattern kLoadOrder[] = {
    {kVoiceAttack, "attack_%2.2d.wav"},          {kVoiceAttackH, "attack_h_%2.2d.wav"},
    {kVoiceJump, "jump_%2.2d.wav"},              {kVoicePain, "pain_%2.2d.wav"},
    {kVoiceDeath, "death_%2.2d.wav"},            {kVoiceStopIdle, "stop_idle_%2.2d.wav"},
    {kVoiceMove, "move_%2.2d.wav"},              {kVoiceMoveFast, "move_fast_%2.2d.wav"},
    {kVoiceAlarm, "alarm_%2.2d.wav"},            {kVoiceSeePlayer, "see_player_%2.2d.wav"},
    {kVoiceFinding, "finding_%2.2d.wav"},        {kVoiceSpotPlayer, "spot_player_%2.2d.wav"},
    {kVoiceFear, "fear_%2.2d.wav"},              {kVoiceArrest, "arest_%2.2d.wav"},
};

constexpr size_t kPathSize = 256;

// The single weapon voices in loading order.
const struct {
  PersonWeaponVoiceIndex voice;
  const char* name;
} kWeaponVoiceOrder[] = {
    {kWeaponReload1, "reld1"},          {kWeaponReload2, "reld2"},          {kWeaponReload3, "reld3"},
    {kWeaponReload4, "reld4"},          {kWeaponReload5, "reld5"},          {kWeaponStop1, "stop1"},
    {kWeaponStop2, "stop2"},            {kWeaponStop3, "stop3"},            {kWeaponStop4, "stop4"},
    {kWeaponDost1, "dost1"},            {kWeaponDost2, "dost2"},            {kWeaponAltReload, "areld"},
    {kWeaponPFire, "pfire"},            {kWeaponFireStart, "fire_start"},   {kWeaponFireLoop, "fire_loop"},
    {kWeaponFireEnd, "fire_end"},       {kWeaponAltFireStart, "afire_start"}, {kWeaponAltFireLoop, "afire_loop"},
    {kWeaponAltFireEnd, "afire_end"},
};

// Registers a person's sound file as a 3D voice at its position.
int32_t RegisterPersonVoice(const std::string& file, const PersonRecord& p, float minDistance, float maxDistance) {
  const D3DXVECTOR3 at(p.position[0], p.position[1], p.position[2]);
  return RegisterSound(file.c_str(), minDistance, maxDistance, 0, 1, &at, 0, 1, 1, 0, 0);
}

// Entries 0..3 of a numbered list, up to the first file that does not load.
template <typename NameOf>
void LoadVoiceList(VoiceList& v, const PersonRecord& p, float minDistance, float maxDistance, NameOf nameOf) {
  // A gap ends the list: with files 00, 01 and 03 present, Count becomes 2 and 03 is not tried.
  // The random choice in PlayPersonSound relies on entries 0 to Count - 1 each holding a voice.
  for (int n = 0; n < 4; ++n) {
    const std::string file = nameOf(n);
    const int32_t voice = file.empty() ? -1 : RegisterPersonVoice(file, p, minDistance, maxDistance);
    if (voice < 0) break;
    v.Voices[n] = voice;
    v.Count = uint8_t(n + 1);
  }
}

}  // namespace

// Folder "sounds/guard/voice.x", pattern "pain_%2.2d.wav" and n = 2 give
// "sounds/guard/pain_02.wav": what follows the last slash before the first dot is replaced.
// LoadVoiceList treats an empty result like a missing file.
std::string PersonVoiceFileName(const char* soundFolder, const char* pattern, int n) {
  if (!soundFolder) return std::string();
  char path[kPathSize];
  const size_t length = strnlen(soundFolder, kPathSize);
  if (length >= kPathSize) return std::string();
  std::memcpy(path, soundFolder, length);
  path[length] = 0;
  char* dot = std::strchr(path, '.');
  if (!dot) return std::string();
  for (char* c = path; *c; ++c)
    if (*c == '\\') *c = '/';
  if (*dot == '/') return std::string();
  char* slash = dot;
  while (slash > path && *slash != '/') --slash;
  char* name = *slash == '/' ? slash + 1 : slash;
  // The name goes after the folder: bounded by what is left of the path.
  const size_t room = kPathSize - size_t(name - path);
  const int written = std::snprintf(name, room, pattern, n);
  if (written < 0 || size_t(written) >= room) return std::string();
  return std::string(path);
}

void LoadPersonVoiceSounds(PersonRecord& p) {
  if (!SoundOn) return;
  const float maxDistance = p.SoundRange != 0.0f ? p.SoundRange * 100.0f : 5000.0f;
  const float minDistance = 1000.0f;
  p.PersonVoice = -1;
  for (int l = 0; l < kVoiceListCount; ++l) {
    VoiceList& v = p.VoiceLists[l];
    v.CurrentVoice = -1;
    v.Count = 0;
    // 255 matches no entry, so the first play of these four lists may pick any of theirs. The
    // other lists start at 0, which keeps entry 0 out of their first draw when they hold more than
    // one.
    v.LastIndex = (l == kVoiceAttackH || l == kVoiceSpotPlayer || l == kVoiceFear || l == kVoiceArrest) ? 255 : 0;
    for (int32_t& voice : v.Voices) voice = -1;
  }
  // An unusable folder leaves every list empty.
  if (PersonVoiceFileName(p.SoundFolder, "%d", 0).empty()) return;
  for (const ListPattern& lp : kLoadOrder)
    LoadVoiceList(p.VoiceLists[lp.list], p, minDistance, maxDistance,
                  [&](int n) { return PersonVoiceFileName(p.SoundFolder, lp.pattern, n); });
}

void LoadPersonWeaponSounds(PersonRecord& p, int soundSet) {
  if (!SoundOn) return;
  constexpr float kMinDistance = 2500.0f, kMaxDistance = 7000.0f;
  const auto name = [soundSet](const char* entry, int n) {
    char file[kPathSize];
    const int written = std::snprintf(file, sizeof file, "sounds/persons/weapon/%4.4d/%s_%2.2d.wav", soundSet, entry, n);
    return written > 0 && size_t(written) < sizeof file ? std::string(file) : std::string();
  };
  // LoadVoiceList writes just the entries it finds, so the old voices have to be wiped first or
  // they would outlive a change of sound set.
  for (VoiceList* list : {&p.WeaponFire, &p.WeaponAltFire}) {
    for (int32_t& voice : list->Voices) voice = -1;
    list->Count = 0;
  }
  LoadVoiceList(p.WeaponFire, p, kMinDistance, kMaxDistance, [&](int n) { return name("fire", n); });
  LoadVoiceList(p.WeaponAltFire, p, kMinDistance, kMaxDistance, [&](int n) { return name("afire", n); });
  for (const auto& w : kWeaponVoiceOrder) {
    const std::string file = name(w.name, 0);
    p.WeaponVoices[w.voice] = file.empty() ? -1 : RegisterPersonVoice(file, p, kMinDistance, kMaxDistance);
  }
}

void PlayPersonSound(VoiceList& list, PersonRecord& p, bool skipWhenBusy, bool markSpeech) {
  if (!SoundOn || p.Dying) return;
  // Tested before anything is changed, so a skipped call leaves the running voice and LastIndex as
  // they were.
  if (skipWhenBusy && (GetVoiceStatus(list.CurrentVoice) & dsound::kStatusPlaying)) return;
  int entry = 0;
  // The redraw needs a second entry to end: with Count 1 and LastIndex 0 it would loop for ever,
  // so short lists go straight to entry 0. An empty list finds the loader's -1 there and starts
  // nothing.
  if (list.Count > 1) {
    do entry = RandomInt(float(list.Count));
    while (entry == list.LastIndex);
  }
  // The voice this list started last stops for the new one.
  if (SoundVoice* previous = GetSoundVoice(list.CurrentVoice)) previous->CutPending = 1;
  const int32_t voice = entry < 4 ? list.Voices[entry] : -1;
  list.LastIndex = uint8_t(entry);
  list.CurrentVoice = voice;
  p.PersonVoice = voice;
  SoundVoice* v = GetSoundVoice(voice);
  if (!v) return;
  if (markSpeech) {
    p.SpeechActive = 1;
    p.SpeechVoice = voice;
  }
  // A one-entry list restarts the very voice that was marked to be cut above, so the mark has to
  // be taken back here.
  v->CutPending = 0;
  // VisibilityBox[4] is the top of the box: with the 150 set by CreatePerson, a person at height
  // 20 sounds from 170.
  const float at[3] = {p.position[0], p.position[1] + p.VisibilityBox[4], p.position[2]};
  const float still[3] = {0, 0, 0};
  SetVoicePosition(voice, at);
  SetVoiceVelocity(voice, still);
  v->Is3D = 1;
  const D3DXVECTOR3 listener = ListenerPositionNow();
  const float dx = at[0] - listener.x, dy = at[1] - listener.y, dz = at[2] - listener.z;
  PlayVoice(voice, v->Looping, true, dx * dx + dy * dy + dz * dz);
}
