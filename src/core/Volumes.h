// Small geometric types shared by the game code: the axis-aligned box, the plane,
// the view volume with which perception tests whether a point is in a field of
// view, and the Kochanek-Bartels spline path with linearly interpolated values.
#pragma once

#include <vector>

#include "base/math/MathUtil.h"

// Draws `segments` debug lines from `from` towards `to` on the circle around
// `centre` through `from`. The physics debug drawer fills it at start-up;
// unbound, volume outlines are drawn without their arcs.
using VolumeArcHook = void (*)(const D3DXVECTOR3& centre, const D3DXVECTOR3& from, const D3DXVECTOR3& to,
                               int segments, const D3DXVECTOR3& rgb);
void SetVolumeArcHook(VolumeArcHook hook);

// Axis-aligned box: min x, y, z and max x, y, z.
struct Aabb {
  Vec3 Min;
  Vec3 Max;

  void Set(const D3DXVECTOR3& min, const D3DXVECTOR3& max);
  // Per axis: min := min(min, p), max := max(max, p).
  void Extend(const D3DXVECTOR3& p);
  // Every min component - d, every max component + d.
  void Grow(float d);
  void GetCenter(D3DXVECTOR3& out) const;
  void GetSize(D3DXVECTOR3& out) const;
  void GetHalfSize(D3DXVECTOR3& out) const;
};

// Plane n . p + d = 0; a point is on the inner side when n . p + d > 0.
struct Plane {
  Vec3 Normal;
  float D = 0.0f;

  // Divides normal and d by the normal's length; a zero normal gives the zero plane.
  void Normalize();
  // n . p + d.
  float Distance(const D3DXVECTOR3& p) const;
};

// The corner point of three planes: (dc (na x nb) + db (nc x na) + da (nb x nc)) /
// (na . (nb x nc)). Three planes without a single common point (zero denominator)
// give the origin.
D3DXVECTOR3* IntersectPlanes(D3DXVECTOR3* out, const Plane& a, const Plane& b, const Plane& c);

// A view volume: six planes derived from a projection matrix, placed in the world
// by a world matrix and limited by a far distance.
class FrustumVolume {
 public:
  enum PlaneIndex { Near = 0, Far = 1, Left = 2, Right = 3, Top = 4, Bottom = 5 };

  Plane Planes[6];
  D3DXMATRIX World;
  float FarDistance = 0.0f;

  FrustumVolume();

  // Stores world and far distance and derives the planes from the projection's
  // columns c1..c4: near c3, far c4 - c3, left c4 + c1, right c4 - c1, top c4 - c2,
  // bottom c4 + c2, each normalised.
  void Set(const D3DXMATRIX& projection, const D3DXMATRIX& world, float farDistance);
  // p brought into the volume's space (inverse world, with division by w): false
  // beyond the far distance, else true exactly when it lies strictly on the inner
  // side of all six planes. A volume whose world matrix has no inverse contains nothing.
  bool ContainsPoint(const D3DXVECTOR3& p) const;
  // The eight outline corners in world space as the debug drawing uses them:
  // 0..3 near (bottom-left, bottom-right, top-right, top-left), 4..7 the same on
  // the far side scaled to the far distance.
  void GetDebugCorners(D3DXVECTOR3 corners[8]) const;
  // Queues the volume's outline as debug lines in the colour (components 0..1);
  // its two far arcs go through the arc hook.
  void DebugDraw(const D3DXVECTOR3& colour) const;

 private:
  D3DXMATRIX m_inverseWorld;
  bool m_inverseValid = false;
};

// One key of a spline path (19 floats).
struct SplineKey {
  D3DXVECTOR3 Position{0.0f, 0.0f, 0.0f};
  float Tension = 0.0f;
  float Continuity = 0.0f;
  float Bias = 0.0f;
  float Time = 0.0f;
  float Quad[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float Value1 = 0.0f;
  float Value2 = 0.0f;
  D3DXVECTOR3 OutTangent{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 InTangent{0.0f, 0.0f, 0.0f};
};

// Kochanek-Bartels curve through timed keys (times increasing), with four plus
// two extra values interpolated linearly between the keys.
class SplinePath {
 public:
  // Appends a key with zero tangents. A null quad gives four zeros; a time of 0
  // becomes the last key's time + 1 (0 for the first key).
  void AddKey(float x, float y, float z, const float* quad, float value1, float value2, float tension,
              float continuity, float bias, float time);
  int GetKeyCount() const { return int(m_keys.size()); }
  // i must be in range.
  const SplineKey& GetKey(int i) const { return m_keys[size_t(i)]; }
  SplineKey& GetKey(int i) { return m_keys[size_t(i)]; }
  // First and last key's time; 0 for an empty path.
  float GetStartTime() const;
  float GetEndTime() const;
  // Computes every key's tangents; call after the keys were added.
  void BuildTangents();
  // Position (and, where not null, the interpolated values) at a time clamped to
  // the path's range. With fewer than two keys the position is (0, 0, 0) and the
  // other outputs are left untouched.
  void Evaluate(D3DXVECTOR3& outPosition, float time, float* outQuad, float* outValue1, float* outValue2) const;

 private:
  std::vector<SplineKey> m_keys;
};
