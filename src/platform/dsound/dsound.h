// Effect-sound buffers on OpenAL Soft with EFX: what the engine used
// DirectSound 8 and EAX 2.0 for. One device (shared with the stream layer,
// platform/audio), static PCM buffers with their own source each, duplicates
// that share one AL buffer, 3D buffers around a listener that never moves,
// the EAX 2.0 listener environment (an EFX EAX-reverb preset in one effect
// slot) and per-buffer occlusion and obstruction (EFX low-pass filters).
//
// Levels are in hundredths of a decibel (0 full, -10000 silent); the gain
// given to AL is 10^(mB / 2000).
//
// Distance rule: AL's distance model is off (AL_NONE). A 3D buffer is only
// placed (panned) around the listener by AL; every fall-off with distance is
// computed by the engine and set as the buffer's volume. Minimum and maximum
// distances are kept on the buffer for the engine's own use.
//
// Coordinates are the engine's left-handed listener space (+x right, +y up,
// +z ahead); z is negated for AL's right-handed space.
#pragma once

#include <cstdint>
#include <memory>

namespace dsound {

// Status bits of GetStatus.
constexpr uint32_t kStatusPlaying = 0x1;
constexpr uint32_t kStatusBufferLost = 0x2;
constexpr uint32_t kStatusLooping = 0x4;

constexpr int32_t kVolumeMin = -10000;
constexpr int32_t kVolumeMax = 0;

struct WaveFormat {
  uint16_t channels = 1;
  uint32_t samplesPerSecond = 44100;
  uint16_t bitsPerSample = 16;
  uint32_t BlockAlign() const { return uint32_t(channels) * (bitsPerSample / 8); }
};

// gain = 10^(mB / 2000); -10000 and below give 0.
float GainFromMillibels(int32_t mB);

// Opens the output device (null: default; see platform/dsound/al_output.h).
// False when there is no device: the caller plays nothing.
bool CreateDevice(const char* deviceName = nullptr);
void ReleaseDevice();
bool DeviceReady();
// Whether EFX exists (environments, occlusion filters).
bool EfxAvailable();

// Listener environment: the EAX 2.0 numbering 0 to 25 (22 underwater) mapped
// to EFX reverb presets; out-of-range numbers are refused.
bool SetListenerEnvironment(int environment);
int ListenerEnvironment();

class SoundBuffer;
using SoundBufferPtr = std::unique_ptr<SoundBuffer>;

class SoundBuffer {
 public:
  // Creation flags.
  static constexpr uint32_t kCtrl3D = 0x10;

  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  // A buffer holding a copy of `bytes` bytes of PCM (8-bit unsigned or 16-bit
  // signed, interleaved). Null without a device, for a format AL cannot take
  // (a 3D buffer must be mono) or for an empty data block.
  static SoundBufferPtr Create(const WaveFormat& format, const void* data, uint32_t bytes, uint32_t flags);
  // A buffer that plays the same sample data (one AL buffer for both) with its
  // own position, volume and state; `flags` may add kCtrl3D for a mono sample.
  SoundBufferPtr Duplicate(uint32_t flags) const;

  bool Is3D() const { return m_is3D; }
  const WaveFormat& Format() const { return m_format; }
  uint32_t Bytes() const;

  void Play(bool looping);
  // Stops where it is: the next Play goes on from there.
  void Stop();
  uint32_t GetStatus() const;
  // Play cursor in bytes.
  uint32_t GetCurrentPosition() const;
  void SetCurrentPosition(uint32_t bytes);

  void SetVolume(int32_t mB);
  int32_t GetVolume() const { return m_volume; }
  // -10000 left .. 10000 right, in hundredths of a decibel taken off the other
  // side (2D buffers).
  void SetPan(int32_t pan);
  // Playback rate in Hz; 0 = the sample's own rate.
  void SetFrequency(uint32_t hz);
  uint32_t GetFrequency() const;

  // 3D buffers.
  void SetPosition(float x, float y, float z);
  void SetVelocity(float x, float y, float z);
  void SetMinDistance(float d) { m_minDistance = d; }
  void SetMaxDistance(float d) { m_maxDistance = d; }
  float MinDistance() const { return m_minDistance; }
  float MaxDistance() const { return m_maxDistance; }

  // EAX 2.0 buffer properties (3D buffers, EFX filters): levels in mB,
  // ratios 0..1.
  void SetOcclusion(int32_t mB);
  void SetOcclusionLFRatio(float r);
  void SetOcclusionRoomRatio(float r);
  void SetObstruction(int32_t mB);
  void SetObstructionLFRatio(float r);
  int32_t Occlusion() const { return m_occlusion; }
  int32_t Obstruction() const { return m_obstruction; }

  // Number of AL buffers alive (one per loaded sample, shared by duplicates).
  static int LiveSampleCount();

 private:
  struct Sample;
  SoundBuffer() = default;
  bool MakeSource();
  void ApplyFilters();

  std::shared_ptr<Sample> m_sample;
  unsigned m_source = 0;
  unsigned m_directFilter = 0;
  unsigned m_sendFilter = 0;
  WaveFormat m_format;
  bool m_is3D = false;
  bool m_looping = false;
  int32_t m_volume = 0;
  int32_t m_pan = 0;
  uint32_t m_frequency = 0;
  float m_minDistance = 1.0f;
  float m_maxDistance = 1e9f;
  int32_t m_occlusion = 0;
  float m_occlusionLF = 0.25f;
  float m_occlusionRoom = 0.5f;
  int32_t m_obstruction = 0;
  float m_obstructionLF = 0.0f;
};

}  // namespace dsound
