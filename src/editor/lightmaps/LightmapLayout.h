// Light-map layout and lumel sampling: the plane a polygon's light map is
// projected onto, its rectangle and size in lumels, the light-map
// coordinates of its vertices, and the soft-shadow filter. The sampling of
// the blocks and of the static meshes' vertex colours are steps of the
// light-map calculation (LightmapBaker.h).
#pragma once

#include <cstdint>
#include <vector>

#include "editor/lightmaps/LightmapPages.h"
#include "editor/compiler/MapPolygon.h"

namespace mapc {

// The projection plane of a normal: 1 x/y, 2 x/z, 4 z/y (ties: y, then z).
uint8_t ProjectionAxisOf(const float normal[3]);
// The coordinates (u, v) of p in the projection plane of axis.
void ProjectOnAxis(int axis, const float p[3], float& u, float& v);
// The light-map block of a polygon whose rectangle spans eu x ev units in
// its projection plane: one border lumel on each side, 4 to 194 a side.
void LightmapBlockSize(float eu, float ev, int quality, uint32_t flags, uint8_t& width, uint8_t& height);
// Marks the polygons whose vertex normals differ; the others lose the
// smooth-normals flag.
void CheckSmoothNormals(std::vector<MapPolygon>& polygons);
// Every lumel becomes the mean of the 3 x 3 lumels around it.
void SoftenBlock(LightmapBlock& block);

}  // namespace mapc
