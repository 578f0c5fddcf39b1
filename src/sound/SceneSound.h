// Sound services the scene file calls besides voice registration: the EAX
// zone set-up and the flag byte of a voice that the scene file marks after
// registering a point sound or an emitter sound. Minimal forms until the
// sound system exists.
#pragma once

#include <cstdint>

void SetupEaxZones();
// The scene flag byte of a voice (0 for an unknown voice).
void SetVoiceSceneFlag(int32_t voice, uint8_t flag);
uint8_t GetVoiceSceneFlag(int32_t voice);
