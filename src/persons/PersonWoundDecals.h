// Wound decals on a person's model. Minimal home: the decal geometry is not
// built yet; the requests are kept so that callers can be checked.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

void AddPersonWoundDecal(int32_t person, int32_t decal);
// The (person, decal) requests since the last call.
std::vector<std::pair<int32_t, int32_t>> TakePersonWoundDecalRequests();
