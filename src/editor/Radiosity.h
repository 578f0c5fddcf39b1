// The radiosity stage: after a compile it reloads the written level map,
// renders the level from every light-map sample point and every vertex of
// the placed static meshes, and folds the gathered light back into the light
// maps and the static-mesh colours. Pass 1 gathers ambient occlusion and
// multiplies it in; every later pass gathers coloured bounce light and adds
// it. After each pass the light-map section and the static-mesh colour
// arrays of the ".map" are rewritten in place (the file keeps its size).
//   RadiositySampleGrid  the per-polygon sample grids and their filter
//   RadiositySampleView  one sample's 64 x 64 view and its reduction
//   BakeScene            the drawing of the level into a sample view
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/RadiositySampleGrid.h"

struct IDirect3DDevice9;

namespace rad {

struct RadiositySettings {
  int32_t passes = 2;  // below 1 counts as 1
  float fov = 120.0f;
  float distance = 1500.0f;
  int32_t portals = 1;
  std::string presetName = "default";
  uint32_t skyColour = 0x808080;     // 0x00RRGGBB
  uint32_t groundColour = 0x404040;  // 0x00RRGGBB
  int32_t quality = 0;               // light-map quality (0 normal, 1 high, 2 low, 3 lowest)
  int32_t minOcclusionGrey = 0;      // 0..255
  int32_t fogStartDistance = 0;
};

// The number of passes a setting runs: at least one.
int32_t RadiosityPassCount(int32_t setting);

// A light-map page as floats: side x side texels of blue, green, red.
struct FloatPage {
  uint16_t side = 0;
  std::vector<float> texels;
};

// The first texel column (or row) of a polygon's grid from its light-map
// origin u (or v): trunc(floor(u * size)), lowered by 1 when above 0, and
// limited to size - 1 (outOfRange set then).
int32_t GridOriginTexel(float origin, uint32_t size, bool& outOfRange);

// Folds a filtered grid into the page from texel (U0, V0): multiplied in
// occlusion passes, added in colour passes, each channel at most 1. Cells
// that fall outside the page are left out. Returns the texels written.
uint32_t WriteGridToPage(const SampleGrid& grid, int32_t U0, int32_t V0, bool occlusionPass, FloatPage& page);

// The static-mesh colour rules: an occlusion sample a (0..1) scales the
// stored colour; a colour sample c is added byte by byte, saturating.
uint32_t OccludeStoredColour(uint32_t stored, float a);
uint32_t AddStoredColour(uint32_t stored, uint32_t gathered);
// The stored colour as the file keeps it: alpha = trunc(0.27 R + 0.67 G + 0.06 B).
uint32_t StoredColourWithAlpha(uint32_t colour);

// The map file's name (everything from the log path's first "." replaced by
// ".map" in the file-name part).
std::string RadiosityMapPath(const std::string& logPath);

// One radiosity run over a map file on a device: the passes, the rewrite
// after each. Lines go to `log` (may be empty), progress to `status`.
// Returns false (file untouched) when the map cannot be read or holds no
// float light maps (version 0x200); the reason is logged.
bool RunRadiosity(IDirect3DDevice9* device, const std::string& mapPath, const RadiositySettings& settings,
                  const std::function<void(const char*)>& log, const std::function<void(const char*)>& status);

// The level compiler's entry: the settings from the map-build settings and
// the device of the tool mode; the log path is the compile's summary log.
void RadiosityRender(const std::string& logPath);

}  // namespace rad
