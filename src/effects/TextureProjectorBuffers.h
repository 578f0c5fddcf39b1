// The device buffers of the level's texture projectors: the positions
// (float x 3, position-only format) and the 16-bit indices that the scene
// file carries after each projector record, in managed buffers.
#pragma once

#include <vector>

struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;

struct TextureProjectorBufferPair {
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DIndexBuffer9* indices = nullptr;
};
// By projector index (TextureProjectors of the scene file).
extern std::vector<TextureProjectorBufferPair> TextureProjectorBuffers;

// Makes projector `index`'s buffers from its positions and indices (a count
// of 0 makes no buffer), releasing any it had before. Without
// a device, or when a buffer cannot be made or locked, that buffer stays null.
void CreateTextureProjectorBuffers(int index);
// Releases every projector's buffers (before the projectors are read again).
void ReleaseTextureProjectorBuffers();
