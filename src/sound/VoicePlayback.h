// Playing and placing a voice of the voice table from the game side. Minimal
// home until the sound system's voices play: it keeps the playing mark.
#pragma once

#include <cstdint>

// Plays voice `voice` (keepFlags: the voice's keep byte; rewind: start over;
// distanceSq: squared distance from the eye). Nothing for an unknown voice.
void PlayVoice(int32_t voice, uint8_t keepFlags, bool rewind, float distanceSq);
