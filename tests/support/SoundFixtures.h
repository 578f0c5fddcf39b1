// Sound test helpers: PCM tones, canonical 44-byte-header WAV images, and
// measures of what OpenAL Soft's loopback output mixed.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dsound/al_output.h"

namespace soundtest {

// A 16-bit mono sine of `frames` frames at `rate`.
inline std::vector<int16_t> Tone(double hz, int rate, int frames, double amplitude = 12000.0) {
  std::vector<int16_t> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) s[size_t(i)] = int16_t(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
  return s;
}

inline void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
inline void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// A canonical WAV: 44-byte header then the data. `formatTag`, `bits` and the
// stated data size can be set wrong on purpose.
inline std::string Wav(const void* data, uint32_t bytes, uint16_t channels, uint32_t rate, uint16_t bits,
                       uint16_t formatTag = 1, int64_t statedSize = -1) {
  std::string b(44, '\0');
  std::memcpy(&b[0], "RIFF", 4);
  Put32(b, 4, 36 + bytes);
  std::memcpy(&b[8], "WAVEfmt ", 8);
  Put32(b, 16, 16);
  Put16(b, 20, formatTag);
  Put16(b, 22, channels);
  Put32(b, 24, rate);
  const uint16_t block = uint16_t(channels * (bits / 8 ? bits / 8 : 1));
  Put32(b, 28, rate * block);
  Put16(b, 32, block);
  Put16(b, 34, bits);
  std::memcpy(&b[36], "data", 4);
  Put32(b, 40, statedSize < 0 ? bytes : uint32_t(statedSize));
  b.append(static_cast<const char*>(data), bytes);
  return b;
}

inline std::string ToneWav(double hz, int rate, int frames, double amplitude = 12000.0) {
  const auto t = Tone(hz, rate, frames, amplitude);
  return Wav(t.data(), uint32_t(t.size() * 2), 1, uint32_t(rate), 16);
}

struct Mix {
  std::vector<int16_t> samples;  // stereo interleaved
  int Frames() const { return int(samples.size() / 2); }
  // Root mean square of one channel (0 left, 1 right) over frames [from, to).
  double Rms(int channel, int from = 0, int to = -1) const {
    if (to < 0) to = Frames();
    double sum = 0;
    for (int i = from; i < to; ++i) {
      const double v = samples[size_t(2 * i + channel)];
      sum += v * v;
    }
    return to > from ? std::sqrt(sum / (to - from)) : 0.0;
  }
  double Rms() const { return std::sqrt((Rms(0) * Rms(0) + Rms(1) * Rms(1)) / 2); }
  // Upward zero crossings of the left channel.
  int Crossings(int from = 0, int to = -1) const {
    if (to < 0) to = Frames();
    int n = 0;
    for (int i = from + 1; i < to; ++i) n += samples[size_t(2 * (i - 1))] < 0 && samples[size_t(2 * i)] >= 0;
    return n;
  }
  int MaxAbs(int from = 0, int to = -1) const {
    if (to < 0) to = Frames();
    int m = 0;
    for (int i = 2 * from; i < 2 * to; ++i) m = std::max(m, std::abs(int(samples[size_t(i)])));
    return m;
  }
};

inline Mix Render(int frames) {
  Mix m;
  m.samples.resize(size_t(frames) * 2);
  al_output::Render(m.samples.data(), frames);
  return m;
}

// Opens the loopback output for the test's lifetime.
struct Loopback {
  bool ok;
  explicit Loopback(int rate = 44100) : ok(al_output::OpenLoopback(rate)) {}
  ~Loopback() {
    if (ok) al_output::Release();
  }
};

}  // namespace soundtest
