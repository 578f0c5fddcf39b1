// Reading packed files through the resource manager against plain zlib
// decompression of the same streams. The package (index and one volume) is
// built in a temporary game folder at start; "open_over_uncompress" is the
// time of ResourceManager::Open + Close over all files divided by the time of
// bare uncompress calls over the same streams, measured in the same run.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/files/ResourceManager.h"

namespace {

// Writes the low byte first by shifting, so the index has the same little-endian bytes on any
// host: 1024 becomes 00 04 00 00.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Text-like content that compresses about as well as game scripts and tables.
std::string MakeContent(size_t size, uint32_t seed) {
  static const char* words[] = {"texture ", "model ",  "person ",  "level ", "0.250 ",   "trigger ",
                                "sound ",   "\r\n",    "emitter ", "-1 ",    "1024 ",    "shadow "};
  // The reserve covers the overshoot of the loop: the last pass starts at most one byte short and
  // adds at most 8 letters and 5 digits, 12 bytes past the size. The final resize cuts that off,
  // so the content has exactly the requested length.
  std::string s;
  s.reserve(size + 16);
  uint32_t x = seed * 2654435761u + 1;
  while (s.size() < size) {
    x = x * 1664525u + 1013904223u;
    // The word comes from the bits above 16 because the low bits of this kind of generator repeat
    // quickly. The low four bits run through all 16 values in turn, so the test below adds a
    // number after one word in 16.
    s += words[(x >> 16) % 12];
    if ((x & 0xF) == 0) s += std::to_string(x % 100000);
  }
  s.resize(size);
  return s;
}

struct PackedSet {
  std::string folder;
  std::string oldCwd;
  std::vector<std::string> names;
  std::vector<std::string> streams;
  std::vector<uint32_t> sizes;
  std::unique_ptr<ResourceManager> manager;
  uint64_t totalBytes = 0;

  PackedSet() {
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/engine_bench_XXXXXX";
    folder = mkdtemp(pattern);
    char cwd[4096];
    oldCwd = getcwd(cwd, sizeof cwd) ? cwd : ".";
    // The package is written with relative paths, so the process has to be inside the new folder
    // before the first mkdir; it stays there until the destructor runs.
    if (chdir(folder.c_str()) != 0) std::abort();
    mkdir("Resourses", 0755);
    mkdir("user", 0755);

    std::string index, volume;
    const int kFiles = 64;
    PutU32(index, kFiles);
    for (int i = 0; i < kFiles; ++i) {
      // Seven full rounds of the nine sizes plus one more 1 KB file (i = 63) give 7 * 511 + 1 =
      // 3578 KB of unpacked data per pass.
      size_t size = size_t(1024) << (i % 9);  // 1 KB to 256 KB
      std::string data = MakeContent(size, uint32_t(i));
      uLongf cap = compressBound(data.size());
      std::string stream(cap, '\0');
      // cap goes in as the room available and comes back as the packed length, which the resize
      // then trims the stream to.
      compress2(reinterpret_cast<Bytef*>(&stream[0]), &cap, reinterpret_cast<const Bytef*>(data.data()),
                data.size(), 6);
      stream.resize(cap);
      std::string name = "data/file" + std::to_string(i) + ".txt";
      // An index entry is name length, name, unpacked size, packed size and offset in the volume.
      // The offset is the volume's length before this stream is appended, so the append must come
      // after it.
      PutU32(index, uint32_t(name.size()));
      index += name;
      PutU32(index, uint32_t(data.size()));
      PutU32(index, uint32_t(stream.size()));
      PutU32(index, uint32_t(volume.size()));
      volume += stream;
      names.push_back(name);
      streams.push_back(stream);
      sizes.push_back(uint32_t(data.size()));
      totalBytes += data.size();
    }
    Write("Resourses/Resourse.info", index);
    Write("Resourses/Resourse.pak0", volume);
    manager.reset(new ResourceManager(folder + "/user/"));
  }
  ~PackedSet() {
    // The manager goes before its folder is deleted, and the working directory is restored before
    // the removal; if that fails, the folder is left in place.
    manager.reset();
    if (chdir(oldCwd.c_str()) != 0) return;
    std::string cmd = "rm -rf '" + folder + "'";
    (void)std::system(cmd.c_str());
  }
  static void Write(const char* path, const std::string& bytes) {
    FILE* f = std::fopen(path, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  void OpenAll() {
    for (const std::string& n : names) {
      ResourceFile* f = manager->Open(n);
      if (!f) std::abort();
      benchmark::DoNotOptimize(f->GetBuffer()[0]);
      ResourceManager::Close(f);
    }
  }
  void UncompressAll(std::vector<char>& out) {
    for (size_t i = 0; i < streams.size(); ++i) {
      // uncompress takes the buffer's capacity in length and returns the unpacked size there, so
      // it is set afresh for each stream.
      uLongf length = out.size();
      int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                          reinterpret_cast<const Bytef*>(streams[i].data()), streams[i].size());
      if (rc != Z_OK || length != sizes[i]) std::abort();
      benchmark::DoNotOptimize(out[0]);
    }
  }
};

// Built on first use and shared by the benchmarks and their threads; the static's initialisation
// runs once even when four threads arrive together.
PackedSet& Set() {
  static PackedSet set;
  return set;
}

void BM_OpenPackaged(benchmark::State& state) {
  PackedSet& set = Set();
  for (auto _ : state) set.OpenAll();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.totalBytes));
}
BENCHMARK(BM_OpenPackaged)->Unit(benchmark::kMillisecond)->Threads(1)->Threads(4)->UseRealTime();

void BM_PlainUncompress(benchmark::State& state) {
  PackedSet& set = Set();
  // 300 KB holds the largest file, 256 KB.
  std::vector<char> out(size_t(300) << 10);
  for (auto _ : state) set.UncompressAll(out);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.totalBytes));
}
BENCHMARK(BM_PlainUncompress)->Unit(benchmark::kMillisecond);

// Both in one loop, so the ratio compares runs under the same conditions.
void BM_OpenVsUncompress(benchmark::State& state) {
  PackedSet& set = Set();
  std::vector<char> out(size_t(300) << 10);
  double openSeconds = 0, uncompressSeconds = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = Clock::now();
    set.OpenAll();
    auto t1 = Clock::now();
    set.UncompressAll(out);
    auto t2 = Clock::now();
    openSeconds += std::chrono::duration<double>(t1 - t0).count();
    uncompressSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  // A ratio of summed times, so long passes weigh more than they would in a mean of ratios; above
  // 1 means the manager costs more than bare zlib.
  state.counters["open_over_uncompress"] = uncompressSeconds > 0 ? openSeconds / uncompressSeconds : 0;
  state.counters["open_ms"] = openSeconds * 1000 / double(state.iterations());
  state.counters["uncompress_ms"] = uncompressSeconds * 1000 / double(state.iterations());
}
BENCHMARK(BM_OpenVsUncompress)->Unit(benchmark::kMillisecond);

}  // namespace
