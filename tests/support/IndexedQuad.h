// A quad of four vertices, 20 x 20 in x and z, whose diagonal runs from vertex
// 0 to vertex 2, with index lists of it: for tests of segments against a
// model's indexed triangles (a segment straight down through the half at
// (5, -5) and one through the half at (-5, 5)).
#pragma once

#include <cstdint>
#include <vector>

namespace indexedquad {

// x, z of each vertex.
constexpr float kCorners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
// x, z of the two segments.
constexpr float kNearHalf[2] = {5, -5}, kFarHalf[2] = {-5, 5};

// The vertices at height `y`, 3 floats each.
inline std::vector<float> Positions(float y) {
  std::vector<float> p;
  for (const auto& c : kCorners) p.insert(p.end(), {c[0], y, c[1]});
  return p;
}

struct Case {
  const char* name;
  std::vector<uint16_t> triangles;
  bool nearHalf, farHalf;  // whether the segment through each half meets it
};

inline const Case kCases[] = {
    {"quad of two indexed triangles", {0, 1, 2, 0, 2, 3}, true, true},
    {"only the second triangle listed", {0, 2, 3}, false, true},
    {"an index past the vertices", {0, 1, 2, 0, 2, 9}, true, false},
};

}  // namespace indexedquad
