/*
 * Turns a few levels into sound volumes: the alarm level (0 to 100) drives a randomly picked
 * combat track, and the ambience fills what the alarm, rage and perfect levels leave free. The
 * Start methods only set state; Update moves the levels by the step time and then works the
 * emitters. StartRampUp makes the alarm level rise until m_Timer expires, after which it falls.
 * Names and speeds are read once, for the level current at construction, so another level's
 * settings need Destroy before Instance.
 */
#include "sound/AlarmMusic.h"

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

#include "base/files/CheckedArchive.h"
#include "core/StepTime.h"
#include "base/log/LogMgr.h"
#include "core/LevelRequest.h"
#include "base/math/MathUtilRandom.h"
#include "base/files/XmlTree.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEmitters.h"
#include "sound/SoundStreams.h"

bool ActionsNearlyCompleted = false;
float NearlyCompletedTime = 0.0f;

namespace {

AlarmMusicManager* g_manager = nullptr;
constexpr size_t kTrackLimit = 64;
constexpr size_t kNameLimit = 255;

float Now() { return GetStepTime()->now; }
float StepLength() { return GetStepTime()->step; }

// Names from the settings file or a saved game: bounded, inside the game folder.
bool UsableName(const std::string& s) { return !s.empty() && s.size() <= kNameLimit; }

}  // namespace

// The play-time timer goes into the manager's saved state field by field.
namespace boost {
namespace serialization {
template <class Archive>
void serialize(Archive& ar, CAlarmTimer& t, unsigned) {
  // The binary archive holds values without names, so this order is the save format and must not
  // change.
  ar& t.elapsed& t.startTime& t.duration& t.autoRestart& t.autoCheck& t.expired& t.running;
}
}  // namespace serialization
}  // namespace boost

// Example: "levels/city.lvl" becomes "city.lvl", then "city"; "abcd" stays whole. A name ending in
// a slash gives an empty key, which ReadSettings skips.
std::string AlarmMusicLevelKey(const std::string& levelName) {
  std::string key = levelName;
  const size_t slash = key.find_last_of('/');
  if (slash != std::string::npos) key.erase(0, slash + 1);
  if (key.size() > 4) key.erase(key.size() - 4);
  return key;
}

AlarmMusicManager::AlarmMusicManager() {
  m_Timer = std::make_unique<CAlarmTimer>();
  m_Timer->autoCheck = true;
  // Has to run first: LoadTracks uses the names it reads, and the timer's duration uses the play
  // time.
  ReadSettings();
  LoadTracks();
  m_Timer->expired = 0;
  m_Timer->duration = m_PlayTime;
  m_Timer->startTime = Now();
}

AlarmMusicManager* AlarmMusicManager::Instance() {
  if (!g_manager) g_manager = new AlarmMusicManager();
  return g_manager;
}

void AlarmMusicManager::Destroy() {
  delete g_manager;
  g_manager = nullptr;
}

bool AlarmMusicManager::Exists() { return g_manager != nullptr; }

const SoundEmitter* AlarmMusicManager::CurrentTrackEmitter() {
  return g_manager ? GetSoundEmitter(g_manager->m_CurrentTrack) : nullptr;
}

void AlarmMusicManager::ReadSettings() {
  XmlNode* root = LoadXmlTree("scripts/AlarmMusic.xml");
  if (!root) return;
  const std::string key = AlarmMusicLevelKey(CurrentLevelName);
  if (XmlNode* level = key.empty() ? nullptr : root->FindChild(key.c_str())) {
    for (int i = 0; i < level->GetAttributeCount(); ++i) {
      const XmlAttribute* a = level->GetAttribute(i);
      // An attribute whose name contains "sound" adds a track; a value listed twice is kept twice
      // and so is picked twice as often.
      if (a && a->GetName().find("sound") != std::string::npos && m_TrackNames.size() < kTrackLimit &&
          UsableName(a->GetValue()))
        m_TrackNames.push_back(a->GetValue());
    }
    // A missing attribute keeps the member's default, but text that is not a number gives 0.
    auto number = [&](const char* name, float& out) {
      if (const XmlAttribute* a = level->FindAttribute(name)) out = float(std::atof(a->GetValue().c_str()));
    };
    auto text = [&](const char* name, std::string& out) {
      if (const XmlAttribute* a = level->FindAttribute(name); a && UsableName(a->GetValue())) out = a->GetValue();
    };
    number("VolumeUpSpeed", m_VolumeUpSpeed);
    number("VolumeDownSpeed", m_VolumeDownSpeed);
    number("PlayTime", m_PlayTime);
    text("LevelAmbient", m_LevelAmbient);
    text("rageMusic", m_RageMusic);
  }
  root->Destroy();
  delete root;
}

void AlarmMusicManager::LoadTracks() {
  m_TrackEmitters.clear();
  for (const std::string& name : m_TrackNames) {
    const int32_t d = AddSoundEmitter(name.c_str());
    if (d != -1) {
      SetEmitterRepeat(d, false);
      SoundEmitter::SetVolume(d, 0.0f);
    }
    // A failed emitter is stored too, as -1, so that an index means the same track in
    // m_TrackEmitters and m_TrackNames, as PickRandomTrack expects.
    m_TrackEmitters.push_back(d);
  }
  m_PerfectEmitter = AddSoundEmitter("music/level_perfect.ogg");
  if (!m_LevelAmbient.empty()) {
    m_AmbienceEmitter = AddSoundEmitter(m_LevelAmbient.c_str());
    if (m_AmbienceEmitter != -1) {
      SetEmitterRepeat(m_AmbienceEmitter, true);
      SoundEmitter::SetVolume(m_AmbienceEmitter, 0.0f);
    }
  }
  if (!m_RageMusic.empty()) {
    m_RageEmitter = AddSoundEmitter(m_RageMusic.c_str());
    if (m_RageEmitter != -1) {
      SetEmitterRepeat(m_RageEmitter, false);
      SoundEmitter::SetVolume(m_RageEmitter, 0.0f);
    }
  }
}

void AlarmMusicManager::StartRampUp() {
  // A call while the play time runs starts it afresh, which prolongs the rise.
  m_Timer->expired = 0;
  m_Timer->startTime = Now();
  m_RampDirection = 0;
}

void AlarmMusicManager::StartPerfect() {
  if (m_PerfectActive) return;
  m_PerfectLevel = 0.0f;
  m_PerfectActive = 1;
}

void AlarmMusicManager::StartRage() {
  m_RageTime = 0.0f;
  m_RageActive = 1;
}

float AlarmMusicManager::ComputeAlarmLevel() const {
  // At level 50, speed 10 and a step of 0.5 the result is 55 when rising or 45 when falling.
  const float v = m_RampDirection == 0 ? m_AlarmLevel + m_VolumeUpSpeed * StepLength()
                                       : m_AlarmLevel - m_VolumeDownSpeed * StepLength();
  return std::min(100.0f, std::max(0.0f, v));
}

bool AlarmMusicManager::IsCurrentTrackPlaying() const {
  return m_CurrentTrack != -1 && IsEmitterPlaying(m_CurrentTrack);
}

int32_t AlarmMusicManager::PickRandomTrack() {
  if (m_TrackEmitters.empty()) return -1;
  const size_t i = size_t(EngineRand()) % m_TrackEmitters.size();
  // Load replaces the names but not the emitters, so the index can lie past the end of the names.
  m_CurrentTrackName = i < m_TrackNames.size() ? m_TrackNames[i] : std::string();
  return m_TrackEmitters[i];
}

void AlarmMusicManager::UpdateCurrentTrack() {
  // A track that has ended, or was stopped at zero volume, is dropped and a new pick made; while
  // the level stays 0 this happens on every call.
  if (!IsCurrentTrackPlaying()) {
    m_CurrentTrack = -1;
    m_CurrentTrackName.clear();
  }
  if (m_CurrentTrack == -1) {
    m_CurrentTrack = PickRandomTrack();
    if (m_CurrentTrack == -1) return;
  }
  const float v = m_AlarmLevel * 0.01f;
  if (!MusicEnabled || AudioLibraryMissing) {
    if (IsEmitterPlaying(m_CurrentTrack)) StopEmitter(m_CurrentTrack);
    return;
  }
  if (v != 0.0f) {
    SoundEmitter::SetVolume(m_CurrentTrack, v);
    if (!IsEmitterPlaying(m_CurrentTrack)) PlayEmitter(m_CurrentTrack);
  } else if (IsEmitterPlaying(m_CurrentTrack)) {
    StopEmitter(m_CurrentTrack);
  }
}

void AlarmMusicManager::Update(bool advance) {
  if (advance && m_RageActive) {
    m_RageTime += StepLength();
    // The level climbs to 1 in the first second. From 4.0 on the next line overrides this one:
    // with no perfect level, 4.0 gives 1.5, cut to 1, 5.0 gives 0.5, and past 5.5 it turns
    // negative and the rage ends.
    if (m_RageTime < 4.5f) m_RageLevel = m_RageTime;
    if (m_RageTime >= 4.0f) m_RageLevel = 5.5f - m_RageTime - m_PerfectLevel;
    m_RageLevel = std::min(1.0f, m_RageLevel);
    if (m_RageLevel < 0.0f) {
      m_RageLevel = 0.0f;
      m_RageActive = 0;
    }
  }
  // Without advance the levels stand still, but the volumes below are still applied.
  if (advance) {
    m_AlarmLevel = ComputeAlarmLevel();
    if (m_PerfectActive) m_PerfectLevel += StepLength();
    m_RageLevel = std::min(1.0f, m_RageLevel);
    m_PerfectLevel = std::min(1.0f, m_PerfectLevel);
  }
  UpdateCurrentTrack();
  if (!MusicEnabled) {
    if (IsEmitterPlaying(m_AmbienceEmitter)) StopEmitter(m_AmbienceEmitter);
    if (IsEmitterPlaying(m_RageEmitter)) StopEmitter(m_RageEmitter);
    return;
  }
  if (m_PerfectEmitter != -1 && m_PerfectLevel > 0.0f) {
    if (!IsEmitterPlaying(m_PerfectEmitter)) PlayEmitter(m_PerfectEmitter);
    SoundEmitter::SetVolume(m_PerfectEmitter, m_PerfectLevel);
  }
  auto follow = [](int32_t emitter, float v) {
    SoundEmitter::SetVolume(emitter, v);
    const bool plays = IsEmitterPlaying(emitter);
    if (!plays && v > 0.0f) PlayEmitter(emitter);
    if (v == 0.0f && !plays) StopEmitter(emitter);
  };
  if (m_AmbienceEmitter != -1) {
    // Works on a scale of 0 to 100: rage 0.5, perfect 0 and alarm 40 give 0.5 * 60 = 30, so volume
    // 0.3. Rage and perfect together can pass 1, hence the cut at 0 below.
    float f = (1.0f - m_RageLevel - m_PerfectLevel) * (100.0f - m_AlarmLevel);
    if (ActionsNearlyCompleted && !m_PerfectActive && !m_RageActive) f -= NearlyCompletedTime;
    follow(m_AmbienceEmitter, std::max(f, 0.0f) * 0.01f);
  }
  if (m_RageEmitter != -1) follow(m_RageEmitter, m_RageLevel);
  if (advance && m_Timer && m_Timer->running) {
    if (m_Timer->autoCheck) m_Timer->Update();
    // Takes effect in the next advancing Update, as this one has already computed the alarm level.
    if (m_Timer->expired) m_RampDirection = 1;
  }
}

bool AlarmMusicManager::Save(std::ostream& stream) const {
  try {
    boost::archive::binary_oarchive ar(stream);
    // Written through a raw pointer so that Load can have the archive create the object; ownership
    // stays with m_Timer.
    CAlarmTimer* timer = m_Timer.get();
    // Load reads in this same order. The perfect piece's state and the emitter numbers are not
    // saved.
    ar << m_TrackNames << m_RampDirection << m_AlarmLevel << boost::serialization::make_nvp("m_Timer", timer)
       << m_CurrentTrackName << m_VolumeUpSpeed << m_VolumeDownSpeed << m_PlayTime << m_LevelAmbient << m_RageMusic
       << m_RageTime << m_RageLevel << m_RageActive;
    return bool(stream);
  } catch (const std::exception& e) {
    ENGINE_LOG(3, "Alarm music state not saved: %s", e.what());
    return false;
  }
}

bool AlarmMusicManager::Load(std::istream& stream, bool apply) {
  // Values are read into locals first, so an exception leaves the manager untouched.
  std::vector<std::string> names;
  int32_t ramp = 1;
  float level = 0, up = 10, down = 10, playTime = 5, rageTime = 0, rageLevel = 0;
  std::string track, ambient, rage;
  uint8_t rageActive = 0;
  CAlarmTimer* timer = nullptr;
  try {
    std::streambuf& buffer = *stream.rdbuf();
    ArchiveLimits limits;
    limits.maxText = 4096;
    limits.maxClassId = 1;  // the timer, the one class read through a pointer, after the name list
    CheckedBinaryIArchive ar(buffer, StreamEnd(buffer), limits);
    ar >> names >> ramp >> level >> boost::serialization::make_nvp("m_Timer", timer) >> track >> up >> down >>
        playTime >> ambient >> rage >> rageTime >> rageLevel >> rageActive;
  } catch (const std::exception& e) {
    delete timer;
    ENGINE_LOG(3, "Alarm music state in the saved game is damaged: %s", e.what());
    return false;
  }
  // Takes ownership before the early return, so a call without apply still frees the timer.
  std::unique_ptr<CAlarmTimer> loaded(timer);
  if (!apply) return true;
  if (names.size() > kTrackLimit) names.resize(kTrackLimit);
  m_TrackNames = names;
  m_RampDirection = ramp == 0 ? 0 : 1;
  m_AlarmLevel = std::min(100.0f, std::max(0.0f, level));
  m_CurrentTrackName = track;
  m_VolumeUpSpeed = up;
  m_VolumeDownSpeed = down;
  m_PlayTime = playTime;
  m_LevelAmbient = ambient;
  m_RageMusic = rage;
  m_RageTime = rageTime;
  m_RageLevel = std::min(1.0f, std::max(0.0f, rageLevel));
  m_RageActive = rageActive != 0;
  if (loaded) {
    // Moves the start onto the current clock: now 100 with 3 elapsed gives 97, so the time already
    // played still counts.
    loaded->startTime = Now() - loaded->elapsed;
    m_Timer = std::move(loaded);
  }
  return true;
}
