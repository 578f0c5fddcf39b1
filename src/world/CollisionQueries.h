// Ray, segment and swept-box queries against the level.
//
// Two kinds of answers: the physics queries (RayBlocked, RaycastLevelHit,
// GroundMaterialBelow) go through the physics scene and see every shape of
// the chosen collision groups; the geometry queries (SweptBoxHitsLevel,
// PlaceOnTerrain) walk the static level map's cells, nodes and polygons
// directly. Lengths are engine units (centimetres). The small geometry
// routines at the end are shared with the persons' floor probe.
#pragma once

#include "base/math/SegmentBox.h"

#include <cmath>
#include <cstdint>

#include "base/winapi/d3dx_math.h"

struct LevelMap;
struct MapMaterial;
struct MapPolygon;

// Collision-group masks of the level world (bit n = physics group n).
constexpr uint32_t kGrassRayGroups = 23;    // groups 0, 1, 2 and 4
constexpr uint32_t kGroundRayGroups = 135;  // groups 0, 1, 2 and 7

// The swept-box query record: zeroed and filled by every SweptBoxHitsLevel;
// its answer fields name the polygon hit last.
struct SweptBoxQuery {
  D3DXVECTOR3 start{}, end{}, direction{};
  uint8_t twoSided = 0;
  D3DXVECTOR3 boxCentre{}, boxHalf{};
  SegmentBox segment;
  // Answer.
  uint32_t hitPolygon = 0;
  uint32_t hitNode = 0;
  D3DXVECTOR3 hitNormal{};
};
extern SweptBoxQuery SweptBox;

// The map slot the geometry queries use: collision map 1 (slot 2) when it is
// loaded and has nodes, else the main map (slot 0).
LevelMap& CollisionGeometryMap();
// The material record of a polygon (through its used-material index); null
// when the indices lead outside the map's tables.
const MapMaterial* PolygonMaterial(const LevelMap& map, const MapPolygon& p);

// A hit of the physics scene as the level queries report it.
struct LevelRayHit {
  float point[3] = {0, 0, 0};   // centimetres
  float normal[3] = {0, 0, 0};  // unit length
  uint8_t surface = 255;        // low byte of the surface material number
  int32_t owner = -1;           // face tag of a terrain hit, else the owner of what was hit
};
// The physics scene's ray queries (centimetres, masks of collision-group
// bits, every shape type), registered by the physics at start-up. Unbound,
// nothing is hit and the physics raycasts count as off.
struct LevelPhysicsRays {
  // Whether a shape of the groups lies on the ray within `length`.
  bool (*rayAny)(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, uint32_t groups) = nullptr;
  // The closest hit on the ray within `length`; false when nothing is hit.
  bool (*closestHit)(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, uint32_t groups,
                     LevelRayHit& hit) = nullptr;
  // Whether the physics world exists with its scene and its raycasts on.
  bool (*raycastsOn)() = nullptr;
  // The group mask of the level terrain.
  uint32_t terrainGroups = 0;
};
void SetLevelPhysicsRays(const LevelPhysicsRays& rays);
const LevelPhysicsRays& GetLevelPhysicsRays();

// True when a shape of the masked groups lies on the segment from -> to;
// false for a zero-length segment and while physics raycasts are off.
bool RayBlocked(const float from[3], const float to[3], uint32_t groupMask);
// Closest hit on the segment from -> to. Each output is written when given:
// hit point, normal, the low byte of the surface material number (255 for
// none), the face tag of a terrain hit or else the owner of what was hit.
// False when nothing is hit or the points coincide.
bool RaycastLevelHit(const float from[3], const float to[3], float* hitPoint, uint32_t groupMask,
                     float* normal = nullptr, uint8_t* surface = nullptr, int32_t* owner = nullptr);
// Surface material of the ground from 5 above to 25 below the point; 255 none.
uint8_t GroundMaterialBelow(const float point[3]);

// True when the segment hits a polygon of the static level geometry (the first
// one found, not necessarily the nearest); SweptBox then names it.
bool SweptBoxHitsLevel(const float start[3], const float end[3], uint8_t twoSided);
// The first floor met going down from 100 above the point: writes it to out
// (which may be the point itself) and answers true; false, out untouched, when
// there is none.
bool PlaceOnTerrain(const float point[3], float out[3]);

// Geometry routines.
void SetVectorLength(D3DXVECTOR3& v, float length);
// The parameter along dir (not normalised) where the ray meets the plane
// through planePoint with planeNormal (no check for a parallel ray).
float RayPlaneDistance(const D3DXVECTOR3& origin, const D3DXVECTOR3& dir, const D3DXVECTOR3& planePoint,
                       const D3DXVECTOR3& planeNormal);
// First crossing of a ray (unit direction) with a sphere; -1 when it misses.
float RaySphereDistance(const D3DXVECTOR3& origin, const D3DXVECTOR3& unitDir, const D3DXVECTOR3& centre,
                        float radius);
// Ray from point - vector along vector against the triangle.
struct RayHitsTriangleQuery {
  D3DXVECTOR3 point{};
  const D3DXVECTOR3* triangle = nullptr;  // three corners
  D3DXVECTOR3 vector{};
};
bool RayHitsTriangle(const RayHitsTriangleQuery& query);
void ClosestPointOnSegment(D3DXVECTOR3& out, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& p);
void ClosestPointOnLine(D3DXVECTOR3& out, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& p);
void ClosestPointOnTriangleEdges(D3DXVECTOR3& out, const D3DXVECTOR3 tri[3], const D3DXVECTOR3& p);
// Edges (q0, q1), (q1, q3), (q3, q2), (q2, q0).
void ClosestPointOnQuadEdges(D3DXVECTOR3& out, const D3DXVECTOR3 quad[4], const D3DXVECTOR3& p);
// |p - centre|^2 <= a + b (b a stored half squared diagonal).
bool InsideBoundingSphere(const D3DXVECTOR3& p, float a, const D3DXVECTOR3& centre, float b);
// Möller–Trumbore ray against triangle (a, b, c), both faces, with the
// determinant tolerance given; t is written on a hit (t >= 0).
bool RayTriangle(const D3DXVECTOR3& origin, const D3DXVECTOR3& dir, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                 const D3DXVECTOR3& c, float epsilon, float& t);
