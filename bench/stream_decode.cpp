// Stream decoding: the stream layer's sample source reading a whole Ogg
// Vorbis file against libsndfile's own read loop over the same bytes.
// "source_over_sndfile" is the time of the first over the second, measured
// in one loop on the same data.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/audio.h"

namespace {

// Encodes a stereo chord to Ogg Vorbis in memory and decodes it by two routes, the engine's sample
// source and plain libsndfile, in blocks of 4096 frames of 16-bit samples. Both routes start from
// the one static byte vector that OggFile returns, and libsndfile reaches it through the callbacks
// over Memory. Two benchmarks time a route each, and the third runs both in every iteration to get
// their ratio.
constexpr int kRate = 44100, kFrames = kRate * 10, kBlock = 4096;

struct Memory {
  const std::vector<uint8_t>* bytes;
  sf_count_t at = 0;
};
sf_count_t Length(void* u) { return sf_count_t(static_cast<Memory*>(u)->bytes->size()); }
// Accepts positions from 0 to the length inclusive and otherwise returns -1 without moving. With
// 1000 bytes, SEEK_END and -10 give 990, while SEEK_END and 1 are refused.
sf_count_t Seek(sf_count_t o, int whence, void* u) {
  auto* m = static_cast<Memory*>(u);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : Length(u);
  if (base + o < 0 || base + o > Length(u)) return -1;
  return m->at = base + o;
}
sf_count_t Read(void* out, sf_count_t n, void* u) {
  auto* m = static_cast<Memory*>(u);
  // Cuts the request to the bytes left: at 990 of 1000 a request for 4096 copies 10, and the next
  // one returns 0. Seek keeps the position within the length, so the difference is not negative.
  n = std::min(n, Length(u) - m->at);
  std::memcpy(out, m->bytes->data() + m->at, size_t(n));
  m->at += n;
  return n;
}
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* u) { return static_cast<Memory*>(u)->at; }
// The order is the one SF_VIRTUAL_IO declares. Each callback that uses its user pointer casts it
// to Memory, so sf_open_virtual must be given one along with this table.
SF_VIRTUAL_IO g_io = {Length, Seek, Read, Write, Tell};

// Ten seconds of a stereo chord as Ogg Vorbis, encoded once.
const std::vector<uint8_t>& OggFile() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out(size_t(4) << 20);
    std::vector<uint8_t> grown;
    struct Out {
      std::vector<uint8_t> data;
      sf_count_t at = 0;
    } o;
    SF_VIRTUAL_IO io = {
        [](void* u) { return sf_count_t(static_cast<Out*>(u)->data.size()); },
        [](sf_count_t off, int whence, void* u) {
          auto* p = static_cast<Out*>(u);
          const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? p->at : sf_count_t(p->data.size());
          return p->at = base + off;
        },
        [](void* dst, sf_count_t n, void* u) {
          auto* p = static_cast<Out*>(u);
          // The seek above does not limit the position, so it may lie past the end; the lower
          // bound of 0 keeps the copy size from going negative.
          n = std::max<sf_count_t>(0, std::min(n, sf_count_t(p->data.size()) - p->at));
          std::memcpy(dst, p->data.data() + p->at, size_t(n));
          p->at += n;
          return n;
        },
        [](const void* src, sf_count_t n, void* u) {
          auto* p = static_cast<Out*>(u);
          // Grows only when the write passes the end: 20 bytes at 90 of 100 make it 110, while 20
          // bytes at 10 overwrite in place.
          if (size_t(p->at + n) > p->data.size()) p->data.resize(size_t(p->at + n));
          std::memcpy(p->data.data() + p->at, src, size_t(n));
          p->at += n;
          return n;
        },
        [](void* u) { return static_cast<Out*>(u)->at; }};
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &o);
    std::vector<float> pcm(size_t(kFrames) * 2);
    for (int i = 0; i < kFrames; ++i) {
      const double t = double(i) / kRate;
      pcm[size_t(2 * i)] = float(0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 330 * t));
      pcm[size_t(2 * i + 1)] = float(0.3 * std::sin(2 * M_PI * 277 * t) + 0.2 * std::sin(2 * M_PI * 440 * t));
    }
    sf_writef_float(f, pcm.data(), kFrames);
    // Closing writes out what the encoder still holds, so the bytes are complete only after this
    // call.
    sf_close(f);
    return o.data;
  }();
  return bytes;
}

int64_t DecodeWithSource() {
  auto s = audio::SampleSource::OpenMemory(OggFile(), audio::FF_OGG, "bench.ogg");
  std::vector<int16_t> block(size_t(kBlock) * 2);
  int64_t frames = 0;
  for (int n; (n = s->Read(block.data(), kBlock)) > 0;) frames += n;
  return frames;
}

int64_t DecodeWithSndfile() {
  Memory m{&OggFile()};
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&g_io, SFM_READ, &info, &m);
  std::vector<int16_t> block(size_t(kBlock) * 2);
  int64_t frames = 0;
  // Counts are in frames, hence the block of two samples per frame. A file of 441,000 frames takes
  // 107 full blocks and one of 2728 before a read of 0 ends the loop.
  for (sf_count_t n; (n = sf_readf_short(f, block.data(), kBlock)) > 0;) frames += n;
  sf_close(f);
  return frames;
}

void BM_SourceDecode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DecodeWithSource());
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_SourceDecode)->Unit(benchmark::kMillisecond);

void BM_SndfileDecode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DecodeWithSndfile());
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_SndfileDecode)->Unit(benchmark::kMillisecond);

// Times the routes back to back in each iteration, so a change in machine speed affects both
// alike. The ratio is taken from the sums: 200 ms over 160 ms gives 1.25.
void BM_SourceVsSndfile(benchmark::State& state) {
  double source = 0, sndfile = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(DecodeWithSource());
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(DecodeWithSndfile());
    const auto t2 = std::chrono::steady_clock::now();
    source += std::chrono::duration<double>(t1 - t0).count();
    sndfile += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["source_over_sndfile"] = sndfile > 0 ? source / sndfile : 0;
  state.counters["source_ms"] = source * 1000 / double(state.iterations());
  state.counters["sndfile_ms"] = sndfile * 1000 / double(state.iterations());
}
BENCHMARK(BM_SourceVsSndfile)->Unit(benchmark::kMillisecond);

}  // namespace
