/*
 * Registers no voice: callers get -1 whatever they pass, and marking does nothing.
 */
#include "sound/MapfileSound.h"

int32_t RegisterSound(const char*, float, float, int32_t, uint8_t,
                                            const D3DXVECTOR3*, uint8_t, uint8_t, uint8_t, int32_t,
                                            uint8_t) {
  return -1;
}
void MarkVoiceStartedByFire(int32_t) {}
