// The level map writer: the bytes of the level map (".map": header, octree
// section, light-map pages, material slots, fires, lights, portals, mirrors,
// volumetric sources and static meshes) and of the dynamic-object list
// (".mapnak").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/import/AseScene.h"
#include "editor/compiler/CompiledMap.h"

namespace mapc {

constexpr size_t kMaxMaterialPagePairs = 1024;  // what the level world's map reader accepts

bool WriteLevelMap(const AseScene& scene, const CompileSettings& settings, CompiledMap& map,
                   std::vector<uint8_t>& mapBytes, std::vector<uint8_t>& nakBytes, SummaryLog& log,
                   std::string& error, const StatusText& status = nullptr);

}  // namespace mapc
