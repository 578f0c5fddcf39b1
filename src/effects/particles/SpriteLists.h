// Two lists of camera-facing textured quads that other effects fill and that
// are drawn in one batch each: the one-frame flare sprites (muzzle flashes,
// aim lights; drawn and cleared once a frame by the particle drawing, added
// together) and the sprite batches (animated atlas sprites attached to bones
// of persons, drawn through the "AnimPlane" technique, emptied at level start).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/winapi/d3dx_math.h"

struct FlareSprite {
  uint8_t active = 0;
  float position[3] = {0, 0, 0};
  uint32_t colour = 0;  // ARGB
  float size = 0.0f;    // half the quad's edge
  int32_t texture = -1;
};

// At most this many flares: the shared flare buffer holds 512 vertices.
constexpr size_t kMaxFlareSprites = 128;

struct FlareSpriteList {
  // Reuses the first inactive element, else appends one (while fewer than
  // kMaxFlareSprites exist; a flare beyond that is dropped).
  static void Append(const float position[3], uint32_t colour, float size, int32_t texture);
  static std::vector<std::unique_ptr<FlareSprite>> items;
};

struct SpriteBatchItem {
  uint8_t active = 0;
  float halfWidth = 0.0f;
  float length = 0.0f;
  int32_t person = -1;
  const float* skeletonBones = nullptr;  // bone matrices used when person is -1; may be null
  int32_t bone = 0;
  float localPosition[3] = {0, 0, 0};
  float localDirection[3] = {0, 1, 0};
  float frame = 0.0f;
  float frameSpeed = 0.0f;  // atlas frames per frame unit of 1/30 s
  uint32_t colour = 0xFFFFFFFFu;
};

struct SpriteBatch {
  int32_t texture = -1;
  uint8_t blendKind = 0;  // 0 alpha blended, 1 additive, 2 multiplicative
  uint32_t frameCount = 1;
  uint32_t tilesAcross = 1;
  uint32_t tilesDown = 1;
  std::vector<std::unique_ptr<SpriteBatchItem>> items;
};
extern std::vector<std::unique_ptr<SpriteBatch>> SpriteBatches;

// Flare quad corners of one sprite (P + R(-s,-s,0), P + R(-s,s,0),
// P + R(s,-s,0), P + R(s,s,0), R the rotation of the inverse view).
void FlareCorners(const FlareSprite& f, const D3DXMATRIX& inverseView, D3DXVECTOR3 out[4]);
// Draws and clears the flare list (once a frame); the number drawn.
int DrawFlareSprites();
// The atlas cell of a frame: column and row of floor(frame) in rows of
// tilesAcross cells.
void SpriteAtlasCell(float frame, uint32_t tilesAcross, uint32_t* column, uint32_t* row);
// Advances an item's animation by `ticks` frame units; false once it ended.
bool AdvanceSpriteItem(SpriteBatchItem& item, const SpriteBatch& batch, float ticks);
// The world matrix (16 floats) of a bone of a person's posed model, null
// when the person or the bone is not posed: bound by the application at
// start-up. Unbound, an item of a person keeps its local place.
void SetSpritePersonBones(const float* (*personBone)(int32_t person, int32_t bone));
void DrawSpriteBatches();
void DrawSpriteBatch(SpriteBatch& batch);
void ClearSpriteBatches();
