#include "persons/PersonSounds.h"

#include <cstdio>
#include <cstring>

#include "core/MathUtilRandom.h"
#include "sound/VoiceTable.h"

bool PersonSoundsOn = true;

namespace {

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

}  // namespace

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
  if (!PersonSoundsOn) return;
  const float maxDistance = p.SoundRange != 0.0f ? p.SoundRange * 100.0f : 5000.0f;
  const float minDistance = 1000.0f;
  p.PersonVoice = -1;
  for (int l = 0; l < kVoiceListCount; ++l) {
    VoiceList& v = p.VoiceLists[l];
    v.CurrentVoice = -1;
    v.Count = 0;
    v.LastIndex = (l == kVoiceAttackH || l == kVoiceSpotPlayer || l == kVoiceFear || l == kVoiceArrest) ? 255 : 0;
    for (int32_t& voice : v.Voices) voice = -1;
  }
  for (const ListPattern& lp : kLoadOrder) {
    VoiceList& v = p.VoiceLists[lp.list];
    for (int n = 0; n < 4; ++n) {
      const std::string file = PersonVoiceFileName(p.SoundFolder, lp.pattern, n);
      if (file.empty()) return;  // an unusable folder: every list stays empty
      const D3DXVECTOR3 at(p.position[0], p.position[1], p.position[2]);
      const int voice = RegisterSound(file.c_str(), minDistance, maxDistance, 0, 1, &at, 0, 1, 1, 0, 0);
      if (voice < 0) break;
      v.Voices[n] = voice;
      v.Count = uint8_t(n + 1);
    }
  }
}

void PlayPersonSound(VoiceList& list, PersonRecord& p, bool skipWhenBusy, bool markSpeech) {
  if (!PersonSoundsOn || p.Dying) return;
  (void)skipWhenBusy;  // the sound system does not report a playing voice yet
  int entry = 0;
  if (list.Count > 1) {
    do entry = RandomInt(float(list.Count));
    while (entry == list.LastIndex);
  }
  const int32_t voice = entry < 4 ? list.Voices[entry] : -1;
  list.LastIndex = uint8_t(entry);
  list.CurrentVoice = voice;
  p.PersonVoice = voice;
  if (voice < 0) return;
  if (markSpeech) {
    p.SpeechActive = 1;
    p.SpeechVoice = voice;
  }
  PlayVoice(voice, 0, true, 0.0f);
}
