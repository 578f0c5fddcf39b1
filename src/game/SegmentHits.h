// Segment hit queries for code outside the projectile pool: which person a
// segment strikes first (its hit boxes, face by face), and which level
// object it strikes through the physics scene. World units (centimetres);
// pure queries but for the struck person's last-hit box.
#pragma once

#include <cstdint>

// The six faces of a box of 8 corners as four corner indices each; a face
// is the triangles (a, b, c) and (d, c, b), its normal (c - a) x (b - a).
extern const int kBoxFaces[6][4];

// The person struck first along start..end (direction: unit), or -1; the
// shooter is skipped, and the other members of a shooter's person group
// unless one of the two is the main hero. hitPoint gets the point, material
// (may be null) the body material, normal (may be null) the face normal.
int SegmentHitsPersons(const float start[3], const float direction[3], const float end[3], float hitPoint[3],
                       uint8_t* material, int shooter, float normal[3]);
// The level object whose body the segment strikes first through the
// physics scene, or -1; its point, surface material, normal and (may be
// null) the body's value.
int SegmentHitsWorld(const float start[3], const float direction[3], const float end[3], float hitPoint[3],
                     uint8_t* material, float normal[3], int32_t* value);
// Distance along a ray to the box face it enters (faces seen from behind
// are skipped), or a negative value.
float RayHitsBoxFaces(const float corners[8][3], const float start[3], const float direction[3], float normal[3]);
// The first placed map model (instance index) of the main map whose
// collision geometry start..end crosses, or -1: its collision proxy's
// triangles, else its collision boxes (those of foliage, the surface
// material "LEAVES", let the segment by). Disabled instances and those
// without their model are passed over.
int SegmentBlockedByMapModels(const float start[3], const float end[3]);
// Where start..end first meets a level water surface: true with its point
// and the surface's normal (FindWaterHit), false when it meets none.
bool SegmentHitsWater(const float start[3], const float end[3], float hitPoint[3], float normal[3]);
