// The two model-texture slots the trail drawing binds: the trail texture in
// its plain path and the trail normal texture in its shader path (no trails
// are drawn there while it is -1). Filled by the weapons at every level load;
// -1 while not loaded.
#pragma once

#include <cstdint>

extern int32_t TrailTexture;
extern int32_t TrailNormalTexture;
