/*
 * Stores sprite rectangles by number in one private table. SetMenuSprite ignores a number outside
 * it and GetLegacySprite answers null, so callers must test the result.
 */
#include "game/LegacySprites.h"

#include "game/LevelStartGame.h"

namespace {

LegacySprite g_sprites[kLegacySpriteCount];

}  // namespace

void SetMenuSprite(int slot, int page, int left, int top, int width, int height) {
  if (slot < 0 || slot >= kLegacySpriteCount) return;
  g_sprites[slot] = LegacySprite{page, left, top, width, height};
}

const LegacySprite* GetLegacySprite(int id) {
  if (id < 0 || id >= kLegacySpriteCount) return nullptr;
  return &g_sprites[id];
}
