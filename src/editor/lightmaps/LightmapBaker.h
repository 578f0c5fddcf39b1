// The state of one light-map calculation and its steps, shared by the files
// of the baking: the calculation's phases (LightmapCalculation.cpp), the
// layout and lumel sampling (LightmapLayout.cpp), the lighting of a point
// (PointLighting.cpp) and the shadow segment test (ShadowSegment.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "editor/import/AseScene.h"
#include "editor/compiler/CompiledMap.h"
#include "editor/compiler/OccluderGrid.h"
#include "editor/lightmaps/PointLighting.h"

namespace mapc {

// A slot whose block is made after the static phase, in polygon order.
constexpr uint32_t kPendingBlock = 0xFFFFFFFEu;

// What one baking thread keeps for itself.
struct BakeContext {
  float ShadowTint[4] = {};       // opacity and tint of the last shadow segment
  std::vector<int> newSlots;      // dynamic slots the polygon took, in order
  std::minstd_rand random{4242};  // darkening of "dirt" polygons
  uint64_t samples = 0;           // light samples taken
};

struct LightmapBaker {
  AseScene& scene;
  const CompileSettings& settings;
  CompiledMap& out;
  SummaryLog& log;
  std::string& error;
  StatusText status;
  int N = 1;  // samples per axis
  ToonRamp toonRamp = LinearToonRamp();  // read when the calculation starts with toon shading on
  std::vector<PolygonBounds> bounds;
  OccluderGrid occluders;
  std::mutex sayMutex;
  std::chrono::steady_clock::time_point start, phaseStart;

  LightmapBaker(AseScene& s, const CompileSettings& st, CompiledMap& o, SummaryLog& l, std::string& e)
      : scene(s), settings(st), out(o), log(l), error(e) {}

  void Say(const char* text) {
    std::lock_guard<std::mutex> lock(sayMutex);
    if (status) status(text);
  }

  // The progress texts' times: elapsed and remaining, as hours, minutes and
  // seconds.
  struct ProgressTimes {
    int eh = 0, em = 0, rh = 0, rm = 0;
    float es = 0, rs = 0;
  };
  ProgressTimes Times(uint64_t total, uint64_t done) const;

  // The calculation: occluder grid, layout, static and dynamic light maps,
  // static meshes, then the packing into pages. False with a message in
  // error when the light maps do not fit the pages.
  bool CalculateLightMaps();
  bool PackLightmapPages();

  // Layout and sampling.
  uint32_t LayoutPolygonLightmap(MapPolygon& p, LightmapBlock& block);
  void PlanePoint(const MapPolygon& p, float s, float t, float out3[3]) const;
  void SampleNormal(const MapPolygon& p, const float point[3], bool dynamicOrder, float n[3]) const;
  void SampleStaticBlock(uint32_t polygon, BakeContext& ctx) { SampleBlock(polygon, -1, ctx); }
  void SampleDynamicBlock(uint32_t polygon, int slot, BakeContext& ctx) { SampleBlock(polygon, slot, ctx); }
  void ComputeMeshColours(size_t mesh, BakeContext& ctx);
  void ComputeMeshLightColours(size_t mesh, int slot, BakeContext& ctx);

  // The lighting of a point: all lights of a polygon's sample (dynamic
  // lights that reach it take a slot instead), all lights of a static mesh
  // vertex, and one light with its shadow (false when nothing reaches P).
  void LightAtPoint(const float P[3], const float Nn[3], int polygon, float sum[3], BakeContext& ctx);
  void LightAtPoint(MeshBake& mesh, const float P[3], const float Nn[3], float sum[3], BakeContext& ctx);
  bool SingleLightAtPoint(int light, const float P[3], const float Nn[3], int source, float out3[3],
                          BakeContext& ctx);

  // The shadow segment from P to E: true when blocked; translucent
  // occluders add their opacity and tint to tint.
  bool TraceShadowSegment(const float P[3], const float E[3], int source, float tint[4]);
  bool SegmentHitsMapModels(const float P[3], const float dn[3], float len) const;

 private:
  // The static block of a polygon (slot -1) or the block of one of its slots.
  void SampleBlock(uint32_t polygon, int slot, BakeContext& ctx);
};

}  // namespace mapc
