// The demo level as the engine's level compiler makes it, for tests and
// benchmarks: the map the demo's set-up compiled from the level's scene
// export (demo/maps/demo.map, written by scripts/demo-content.sh), the demo
// level written into a game folder with it, and the light the baker put on
// a point of the level (from a compile of the same scene in memory, once per
// process).
//
//   ASSERT_TRUE(compileddemo::WriteDemoLevel(folder));       // maps/, levels/
//   const std::vector<uint8_t>& map = compileddemo::MapBytes();
//   std::array<float, 3> rgb = compileddemo::BakedLight({x, 0, z}, {0, 1, 0});
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../tools/DemoLevel.h"
#include "../../tools/DemoScene.h"
#include "editor/import/AseScene.h"
#include "editor/compiler/MapCompiler.h"

namespace compileddemo {

inline std::string DemoMapPath() { return std::string(ENGINE_SOURCE_DIR) + "/demo/maps/demo.map"; }

// The compiled demo map's bytes; empty (with a line on stderr) when the demo
// content was not set up.
inline const std::vector<uint8_t>& MapBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(DemoMapPath(), std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.empty())
      std::fprintf(stderr, "%s is missing: run scripts/demo-content.sh\n", DemoMapPath().c_str());
    return b;
  }();
  return bytes;
}

// The demo level under folder (its "maps" and "levels" folders must exist):
// the compiled map, the scene and the level text; with `views` the camera
// path and its trigger.
inline bool WriteDemoLevel(const std::string& folder, bool views = false) {
  const std::vector<uint8_t>& map = MapBytes();
  return !map.empty() && demolevel::WriteBytes(folder + "/maps/demo.map", map.data(), map.size()) &&
         demolevel::WriteLevelFiles(folder, views);
}

// A scene compiled in memory: the bytes of its level map (empty, with a
// line on stderr, when the compile stopped). Static meshes whose model file
// is not at hand are left out of the map.
inline std::vector<uint8_t> CompileScene(const asewriter::Scene& s) {
  mapc::AseScene scene;
  mapc::CompiledMap map;
  mapc::SummaryLog log;
  std::string error;
  std::vector<uint8_t> mapBytes, nakBytes;
  if (!mapc::CompileSceneText(asewriter::Write(s), mapc::CompileSettings(), scene, map, mapBytes, nakBytes, log,
                              error)) {
    std::fprintf(stderr, "the scene did not compile: %s\n", error.c_str());
    mapBytes.clear();
  }
  return mapBytes;
}

// The demo scene compiled in memory: its polygons and light-map pages.
struct Bake {
  mapc::AseScene scene;
  mapc::CompiledMap map;
  bool ok = false;
};

inline Bake& Baked() {
  static Bake* bake = [] {
    Bake* b = new Bake;
    mapc::SummaryLog log;
    std::string error;
    std::vector<uint8_t> mapBytes, nakBytes;
    b->ok = mapc::CompileSceneText(asewriter::Write(demoscene::DemoAse(5, true)), mapc::CompileSettings(), b->scene,
                                   b->map, mapBytes, nakBytes, log, error);
    if (!b->ok) std::fprintf(stderr, "the demo scene did not compile: %s\n", error.c_str());
    return b;
  }();
  return *bake;
}

// The baked light (red, green, blue) at point p of the level surface with
// unit normal n, as the renderer samples it from the light map (bilinear);
// {-1, -1, -1} when no surface of the level holds p.
inline std::array<float, 3> BakedLight(const std::array<float, 3>& p, const std::array<float, 3>& n) {
  Bake& b = Baked();
  const std::vector<mapc::MapPolygon>& polys = b.map.polygons;
  const std::vector<mapc::MergedVertex>& verts = b.map.vertices;
  for (const mapc::MapPolygon& q : polys) {
    if (q.normal[0] * n[0] + q.normal[1] * n[1] + q.normal[2] * n[2] < 0.99f) continue;
    if (std::fabs(q.normal[0] * p[0] + q.normal[1] * p[1] + q.normal[2] * p[2] + q.d) > 0.5f) continue;
    // A quad is the triangles (0, 1, 2) and (3, 2, 1).
    const int tris[2][3] = {{0, 1, 2}, {3, 2, 1}};
    for (int t = 0; t < (q.Corners() == 4 ? 2 : 1); ++t) {
      const mapc::MergedVertex& A = verts[q.firstVertex + uint32_t(tris[t][0])];
      const mapc::MergedVertex& B = verts[q.firstVertex + uint32_t(tris[t][1])];
      const mapc::MergedVertex& C = verts[q.firstVertex + uint32_t(tris[t][2])];
      float beta = 0, gamma = 0;
      if (!mapc::PolygonPointBarycentric(p.data(), A.pos, B.pos, C.pos, q.ProjectionAxis, beta, gamma)) continue;
      const float alpha = 1 - beta - gamma;
      const float u = alpha * A.tex[2] + beta * B.tex[2] + gamma * C.tex[2];
      const float v = alpha * A.tex[3] + beta * B.tex[3] + gamma * C.tex[3];
      const std::vector<float>& texels = b.map.pages.Pages()[q.staticBlock].texels;
      const int size = mapc::kPageSize;
      const float x = u * size - 0.5f, y = v * size - 0.5f;
      const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
      const float fx = x - float(x0), fy = y - float(y0);
      std::array<float, 3> rgb = {0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const int xi = std::clamp(x0 + (k & 1), 0, size - 1), yi = std::clamp(y0 + (k >> 1), 0, size - 1);
        const float w = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
        const float* texel = &texels[(size_t(yi) * size + size_t(xi)) * 3];
        // Texels hold blue, green, red.
        for (int c = 0; c < 3; ++c) rgb[c] += w * texel[2 - c];
      }
      return rgb;
    }
  }
  return {-1, -1, -1};
}

}  // namespace compileddemo
