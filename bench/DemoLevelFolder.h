// A temporary game folder for the level benchmarks: the user data folder
// (start-up log, engine log) points into it, and a demo level built with the
// test writers is written to its "maps" and "levels" folders.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../tools/DemoLevel.h"

struct DemoLevelFolder {
  DemoLevelFolder() {
    char pattern[] = "/tmp/engine_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "/tmp";
    setenv("XDG_DATA_HOME", path.c_str(), 1);
    mkdir((path + "/maps").c_str(), 0755);
    mkdir((path + "/levels").c_str(), 0755);
  }
  ~DemoLevelFolder() {
    if (path != "/tmp") (void)std::system(("rm -rf '" + path + "'").c_str());
  }
  // Writes "levels/demo.txt" with the map and scene it names.
  void WriteLevel(const std::vector<uint8_t>& map, scenewriter::SceneFile& scene) const {
    const std::string sceneBytes = scene.Write();
    const std::string text = demolevel::LevelText();
    demolevel::WriteBytes(path + "/maps/demo.map", map.data(), map.size());
    demolevel::WriteBytes(path + "/maps/demo.scn", sceneBytes.data(), sceneBytes.size());
    demolevel::WriteBytes(path + "/levels/demo.txt", text.data(), text.size());
  }
  std::string path;
};
