// The level compiler: reads a scene export (".ase"), merges its triangles
// into quads, calculates and packs the light maps, and writes the level map
// (".map", with its octree section) and the dynamic-object list (".mapnak").
// This is the driver; each stage has its own file:
//   AseScene             the scene's header and counts, read with
//     SceneMaterials       materials and material slots
//     SceneLights          lights, volumetric, fire and smoke sources
//     SceneObjects         objects and the scene triangle list
//   PolygonMerging       triangles paired into quads (FindNGons)
//   LightmapCalculation  the light-map stage (CalculateLightMaps), with
//     OccluderGrid         the grid the shadow test walks
//     LightmapLayout       a polygon's light-map plane, size and sampling
//     PointLighting        the light of the level's lights at a point
//     ShadowSegment        the shadow segment test
//     LightmapGeometry     the point, ray and barycentric tests
//     LightmapPages        the packing of the light maps into pages
//   MapOctree            the octree section (WriteMapOctree)
//   LevelMapWriter       the level map and the dynamic-object list
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/import/AseScene.h"
#include "editor/compiler/CompiledMap.h"
#include "editor/compiler/LevelMapWriter.h"
#include "editor/lightmaps/LightmapCalculation.h"
#include "editor/lightmaps/LightmapGeometry.h"
#include "editor/lightmaps/LightmapLayout.h"
#include "editor/lightmaps/LightmapPages.h"
#include "editor/compiler/MapOctree.h"
#include "editor/compiler/MapPolygon.h"
#include "editor/compiler/OccluderGrid.h"
#include "editor/lightmaps/PointLighting.h"
#include "editor/compiler/PolygonMerging.h"

namespace mapc {

// Every stage after reading: merge, bake, pack. Returns false with a message
// in error when the compile must stop.
bool BakeScene(AseScene& scene, const CompileSettings& settings, CompiledMap& out, SummaryLog& log,
               std::string& error, const StatusText& status = nullptr);

// Read, bake and write of one scene's text in memory: the scene, the
// compiled map and the bytes of the level map and the object list. Returns
// false with a message in error when the compile must stop.
bool CompileSceneText(const std::string& text, const CompileSettings& settings, AseScene& scene, CompiledMap& map,
                      std::vector<uint8_t>& mapBytes, std::vector<uint8_t>& nakBytes, SummaryLog& log,
                      std::string& error, const StatusText& status = nullptr);

// Output names beside the scene: its file name with the extension replaced.
std::string ReplaceExtension(const std::string& path, const char* extension);

// The whole compile of one scene file: reads it, writes "<name>.map",
// "<name>.mapnak" and the summary log "<name>.txt" beside it. Returns 0 on
// success, 1 when the compile stopped (message on stderr and in the log).
int CompileSceneFile(const std::string& scenePath, const CompileSettings& settings,
                     const StatusText& status = nullptr);

}  // namespace mapc
