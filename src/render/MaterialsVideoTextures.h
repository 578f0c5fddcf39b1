// Video textures as the model materials ask for them: a minimal table of
// names and play modes until the video-texture code exists. A name is found
// ignoring case; a new one takes the next free index.
#pragma once

#include <cstdint>

constexpr int kVideoTextureTableSize = 32;

// Index of the video texture of the file, added when missing; -1 for an
// empty name or a full table. mode 0 plays on its own clock, 1 follows the
// scene clock; keep makes it survive a level change.
int32_t FindOrAddVideoTexture(const char* name, int32_t mode, uint8_t keep);

// The name and mode of a table entry (empty name, mode -1 for a free one).
const char* VideoTextureName(int32_t index);
int32_t VideoTextureMode(int32_t index);
// Empties the table.
void ClearVideoTextures();
