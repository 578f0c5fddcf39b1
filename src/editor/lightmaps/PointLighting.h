// The lighting of a point: the light model shared by the light maps and the
// static meshes' vertex colours (point, directional and spot lights with
// linear fall-off, a cosine term, two-sided surfaces and a toon ramp). The
// sums over the level's lights with their shadows are steps of the light-map
// calculation (LightmapBaker.h).
#pragma once

#include <array>

#include "editor/import/AseScene.h"

namespace mapc {

// The toon ramp: with toon shading on, a cosine c in (0, 1] is replaced by
// entry trunc(c x 63).
using ToonRamp = std::array<float, 64>;
// The picture the ramp is read from: the first byte (blue) of each of the
// first 64 texels of its first row, divided by 255.
constexpr const char* kToonRampFile = "textures/64shade.bmp";

// 64 even steps, entry k = k / 63.
ToonRamp LinearToonRamp();
// Reads the ramp from the picture through the render device. When there is
// no device or the picture is missing, unreadable or narrower than 64
// texels, a warning naming the file goes to the log and the linear ramp
// stands in.
ToonRamp LoadToonRamp(const char* path, SummaryLog& log);

// The unshadowed light of one light at a point with unit normal Nn (blue,
// green, red); false when it gives nothing there. toon: the toon ramp, null
// without toon shading.
bool LightTermAt(const LevelLight& light, const float point[3], const float normal[3], bool twoSided,
                 const ToonRamp* toon, float out[3]);

}  // namespace mapc
