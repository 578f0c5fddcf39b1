// Person wound decals: wounds laid on a skinned person's own mesh, so that
// they bend with the skeleton. A hit writes a wound request into the person
// record (point, direction, radius, size, code and the pending flag); the
// person update hands it to AddPersonWoundDecal, which picks the triangles
// of the person's model around the hit, gives them coordinates in a 4 x 4
// wound atlas and appends them, with their bone weights and indices, to the
// person's wound vertex buffer. DrawPersonWoundDecals draws the wounds of
// the nearby persons once a frame through their skinned drawing.
//
// Both do nothing while WoundDecalsOn is 0 (off at start-up; the console
// variable "wound_decals" switches it, render/SceneSetup.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ModelRecord;
struct PersonRecord;

extern uint8_t WoundDecalsOn;

// 48 bytes, three a wounded triangle.
struct WoundVertex {
  float position[3];  // bind pose
  float u, v;         // atlas coordinates
  float column, row;  // the atlas cell
  float weights[4];
  uint8_t bones[4];
};
static_assert(sizeof(WoundVertex) == 48, "wound vertex is 48 bytes");

void AddPersonWoundDecal(int32_t person, int32_t code);
void DrawPersonWoundDecals();

// The wound geometry of one request on a model skinned into `skinned`
// (8 floats a vertex, position first); appends to `out` and to the person's
// triangle list, and answers the triangles written (0 when the wound adds
// nothing). Open for the tests; AddPersonWoundDecal skins and uploads.
size_t BuildWoundTriangles(PersonRecord& person, const ModelRecord& model, const float* skinned, int32_t code,
                           std::vector<WoundVertex>& out);
