/*
 * Takes a scene from its text to finished output bytes, then to files. CompileSceneFile loads the
 * text and hands it to CompileSceneText, which reads the scene, calls BakeScene to merge polygons,
 * place the static meshes and light the result, and lets WriteLevelMap fill two byte buffers. The
 * scene and the compiled map are shared by these stages and filled step by step, so their order
 * matters. A failing stage returns false with its message in error, which CompileSceneFile turns
 * into exit code 1. The two output files are opened only after the whole compile has succeeded.
 */
#include "editor/compiler/MapCompiler.h"

#include "editor/compiler/LevelMapWriter.h"
#include "editor/lightmaps/LightmapCalculation.h"
#include "editor/lightmaps/LightmapGeometry.h"
#include "editor/compiler/PolygonMerging.h"
#include "persons/models/MapModelData.h"
#include "persons/models/ModelTable.h"
#include "base/winapi/d3dx_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace mapc {

namespace {

// Loads the model of every static mesh and places its vertices in the world.
void LoadStaticMeshes(const AseScene& scene, CompiledMap& out, SummaryLog& log) {
  // One entry per placed mesh, with equal indices in both lists. A mesh that cannot be loaded
  // keeps its default entry, so the later ones do not shift.
  out.meshes.assign(scene.staticMeshes.size(), MeshBake());
  for (size_t i = 0; i < scene.staticMeshes.size(); ++i) {
    const MapModelInstance& placed = scene.staticMeshes[i];
    MeshBake& m = out.meshes[i];
    const int32_t model = LoadModel(placed.path.c_str(), 0, 0, 0);
    const MapModelModelData* d = model >= 0 ? GetMapModelData(model) : nullptr;
    // Nine floats are three vertices, the least that makes a triangle.
    if (!d || d->vertexPositions.size() < 9) {
      log.Warning("No static mesh %s", placed.path.c_str());
      continue;
    }
    m.model = model;
    const D3DXMATRIX world(placed.world);
    D3DXMATRIX pose = world;
    // D3DX multiplies row vectors from the left, so this product applies the single bone's skin
    // matrix first and the placement second.
    if (d->boneCount == 1) D3DXMatrixMultiply(&pose, &d->singleBoneSkin, &world);
    const size_t count = d->vertexPositions.size() / 3;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (size_t v = 0; v < count; ++v) {
      D3DXVECTOR3 p(d->vertexPositions[v * 3], d->vertexPositions[v * 3 + 1], d->vertexPositions[v * 3 + 2]), w;
      // The up vector stands in for a vertex whose normal the model does not supply.
      D3DXVECTOR3 n(0, 1, 0), wn;
      if (d->vertexNormals.size() >= (v + 1) * 3)
        n = D3DXVECTOR3(d->vertexNormals[v * 3], d->vertexNormals[v * 3 + 1], d->vertexNormals[v * 3 + 2]);
      D3DXVec3TransformCoord(&w, &p, &pose);
      D3DXVec3TransformNormal(&wn, &n, &world);
      // A placement that scales also changes a normal's length, so it is brought back to unit
      // length.
      D3DXVec3Normalize(&wn, &wn);
      const float wp[3] = {w.x, w.y, w.z};
      m.positions.insert(m.positions.end(), wp, wp + 3);
      m.normals.insert(m.normals.end(), {wn.x, wn.y, wn.z});
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], wp[a]);
        hi[a] = std::max(hi[a], wp[a]);
      }
    }
    float diag[3];
    for (int a = 0; a < 3; ++a) {
      // The box is kept as a centre with offsets: lo 2 and hi 10 on an axis give centre 6, offsets
      // -4 and 4, and half extent 4.
      m.centre[a] = (lo[a] + hi[a]) * 0.5f;
      m.minMinusCentre[a] = lo[a] - m.centre[a];
      m.maxMinusCentre[a] = hi[a] - m.centre[a];
      m.half[a] = (hi[a] - lo[a]) * 0.5f;
      diag[a] = hi[a] - lo[a];
    }
    // Half the box diagonal, so a sphere of this radius around the centre encloses the box:
    // extents 2, 3 and 6 have the diagonal 7 and give 3.5.
    m.radius = 0.5f * std::sqrt(Dot(diag, diag));
  }
}

}  // namespace

bool BakeScene(AseScene& scene, const CompileSettings& settings, CompiledMap& out, SummaryLog& log,
               std::string& error, const StatusText& status) {
  char text[128];
  auto progress = [&](uint32_t i) {
    // Reports only at multiples of 1024, which keeps the callback out of most steps of the merge.
    if (status && (i % 1024) == 0) {
      std::snprintf(text, sizeof text, "Find n-gons. Poly:%u", i);
      status(text);
    }
  };
  if (status) status("Find n-gons");
  out.quads = FindNGons(scene.triangles, out, progress);
  // Every polygon needs a material of the table: a scene whose faces found
  // none gets one untextured slot.
  if (!out.polygons.empty() && scene.slots.empty()) {
    log.Warning("the scene has no usable material: its polygons get an untextured one");
    MaterialSlot none;
    none.used = 1;
    scene.slots.push_back(none);
  }
  // Has to come before CalculateLightMaps, which receives the placed meshes through out.
  LoadStaticMeshes(scene, out, log);
  log.Printf("**********************************************************\n");
  // The setting counts samples along one axis and the rays form a square: 4 per axis are logged as
  // 16.
  log.Printf("Качество карт освещенности (лучей на точку):%d \n", settings.SamplesPerAxis() * settings.SamplesPerAxis());
  if (status) status("Calculate Light maps");
  return CalculateLightMaps(scene, settings, out, log, error, status);
}

// A dot counts as the start of an extension only after the last slash of either kind.
// "maps/level.ase" becomes "maps/level.map", while "maps.old/level" has its dot in the folder name
// and just gets ".map" appended.
std::string ReplaceExtension(const std::string& path, const char* extension) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + extension;
  return path.substr(0, dot) + extension;
}

namespace {
// The bytes go to a ".part" file beside the target and reach path by a rename. A failed open or
// write returns before path is touched.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temp = path + ".part";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) return false;
  }
  // The block above has ended the stream's life, so the file is closed by the time it is renamed.
  return std::rename(temp.c_str(), path.c_str()) == 0;
}
}  // namespace

int CompileSceneFile(const std::string& scenePath, const CompileSettings& settings,
                     const StatusText& status) {
  SummaryLog log;
  const std::string logPath = ReplaceExtension(scenePath, ".txt");
  // Ends a compile whose log has been set up: the message goes to the log, stderr and the status
  // callback, and the returned 1 is the exit code. The failures before log.Open report to stderr
  // alone.
  auto stop = [&](const std::string& message) {
    log.Printf("Error: %s\n", message.c_str());
    std::fprintf(stderr, "mapcompile: %s: %s\n", scenePath.c_str(), message.c_str());
    if (status) status(("Error: " + message).c_str());
    return 1;
  };
  std::ifstream in(scenePath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mapcompile: %s: the scene file cannot be opened\n", scenePath.c_str());
    return 1;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  // tellg gives -1 when it fails, which the first test catches before the size is used for an
  // allocation. A file of exactly 1 GiB still passes.
  if (size < 0 || size > (std::streamoff(1) << 30)) {
    std::fprintf(stderr, "mapcompile: %s: the scene file is larger than 1 GiB\n", scenePath.c_str());
    return 1;
  }
  std::string text(size_t(size), '\0');
  in.read(&text[0], size);
  // A log that cannot be created is reported but does not stop the compile.
  if (!log.Open(logPath)) std::fprintf(stderr, "mapcompile: the summary log %s cannot be created\n", logPath.c_str());
  AseScene scene;
  std::string error;
  CompiledMap map;
  std::vector<uint8_t> mapBytes, nakBytes;
  if (!CompileSceneText(text, settings, scene, map, mapBytes, nakBytes, log, error, status)) return stop(error);
  const std::string mapPath = ReplaceExtension(scenePath, ".map");
  const std::string nakPath = ReplaceExtension(scenePath, ".mapnak");
  if (!WriteFileAtomically(mapPath, mapBytes)) return stop("the level map " + mapPath + " cannot be written");
  if (!WriteFileAtomically(nakPath, nakBytes)) return stop("the object list " + nakPath + " cannot be written");
  log.Printf("Compiled %s: %u polygons, %u light-map pages, %u warnings\n", mapPath.c_str(),
             uint32_t(map.polygons.size()), map.pages.PageCount(), log.WarningCount());
  if (status) status("Done");
  return 0;
}

bool CompileSceneText(const std::string& text, const CompileSettings& settings, AseScene& scene, CompiledMap& map,
                      std::vector<uint8_t>& mapBytes, std::vector<uint8_t>& nakBytes, SummaryLog& log,
                      std::string& error, const StatusText& status) {
  if (!ReadAseScene(text, settings, scene, log, error, status)) return false;
  if (scene.triangles.empty()) {
    error = "the scene holds no usable level geometry";
    return false;
  }
  if (!BakeScene(scene, settings, map, log, error, status)) return false;
  // Each quad uses up two triangles, so T - 2 * quads are left single: 100 triangles with 30 quads
  // leave 40. The 3 * T points count three separate corners per triangle, before merging.
  const uint32_t T = uint32_t(scene.triangles.size());
  log.Printf("*************************\n Всего треугольников:%d Точек:%d \n После оптимизации:\nПолигонов:%d\n4-х "
             "угольников:%d \n3-х угольников:%d\nТочек:%d\n",
             int(T), int(3 * T), int(map.polygons.size()), int(map.quads), int(T - 2 * map.quads),
             int(map.vertices.size()));
  log.Printf("Источников света:%d Ambient:%x\n", int(scene.lightObjectCount), scene.ambient);
  log.Printf("Динамических источников света:%d \n", int(scene.dynamicLightsUsed));
  log.Printf("Источников объемного тумана:%d \n", int(scene.volumetrics.size()));
  log.Printf("Источников дыма:%d \n", int(scene.smokeSources));
  return WriteLevelMap(scene, settings, map, mapBytes, nakBytes, log, error, status);
}

}  // namespace mapc
