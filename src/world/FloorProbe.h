// The persons' floor probe: a person's collision ellipsoid swept along a
// displacement through everything solid in the level (the static level map,
// level objects, other persons, placed map models and solid level volumes).
//
// The ellipsoid becomes a unit sphere by dividing space by its radii; the
// sphere is swept against every candidate triangle and the nearest contact
// wins. The person logic calls it in mode 1 before a step: floor triangles
// only, one pass, and the answer is whether the sweep landed on a floor.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/winapi/d3dx_math.h"

constexpr uint32_t kMaxBodyContacts = 15;

// Contact points a body collects (world space) with, per point, whether a
// level object was hit.
struct BodyContactList {
  D3DXVECTOR3 points[kMaxBodyContacts]{};
  uint8_t levelObject[kMaxBodyContacts]{};
  uint32_t count = 0;
};

// The collision fields of a person's model record that the probe reads and
// writes. Box min and max are relative to the position.
struct PersonCollisionBody {
  D3DXVECTOR3 position{};
  D3DXVECTOR3 previousPosition{};
  D3DXVECTOR3 displacement{};
  D3DXVECTOR3 boxMin{}, boxMax{};
  uint8_t stopped = 0;
  BodyContactList* contacts = nullptr;  // optional
  uint8_t skipPersons = 0;
  uint8_t skipLevelObjects = 0;
};

// Owner kinds of the triangle being tested.
enum CollisionOwnerKind : uint8_t {
  kOwnerLevelMap = 0,
  kOwnerMapModel = 1,
  kOwnerObjectOrPerson = 2,
  kOwnerVolume = 3,
  kOwnerSpecialBox = 10,
};

// The eight corners of the box centre +- half in the order every box of the
// level keeps them and the probe's box faces expect: corner k takes +x for
// bit 4, +y for bit 2 and +z for bit 1, so (-x,-y,-z), (-x,-y,+z),
// (-x,+y,-z), ... (+x,+y,+z).
inline void BoxCornerPoints(float out[8][3], const float centre[3], const float half[3]) {
  for (int k = 0; k < 8; ++k) {
    out[k][0] = centre[0] + (k & 4 ? half[0] : -half[0]);
    out[k][1] = centre[1] + (k & 2 ? half[1] : -half[1]);
    out[k][2] = centre[2] + (k & 1 ? half[2] : -half[2]);
  }
}
inline void BoxCornerPoints(D3DXVECTOR3 out[8], const D3DXVECTOR3& centre, const D3DXVECTOR3& half) {
  float corners[8][3];
  BoxCornerPoints(corners, &centre.x, &half.x);
  for (int k = 0; k < 8; ++k) out[k] = D3DXVECTOR3(corners[k][0], corners[k][1], corners[k][2]);
}

// Triangle flags of SphereHitsTriangle.
constexpr uint32_t kTriangleQuad = 0x1;
constexpr uint32_t kTriangleFloor = 0x1000;

// The query record of one sweep (zeroed per call).
struct EllipsoidQuery {
  D3DXVECTOR3 displacement{}, displacementDir{};  // world space
  D3DXVECTOR3 velocity{}, velocityDir{};          // ellipsoid space
  float velocityLength = 0;
  D3DXVECTOR3 centre{};  // ellipsoid space
  D3DXVECTOR3 radii{};
  D3DXVECTOR3 sweptCentre{}, sweptHalf{};  // world-space swept box
  uint8_t mode = 0;
  int32_t person = -1;
  uint8_t skipPersons = 0, skipLevelObjects = 0;
  // The triangle being tested.
  D3DXVECTOR3 triangleNormal{};  // world space, unit
  uint8_t ownerKind = 0;
  uint8_t hit = 0;
  // Answer.
  uint8_t found = 0;
  float nearestDistance = 0;
  D3DXVECTOR3 sphereContact{};   // ellipsoid space
  D3DXVECTOR3 polygonContact{};  // ellipsoid space
  D3DXVECTOR3 hitNormal{};       // ellipsoid space
  D3DXVECTOR3 hitCorner{};
  uint8_t hitOwnerKind = 0;
  D3DXVECTOR3 hitTriangleNormal{};  // world space
  uint8_t embedded = 0;
  D3DXVECTOR3 embeddedNormal{};
  float embeddedDepth = 0;
  D3DXVECTOR3 floorContact{};
  int32_t touchedObject = -1;
};
extern EllipsoidQuery PersonCollisionQuery;

// Globals of one call.
extern bool PersonCollisionRunning;  // re-entrancy flag
extern uint8_t CollisionFloorOnly;
extern uint32_t CollisionPassLimit;
extern uint32_t CollisionPassCount;
extern uint8_t CollisionGrounded;
extern uint8_t CollisionFloorTouched;
extern int32_t CollisionHitObject;  // level object hit in this call, -1 none
// Level map polygons that passed the broad tests: (node, polygon). The list
// grows as needed, so a dense map never loses candidates.
extern std::vector<std::pair<uint32_t, uint32_t>> CollisionCandidates;

// The world corners of level volume `volume` (the physics' volume geometry),
// registered by the physics at start-up; false when it has none. Unbound,
// the sweep meets no solid volume.
using LevelVolumeCornersHook = bool (*)(int32_t volume, D3DXVECTOR3 corners[8]);
void SetLevelVolumeCornersHook(LevelVolumeCornersHook hook);

// Sweeps the body by its displacement (mode 1: the floor probe); true when
// the sweep is grounded. A nested call returns true at once.
bool MovePersonWithCollision(PersonCollisionBody& body, uint8_t mode, int reserved, int personIndex);
// Whether the floor lies under a 40 x 40 x 40 probe box dropped by `drop`
// from `start` for the person: a floor-probe sweep with a body of its own
// (the person's model record is never used as scratch) that leaves persons
// out (a probe starts no contact).
bool ProbeBoxFindsGround(const float start[3], float drop, int personIndex);

// One pass of the sweep in ellipsoid space; the new centre.
D3DXVECTOR3 CollideAndSlide(PersonCollisionBody& body, const D3DXVECTOR3& centre, const D3DXVECTOR3& velocity);
// Tests the candidates in stage order; the nearest contact goes to the query.
void FindNearestCollision(EllipsoidQuery& query);
// Sweeps the unit sphere against a triangle (a quad with kTriangleQuad; four
// corners then) in ellipsoid space; true when the contact was recorded as the
// nearest so far.
bool SphereHitsTriangle(EllipsoidQuery& query, const D3DXVECTOR3* tri, uint32_t flags, bool faceSphere,
                        bool acceptDeep);
