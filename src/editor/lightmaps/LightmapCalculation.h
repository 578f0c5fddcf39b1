// The light-map calculation: one static light map for every merged polygon,
// one more per dynamic light that reaches it, vertex colours for the static
// meshes, and the packing of every light map into 512 x 512 pages.
#pragma once

#include <functional>
#include <string>

#include "editor/import/AseScene.h"
#include "editor/compiler/CompiledMap.h"

namespace mapc {

// Runs on the merged polygons of map; writes its summary into log. False
// with a message in error when the light maps do not fit the pages.
bool CalculateLightMaps(AseScene& scene, const CompileSettings& settings, CompiledMap& map, SummaryLog& log,
                        std::string& error, const StatusText& status = nullptr);

}  // namespace mapc
