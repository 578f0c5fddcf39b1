// Level-object motion as trigger actions use it. Minimal home until the
// motion step exists: a request is recorded, and an object is at a position
// when its recorded destination is that position.
#pragma once

#include <cstdint>

void StartNakModelMotion(int32_t object, int32_t destination);
bool NakModelAtPosition(int32_t object, int32_t target);
