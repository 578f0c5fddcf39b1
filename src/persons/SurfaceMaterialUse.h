// The used flags of the 64 surface materials: the model reader marks the
// materials its models name, so the physics world creates only those. Until
// the physics world exists, the flags are kept here.
#pragma once

#include <cstdint>

constexpr int kSurfaceMaterialCount = 64;

// Marks surface material `number` as used; numbers outside 0..63 are ignored.
void MarkSurfaceMaterialUsed(int32_t number);
// Whether surface material `number` is marked used.
bool SurfaceMaterialUsed(int32_t number);
// Clears every used flag.
void ClearSurfaceMaterialUse();
