// The demo's tools: the pistol (tool 12) with its world model, its tool
// file, the tools' text table and the name mapping, and where the demo level
// lays a pistol on the floor. Header-only: the demo content program and the
// tests use it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "MeshWriter.h"
#include "ToolFileWriter.h"

namespace demotools {

constexpr const char* kPistolModel = "models/tools/pistol.msh";
constexpr int kPistolId = 12;
constexpr const char* kPistolFile = "tools/tool_0012.tol";
// The pistol lying on the first room's floor (cm), near its lamp.
constexpr float kPistolPlace[3] = {-350.0f, 0.0f, 330.0f};

// The pistol's model lying flat, seen from above as an L: a barrel along x
// and a grip along z, each a box with a collider of its own; its origin on
// the floor under the barrel.
inline meshwriter::Mesh PistolMesh() {
  meshwriter::Mesh m;
  const struct {
    meshwriter::Vec3 centre, half;
  } parts[] = {{{4, 5, 0}, {24, 5, 6}}, {{-14, 4, 14}, {6, 4, 10}}};
  meshwriter::Bone root;
  root.name = "Bip01";
  int slot = 0;
  for (const auto& p : parts) {
    const meshwriter::Mesh box = meshwriter::RigidBox(1.0f);
    const uint16_t first = uint16_t(m.positions.size());
    for (size_t i = 0; i < box.positions.size(); ++i) {
      const meshwriter::Vec3& q = box.positions[i];
      m.positions.push_back({p.centre.x + q.x * p.half.x, p.centre.y + q.y * p.half.y, p.centre.z + q.z * p.half.z});
      m.normals.push_back(box.normals[i]);
      m.uvs.push_back(box.uvs[i]);
      root.rigidVertices.push_back(uint16_t(first + i));
    }
    for (uint16_t t : box.triangles) m.triangles.push_back(uint16_t(first + t));
    m.colliders.push_back({slot++, 0, p.centre, p.half, {0, 0, 0}, 0, 0});
  }
  m.bones.push_back(root);
  m.materials.push_back({"textures/demo/guard.dds", m.triangles});
  m.kind = 2;
  return m;
}

// The items persons carry: the pistol, held in the right hand (drawn at the
// weapon helper below it, whose x axis the shoot clip lays along the raised
// arm: the shot leaves 30 units ahead of the hand, within 2 degrees of that
// axis) and dropped as the pistol tool when its holder dies, and a radio on
// the chest, always shown and never dropped.
constexpr const char* kInventoryFile = "tools/inventory.xml";
inline std::string InventoryXml() {
  return std::string("<inventory>\n") +
         "  <pistol animation_group=\"pistol\" mesh_dummy=\"hlp_wpn\" mesh_path=\"" + kPistolModel +
         "\"\n"
         "          tool_name=\"Pistol\" disruptiveness=\"5\" damage=\"12\" accuracy=\"2\" bulletsInShoot=\"1\"\n"
         "          fx_math=\"1 0 0 0 1 0 0 0 1 30 0 0\" fx_scale=\"0.5\"/>\n"
         "  <radio mesh_dummy=\"Bip01 Spine1\" mesh_path=\"" + kPistolModel +
         "\" disruptiveness=\"1\" always_visible=\"1\"/>\n"
         "</inventory>\n";
}

// The files by their paths in the game folder.
inline std::vector<std::pair<std::string, std::string>> Files() {
  const std::vector<uint8_t> mesh = meshwriter::Write(PistolMesh());
  return {
      {kPistolModel, std::string(mesh.begin(), mesh.end())},
      {kPistolFile, toolwriter::Write(toolwriter::DemoPistol(kPistolModel))},
      {"txt/tools.txt", toolwriter::ToolsText(toolwriter::DemoToolsText())},
      {"tools/tools_mapping.txt", toolwriter::DemoToolsMapping()},
      {kInventoryFile, InventoryXml()},
  };
}

}  // namespace demotools
