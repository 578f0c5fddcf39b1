// The effect-sound device and its listener: the device bring-up with its
// fall-backs, the sound settings, the volume law, the EAX material presets
// and environment map, and the once-a-frame listener update that drives the
// other sound units.
//
// The listener never moves: every sound position is carried into listener
// space by ListenerMatrix (engine units, +z ahead) and handed to the device
// there. Distance rule: the device applies no distance model; every fall-off
// with distance is computed here (VolumeFromPercent with the fall-off term of
// the voice table and the sound sources) and set as the buffer's volume.
#pragma once

#include <cstdint>

#include "core/Config.h"
#include "base/winapi/d3dx_math.h"

// The sound settings under the names this subsystem uses (stored in
// "config.cfg" by the settings code).
inline int32_t& SoundEnabled = SoundOn;
inline int32_t& EaxEnabled = UseEax;
inline int32_t& EaxActive = SoundHardwareAcceleration;
inline int32_t& MusicEnabled = MusicOn;
inline int32_t& EffectsVolume = SoundVolume;
inline int32_t& SpeakerSetup = SpeakerConfig;
inline int32_t& Sound3DAlgorithm = Virtualization3D;

extern bool SoundDeviceReady;
// Set by the camera code while it holds the camera still: the listener
// update then does nothing.
extern uint8_t CameraFrozen;
extern uint32_t Buffer3DFlags;
extern uint32_t Buffer2DFlags;

extern D3DXMATRIX ListenerMatrix;
extern D3DXMATRIX ListenerRotation;
extern float ListenerHeading;
// The camera position every sound distance is measured from (written by the
// listener update; code that may run on other threads, such as registration,
// reads it through ListenerPositionNow).
extern D3DXVECTOR3 ListenerPosition;
D3DXVECTOR3 ListenerPositionNow();

struct EaxMaterialPreset {
  int32_t level;    // hundredths of a decibel
  float lfRatio;    // low-frequency ratio
  float roomRatio;  // room ratio
};
// Rows 0-7: the occlusion material presets (single window, double window,
// thin door, thick door, wood wall, brick wall, stone wall, curtain); row 8:
// the custom row of the last custom occluder hit.
extern EaxMaterialPreset EaxMaterialPresets[9];
extern int32_t EaxEnvironmentMap[26];
extern int32_t LastEaxEnvironment;
constexpr int32_t DistanceFalloffRange = -4000;

// Builds the device (the stream device first). Without a device the game runs
// silent: sound is switched off and one log row says so.
void InitSoundDevice();
void ReleaseSoundDevice();
// Whether the device supports the EAX property set asked for (environment
// and buffer occlusion work only with EFX).
bool TestSupport(const void* propertySet, uint32_t propertyId);
// Once a frame: ambience, listener matrix, EAX zone, point repeats, sources,
// voices, environment and the sound loader hand-over.
void UpdateSoundListener();
// Percent of a level in hundredths of a decibel (not below -max(6000, |base|)).
int32_t VolumeFromPercent(int32_t base, int32_t percent);
// Rebuilds ListenerMatrix, ListenerRotation, ListenerHeading and
// ListenerPosition from the camera.
void BuildListenerMatrix();
// `world` carried into listener space.
D3DXVECTOR3 ToListenerSpace(const float world[3]);
// The slow-motion pitch of a buffer: factor x 10000 Hz while slow motion is on
// and the sound is not exempt, else 0 (the sample's own rate).
uint32_t SlowMotionFrequency(bool exempt);
