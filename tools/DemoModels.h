// The demo's person: a box figure of twenty bones with its idle and walk
// animation records, a level-of-detail copy and the person description file
// that names it, written by the model file writer. Shared by the demo
// content generator and the demo level's scene.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../tests/support/SceneWriter.h"
#include "MeshWriter.h"

namespace demomodels {

constexpr const char* kGuardModel = "models/guard.msh";
constexpr const char* kGuardLod1 = "models/guard_l1.msh";
constexpr const char* kGuardDescription = "persons/guard.prs";

// The scene file's person record of the guard, standing in the first room.
inline scenewriter::Record GuardPersonBlock() {
  scenewriter::Record r(scenewriter::kPersonBlockSize);
  r.Text(0, kGuardDescription, 128).U8(128, 1).U8(164, 1).Vec3(132, -150.0f, 0.0f, 150.0f).F32(148, 90.0f);
  return r;
}

inline bool WriteFileBytes(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Writes models/guard.msh, models/guard_l1.msh and persons/guard.prs under
// folder (the folders are made).
inline bool WriteDemoModels(const std::string& folder) {
  mkdir((folder + "/models").c_str(), 0755);
  mkdir((folder + "/persons").c_str(), 0755);
  const std::vector<uint8_t> guard = meshwriter::Write(meshwriter::BoxFigure());
  scenewriter::PersonDescription description;
  description.head.Text(0, kGuardModel, 128).I32(560, 100);
  const std::string desc = description.Write();
  return WriteFileBytes(folder + "/" + kGuardModel, guard.data(), guard.size()) &&
         WriteFileBytes(folder + "/" + kGuardLod1, guard.data(), guard.size()) &&
         WriteFileBytes(folder + "/" + kGuardDescription, desc.data(), desc.size());
}

}  // namespace demomodels
