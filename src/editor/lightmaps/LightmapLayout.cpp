/*
 * Lays out each polygon's light map and fills it with light. A polygon is flattened along the
 * largest component of its normal, which gives a rectangle, a block size and 0..1 vertex
 * coordinates; sampling runs that mapping backwards, from a lumel through the rectangle to a point
 * on the plane. CalculateLightMaps lays out the polygons before it allocates their lumels, and
 * samples static blocks first, because a dynamic slot gets its block only after the static pass.
 * Blocks are sampled on several threads, so SampleBlock stores lumels in its own block alone.
 * Static meshes get packed colours per vertex instead.
 */
#include "editor/lightmaps/LightmapLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/lightmaps/LightmapBaker.h"
#include "editor/lightmaps/LightmapGeometry.h"

namespace mapc {

uint8_t ProjectionAxisOf(const float n[3]) {
  const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  uint8_t axis = 4;
  // The tests run in rising priority: on a tie the later one overwrites the earlier, so the normal
  // (1, 1, 0) gives 2.
  if (ay <= ax && az <= ax) axis = 4;
  if (ax <= az && ay <= az) axis = 1;
  if (ax <= ay && az <= ay) axis = 2;
  return axis;
}

void ProjectOnAxis(int axis, const float p[3], float& u, float& v) {
  if (axis == 1) {
    u = p[0];
    v = p[1];
  } else if (axis == 2) {
    u = p[0];
    v = p[2];
  } else {
    u = p[2];
    v = p[1];
  }
}

void LightmapBlockSize(float eu, float ev, int quality, uint32_t flags, uint8_t& width, uint8_t& height) {
  const float density = quality == 1 ? 0.1f : quality == 2 ? 0.033333335f : quality == 3 ? 0.025f : 0.05f;
  auto even = [](int v) { return v & ~1; };
  // The cap keeps the conversion to int in range, also after the fourfold enlargement below. At
  // density 0.05 a span of 510 units gives 25, made even as 24, and a final side of 26.
  int sx = even(int(std::min(eu * density, 100000.0f)));
  int sy = even(int(std::min(ev * density, 100000.0f)));
  auto clampSide = [](int& v) {
    if (v < 4) v = 2;
    if (v > 192) v = 192;
  };
  // Enlarging comes before the first clamp and shrinking after it, so a reduced side is a fraction
  // of at most 192. With 24 inner lumels the half flag gives 12; the eighth flag gives 3, which
  // the last clamp turns into 2.
  if (flags & PolygonFlags::QuadrupleLightmap) {
    sx *= 4;
    sy *= 4;
  }
  clampSide(sx);
  clampSide(sy);
  if (flags & PolygonFlags::HalfLightmap) {
    sx /= 2;
    sy /= 2;
  }
  if (flags & PolygonFlags::EighthLightmap) {
    sx /= 8;
    sy /= 8;
  }
  if (flags & PolygonFlags::SmallestLightmap) sx = sy = 2;
  if (flags & PolygonFlags::NoLighting) {
    sx = sy = 2;
  } else {
    clampSide(sx);
    clampSide(sy);
  }
  width = uint8_t(even(sx) + 2);
  height = uint8_t(even(sy) + 2);
}

void CheckSmoothNormals(std::vector<MapPolygon>& polygons) {
  for (MapPolygon& p : polygons) {
    bool same = true;
    // Comparing neighbours is enough, since equality carries along the corners. The comparison is
    // bitwise, so 0 and -0 count as different.
    for (uint32_t c = 0; c + 1 < p.Corners(); ++c)
      same = same && std::memcmp(p.vertexNormals[c], p.vertexNormals[c + 1], 12) == 0;
    p.normalsDiffer = same ? 0 : 1;
    if (same) p.flags &= ~PolygonFlags::SmoothNormals;
  }
}

void SoftenBlock(LightmapBlock& b) {
  const int w = b.width, h = b.height;
  // The means go to a scratch copy, so each sum reads unfiltered neighbours.
  std::vector<float> scratch(b.lumels.size());
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      for (int c = 0; c < 3; ++c) {
        float s = 0;
        for (int dj = -1; dj <= 1; ++dj)
          for (int di = -1; di <= 1; ++di) {
            // Past the edge the nearest lumel is repeated: for the corner lumel, the corner itself
            // counts four times in the nine.
            const int x = std::max(0, std::min(w - 1, i + di)), y = std::max(0, std::min(h - 1, j + dj));
            s += b.lumels[(size_t(y) * w + x) * 3 + c];
          }
        scratch[(size_t(j) * w + i) * 3 + c] = s / 9.0f;
      }
  b.lumels.swap(scratch);
}

uint32_t LightmapBaker::LayoutPolygonLightmap(MapPolygon& p, LightmapBlock& block) {
  auto& verts = out.vertices;
  // Chosen so that Dot(normal, x) + d is 0 on the plane; PlanePoint solves this equation for the
  // missing coordinate.
  p.d = -Dot(p.normal, verts[p.firstVertex].pos);
  p.ProjectionAxis = ProjectionAxisOf(p.normal);
  std::memset(p.layerPlaced, 0, sizeof p.layerPlaced);
  float mn[2] = {1e30f, 1e30f}, mx[2] = {-1e30f, -1e30f};
  for (uint32_t c = 0; c < p.Corners(); ++c) {
    MergedVertex& v = verts[p.firstVertex + c];
    float u, w;
    ProjectOnAxis(p.ProjectionAxis, v.pos, u, w);
    v.tex[2] = u;
    v.tex[3] = w;
    mn[0] = std::min(mn[0], u);
    mn[1] = std::min(mn[1], w);
    mx[0] = std::max(mx[0], u);
    mx[1] = std::max(mx[1], w);
  }
  p.LightmapRect[0] = mn[0];
  p.LightmapRect[1] = mn[1];
  p.LightmapRect[2] = mx[0];
  p.LightmapRect[3] = mx[1];
  float eu = mx[0] - mn[0], ev = mx[1] - mn[1];
  // A polygon with no extent along an axis would divide by zero below; this way its coordinate
  // becomes 0. LightmapRect keeps the true extent.
  if (eu == 0) eu = 0.0001f;
  if (ev == 0) ev = 0.0001f;
  LightmapBlockSize(eu, ev, settings.LightmapQuality, p.flags, block.width, block.height);
  for (uint32_t c = 0; c < p.Corners(); ++c) {
    MergedVertex& v = verts[p.firstVertex + c];
    v.tex[2] = (v.tex[2] - mn[0]) / eu;
    v.tex[3] = (v.tex[3] - mn[1]) / ev;
    // All eight layers start with the polygon's own 0..1 coordinates.
    for (int k = 0; k < 8; ++k) {
      v.layers[2 * k] = v.tex[2];
      v.layers[2 * k + 1] = v.tex[3];
    }
  }
  return uint32_t(block.width) * block.height;
}

// The point of the polygon's plane at light-map coordinates (s, t).
void LightmapBaker::PlanePoint(const MapPolygon& p, float s, float t, float out3[3]) const {
  // Border lumels pass s and t outside 0..1; the result then lies on the plane but beyond the
  // rectangle.
  const float u = p.LightmapRect[0] + s * (p.LightmapRect[2] - p.LightmapRect[0]);
  const float v = p.LightmapRect[1] + t * (p.LightmapRect[3] - p.LightmapRect[1]);
  const float* n = p.normal;
  if (p.ProjectionAxis == 1) {
    out3[0] = u;
    out3[1] = v;
    out3[2] = n[2] != 0 ? -(n[0] * u + n[1] * v + p.d) / n[2] : 0;
  } else if (p.ProjectionAxis == 2) {
    out3[0] = u;
    out3[2] = v;
    out3[1] = n[1] != 0 ? -(n[0] * u + n[2] * v + p.d) / n[1] : 0;
  } else {
    out3[2] = u;
    out3[1] = v;
    out3[0] = n[0] != 0 ? -(n[2] * u + n[1] * v + p.d) / n[0] : 0;
  }
}

void LightmapBaker::SampleNormal(const MapPolygon& p, const float point[3], bool dynamicOrder, float n[3]) const {
  if (!(p.normalsDiffer && (p.flags & PolygonFlags::SmoothNormals))) {
    std::memcpy(n, p.normal, 12);
    return;
  }
  const auto& v = out.vertices;
  const uint32_t f0 = p.firstVertex;
  int ia = 0, ib = 1, ic = 2;
  float beta = 0, gamma = 0;
  if (p.Corners() == 4) {
    // The static order tries corners 1, 2, 3 first, the dynamic order 0, 1, 2. A point in neither
    // triangle is extrapolated from the second one tried, whose result is ignored.
    if (!dynamicOrder) {
      if (PolygonPointBarycentric(point, v[f0 + 1].pos, v[f0 + 2].pos, v[f0 + 3].pos, p.ProjectionAxis, beta, gamma)) {
        ia = 1; ib = 2; ic = 3;
      } else {
        PolygonPointBarycentric(point, v[f0].pos, v[f0 + 1].pos, v[f0 + 2].pos, p.ProjectionAxis, beta, gamma);
      }
    } else {
      if (!PolygonPointBarycentric(point, v[f0].pos, v[f0 + 1].pos, v[f0 + 2].pos, p.ProjectionAxis, beta, gamma)) {
        PolygonPointBarycentric(point, v[f0 + 3].pos, v[f0 + 2].pos, v[f0 + 1].pos, p.ProjectionAxis, beta, gamma);
        ia = 3; ib = 2; ic = 1;
      }
    }
  } else {
    PolygonPointBarycentric(point, v[f0].pos, v[f0 + 1].pos, v[f0 + 2].pos, p.ProjectionAxis, beta, gamma);
  }
  // The blend is not normalised here. With beta 0.25 and gamma 0.5 the corners weigh 0.25, 0.25
  // and 0.5.
  for (int i = 0; i < 3; ++i)
    n[i] = p.vertexNormals[ia][i] + beta * (p.vertexNormals[ib][i] - p.vertexNormals[ia][i]) +
           gamma * (p.vertexNormals[ic][i] - p.vertexNormals[ia][i]);
}

void LightmapBaker::SampleBlock(uint32_t pi, int slot, BakeContext& ctx) {
  MapPolygon& p = out.polygons[pi];
  // The first blocks of the table belong to the polygons, index for index; slot blocks are
  // appended behind them.
  const uint32_t bi = slot < 0 ? pi : p.slots[slot].block;
  const int w = out.LightmapBlockTable[bi].width, h = out.LightmapBlockTable[bi].height;
  const float selfIllum = p.material < scene.slots.size() ? scene.slots[p.material].selfIllum : 0.0f;
  // Reversed, because colours are kept blue first, the order PackColour reads.
  const float A[3] = {scene.ambientRgb[2], scene.ambientRgb[1], scene.ambientRgb[0]};
  // The inner lumels span 0..1 without the border. Sides are at least 4, so the divisor is never
  // zero.
  const float du = 1.0f / float(w - 2), dv = 1.0f / float(h - 2);
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < h; ++j) {
      float colour[3] = {0, 0, 0};
      if (slot < 0 && (p.flags & (PolygonFlags::NoLighting | PolygonFlags::AmbientOnly))) {
        for (int c = 0; c < 3; ++c) colour[c] = selfIllum + A[c];
      } else if (slot < 0 && (p.flags & PolygonFlags::SelfIllumOnly)) {
        for (float& c : colour) c = selfIllum;
      } else {
        float L[3] = {0, 0, 0};
        for (int k = 0; k < N; ++k)
          for (int l = 0; l < N; ++l) {
            // Samples sit at the centres of an N x N grid within the lumel. With w = 6 and N = 1,
            // lumels 0, 1 and 5 sample s at -0.125, 0.125 and 1.125.
            const float s = float(i - 1) * du + (float(k) + 0.5f) * du / float(N);
            const float t = float(j - 1) * dv + (float(l) + 0.5f) * dv / float(N);
            float P[3], Nn[3], c[3];
            PlanePoint(p, s, t, P);
            SampleNormal(p, P, slot >= 0, Nn);
            if (slot < 0) {
              LightAtPoint(P, Nn, int(pi), c, ctx);
            } else if (!SingleLightAtPoint(p.slots[slot].light, P, Nn, int(pi), c, ctx)) {
              c[0] = c[1] = c[2] = 0;
            }
            ctx.samples++;
            for (int q = 0; q < 3; ++q) L[q] += c[q];
          }
        const float nn = float(N * N);
        if (slot < 0) {
          // Self-illumination takes its share from the light, and ambient comes on top: 0.2
          // self-illumination, 0.5 mean light and 0.1 ambient give 0.7.
          for (int c = 0; c < 3; ++c) colour[c] = selfIllum + (1 - selfIllum) * L[c] / nn + A[c];
          if (p.flags & PolygonFlags::RandomDarkening) {
            // About a quarter of the lumels are scaled by 0.7 to 1. The generator is seeded per
            // polygon, so the pattern depends on the loop order but not on the thread.
            if (float(ctx.random() % 32768) / 32767.0f < 0.25f) {
              const float f = float(ctx.random() % 32768) / 32767.0f * 0.3f + 0.7f;
              for (float& c : colour) c *= f;
            }
          }
        } else {
          for (int c = 0; c < 3; ++c) colour[c] = L[c] / nn;
        }
      }
      // Written as a negation so that NaN becomes 0 as well as negative values.
      for (float& c : colour)
        if (!(c >= 0)) c = 0;
      if (slot < 0 && settings.BuildAmbientOcclusion) colour[0] = colour[1] = colour[2] = 1;
      std::memcpy(&out.LightmapBlockTable[bi].lumels[(size_t(j) * w + size_t(i)) * 3], colour, 12);
    }
  // Needs the complete block, so it runs after the last lumel.
  if (settings.SoftShadows) SoftenBlock(out.LightmapBlockTable[bi]);
}

namespace {
uint32_t PackColour(const float bgr[3]) {
  auto channel = [](float f) {
    // Clamped first, so a bright channel cannot spill into the next one. The fraction is cut off:
    // 0.5 gives 127.
    f = std::min(std::max(f, 0.0f), 1.0f);
    return uint32_t(f * 255.0f);
  };
  return (channel(bgr[2]) << 16) | (channel(bgr[1]) << 8) | channel(bgr[0]);
}
}  // namespace

void LightmapBaker::ComputeMeshColours(size_t mi, BakeContext& ctx) {
  MeshBake& m = out.meshes[mi];
  const float A[3] = {scene.ambientRgb[2], scene.ambientRgb[1], scene.ambientRgb[0]};
  char text[512];
  const size_t n = m.VertexCount();
  m.colours.assign(n, 0);
  for (size_t v = 0; v < n; ++v) {
    if ((v % 256) == 0) {
      std::snprintf(text, sizeof text, "Calculate Static Meshes \n Objects:%d\nTotal Verts:%d\n Vert:%d", int(mi),
                    int(n), int(v));
      Say(text);
    }
    float c[3];
    LightAtPoint(m, &m.positions[v * 3], &m.normals[v * 3], c, ctx);
    // Ambient is added here only; the per-light colours leave it out.
    for (int i = 0; i < 3; ++i) c[i] += A[i];
    m.colours[v] = settings.BuildAmbientOcclusion ? 0xFFFFFFFFu : PackColour(c);
  }
}

void LightmapBaker::ComputeMeshLightColours(size_t mi, int k, BakeContext& ctx) {
  MeshBake& m = out.meshes[mi];
  char text[512];
  std::snprintf(text, sizeof text, "Calculate Dynamic Static Meshes \n Objects:%d\nTotal Verts:%d", int(mi),
                int(m.VertexCount()));
  Say(text);
  m.lightColours[k].assign(m.VertexCount(), 0);
  for (size_t v = 0; v < m.VertexCount(); ++v) {
    float c[3];
    // Source -1 stands for no polygon, as the point belongs to a mesh.
    if (!SingleLightAtPoint(m.lights[k], &m.positions[v * 3], &m.normals[v * 3], -1, c, ctx)) c[0] = c[1] = c[2] = 0;
    m.lightColours[k][v] = PackColour(c);
  }
}

}  // namespace mapc
