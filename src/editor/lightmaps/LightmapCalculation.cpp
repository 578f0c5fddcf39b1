#include "editor/lightmaps/LightmapCalculation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "editor/lightmaps/LightmapBaker.h"
#include "editor/lightmaps/LightmapLayout.h"

namespace mapc {

namespace {

// Runs fn(i, context) for i in 0..n-1 on `threads` threads (0: one per core).
template <class F>
uint64_t ParallelFor(uint32_t n, int threads, F fn) {
  unsigned count = threads > 0 ? unsigned(threads) : std::max(1u, std::thread::hardware_concurrency());
  count = std::max(1u, std::min<unsigned>(count, n));
  std::atomic<uint32_t> next{0};
  std::vector<BakeContext> contexts(count);
  auto work = [&](BakeContext& ctx) {
    for (uint32_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) fn(i, ctx);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < count; ++t) pool.emplace_back(work, std::ref(contexts[t]));
  work(contexts[0]);
  for (std::thread& t : pool) t.join();
  uint64_t samples = 0;
  for (const BakeContext& c : contexts) samples += c.samples;
  return samples;
}

void HMS(double t, int& h, int& m, float& s) {
  if (!(t >= 0)) t = 0;
  const int total = int(std::floor(t / 60));
  h = total / 60;
  m = total - 60 * h;
  s = float(t - 60.0 * total);
}
double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// The elapsed and the remaining time of a phase whose total is total, with
// done of it computed (the object about to be computed included).
LightmapBaker::ProgressTimes LightmapBaker::Times(uint64_t total, uint64_t done) const {
  ProgressTimes t;
  HMS(Since(start), t.eh, t.em, t.es);
  HMS(double(total - done) * Since(phaseStart) / double(done), t.rh, t.rm, t.rs);
  return t;
}


bool LightmapBaker::CalculateLightMaps() {
  N = settings.SamplesPerAxis();
  if (settings.ToonShading) toonRamp = LoadToonRamp(kToonRampFile, log);
  auto& polys = out.polygons;
  const uint32_t P = uint32_t(polys.size());
  BuildOccluderGrid(scene, polys, out.vertices, occluders, bounds, [&](const char* text) { Say(text); });
  Say("Init Light Maps\n");
  out.LightmapBlockTable.assign(P, LightmapBlock());
  uint64_t total = 0;
  for (uint32_t pi = 0; pi < P; ++pi) total += LayoutPolygonLightmap(polys[pi], out.LightmapBlockTable[pi]);
  for (LightmapBlock& b : out.LightmapBlockTable) b.lumels.assign(size_t(b.width) * b.height * 3, 0.0f);
  start = std::chrono::steady_clock::now();
  phaseStart = start;
  // Static light maps: polygons bake on all threads; each polygon only
  // writes its own block and slots, and the dynamic slots it took get
  // their blocks afterwards in polygon order, as one thread would make them.
  std::atomic<uint64_t> done{0};
  std::vector<std::vector<int>> newSlots(P);
  out.samplesTaken += ParallelFor(P, settings.threads, [&](uint32_t pi, BakeContext& ctx) {
    MapPolygon& p = polys[pi];
    const LightmapBlock& b = out.LightmapBlockTable[pi];
    const uint64_t d = done += uint64_t(b.width) * b.height;
    const ProgressTimes t = Times(total, d);
    char text[512];
    std::snprintf(text, sizeof text,
                  "Calculate Light maps %d лучей на точку\nРазмер:%d (в видеопамяти:%d)\nПрошло времени "
                  "%d:%d:%2.0f\nОсталось времени %d:%d:%2.0f\n Objects:%d\nTotal Polys:%d Static Meshes:%d\n "
                  "Poly:%d Sx*Sy:%dx%d",
                  N * N, int(3 * total), int(4 * total), t.eh, t.em, t.es, t.rh, t.rm, t.rs,
                  int(occluders.filledCells.size()),
                  int(P), int(scene.staticMeshes.size()), int(pi), b.width, b.height);
    Say(text);
    p.staticBlock = pi;
    for (DynamicLightSlot& slot : p.slots) slot = DynamicLightSlot();
    ctx.newSlots.clear();
    ctx.random.seed(pi + 1);
    SampleStaticBlock(pi, ctx);
    newSlots[pi] = ctx.newSlots;
  });
  for (uint32_t pi = 0; pi < P; ++pi)
    for (int k : newSlots[pi]) {
      MapPolygon& p = polys[pi];
      p.slots[k].block = out.LightmapBlockCount();
      LightmapBlock b;
      b.width = out.LightmapBlockTable[pi].width;
      b.height = out.LightmapBlockTable[pi].height;
      b.lumels.assign(size_t(b.width) * b.height * 3, 0.0f);
      out.LightmapBlockTable.push_back(std::move(b));
    }
  std::vector<std::vector<int>>().swap(newSlots);
  // Dynamic light maps: each slot's block with its light alone.
  phaseStart = std::chrono::steady_clock::now();
  done = 0;
  out.samplesTaken += ParallelFor(P, settings.threads, [&](uint32_t pi, BakeContext& ctx) {
    MapPolygon& p = polys[pi];
    const uint64_t d = done += uint64_t(out.LightmapBlockTable[pi].width) * out.LightmapBlockTable[pi].height;
    for (int k = 0; k < 8; ++k) {
      if (p.slots[k].light == kFree) continue;
      const LightmapBlock& b = out.LightmapBlockTable[p.slots[k].block];
      const ProgressTimes t = Times(total, d);
      char text[512];
      std::snprintf(text, sizeof text,
                    "Calculate Dynamic Light maps %d лучей на точку\nПрошло времени\n%d:%d:%2.0f\nОсталось "
                    "времени\n%d:%d:%2.0f\n Objects:%d\nTotal Polys:%d\n Poly:%d Sx*Sy:%dx%d",
                    N * N, t.eh, t.em, t.es, t.rh, t.rm, t.rs, int(occluders.filledCells.size()), int(P), int(pi),
                    b.width, b.height);
      Say(text);
      SampleDynamicBlock(pi, k, ctx);
    }
  });
  // Static meshes, then the dynamic lights of each.
  BakeContext meshContext;
  for (size_t mi = 0; mi < out.meshes.size(); ++mi)
    if (out.meshes[mi].model >= 0) ComputeMeshColours(mi, meshContext);
  for (size_t mi = 0; mi < out.meshes.size(); ++mi) {
    if (out.meshes[mi].model < 0) continue;
    for (int k = 0; k < 8 && out.meshes[mi].lights[k] != -1; ++k) ComputeMeshLightColours(mi, k, meshContext);
  }
  out.samplesTaken += meshContext.samples;
  out.bakeSeconds = Since(start);
  occluders.cells.clear();
  // The copy: the baked blocks move, index for index (the polygons' block
  // indices stay valid), into the output table the packing reads.
  out.OutputLightmapBlockTable = std::move(out.LightmapBlockTable);
  out.LightmapBlockTable.clear();
  uint64_t S = 0;
  for (const LightmapBlock& b : out.OutputLightmapBlockTable) S += uint64_t(b.width) * b.height;
  out.lumels = S;
  log.Printf("*************************************\n");
  log.Printf("Summary Lightmap size:%d 32bpp:%d 24 bpp:%d 16bpp:%d\n", int(S), int(4 * S), int(3 * S), int(2 * S));
  log.Printf("All Lmaps:%d After compress:%d\n", int(P), int(out.OutputLightmapBlockCount()));
  if (!PackLightmapPages()) return false;
  auto& pages = out.pages.Pages();
  log.Printf("Слитых карт:%d\n", int(pages.size()));
  for (size_t i = 0; i < pages.size(); ++i)
    log.Printf("карта:%d размер:%d  количество mip-карт:%d занято:%d свободно:%d\n", int(i), int(pages[i].size),
               pages[i].blocks, int(pages[i].used), int(262144 - pages[i].used));
  int th, tm;
  float ts;
  HMS(out.bakeSeconds, th, tm, ts);
  log.Printf("Время расчета света:%d часов %d минут %f секунд\n", th, tm, ts);
  return true;
}

// The blocks reach the pages grouped by material, in polygon order, the
// static block of a polygon before its dynamic ones; a block is placed once.
bool LightmapBaker::PackLightmapPages() {
  auto& polys = out.polygons;
  LightmapBlockPlacer placer(polys, out.vertices, out.OutputLightmapBlockTable, out.pages, out.placements,
                             settings.BuildAmbientOcclusion && settings.QuickCalc);
  int usedSlots = 0;
  for (const MaterialSlot& s : scene.slots) usedSlots += s.used ? 1 : 0;
  char text[256];
  // Polygons by material, in polygon order.
  std::vector<std::vector<uint32_t>> byMaterial(std::max<size_t>(scene.slots.size(), 1));
  for (uint32_t pi = 0; pi < polys.size(); ++pi)
    byMaterial[std::min<size_t>(polys[pi].material, byMaterial.size() - 1)].push_back(pi);
  for (size_t m = 0; m < byMaterial.size(); ++m) {
    std::snprintf(text, sizeof text, "Merge Light maps: Mallocs:%d\n Materials:%d Used:%d Work:%d", 0,
                  int(scene.slots.size()), usedSlots, int(m));
    Say(text);
    for (uint32_t pi : byMaterial[m]) {
      MapPolygon& p = polys[pi];
      if (p.placed) continue;
      p.placed = 1;
      // The block indices change to page indices as blocks are placed:
      // take them first.
      uint32_t blocks[9];
      blocks[0] = p.staticBlock;
      for (int k = 0; k < 8; ++k) blocks[k + 1] = p.slots[k].block;
      for (int k = 0; k < 9; ++k) {
        if (blocks[k] == kNoBlock || out.OutputLightmapBlockTable[blocks[k]].placed) continue;
        if (!placer.PlaceLightmapBlock(blocks[k], error)) return false;
      }
    }
  }
  return true;
}

bool CalculateLightMaps(AseScene& scene, const CompileSettings& settings, CompiledMap& map, SummaryLog& log,
                        std::string& error, const StatusText& status) {
  LightmapBaker baker(scene, settings, map, log, error);
  baker.status = status;
  return baker.CalculateLightMaps();
}

}  // namespace mapc
