// Sound occlusion: sound-occluder level volumes (kind 6) between the listener
// and a sound give it their material's level, reached over one second of
// scene time. Voices, sound sources and 3D level emitters each keep their own
// state. Also the EAX buffer settings from a material row.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/RecordImage.h"
#include "base/winapi/d3dx_math.h"

namespace dsound {
class SoundBuffer;
}
class SoundSource;
struct SoundEmitter;

// Fields of a sound-occluder row of the level volume table (byte offsets in
// the row image).
struct OccluderLayout {
  static constexpr size_t kFlag = 64;        // uint8: copied into the sound
  static constexpr size_t kMaterial = 65;    // uint8: 0-7 preset row, 8 custom, 9 none
  static constexpr size_t kLevel = 68;       // int32: custom level, hundredths of a decibel
  static constexpr size_t kRoomRatio = 72;   // float: custom room ratio
  static constexpr size_t kLFRatio = 76;     // float: custom low-frequency ratio
};
constexpr int32_t kVolumeKindSoundOccluder = 6;
// Occluder materials: 0-7 the preset rows of EaxMaterialPresets, 8 the custom
// row (the hit volume's own values), 9 no occlusion.
constexpr int kOcclusionMaterialCustom = 8;
constexpr int kOcclusionMaterialNone = 9;

// A row of the level volume table as the occlusion test reads it: its image
// (the fields of OccluderLayout), its disabled byte and kind, and the box the
// physics computed for it (null corners while it has none).
struct OccluderVolume {
  const RecordImage<932>* row = nullptr;
  bool disabled = false;
  int32_t kind = 0;
  const D3DXVECTOR3* corners = nullptr;  // eight
  D3DXVECTOR3 boundsCentre{0, 0, 0}, boundsHalf{0, 0, 0};
};
// The level volume table, bound by the application at start-up; while
// unbound the level has no occluders. `volume` is false for an index past
// the table.
struct OccluderVolumeRows {
  size_t (*count)() = nullptr;
  bool (*volume)(size_t index, OccluderVolume& out) = nullptr;
};
void SetOccluderVolumeRows(const OccluderVolumeRows& rows);

struct OcclusionValues {
  int32_t level = 0;
  float lfRatio = 0.0f;
  float roomRatio = 0.0f;
};

// Seconds of SceneClock over which a sound reaches a new occlusion level.
constexpr float kOcclusionFadeSeconds = 1.0f;

// The occlusion state each voice, source and emitter keeps.
struct OcclusionState {
  int32_t OcclusionMaterial = -1;  // -2 after a stop, -1 none, 0-9
  uint8_t OccluderFlag = 0;        // the hit volume's flag byte
  uint8_t OcclusionTested = 0;     // voices and sources: tested since the throttle let go
  uint8_t OcclusionFading = 0;
  uint8_t OcclusionTestDisabled = 0;
  float OcclusionFadeStart = 0.0f;  // SceneClock
  float OcclusionFadeDuration = kOcclusionFadeSeconds;
  OcclusionValues OcclusionTarget, OcclusionFadeFrom, OcclusionCurrent;
};

// Set by the first unforced voice or source test of a frame.
extern std::atomic<bool> OcclusionTestedThisFrame;

// The nearest occluder hit on the segment from `from` to `to`: its volume
// index (-1 none), material and flag byte.
struct OccluderHit {
  int volume = -1;
  int material = -1;
  uint8_t flag = 0;
  float distance = 0.0f;
};
OccluderHit FindOccluder(const D3DXVECTOR3& from, const D3DXVECTOR3& to);

// The test shared by the three kinds of sound, for one sound at `position`
// (from ListenerPosition). `throttled`: an unforced test of a voice or
// source, which runs at most once a frame. A throttled source test that may
// not examine the volumes applies its stored material again
// (`reapplyWhenThrottled`); a voice's just waits.
void TestOcclusionAt(OcclusionState& s, const float position[3], bool throttled, bool reapplyWhenThrottled = false);
// The stored material applied again without examining volumes.
void ReapplyOcclusion(OcclusionState& s);
// Run the test for a voice (by index), a sound source (skipped while it plays
// without the distance flag) or a 3D level emitter (never throttled) and set
// its targets.
void TestVoiceOcclusion(int32_t index, bool forced);
void TestSourceOcclusion(SoundSource& source, bool forced);
void TestEmitterOcclusion(SoundEmitter& emitter);

// The fade step, once a frame: the current values follow the target.
void AdvanceOcclusion(OcclusionState& s);
void AdvanceVoiceOcclusion(int32_t index);
void AdvanceSourceOcclusion(SoundSource& source);
// An emitter also updates its occlusion factor.
void AdvanceEmitterOcclusion(SoundEmitter& emitter);
// 1 - min(1, |level| / 8000): the linear gain of an occluded emitter.
float OcclusionFactor(const OcclusionState& s);

// EAX buffer settings (nothing while EaxActive is 0). New 3D buffers get the
// defaults of ResetBufferEax; ResetVoiceEax and ResetSourceEax set them on a
// voice's or a source's buffer.
void ResetBufferEax(dsound::SoundBuffer* buffer);
void ResetVoiceEax(int32_t index);
void ResetSourceEax(SoundSource& source);
void ClearVoiceOcclusionEax(int32_t index);
void ClearVoiceObstructionEax(int32_t index);
void SetVoiceOcclusionMaterial(int32_t index, int material);
void SetVoiceObstructionMaterial(int32_t index, int material);
