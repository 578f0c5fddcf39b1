// The legacy sprite table of the interface: per entry a HUD texture slot
// (its page) and a source rectangle in that picture. The scene set-up and
// the loading screen fill it; the frame draws some entries full-screen. A
// plain table until the interface code exists.
#pragma once

struct LegacySprite {
  int page = 0;  // index into the HUD texture slots
  int x = 0, y = 0, width = 0, height = 0;
};
constexpr int kLegacySpriteCount = 1024;

// Entry `id` (null outside the table).
const LegacySprite* GetLegacySprite(int id);
