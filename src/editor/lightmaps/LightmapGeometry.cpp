/*
 * Works out where a point lies within a triangle by flattening both onto an axis plane, and rounds
 * floats.
 */
#include "editor/lightmaps/LightmapGeometry.h"

namespace mapc {

bool PolygonPointBarycentric(const float P[3], const float A[3], const float B[3], const float C[3], int axis,
                             float& beta, float& gamma) {
  // Solves P = A + beta (B - A) + gamma (C - A) in two coordinates. The weights are set even on
  // false, and SampleNormal then extrapolates with them.
  int a, b;
  ProjectionAxes(axis, a, b);
  const float h = P[a] - A[a], m = B[a] - A[a], l = C[a] - A[a];
  const float t = P[b] - A[b], v = B[b] - A[b], u = C[b] - A[b];
  bool inside;
  if (m != 0) {
    gamma = (t * m - v * h) / (u * m - v * l);
    inside = gamma >= -0.001f && gamma <= 1.001f;
    beta = (h - gamma * l) / m;
  } else {
    gamma = h / l;
    inside = gamma >= 0 && gamma <= 1;
    beta = (t - gamma * u) / v;
  }
  if (beta < -0.001f || beta + gamma > 1.001f) inside = false;
  return inside;
}

float RoundHalfUp(float x) {
  const float f = std::floor(x);
  return x - f >= 0.5f ? f + 1 : f;
}

}  // namespace mapc
