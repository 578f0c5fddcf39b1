// The lighting of a point: the light model shared by the light maps and the
// static meshes' vertex colours (point, directional and spot lights with
// linear fall-off, a cosine term, two-sided surfaces and a toon ramp). The
// sums over the level's lights with their shadows are steps of the light-map
// calculation (LightmapBaker.h).
#pragma once

#include "editor/import/AseScene.h"

namespace mapc {

// The unshadowed light of one light at a point with unit normal Nn (blue,
// green, red); false when it gives nothing there.
bool LightTermAt(const SceneLight& light, const float point[3], const float normal[3], bool twoSided, bool toon,
                 float out[3]);

}  // namespace mapc
