// What the main render objects and their release and restore need of the
// visual effects: the HDR chain's full-screen quad, the full-screen quad draw,
// the sprite-batch buffers, and the rain, snow and decal set-up the restore
// calls. The effects themselves grow here later.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

// The HDR chain's full-screen quad: four vertices (x, y, z, u, v) of 20 bytes.
constexpr UINT kGlowQuadBufferBytes = 80;
extern IDirect3DVertexBuffer9* GlowQuadBuffer;
// Creates GlowQuadBuffer for a post-processing target of width x height
// pixels (write-only, default pool) and fills it with half-texel offsets.
void CreateGlowQuadBuffer(float width, float height);

// DrawFullScreenQuad.
#include "device/FullScreenQuad.h"

// The vertex buffers of the effect sprite batches (null when absent).
constexpr int kSpriteBatchCount = 64;
extern IDirect3DVertexBuffer9* SpriteBatchBuffers[kSpriteBatchCount];
void ReleaseSpriteBatchBuffers();

// Rain and snow volumes and the decal kinds' textures (set up again after
// every device restore).
void InitRainVolume(int drops, int size);
struct SnowBox {
  static void Init(int flakes, int size);
  // Per-frame step and draw (effects/VisualEffectsStandIn.cpp).
  static void Update();
  static void Draw();
};
