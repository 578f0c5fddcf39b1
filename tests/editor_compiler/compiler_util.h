// Shared helpers of the level compiler tests: compiling scene text in
// memory or through files, and reading the written map back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AseWriter.h"
#include "base/files/ResourceManager.h"
#include "core/ProgramModes.h"
#include "editor/import/AseScene.h"
#include "editor/compiler/MapCompiler.h"
#include "world/LevelMapFile.h"

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Reads map bytes with the level map reader (no device).
inline bool ReaderLoads(const std::vector<uint8_t>& bytes) {
  MapSlotKind = 0;
  MapCompileMode = 0;
  MapLoadDevice = nullptr;
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/compiled.map");
  const bool ok = ReadMapFile(LevelMaps[0], *file, kMapLoadLevel);
  ResourceManager::Close(file);
  return ok;
}

// A scene compiled in memory: reading, baking, writing.
struct MemoryCompile {
  mapc::AseScene scene;
  mapc::CompiledMap map;
  mapc::SummaryLog log;
  std::string error;
  std::vector<uint8_t> mapBytes, nakBytes;
  bool ok = false;

  MemoryCompile(const std::string& text, const mapc::CompileSettings& settings = {}) {
    ok = mapc::ReadAseScene(text, settings, scene, log, error) &&
         mapc::BakeScene(scene, settings, map, log, error) &&
         mapc::WriteLevelMap(scene, settings, map, mapBytes, nakBytes, log, error);
  }
};

// A folder of its own per test under the temporary folder (the process id in
// its name: two runs of the suite at once must not share it).
class CompilerFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::temp_directory_path() /
             (std::string("mapc_") + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" +
              info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::filesystem::path folder;
};

// Little-endian reading of written bytes.
struct Cursor {
  const std::vector<uint8_t>& b;
  size_t pos = 0;
  template <class T>
  T Get() {
    T v{};
    if (pos + sizeof(T) <= b.size()) std::memcpy(&v, &b[pos], sizeof(T));
    pos += sizeof(T);
    return v;
  }
  void Skip(size_t n) { pos += n; }
  template <class T>
  T At(size_t offset) const {
    T v{};
    if (offset + sizeof(T) <= b.size()) std::memcpy(&v, &b[offset], sizeof(T));
    return v;
  }
};

// Skips the octree section (node count, box, nodes) of a map.
inline void SkipOctree(Cursor& c) {
  const uint32_t nodes = c.Get<uint32_t>();
  c.Skip(24);
  for (uint32_t n = 0; n < nodes; ++n) {
    const uint32_t polygons = c.Get<uint32_t>();
    const uint32_t vertices = c.Get<uint32_t>();
    c.Skip(24);
    for (uint32_t p = 0; p < polygons; ++p) {
      c.Skip(2);
      const uint32_t flags = c.Get<uint32_t>();
      c.Skip(4);
      const uint8_t slots = c.Get<uint8_t>();
      const uint32_t corners = (flags & 1) ? 4 : 3;
      c.Skip(size_t(slots) * (4 + corners * 8));
      c.Skip(12);
      if (flags & 0x8000) c.Skip(48);
    }
    c.Skip(size_t(vertices) * 28);
  }
}
