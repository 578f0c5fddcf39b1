// Sound entry points the level map reader calls. Minimal home until the sound
// system's voice table exists (weak definition, replaced by the owner's).
#pragma once

#include <cstdint>

#include "platform/d3dx/d3dx_math.h"

// Finds or loads an effect sound into the voice table; the voice index, or -1
// when sound is off, the name is too short or the file does not load.
int32_t RegisterSound(const char* name, float minDistance, float maxDistance, int32_t volume,
                      uint8_t is3d, const D3DXVECTOR3* position, uint8_t loop, uint8_t flag,
                      uint8_t reuse, int32_t category, uint8_t loadNow);
// Marks a voice as started by a fire (no-op for -1).
void MarkVoiceStartedByFire(int32_t voice);
