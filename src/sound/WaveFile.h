// Effect-sound WAV files: a fixed 44-byte header ("RIFF", a 16-byte "fmt "
// chunk of PCM 8 or 16 bit, then "data") read through the resource package.
// Anything else is refused with a log row naming the file: other format tags,
// other bit depths, extra chunks, and a data size that runs past the end of
// the file. Nothing is read beyond the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct WaveData {
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint16_t bitsPerSample = 0;
  std::vector<uint8_t> samples;
};

enum class WaveLoad { Ok, Missing, Refused };

// Names longer than this, empty names and names leaving the game folder
// (absolute or with "..") are refused.
constexpr size_t kSoundNameCapacity = 128;
bool SoundNameAllowed(const char* name);

WaveLoad LoadWaveFile(const char* name, WaveData& out);

namespace dsound {
class SoundBuffer;
}
// A buffer of the samples (3D only for mono data), silent, pan centred, with
// the default occlusion settings; null without a device.
std::unique_ptr<dsound::SoundBuffer> BufferFromWave(const WaveData& wave, bool is3D);
// The same checks on bytes already in memory (`name` only for the log row).
WaveLoad ParseWave(const char* name, const uint8_t* bytes, size_t size, WaveData& out);
