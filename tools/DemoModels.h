// The demo's person: a box figure of twenty bones with its idle and walk
// animation records, a level-of-detail copy and the person description file
// that names it, and the crate the level places, written by the model file
// writer. Shared by the demo
// content generator and the demo level's scene.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../tests/support/SceneWriter.h"
#include "MeshWriter.h"

namespace demomodels {

constexpr const char* kGuardModel = "models/guard.msh";
constexpr const char* kGuardLod1 = "models/guard_l1.msh";
constexpr const char* kGuardDescription = "persons/guard.prs";
constexpr const char* kCrateModel = "models/props/crate.msh";

// The scene file's person record of the guard, standing in the first room.
inline scenewriter::Record GuardPersonBlock() {
  scenewriter::Record r(scenewriter::kPersonBlockSize);
  r.Text(0, kGuardDescription, 128).U8(128, 1).U8(164, 1).Vec3(132, -150.0f, 0.0f, 150.0f).F32(148, 90.0f);
  return r;
}

// The files of the demo's person (models/guard.msh, models/guard_l1.msh and
// persons/guard.prs) and the crate (a rigid box of 80 units standing on the
// floor), by their paths in the game folder.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Files() {
  meshwriter::Mesh figure = meshwriter::BoxFigure();
  figure.materials[0].diffuse = "textures/demo/guard.dds";
  const std::vector<uint8_t> guard = meshwriter::Write(figure);
  meshwriter::Mesh crateMesh = meshwriter::RigidBox(40.0f, 40.0f, "textures/demo/crate.dds");
  crateMesh.kind = 2;  // above 1: the crate, a physical level object, moves
  const std::vector<uint8_t> crate = meshwriter::Write(crateMesh);
  scenewriter::PersonDescription description;
  description.head.Text(0, kGuardModel, 128).I32(560, 100);
  const std::string desc = description.Write();
  return {{kGuardModel, guard},
          {kGuardLod1, guard},
          {kGuardDescription, std::vector<uint8_t>(desc.begin(), desc.end())},
          {kCrateModel, crate}};
}

}  // namespace demomodels
