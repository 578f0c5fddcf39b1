/*
 * Bakes gathered light into a compiled map: the file's bytes are loaded once, parsed into the
 * shared slot LevelMaps[0], and its float light-map pages and static-mesh colours are kept in a
 * Run for as long as the bake lasts. Each pass renders small views from polygon samples and then
 * from mesh vertices, and folds the results into those in-memory copies. The copies are then
 * written over the same places in the file, and the pages are uploaded again so that the next pass
 * sees the new light. The order matters: the map must be parsed, the textures made and the polygon
 * frames prepared before the first pass. Small pure functions hold the texel and colour
 * arithmetic, apart from the device work.
 */
#include "editor/Radiosity.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/ProgramModes.h"
#include "core/ResourceManager.h"
#include "core/SettingsDialogTools.h"
#include "editor/MapCompiler.h"
#include "editor/RadiositySampleView.h"
#include "persons/MapModelData.h"
#include "persons/ModelTable.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_tex.h"
#include "render/RenderDevice.h"
#include "render/TextureTables.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"

namespace rad {

int32_t RadiosityPassCount(int32_t setting) { return setting < 1 ? 1 : setting; }

namespace {
// An int of a float for texts: 0 for values that are not finite.
int TextInt(double v) { return std::isfinite(v) ? int(std::clamp(v, -2e9, 2e9)) : 0; }
}  // namespace

// With size 256, an origin of 0.5 gives 128 and then 127, and an origin of 1.0 gives 256 and then
// 255, still in range. An origin of 1.01 gives 258 and then 257, which is flagged and limited to
// 255. Negative origins become 0 without a flag. The size must be above 0, because 0 would return
// -1; PolygonPass skips empty pages before calling.
int32_t GridOriginTexel(float origin, uint32_t size, bool& outOfRange) {
  outOfRange = false;
  const double f = std::floor(double(origin) * size);
  // NaN and huge origins land outside the page like any other bad origin.
  int64_t t = std::isfinite(f) ? int64_t(std::clamp(f, -1e9, 1e9)) : int64_t(size) + 1;
  if (t > 0) --t;
  if (t < 0) t = 0;
  // NaN and infinite origins arrive here as exactly size, since they started at size + 1 and were
  // lowered once, so they set the flag too.
  if (t >= int64_t(size)) {
    outOfRange = true;
    t = int64_t(size) - 1;
  }
  return int32_t(t);
}

// Grid column i goes to texel column U0 + i and grid row j to texel row V0 + j. The sums are made
// in signed 64 bits, so a negative start or a grid wider than the page is clipped cell by cell
// instead of wrapping.
uint32_t WriteGridToPage(const SampleGrid& grid, int32_t U0, int32_t V0, bool occlusionPass, FloatPage& page) {
  const int64_t size = page.side;
  // The texel list must cover the full square of three floats per texel, or the index computed
  // below could run past its end.
  if (page.texels.size() < size_t(size * size * 3)) return 0;
  uint32_t written = 0;
  for (uint32_t i = 0; i < grid.width; ++i) {
    const int64_t u = int64_t(U0) + i;
    if (u < 0 || u >= size) continue;
    for (uint32_t j = 0; j < grid.height; ++j) {
      const int64_t v = int64_t(V0) + j;
      if (v < 0 || v >= size) continue;
      float* t = &page.texels[size_t((v * size + u) * 3)];
      const float* s = grid.Cell(i, j);
      for (int c = 0; c < 3; ++c) {
        // A stored 0.8 with a sample of 0.5 becomes 0.4 in an occlusion pass, and 1.3 limited to 1
        // in a colour pass. Only the upper end is limited.
        t[c] = occlusionPass ? t[c] * s[c] : t[c] + s[c];
        if (t[c] > 1.0f) t[c] = 1.0f;
      }
      ++written;
    }
  }
  return written;
}

// Scales the three colour bytes separately and returns a zero top byte. For example, 0x00C86432
// with a = 0.5 gives 0x00643219.
uint32_t OccludeStoredColour(uint32_t stored, float a) {
  auto channel = [&](int shift) {
    // R / 255 * a * 255, computed so that a = 1 keeps the byte exactly.
    const float v = float((stored >> shift) & 0xFF) * a;
    // The comparison is false for NaN as well as for negative values, so both give 0. The limit of
    // 255 keeps a channel from spilling into the next one.
    return (v >= 0.0f ? uint32_t(std::min(v, 255.0f)) : 0u) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

// Adding channel by channel keeps a carry from reaching the neighbouring colour: 0x00F01020 plus
// 0x00202020 gives 0x00FF3040. The top bytes of both inputs are dropped.
uint32_t AddStoredColour(uint32_t stored, uint32_t gathered) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= std::min<uint32_t>(((stored >> shift) & 0xFF) + ((gathered >> shift) & 0xFF), 255) << shift;
  return out;
}

// For 0x0064320A the weighted sum is 27 + 33.5 + 0.6 = 61.1, so the result is 0x3D64320A. An alpha
// already in the input is replaced.
uint32_t StoredColourWithAlpha(uint32_t colour) {
  const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  const uint32_t a = uint32_t(0.27f * r + 0.67f * g + 0.06f * b);
  return (colour & 0x00FFFFFFu) | std::min<uint32_t>(a, 255) << 24;
}

std::string RadiosityMapPath(const std::string& logPath) { return mapc::ReplaceExtension(logPath, ".map"); }

namespace {

using Clock = std::chrono::steady_clock;

// Holds what the passes share. The settings, callbacks and map are references, so the caller's
// objects must outlive it. The mesh lists share the index of the map's placed models, and bake
// points into them, so a Run has to stay where it was built.
struct Run {
  IDirect3DDevice9* device;
  const RadiositySettings& settings;
  const std::function<void(const char*)>& log;
  const std::function<void(const char*)>& status;
  LevelMap& map;
  std::vector<FloatPage> pages;
  std::vector<LightmapFrame> frames;  // per polygon, nodes in order
  // Parallel to frames: both are filled in the same loop and read with the same running index.
  std::vector<FrameProblems> problems;
  std::vector<std::vector<uint32_t>> storedColours;  // per placed model
  // Vertex for vertex with storedColours; StaticMeshPass passes over a model whose counts differ.
  std::vector<std::vector<D3DXVECTOR3>> meshPositions, meshNormals;
  std::vector<std::vector<uint16_t>> meshTriangles;
  BakeView bake;
  RadiositySampleView view;
  // Sum over the polygons of one pass, used only to estimate the remaining time.
  uint64_t totalSamples = 0;

  Run(IDirect3DDevice9* d, const RadiositySettings& s, const std::function<void(const char*)>& l,
      const std::function<void(const char*)>& st, LevelMap& m)
      : device(d), settings(s), log(l), status(st), map(m) {}
  // Null entries are normal, since a texture that failed to load or to be created stays null. The
  // Run owns these references, so copying one would release them twice; the passes take it by
  // reference.
  ~Run() {
    for (IDirect3DTexture9* t : bake.materialTextures)
      if (t) t->Release();
    for (IDirect3DTexture9* t : bake.lightMapTextures)
      if (t) t->Release();
    if (bake.occlusionTexture) bake.occlusionTexture->Release();
  }

  // The format is argument 2 because the hidden this pointer counts as argument 1. A line longer
  // than 511 characters is cut.
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (!log) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log(line);
  }
  void Status(const char* text) {
    if (status) status(text);
  }
};

// Reads the float pages at the light-map section; false when the bytes do
// not hold them.
bool ReadFloatPages(const std::vector<uint8_t>& bytes, uint32_t position, uint32_t count,
                    std::vector<FloatPage>& pages) {
  // A page is two 16-bit sides followed by side x side x 3 floats, so a page of side 256 takes 4 +
  // 786432 bytes. Pages follow each other without gaps, and RewriteMap relies on the same layout.
  size_t at = position;
  pages.assign(count, FloatPage());
  for (FloatPage& page : pages) {
    uint16_t w = 0, h = 0;
    if (at + 4 > bytes.size()) return false;
    std::memcpy(&w, &bytes[at], 2);
    std::memcpy(&h, &bytes[at + 2], 2);
    at += 4;
    // FloatPage keeps one side only, and RewriteMap writes it twice, so a page that is not square
    // could not be stored back.
    if (w != h) return false;
    const size_t n = size_t(w) * h * 3;
    // Comparing with the bytes that remain, before the resize, keeps a damaged side from causing a
    // large allocation or a read past the end.
    if (n * 4 > bytes.size() - at) return false;
    page.side = w;
    page.texels.resize(n);
    // A page of side 0 may end exactly at the end of the data, where bytes[at] would not exist,
    // hence the test.
    if (n) std::memcpy(page.texels.data(), &bytes[at], n * 4);
    at += n * 4;
  }
  return true;
}

// Makes or refills the page's texture: 0x00RRGGBB of the float texels.
void UploadPage(IDirect3DDevice9* d, const FloatPage& page, IDirect3DTexture9*& texture) {
  if (!d || page.side == 0) return;
  // The first call creates the texture and later calls refill it, so the pointers held in the bake
  // view stay the same from pass to pass.
  if (!texture && d->CreateTexture(page.side, page.side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                   nullptr) != D3D_OK) {
    texture = nullptr;
    return;
  }
  D3DLOCKED_RECT lr{};
  if (texture->LockRect(0, &lr, nullptr, 0) != D3D_OK) return;
  for (uint32_t y = 0; y < page.side; ++y) {
    // Rows are stepped by the pitch the driver reports, which may be wider than side x 4 bytes.
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch);
    for (uint32_t x = 0; x < page.side; ++x) {
      const float* t = &page.texels[(size_t(y) * page.side + x) * 3];
      row[x] = PackHdrTexel(t[0], t[1], t[2]) & 0x00FFFFFFu;
    }
  }
  texture->UnlockRect(0);
}

// A material's texture by its stored name: the name itself, then with the
// extensions dds and ddc. Names that leave the game folder are not opened.
IDirect3DTexture9* LoadMaterialTexture(IDirect3DDevice9* d, const MapMaterial& m) {
  // The name may fill its whole field without a terminating zero, so its length is bounded by the
  // field's size.
  std::string name(m.textureName, strnlen(m.textureName, sizeof m.textureName));
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty() || !StaysInGameFolder(name)) return nullptr;
  const std::string candidates[] = {name, mapc::ReplaceExtension(name, ".dds"), mapc::ReplaceExtension(name, ".ddc")};
  for (const std::string& c : candidates) {
    IDirect3DTexture9* t = nullptr;
    if (D3DXCreateTextureFromFileA(d, c.c_str(), &t) == D3D_OK && t) return t;
  }
  return nullptr;
}

// Writes hours, minutes and seconds: 3725 seconds give 62 whole minutes, so "1:2: 5", with the
// seconds padded by a space. The negated test also catches NaN, and the upper limit keeps the
// casts to int in range.
void ShowTime(char* out, size_t size, double t) {
  if (!(t >= 0) || t > 1e7) t = 0;
  const double M = std::floor(t / 60);
  const int hours = int(M / 60);
  std::snprintf(out, size, "%d:%d:%2.0f", hours, int(M) - 60 * hours, t - 60 * M);
}

// Samples the polygons' grids and folds them into run.pages. The light-map textures given to the
// view are refilled only between passes, so what is written here does not reach the views of the
// same pass. Pass 1 multiplies occlusion in; later passes add colour.
void PolygonPass(Run& run, int32_t pass, Clock::time_point t0) {
  const bool ao = pass <= 1;
  run.view.occlusionPass = ao;
  run.bake.staticMeshPass = false;
  const Clock::time_point tp = Clock::now();
  uint64_t done = 0;
  uint32_t met = 0;
  size_t fi = 0;
  SampleGrid grid, filtered;
  // Called by the grid sampler for a point and its normal. Read returns the result of the latest
  // Render, so the two must stay paired.
  const SampleFunction sample = [&](const D3DXVECTOR3& P, const D3DXVECTOR3& N, float out[3]) {
    run.view.Render(P, N);
    run.view.Read(out);
  };
  for (size_t o = 0; o < run.map.nodes.size(); ++o) {
    const MapNode& node = run.map.nodes[o];
    // The running index fi advances even when the body is left by continue. That keeps it in step
    // with run.frames, which holds an entry for skipped polygons too.
    for (size_t pi = 0; pi < node.polygons.size(); ++pi, ++fi, ++met) {
      const MapPolygon& p = node.polygons[pi];
      const LightmapFrame& frame = run.frames[fi];
      // Counted before the skips below, because the total includes those polygons as well.
      done += uint64_t(frame.width) * frame.height;
      // A page index outside the list gives a null page and size 0; the status is still shown
      // before the polygon is skipped.
      const FloatPage* page = p.lightMapPage < run.pages.size() ? &run.pages[p.lightMapPage] : nullptr;
      const uint32_t size = page ? page->side : 0;
      {
        const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
        const double passTime = std::chrono::duration<double>(Clock::now() - tp).count();
        // Elapsed time covers the whole run, but this estimate covers the current pass only: 10
        // seconds for 2000 of 10000 samples leave 10 / 2000 * 8000 = 40 seconds.
        const double remaining = done ? passTime / double(done) * double(run.totalSamples - done) : 0;
        char e[32], r[32], text[512];
        ShowTime(e, sizeof e, elapsed);
        ShowTime(r, sizeof r, remaining);
        std::snprintf(text, sizeof text,
                      "Radiosity Render Pass:%d\nПрошло времени\n%s\nОсталось времени\n%s\nTotal poly:%d Obj:%d "
                      "Poly:%d\n Fps:%f UV:%d %d\nSize:%dx%d Lmap:%d Flags:%d color:%X",
                      pass, e, r, int(run.map.polygonCount), int(o), int(met), double(run.view.frameRate),
                      TextInt(std::floor(double(frame.origin[0]) * size)),
                      TextInt(std::floor(double(frame.origin[1]) * size)),
                      int(frame.width), int(frame.height), int(p.lightMapPage), int(p.flags), run.view.lastColour);
        run.Status(text);
      }
      // Polygons with either flag bit are not sampled, so this pass writes no texels for them.
      if (p.flags & (0x200 | 0x2000)) continue;
      // Without a valid plane or page there is nothing to sample or write.
      if (run.problems[fi].wrongAxis || !page || size == 0) continue;
      // Set before sampling, because the callback renders from inside SamplePolygonGrid.
      run.bake.sampleNode = int32_t(o);
      run.bake.samplePolygon = int32_t(pi);
      if (!SamplePolygonGrid(node, p, frame, sample, grid)) continue;
      FilterGrid(grid, filtered);
      bool outU = false, outV = false;
      const int32_t U0 = GridOriginTexel(frame.origin[0], size, outU);
      const int32_t V0 = GridOriginTexel(frame.origin[1], size, outV);
      // An origin out of range is only logged. The write still goes ahead from the last column or
      // row, and WriteGridToPage drops the cells beyond the page.
      if (outU)
        run.Log("Error lm U out of range size:%d U:%d index:%d Poly:%d\n", int(size),
                TextInt(std::floor(double(frame.origin[0]) * size)), int(o), int(pi));
      if (outV)
        run.Log("Error lm V out of range size:%d V:%d index:%d Poly:%d\n", int(size),
                TextInt(std::floor(double(frame.origin[1]) * size)), int(o), int(pi));
      WriteGridToPage(filtered, U0, V0, ao, run.pages[p.lightMapPage]);
    }
  }
}

// Renders one view per vertex and changes that vertex's colour directly, with no grid or filter
// between. bake.meshColours points at these same arrays, so there is no separate copy of the
// colours from the start of the pass.
void StaticMeshPass(Run& run, int32_t pass) {
  const bool ao = pass <= 1;
  run.bake.staticMeshPass = true;
  run.view.occlusionPass = ao;
  for (size_t i = 0; i < run.map.mapModels.size(); ++i) {
    char text[256];
    std::snprintf(text, sizeof text, "Radiosity Static Mesh Pass:%d\nTotal poly:%d Obj:%d\n Fps:%f", pass,
                  int(run.map.mapModels.size()), int(i), double(run.view.frameRate));
    run.Status(text);
    const MapModelInstance& m = run.map.mapModels[i];
    std::vector<uint32_t>& stored = run.storedColours[i];
    const std::vector<D3DXVECTOR3>& P = run.meshPositions[i];
    const std::vector<D3DXVECTOR3>& N = run.meshNormals[i];
    // Past this test, index k is valid in the positions, normals and colours alike. A model whose
    // colours could not be read has an empty list and ends up with nothing to do.
    if (m.stored.modelIndex == -1 || P.size() != stored.size() || N.size() != P.size()) continue;
    for (size_t k = 0; k < P.size(); ++k) {
      // A vertex with no direction to look in keeps its colour.
      if (D3DXVec3LengthSq(&N[k]) <= 1e-12f) continue;
      float f[3];
      run.view.Render(P[k], N[k]);
      // Read gives the sample in two forms: the occlusion pass uses only the third float as its
      // factor, and colour passes use the packed bytes.
      const uint32_t c = run.view.Read(f);
      stored[k] = ao ? OccludeStoredColour(stored[k], f[2]) : AddStoredColour(stored[k], c);
    }
  }
  run.bake.staticMeshPass = false;
}

// Vertices without a normal (models read without their normals) get the sum
// of their triangles' normals, turned away from the mesh's centre.
void FillMissingNormals(const std::vector<D3DXVECTOR3>& P, const std::vector<uint16_t>& triangles,
                        std::vector<D3DXVECTOR3>& N) {
  // Normals that are already there are kept; only missing ones are appended as zero, which marks
  // them for filling below.
  N.resize(P.size(), D3DXVECTOR3(0, 0, 0));
  std::vector<D3DXVECTOR3> sum(P.size(), D3DXVECTOR3(0, 0, 0));
  D3DXVECTOR3 centre(0, 0, 0);
  for (const D3DXVECTOR3& p : P) centre += p / float(P.size());
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const uint16_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
    // Triangles that name a vertex outside the list are left out instead of being read.
    if (a >= P.size() || b >= P.size() || c >= P.size()) continue;
    D3DXVECTOR3 n, e1 = P[b] - P[a], e2 = P[c] - P[a];
    // The cross product is left at its own length, twice the triangle's area, so larger triangles
    // weigh more in the sum.
    D3DXVec3Cross(&n, &e1, &e2);
    sum[a] += n, sum[b] += n, sum[c] += n;
  }
  for (size_t k = 0; k < P.size(); ++k) {
    if (D3DXVec3LengthSq(&N[k]) > 1e-12f) continue;
    D3DXVECTOR3 n = sum[k], out = P[k] - centre;
    // If the sum is (-2, 0, 0) and the vertex lies at (1, 0, 0) from the centre, the dot product
    // is -2 and the normal is turned to (1, 0, 0).
    if (D3DXVec3Dot(&n, &out) < 0) n = -n;
    // A vertex without triangles, or whose triangles cancel out, stays at zero; StaticMeshPass
    // uses the same threshold to skip it.
    if (D3DXVec3LengthSq(&n) > 1e-12f) D3DXVec3Normalize(&N[k], &n);
  }
}

// Rewrites the light-map texels and the placed models' colours in place.
bool RewriteMap(Run& run, const std::string& mapPath) {
  // This mode changes an existing file without cutting it, so the sections around the rewritten
  // ones survive. A "w" mode would empty the map first.
  FILE* f = std::fopen(mapPath.c_str(), "r+b");
  if (!f) {
    run.Log("Error: the map %s cannot be opened for the rewrite\n", mapPath.c_str());
    return false;
  }
  // The same position ReadFloatPages started from. The pages then follow back to back with their
  // sides unchanged, so the section keeps its length and needs no further seek.
  bool ok = std::fseek(f, long(LightMapFilePosition), SEEK_SET) == 0;
  run.Log("Write lightmaps\n");
  for (size_t i = 0; ok && i < run.pages.size(); ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "Write Lightmaps:%d", int(i));
    run.Status(text);
    const FloatPage& page = run.pages[i];
    const uint16_t side[2] = {page.side, page.side};
    ok = std::fwrite(side, 2, 2, f) == 2 &&
         std::fwrite(page.texels.data(), 4, page.texels.size(), f) == page.texels.size();
  }
  run.Log("Write static mesh colors\n");
  for (size_t i = 0; ok && i < run.map.mapModels.size(); ++i) {
    // Works on a copy because the alpha is meant for the file only; the arrays the view draws from
    // keep a zero top byte.
    std::vector<uint32_t> colours = run.storedColours[i];
    // Empty also covers models whose colour range did not fit the file when it was read, so their
    // position is never written to.
    if (colours.empty()) continue;
    for (uint32_t& c : colours) c = StoredColourWithAlpha(c);
    ok = std::fseek(f, long(run.map.mapModels[i].colourFilePosition), SEEK_SET) == 0 &&
         std::fwrite(colours.data(), 4, colours.size(), f) == colours.size();
  }
  // The file is closed before ok is looked at, so it is closed after a failure too, and an error
  // in flushing the last buffered bytes still counts.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) run.Log("Error: the map %s could not be rewritten\n", mapPath.c_str());
  return ok;
}

}  // namespace

// The raw bytes are kept beside the parsed map because the float pages and mesh colours are taken
// straight from them. Each return before the first pass leaves the file unwritten.
bool RunRadiosity(IDirect3DDevice9* device, const std::string& mapPath, const RadiositySettings& settings,
                  const std::function<void(const char*)>& log, const std::function<void(const char*)>& status) {
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(mapPath, std::ios::binary);
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // This is a shared slot, not a private map: its contents are replaced by the read and freed when
  // the run ends.
  LevelMap& map = LevelMaps[0];
  Run run(device, settings, log, status, map);
  // A file that cannot be opened and a file of no bytes look the same here, and both stop the run.
  if (bytes.empty()) {
    run.Log("Radiosity: the map %s cannot be read\n", mapPath.c_str());
    return false;
  }
  run.Log("Prepare Radiosity Render\n");
  run.Status("Prepare Radiosity Render");
  // The map is read on the CPU side only (the bake draws it itself), as a
  // tool reads it: the polygons keep the compiler's flag words.
  IDirect3DDevice9* loadDevice = MapLoadDevice;
  const int32_t slotKind = MapSlotKind;
  const uint8_t compileMode = MapCompileMode;
  MapLoadDevice = nullptr;
  MapSlotKind = 0;
  MapCompileMode = 1;
  run.Log("Load map start\n");
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), mapPath);
  const bool read = ReadMapFile(map, *file, kMapLoadEditorTools);
  ResourceManager::Close(file);
  // The three globals are put back before the result is tested, so a rejected map leaves them as
  // they were found too.
  MapLoadDevice = loadDevice;
  MapSlotKind = slotKind;
  MapCompileMode = compileMode;
  run.Log("Load map end\n");
  // Frees the slot on each return from here on, including the one for a rejected map. It is
  // declared after run and so is destroyed first: the map's contents go before the Run's textures.
  struct Free {
    LevelMap& m;
    ~Free() { FreeLevelMapContents(m); }
  } freeAtEnd{map};
  if (!read) {
    run.Log("Radiosity: the map %s was rejected by the reader\n", mapPath.c_str());
    return false;
  }
  // Only maps with float light maps can take the gathered light; rewriting
  // the one-byte texels of an occlusion map with floats would overwrite the
  // sections after them.
  if (MapFileVersion < kMapVersionHdr || MapFileVersion >= kMapVersionAo) {
    run.Log("Radiosity: the map %s (version 0x%X) has no float light maps; it is left as it is\n", mapPath.c_str(),
            MapFileVersion);
    return false;
  }
  if (!ReadFloatPages(bytes, LightMapFilePosition, map.lightMapCount, run.pages)) {
    run.Log("Radiosity: the light-map pages of %s are cut short\n", mapPath.c_str());
    return false;
  }
  run.Log("BuildStaticMeshesTransform\n");
  TransformMapModelsForBaking(map);
  // The lists are sized up front so that index i is valid in each of them, even for a model the
  // loop leaves early.
  run.storedColours.resize(map.mapModels.size());
  run.meshPositions.resize(map.mapModels.size());
  run.meshNormals.resize(map.mapModels.size());
  run.meshTriangles.resize(map.mapModels.size());
  for (size_t i = 0; i < map.mapModels.size(); ++i) {
    const MapModelInstance& m = map.mapModels[i];
    BakedMapModelVertices(map, i, run.meshPositions[i], run.meshNormals[i]);
    // Light volumes are no surfaces: they neither block nor throw light.
    const MapModelModelData* data = GetMapModelData(m.stored.modelIndex);
    const ModelRecord* model = m.stored.modelIndex >= 0 ? GetModel(m.stored.modelIndex) : nullptr;
    // Only the triangle list is withheld from such a model. Its vertices still get normals, and
    // its colours are still read and lit.
    if (model && !(data && data->renderToTexture)) run.meshTriangles[i] = model->Triangles;
    if (model) FillMissingNormals(run.meshPositions[i], model->Triangles, run.meshNormals[i]);
    const size_t at = m.colourFilePosition, n = m.stored.colourCount;
    // The position is tested first so that the subtraction cannot wrap, and dividing avoids
    // overflow in n * 4. In a file of 1000 bytes, colours at 900 may number at most 25.
    if (m.stored.modelIndex == -1 || at > bytes.size() || n > (bytes.size() - at) / 4) continue;
    run.storedColours[i].resize(n);
    if (n) std::memcpy(run.storedColours[i].data(), &bytes[at], n * 4);
    // The stored alpha is dropped because RewriteMap works it out again from the final colour.
    for (uint32_t& c : run.storedColours[i]) c &= 0x00FFFFFFu;
  }

  // The bake view's textures.
  run.Log("LoadTextures start\n");
  BakeView& bake = run.bake;
  bake.device = device;
  bake.map = &map;
  bake.materialTextures.assign(map.materials.size(), nullptr);
  for (size_t i = 0; i < map.materials.size(); ++i) bake.materialTextures[i] = LoadMaterialTexture(device, map.materials[i]);
  bake.scrollU.assign(map.materials.size(), 0.0f);
  bake.scrollV.assign(map.materials.size(), 0.0f);
  bake.lightMapTextures.assign(run.pages.size(), nullptr);
  for (size_t i = 0; i < run.pages.size(); ++i) UploadPage(device, run.pages[i], bake.lightMapTextures[i]);
  if (D3DXCreateTextureFromFileA(device, "textures/ambient_occlusion.bmp", &bake.occlusionTexture) != D3D_OK)
    bake.occlusionTexture = nullptr;
  // These are pointers to the Run's own lists, not copies, so colour changes made by
  // StaticMeshPass show through them.
  bake.meshPositions = &run.meshPositions;
  bake.meshColours = &run.storedColours;
  bake.meshTriangles = &run.meshTriangles;
  bake.fogStartDistance = settings.fogStartDistance;
  bake.minOcclusionGrey = settings.minOcclusionGrey;
  run.Log("LoadTextures end\n");
  if (!run.view.Open(bake)) {
    run.Log("Radiosity: the device gives no 64 x 64 sample view\n");
    return false;
  }
  run.view.skyColour = settings.skyColour & 0x00FFFFFFu;
  run.view.groundColour = settings.groundColour & 0x00FFFFFFu;
  run.view.fov = settings.fov;
  run.view.distance = settings.distance;

  // Every polygon's frame, once.
  for (size_t o = 0; o < map.nodes.size(); ++o) {
    const MapNode& node = map.nodes[o];
    for (size_t pi = 0; pi < node.polygons.size(); ++pi) {
      LightmapFrame frame;
      FrameProblems problems;
      // A polygon without a stored axis code is prepared with code 0.
      const uint8_t axis = pi < node.axisCodes.size() ? node.axisCodes[pi].axisCode : 0;
      run.totalSamples += PrepareLightmapFrame(node, node.polygons[pi], axis, settings.quality, int(o), int(pi),
                                               frame, &problems, log);
      run.frames.push_back(frame);
      run.problems.push_back(problems);
    }
  }

  const Clock::time_point t0 = Clock::now();
  const int32_t passes = RadiosityPassCount(settings.passes);
  bool ok = true;
  // Counting starts at 1 because the passes treat 1 as the occlusion pass: a setting of 3 runs one
  // occlusion pass and two colour passes.
  for (int32_t pass = 1; pass <= passes; ++pass) {
    run.Log("Radiosity Pass:%d Start\n", pass);
    PolygonPass(run, pass, t0);
    run.Log("Static radiosity start\n");
    StaticMeshPass(run, pass);
    // Writing after each pass means that a run stopped during a later pass leaves the file with
    // the result of the last one written.
    ok = RewriteMap(run, mapPath) && ok;
    run.Log("Radiosity Pass:%d End\n", pass);
    run.Log("Fov:%f Distanse:%f %% Portals:%d Ambient Preset: %s\n", double(settings.fov),
            double(settings.distance), int(settings.portals), settings.presetName.c_str());
    // The last pass needs no reload, and after a failed write no further pass is tried.
    if (pass == passes || !ok) break;
    run.Status("Reload Lightmaps");
    // Refills the textures from memory, not from the file, so that the next pass gathers the light
    // just added and carries it one bounce further.
    for (size_t i = 0; i < run.pages.size(); ++i) UploadPage(device, run.pages[i], bake.lightMapTextures[i]);
  }
  return ok;
}

// Copies the global build settings into one RadiositySettings value, so that RunRadiosity takes
// them from its argument.
void RadiosityRender(const std::string& logPath) {
  RadiositySettings s;
  s.passes = RadiosityPasses;
  s.fov = RadiosityFov;
  s.distance = RadiosityDist;
  s.portals = EnablePortals;
  s.skyColour = PresetColor1;
  s.groundColour = PresetColor2;
  // The chosen preset's colours (a dialog answered from the settings file
  // leaves the two colours unset).
  if (RadiosityPreset >= 0 && RadiosityPreset < RadiosityPresetCount) {
    // A preset index inside the table replaces both colours and the name. Any other index keeps
    // the two global colours and the name "default".
    const RadiosityPresetEntry& preset = RadiosityPresets[RadiosityPreset];
    s.presetName = std::string(preset.name, strnlen(preset.name, sizeof preset.name));
    s.skyColour = preset.color1;
    s.groundColour = preset.color2;
  }
  s.quality = LightMapQualityLevel;
  s.minOcclusionGrey = MinAoColor;
  s.fogStartDistance = FogStartDist;
  // Opens and closes the file for each line, so finished lines are on disk even if the run is cut
  // short. A line is dropped when the file cannot be opened.
  const std::function<void(const char*)> log = [&](const char* line) {
    if (FILE* f = std::fopen(logPath.c_str(), "a")) {
      std::fputs(line, f);
      std::fclose(f);
    }
  };
  const std::function<void(const char*)> status = [](const char* text) {
    SetToolStatusText(text);
  };
  if (!RenderDevice.device) {
    log("Radiosity: no device\n");
    return;
  }
  // The map is found from the log's name, as in "maps/a.log" giving "maps/a.map", so the two must
  // lie side by side. The result is not passed on; failures are in the log.
  RunRadiosity(RenderDevice.device, RadiosityMapPath(logPath), s, log, status);
}

}  // namespace rad
