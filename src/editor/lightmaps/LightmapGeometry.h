// Geometry tests of the light-map baking: a point in a box, barycentric
// weights of a point in a polygon's projection plane, a ray against a
// polygon's plane and against a triangle, and rounding. The ray tests run in
// the shadow test's inner loop and are inline.
#pragma once

#include <cmath>

namespace mapc {

inline float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Sub(const float a[3], const float b[3], float r[3]) {
  for (int i = 0; i < 3; ++i) r[i] = a[i] - b[i];
}
inline void Cross3(const float a[3], const float b[3], float r[3]) {
  r[0] = a[1] * b[2] - a[2] * b[1];
  r[1] = a[2] * b[0] - a[0] * b[2];
  r[2] = a[0] * b[1] - a[1] * b[0];
}
inline void Normalise(float v[3]) {
  float l = std::sqrt(Dot(v, v));
  if (l > 0)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

// The two coordinates of a projection axis: 1 x/y, 2 x/z, 4 (and any other
// value) y/z.
inline void ProjectionAxes(int axis, int& a, int& b) {
  switch (axis) {
    case 1: a = 0; b = 1; break;
    case 2: a = 0; b = 2; break;
    default: a = 1; b = 2; break;
  }
}

// Inclusive; the ranges in the order x, z, y.
inline bool PointInBox(float minX, float maxX, float minZ, float maxZ, float minY, float maxY, const float p[3]) {
  return p[0] >= minX && p[0] <= maxX && p[2] >= minZ && p[2] <= maxZ && p[1] >= minY && p[1] <= maxY;
}

// Barycentric weights (beta of B, gamma of C) of p in triangle A, B, C in the
// projection plane of axis (1 x/y, 2 x/z, 4 y/z); true when inside.
bool PolygonPointBarycentric(const float p[3], const float A[3], const float B[3], const float C[3], int axis,
                             float& beta, float& gamma);

// Whether the line through O along D meets the plane (normal, d) inside
// triangle A, B, C; the weights of the hit in beta and gamma.
inline bool RayHitsPolygon(const float O[3], const float D[3], const float A[3], const float B[3], const float C[3],
                           const float normal[3], float d, int axis, float& beta, float& gamma) {
  const float s = Dot(normal, D);
  if (s > -0.0001f && s < 0.0001f) return false;
  const float t = -(Dot(normal, O) + d) / s;
  float H[3];
  for (int i = 0; i < 3; ++i) H[i] = O[i] + t * D[i];
  int a, b;
  ProjectionAxes(axis, a, b);
  const float w = B[a] - A[a], v = C[a] - A[a], u = H[a] - A[a];
  const float o = B[b] - A[b], q = C[b] - A[b], r = H[b] - A[b];
  float g, be;
  if (w != 0) {
    g = (r * w - o * u) / (q * w - o * v);
    if (!(g >= 0 && g <= 1)) return false;
    be = (u - g * v) / w;
  } else {
    g = u / v;
    if (!(g >= 0 && g <= 1)) return false;
    be = (r - g * q) / o;
  }
  if (!(be >= 0) || be + g > 1) return false;
  beta = be;
  gamma = g;
  return true;
}

// The line through O along D against triangle v0, v1, v2, without the
// distance; u and v are the hit's weights.
inline bool RayHitsTriangle(const float O[3], const float D[3], const float v0[3], const float v1[3],
                            const float v2[3], float& u, float& v) {
  float e1[3], e2[3], p[3], s[3], q[3];
  Sub(v1, v0, e1);
  Sub(v2, v0, e2);
  Cross3(D, e2, p);
  const float det = Dot(e1, p);
  if (det >= -0.001f && det <= 0.001f) return false;
  Sub(O, v0, s);
  u = Dot(s, p) / det;
  if (std::signbit(u) || u > 1) return false;
  Cross3(s, e1, q);
  v = Dot(D, q) / det;
  return !std::signbit(v) && u + v <= 1;
}

float RoundHalfUp(float x);

}  // namespace mapc
