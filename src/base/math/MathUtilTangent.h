// The tangent frame of a textured triangle: the directions in which its
// texture coordinates u and v grow, kept orthogonal to the vertex normal.
#pragma once

#include <cstdint>

// Unit tangent and binormal of a triangle, orthogonal to `normal`; returns 1.
int ComputeTriangleTangent(const float posA[3], const float posB[3], const float posC[3], const float uvA[2],
                           const float uvB[2], const float uvC[2], const float normal[3], float outTangent[3],
                           float outBinormal[3]);
// The same, packed: normal, tangent and binormal as (X << 16) | (Y << 8) | Z
// with X = trunc((x + 1) * 127.5).
void ComputeTriangleTangentBasis(const float posA[3], const float posB[3], const float posC[3], const float uvA[2],
                                 const float uvB[2], const float uvC[2], const float normal[3], uint32_t outPacked[3]);
