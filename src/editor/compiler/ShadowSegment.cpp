// The shadow segment test of the light-map baking: whether a segment from a
// lit point towards a light is blocked by a static mesh or by a merged
// polygon of the occluder grid, and how much translucent (alpha-tested or
// blended) polygons dim and tint it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/lightmaps/LightmapBaker.h"
#include "editor/lightmaps/LightmapGeometry.h"

namespace mapc {

namespace {

// A texture coordinate of a hit wrapped into 0..1.
float WrapTextureCoordinate(float c) {
  if (!std::isfinite(c)) return 0.0f;
  if (c > 50) c = 10;
  if (c < -50) c = -10;
  while (c > 1) c -= 1;
  while (c < 0) c += 1;
  return std::min(1.0f, std::max(0.0f, c));
}

// Whether the segment box (centre sc, half extents h, their absolute values
// ah) and the box (c, half) are apart on a coordinate axis or on one of the
// axes h x (each coordinate axis).
inline bool SeparatedBox(const float sc[3], const float h[3], const float ah[3], const float c[3],
                         const float half[3]) {
  float d[3];
  for (int a = 0; a < 3; ++a) {
    d[a] = sc[a] - c[a];
    if (std::fabs(d[a]) > ah[a] + half[a]) return true;
  }
  if (std::fabs(h[1] * d[2] - h[2] * d[1]) > ah[2] * half[1] + ah[1] * half[2]) return true;
  if (std::fabs(h[2] * d[0] - h[0] * d[2]) > ah[2] * half[0] + ah[0] * half[2]) return true;
  if (std::fabs(h[0] * d[1] - h[1] * d[0]) > ah[1] * half[0] + ah[0] * half[1]) return true;
  return false;
}

}  // namespace

// Whether the segment crosses a triangle of a static mesh (triangles that
// have the start as a corner are passed over: a mesh vertex's own faces).
bool LightmapBaker::SegmentHitsMapModels(const float P[3], const float dn[3], float len) const {
  for (const MeshBake& m : out.meshes) {
    if (m.model < 0) continue;
    float toCentre[3], fromEnd[3];
    Sub(m.centre, P, toCentre);
    for (int a = 0; a < 3; ++a) fromEnd[a] = P[a] + dn[a] * len - m.centre[a];
    if (Dot(dn, toCentre) < -m.radius || Dot(dn, fromEnd) < -m.radius) continue;
    float h[3], ah[3], c[3];
    for (int a = 0; a < 3; ++a) {
      h[a] = dn[a] * len * 0.5f;
      ah[a] = std::fabs(h[a]);
      c[a] = P[a] + h[a];
    }
    if (SeparatedBox(c, h, ah, m.centre, m.half)) continue;
    const float* v = m.positions.data();
    for (size_t t = 0; t + 9 <= m.positions.size(); t += 9) {
      const float *a = v + t, *b = v + t + 3, *cc = v + t + 6;
      if (std::memcmp(a, P, 12) == 0 || std::memcmp(b, P, 12) == 0 || std::memcmp(cc, P, 12) == 0) continue;
      float e1[3], e2[3], pv[3], sv[3], qv[3];
      Sub(b, a, e1);
      Sub(cc, a, e2);
      Cross3(dn, e2, pv);
      const float det = Dot(e1, pv);
      if (std::fabs(det) < 1e-8f) continue;
      Sub(P, a, sv);
      const float u = Dot(sv, pv) / det;
      if (u < 0 || u > 1) continue;
      Cross3(sv, e1, qv);
      const float w = Dot(dn, qv) / det;
      if (w < 0 || u + w > 1) continue;
      const float along = Dot(e2, qv) / det;
      if (along > 0 && along < len) return true;
    }
  }
  return false;
}

bool LightmapBaker::TraceShadowSegment(const float P[3], const float E[3], int source, float tint[4]) {
  float seg[3], dn[3];
  Sub(E, P, seg);
  const float len = std::sqrt(Dot(seg, seg));
  if (!(len > 0)) return false;
  for (int a = 0; a < 3; ++a) dn[a] = seg[a] / len;
  if (SegmentHitsMapModels(P, dn, len)) return true;
  // The opacity and tint add up in a local copy (kept in registers); the
  // caller reads them only for a segment that is not blocked.
  float acc[4] = {tint[0], tint[1], tint[2], tint[3]};
  float centre[3], h[3], ah[3];
  for (int a = 0; a < 3; ++a) {
    h[a] = seg[a] * 0.5f;
    centre[a] = P[a] + h[a];
    ah[a] = std::fabs(h[a]);
  }
  const float dP = -Dot(dn, P);
  const float dE = Dot(dn, E);  // plane at E with normal -dn: -dn.x + dE
  const auto& polys = out.polygons;
  const auto& verts = out.vertices;
  const MapPolygon* src = source >= 0 ? &polys[size_t(source)] : nullptr;
  for (uint32_t ci : occluders.filledCells) {
    const OccluderCell& cell = occluders.cells[ci];
    if (Dot(dn, cell.centre) + dP < -cell.radius) continue;
    if (-Dot(dn, cell.centre) + dE < -cell.radius) continue;
    if (SeparatedBox(centre, h, ah, cell.centre, cell.half)) continue;
    for (uint32_t qi : cell.polygons) {
      if (int(qi) == source) continue;
      const MapPolygon& q = polys[qi];
      if (q.flags & PolygonFlags::CastsNoShadow) continue;
      if (SeparatedBox(centre, h, ah, bounds[qi].centre, bounds[qi].half)) continue;
      const float s = Dot(q.normal, dn);
      if (s > -0.001f && s < 0.001f) continue;
      const float t = (-q.d - Dot(q.normal, P)) / s;
      if (!(t >= 0 && t < len)) continue;
      if (src) {
        const float c = std::fabs(Dot(q.normal, src->normal));
        if (c >= 0.6f && t <= 100) {
          int count = 0;
          for (uint32_t a = 0; a < src->Corners(); ++a)
            for (uint32_t b = 0; b < q.Corners(); ++b)
              if (std::memcmp(verts[src->firstVertex + a].pos, verts[q.firstVertex + b].pos, 12) == 0) {
                count++;
                break;
              }
          if ((count >= 1 && c > 0.85f) || count >= 2) continue;
        }
      }
      const float* v0 = verts[q.firstVertex].pos;
      const float* v1 = verts[q.firstVertex + 1].pos;
      const float* v2 = verts[q.firstVertex + 2].pos;
      const float* v3 = q.Corners() == 4 ? verts[q.firstVertex + 3].pos : nullptr;
      const uint8_t blend = q.material < scene.slots.size() ? scene.slots[q.material].blend : BlendKind::None;
      float u, v;
      if (blend == BlendKind::None) {
        if (RayHitsTriangle(P, dn, v0, v1, v2, u, v)) return true;
        if (v3 && RayHitsTriangle(P, dn, v3, v2, v1, u, v)) return true;
        continue;
      }
      bool second = false;
      bool hit = RayHitsPolygon(P, dn, v0, v1, v2, q.normal, q.d, q.ProjectionAxis, u, v);
      if (!hit && v3) hit = second = RayHitsPolygon(P, dn, v3, v2, v1, q.normal, q.d, q.ProjectionAxis, u, v);
      if (!hit) continue;
      if (blend != BlendKind::Alpha && blend != BlendKind::AlphaTest) return true;
      const MaterialAlphaImage* image = scene.slots[q.material].alphaImage.get();
      if (!image) {
        // Alpha-tested or blended without a texture loaded by the compiler.
        for (int c = 0; c < 4; ++c) acc[c] += 0.25f;
        continue;
      }
      // The texel under the hit: its alpha (halved below 0.75) adds to the
      // opacity, its colour to the tint.
      const uint32_t corner[3] = {second ? 3u : 0u, second ? 2u : 1u, second ? 1u : 2u};
      if (u < 0 || v < 0 || 1 - u - v < 0) continue;
      float uv[2];
      for (int k = 0; k < 2; ++k) {
        const float a = verts[q.firstVertex + corner[0]].tex[k];
        const float b = verts[q.firstVertex + corner[1]].tex[k];
        const float c = verts[q.firstVertex + corner[2]].tex[k];
        uv[k] = WrapTextureCoordinate(a + u * (b - a) + v * (c - a));
      }
      const uint32_t texel = image->texels[size_t(uint32_t(uv[1] * float(image->height - 1))) * image->width +
                                           uint32_t(uv[0] * float(image->width - 1))];
      float alpha = float(texel >> 24) / 255.0f;
      if (alpha < 0.75f) alpha *= 0.5f;
      acc[0] += alpha;
      acc[1] += float((texel >> 16) & 255) / 255.0f;
      acc[2] += float((texel >> 8) & 255) / 255.0f;
      acc[3] += float(texel & 255) / 255.0f;
      if (acc[0] >= 0.9f) return true;
    }
  }
  std::memcpy(tint, acc, sizeof acc);
  return false;
}

}  // namespace mapc
