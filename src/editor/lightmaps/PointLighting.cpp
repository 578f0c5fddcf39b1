/*
 * Works out the light that reaches one point, for polygons and for static mesh vertices.
 * LightTermAt gives the unshadowed term of a light, SingleLightAtPoint adds the shadow trace, and
 * the two LightAtPoint versions sum the results over the level. A dynamic light that reaches the
 * point claims one of eight slots of the polygon or mesh and stays out of the sum; with no slot
 * free it is summed like a static one.
 */
#include "editor/lightmaps/PointLighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/lightmaps/LightmapBaker.h"
#include "editor/lightmaps/LightmapGeometry.h"

namespace mapc {

bool LightTermAt(const LevelLight& l, const float P[3], const float Nn[3], bool twoSided, const ToonRamp* toon,
                 float L[3]) {
  float d[3];
  Sub(l.position, P, d);
  const float dist = std::sqrt(Dot(d, d));
  float a = 1;
  // Fall-off is linear between the two distances: near 100, far 300 and dist 150 give a = 0.75.
  // Equal distances are caught first because they would divide by zero.
  if (l.attenuation) {
    if (dist > l.farDist) return false;
    if (dist < l.nearDist)
      a = 1;
    else if (l.farDist == l.nearDist)
      a = 0;
    else
      a = 1 - (dist - l.nearDist) / (l.farDist - l.nearDist);
  }
  float dir[3] = {0, 0, 0};
  // At the light's own position the direction stays zero, which makes the cosine of point and spot
  // lights 0, so they give nothing there.
  if (dist > 0)
    for (int i = 0; i < 3; ++i) dir[i] = d[i] / dist;
  float c;
  const float planeSide = Dot(l.plane, P) + l.plane[3];
  if (l.type == 1) {
    c = Dot(Nn, l.direction);
    if (planeSide > 0) return false;
  } else if (l.type == 2) {
    if (planeSide > 0) return false;
    // fabs accepts both signs of the direction, so only the plane test above tells the two sides
    // apart. The limits are compared as cosines: hotspot 0.9, falloff 0.8 and k = 0.85 halve the
    // light.
    const float k = std::fabs(Dot(l.direction, dir));
    if (k <= l.falloff) return false;
    if (k <= l.hotspot && l.hotspot != l.falloff) a *= (k - l.falloff) / (l.hotspot - l.falloff);
    c = Dot(Nn, dir);
  } else {
    c = Dot(Nn, dir);
  }
  if (twoSided) c = std::fabs(c);
  if (toon) {
    if (!(c > 0)) return false;  // NaN too: the index below stays in the ramp
    // The clamp keeps the index at 63 or below; c = 0.5 reads entry 31.
    if (c > 1) c = 1;
    c = (*toon)[size_t(c * 63)];
  }
  if (!(c > 0)) return false;
  const float k = l.intensity * c * a;
  L[0] = l.colour[2] * k;
  L[1] = l.colour[1] * k;
  L[2] = l.colour[0] * k;
  return true;
}

// Term and shadow of one light: false when nothing reaches P.
bool LightmapBaker::SingleLightAtPoint(int li, const float P[3], const float Nn[3], int source, float out3[3],
                                       BakeContext& ctx) {
  float* tint = ctx.ShadowTint;
  const LevelLight& l = scene.lights[size_t(li)];
  if (!l.used) return false;
  const MapPolygon* p = source >= 0 ? &out.polygons[size_t(source)] : nullptr;
  const bool twoSided = p && p->material < scene.slots.size() && scene.slots[p->material].cull == kCullTwoSided;
  float L[3];
  if (!LightTermAt(l, P, Nn, twoSided, settings.ToonShading ? &toonRamp : nullptr, L)) return false;
  if (!l.shadows || (p && (p->flags & PolygonFlags::ReceivesNoShadows))) {
    std::memcpy(out3, L, 12);
    return true;
  }
  float E[3];
  if (l.type == 1) {
    const float side = Dot(l.plane, P) + l.plane[3];
    // The segment runs along the light's direction for the point's distance to the light's plane,
    // so the shadow rays of a directional light are parallel.
    for (int i = 0; i < 3; ++i) E[i] = P[i] - l.direction[i] * side;
  } else {
    std::memcpy(E, l.position, 12);
  }
  // The context is reused from light to light, and the test for an untinted path relies on tint[0]
  // starting at 0.
  std::memset(tint, 0, sizeof ctx.ShadowTint);
  if (TraceShadowSegment(P, E, source, tint)) return false;
  if (tint[0] == 0) {
    std::memcpy(out3, L, 12);
    return true;
  }
  for (int c = 0; c < 4; ++c) tint[c] = std::min(tint[c], 1.0f);
  if (tint[0] >= 1) return false;
  // An opacity of 0.25 with a tint of 0.25 in a channel leaves (0.75 + 0.25) x 0.75 = 0.75 of that
  // channel.
  const float T = 1 - tint[0];
  // Each channel keeps its own term, dimmed by the opacity and tinted.
  out3[2] = (T + tint[1]) * L[2] * T;
  out3[1] = (T + tint[2]) * L[1] * T;
  out3[0] = (T + tint[3]) * L[0] * T;
  return true;
}

void LightmapBaker::LightAtPoint(const float P[3], const float Nn[3], int polygon, float sum[3], BakeContext& ctx) {
  sum[0] = sum[1] = sum[2] = 0;
  if (settings.BuildAmbientOcclusion) {
    sum[0] = sum[1] = sum[2] = 1;
    return;
  }
  MapPolygon& p = out.polygons[size_t(polygon)];
  for (size_t li = 0; li < scene.lights.size(); ++li) {
    const LevelLight& l = scene.lights[li];
    const bool dynamic = l.dynamicNumber != kStaticLight;
    if (dynamic) {
      bool held = false;
      for (int k = 0; k < 8; ++k) held = held || p.slots[k].light == li;
      // Skipped before the trace: adding a light that has a slot to the sum as well would count it
      // twice.
      if (held) continue;
    }
    float c[3];
    if (!SingleLightAtPoint(int(li), P, Nn, polygon, c, ctx)) continue;
    if (dynamic) {
      int free = -1;
      for (int k = 0; k < 8 && free < 0; ++k)
        if (p.slots[k].block == kNoBlock) free = k;
      if (free >= 0) {
        // The slot's block is made once the phase is over, in polygon order.
        p.slots[free].light = uint16_t(li);
        // The pending mark takes the slot at once, so the next dynamic light picks another.
        p.slots[free].block = kPendingBlock;
        ctx.newSlots.push_back(free);
        continue;
      }
    }
    for (int i = 0; i < 3; ++i) sum[i] += c[i];
  }
}

// The light of all lights at a static mesh vertex: dynamic lights that
// reach it take one of the mesh's eight light slots instead.
void LightmapBaker::LightAtPoint(MeshBake& m, const float P[3], const float Nn[3], float sum[3], BakeContext& ctx) {
  sum[0] = sum[1] = sum[2] = 0;
  if (settings.BuildAmbientOcclusion) {
    sum[0] = sum[1] = sum[2] = 1;
    return;
  }
  for (size_t li = 0; li < scene.lights.size(); ++li) {
    const bool dynamic = scene.lights[li].dynamicNumber != kStaticLight;
    if (dynamic) {
      bool held = false;
      for (int k = 0; k < 8; ++k) held = held || m.lights[k] == int32_t(li);
      if (held) continue;
    }
    float c[3];
    // Source -1 names no polygon, so the surface counts as one-sided and no polygon flag can turn
    // the shadows off.
    if (!SingleLightAtPoint(int(li), P, Nn, -1, c, ctx)) continue;
    if (dynamic) {
      int free = -1;
      for (int k = 0; k < 8 && free < 0; ++k)
        if (m.lights[k] == -1) free = k;
      if (free >= 0) {
        m.lights[free] = int32_t(li);
        continue;
      }
    }
    for (int i = 0; i < 3; ++i) sum[i] += c[i];
  }
}

}  // namespace mapc
