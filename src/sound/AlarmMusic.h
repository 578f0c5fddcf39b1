// The alarm music manager: mixes a level's combat track (its volume follows
// the alarm level that fights raise), the ambience loop (the inverse), a rage
// piece that swells and dies away, and the level-completed piece. Names come
// per level from "scripts/AlarmMusic.xml"; every piece is a level sound
// emitter; the manager's state goes into the saved game.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/AlarmTimer.h"

struct SoundEmitter;


class AlarmMusicManager {
 public:
  static AlarmMusicManager* Instance();
  static void Destroy();
  static bool Exists();
  // The emitter of the combat track in use (the emitter update leaves its
  // volume alone), or null.
  static const SoundEmitter* CurrentTrackEmitter();

  void StartRampUp();
  void StartPerfect();
  void StartRage();
  void Update(bool advance);
  bool Save(std::ostream& stream) const;
  // Reads the state from the stream (its own archive); with apply false the
  // part is only read and checked. A damaged part changes nothing.
  bool Load(std::istream& stream, bool apply = true);

  float m_AlarmLevel = 0.0f;
  int32_t m_CurrentTrack = -1;
  std::vector<int32_t> m_TrackEmitters;
  std::vector<std::string> m_TrackNames;
  std::unique_ptr<CAlarmTimer> m_Timer;
  int32_t m_RampDirection = 1;
  std::string m_CurrentTrackName;
  int32_t m_AmbienceEmitter = -1;
  std::string m_LevelAmbient;
  int32_t m_RageEmitter = -1;
  std::string m_RageMusic;
  float m_RageTime = 0.0f;
  float m_RageLevel = 0.0f;
  uint8_t m_RageActive = 0;
  int32_t m_PerfectEmitter = -1;
  uint8_t m_PerfectActive = 0;
  float m_PerfectLevel = 0.0f;
  float m_VolumeUpSpeed = 10.0f;
  float m_VolumeDownSpeed = 10.0f;
  float m_PlayTime = 5.0f;

 private:
  AlarmMusicManager();
  void ReadSettings();
  void LoadTracks();
  float ComputeAlarmLevel() const;
  bool IsCurrentTrackPlaying() const;
  int32_t PickRandomTrack();
  void UpdateCurrentTrack();
};

// The level's element name in the settings file: the level name without its
// folders and, when more than four characters remain, without its last four.
std::string AlarmMusicLevelKey(const std::string& levelName);

// What the in-game interface reports: the level's required actions are
// nearly completed, and for how many seconds.
extern bool ActionsNearlyCompleted;
extern float NearlyCompletedTime;
