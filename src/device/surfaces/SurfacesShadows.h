// What the release and restore of the device objects needs of the shader
// path's scene code: the shadow caster buffer, the shadow-map object and the
// list of render-target model textures. The shadow passes grow here later.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

// The shadow code's single caster buffer: 512 quads of four vertices of three
// floats (quad index, corner u, corner v).
struct ShadowCasterBuffer {
  IDirect3DVertexBuffer9* buffer = nullptr;
  uint32_t vertexCount = 0;
  uint8_t ready = 0;
  uint8_t ready2 = 0;

  // Creates the 24576-byte buffer on RenderDevice's device (write-only,
  // default pool) and fills it; creation failures are not reported.
  static void Create();
  // Releases the buffer and clears the ready flags.
  static void Release();
};
constexpr UINT kShadowCasterBufferBytes = 24576;
constexpr int kShadowCasterQuads = 512;
extern ShadowCasterBuffer ShadowCasters;

// The shadow map the shadow passes make when they need one; null when absent.
struct ShadowMapObject {
  IDirect3DTexture9* texture = nullptr;
  IDirect3DSurface9* surface = nullptr;
  IDirect3DSurface9* depthSurface = nullptr;
};
extern ShadowMapObject* ShadowMap;
// Releases the shadow map's device objects and deletes it (ShadowMap null).
void ReleaseShadowMap();

// A model texture that is a render target: its slot in ModelTextureTable, the
// level-0 size and the level-0 surface (a held reference).
struct RenderTargetTextureRecord {
  int32_t slot = 0;
  UINT width = 0;
  UINT height = 0;
  IDirect3DSurface9* surface = nullptr;
  // The widget layer draws into the record: active while bound as render
  // target 0, with the target that was bound before it.
  bool active = false;
  IDirect3DSurface9* savedSurface = nullptr;
};
// Records in registration order; the records live for the whole run.
extern std::vector<RenderTargetTextureRecord*> RenderTargetTextures;
// Registers the texture in the model-texture slot: records the slot, its
// level-0 size and surface, appends the record and returns it.
RenderTargetTextureRecord* RegisterRenderTargetTexture(int32_t slot);
// For every record whose slot holds a texture: releases the record's surface
// and the slot's texture and clears the slot.
void ReleaseRenderTargetTextures();
// For every record: creates its texture again (record width x height, one
// level, render target, A8R8G8B8, default pool) into its slot and keeps the
// level-0 surface in the record.
void RestoreRenderTargetTextures(IDirect3DDevice9* device);
