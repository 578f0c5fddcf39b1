// What a line segment hits among the persons, for code outside the
// projectile pool: the hit boxes of persons (the tracers of the visual
// effects), and the bounding boxes of persons (the roll and leap checks of
// the person control). World units (centimetres).
//
// A person can be hit while its enabled, drawn and in-use flags are set and
// it is not dead; the bounding-box test also leaves out persons excluded
// from the contact tests. A hit box is one bone box of the person's model
// with its corners in world space, placed by every published pose.
#pragma once

#include <cstdint>

struct PersonRecord;

// The person hit first along the segment from `start` to `end` (the ray
// from `start` along the unit `direction`), or -1. Hit boxes are tested face
// by face; a face seen from behind is never hit, so a segment starting
// inside a box does not hit it. The shooter (-1 none) is never hit; when it
// is a person, the persons of its group are passed through unless one of
// the two is a hero person. On a hit: `hitPoint` = start + direction x the
// distance, *material (when given) the body surface material of the
// person's model, `normal` (when given) the struck face's outward normal,
// and the person's LastHitBox the box struck. At equal distances the person,
// box and face tested later wins.
//
// With `dodge` set, persons fighting the shooter who stand within 300 units
// of the start may leap or roll aside (half the time).
int32_t SegmentHitsPersons(const float start[3], const float direction[3], const float end[3], float hitPoint[3],
                           uint8_t* material, int32_t shooter, float normal[3], bool dodge);

// The first person in index order, other than the two excluded ones (-1
// none), whose bounding box the segment from `from` to `to` crosses decides:
// its index when it stands nearer to `from` than the segment's length + 30,
// else -1 (the persons after it are not tried). With `exact` set, a person
// whose box the segment crosses counts only when the segment hits one of
// its enabled hit boxes within that distance, and the search goes on past
// one it does not hit. -1 when no person decides.
int32_t SegmentHitsPersonBox(const float from[3], const float to[3], bool exact, int32_t exclude1,
                             int32_t exclude2);

// Places the person's hit boxes for a pose of `count` bones (world matrices,
// 16 floats each, the person's place included): bone i's box corners of
// the model, times its matrix. The hit-box count becomes the number of
// bones with a box (0 without a model).
void PlacePersonHitBoxes(PersonRecord& person, const float* boneMatrices, int count);
