/*
 * Copies the positions and indices of a texture projector into Direct3D buffers, kept in a table
 * that runs parallel to TextureProjectors by index. Creating a pair again replaces the old one,
 * and the release function drops every pair and empties the table.
 */
#include "render/TextureProjectorBuffers.h"

#include <cstring>

#include "platform/d3d9/d3d9.h"
#include "render/InitAppRender.h"
#include "world/SceneRecords.h"

std::vector<TextureProjectorBufferPair> TextureProjectorBuffers;

void CreateTextureProjectorBuffers(int index) {
  if (index < 0 || static_cast<size_t>(index) >= TextureProjectors.size()) return;
  // The table only grows here, and it must do so before the reference below is taken, because a
  // resize can move the pairs.
  if (TextureProjectorBuffers.size() < TextureProjectors.size()) TextureProjectorBuffers.resize(TextureProjectors.size());
  TextureProjectorBufferPair& pair = TextureProjectorBuffers[static_cast<size_t>(index)];
  // The old buffers go before the device check, so a call without a device still drops them.
  SafeRelease(pair.vertices);
  SafeRelease(pair.indices);
  IDirect3DDevice9* device = RenderDevice.device;
  const TextureProjector& p = TextureProjectors[static_cast<size_t>(index)];
  if (!device) return;
  const size_t vertexBytes = p.positions.size() * sizeof(float);
  // Empty arrays are skipped, so a projector without positions or indices gets no buffer of that
  // kind.
  if (vertexBytes > 0 && SUCCEEDED(device->CreateVertexBuffer(static_cast<UINT>(vertexBytes), 0, D3DFVF_XYZ,
                                                              D3DPOOL_MANAGED, &pair.vertices, nullptr))) {
    void* data = nullptr;
    if (SUCCEEDED(pair.vertices->Lock(0, 0, &data, 0)) && data) {
      std::memcpy(data, p.positions.data(), vertexBytes);
      pair.vertices->Unlock();
    }
  }
  const size_t indexBytes = p.indices.size() * sizeof(uint16_t);
  if (indexBytes > 0 && SUCCEEDED(device->CreateIndexBuffer(static_cast<UINT>(indexBytes), 0, D3DFMT_INDEX16,
                                                            D3DPOOL_MANAGED, &pair.indices, nullptr))) {
    void* data = nullptr;
    if (SUCCEEDED(pair.indices->Lock(0, 0, &data, 0)) && data) {
      std::memcpy(data, p.indices.data(), indexBytes);
      pair.indices->Unlock();
    }
  }
}

void ReleaseTextureProjectorBuffers() {
  for (TextureProjectorBufferPair& pair : TextureProjectorBuffers) {
    SafeRelease(pair.vertices);
    SafeRelease(pair.indices);
  }
  TextureProjectorBuffers.clear();
}
