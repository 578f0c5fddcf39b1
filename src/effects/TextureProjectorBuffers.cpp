/*
 * Copies each projector's positions and indices into managed Direct3D buffers, kept in a table
 * parallel to TextureProjectors. Creation handles one projector per call and may be repeated,
 * because it releases that projector's earlier pair first.
 */
#include "effects/TextureProjectorBuffers.h"

#include <cstring>

#include "platform/d3d9/d3d9.h"
#include "device/RenderDevice.h"
#include "effects/TextureProjectors.h"

std::vector<TextureProjectorBufferPair> TextureProjectorBuffers;

namespace {

// Copies the bytes into a buffer that was just made (nothing when it is null
// or its lock fails).
template <class Buffer>
void Fill(Buffer* buffer, const void* bytes, size_t size) {
  void* data = nullptr;
  if (!buffer || FAILED(buffer->Lock(0, 0, &data, 0)) || !data) return;
  std::memcpy(data, bytes, size);
  buffer->Unlock();
}

}  // namespace

void CreateTextureProjectorBuffers(int index) {
  if (index < 0 || static_cast<size_t>(index) >= TextureProjectors.size()) return;
  // Growing the table copies the raw pointers, so pairs made earlier keep their index and their
  // buffers.
  if (TextureProjectorBuffers.size() < TextureProjectors.size()) TextureProjectorBuffers.resize(TextureProjectors.size());
  TextureProjectorBufferPair& pair = TextureProjectorBuffers[static_cast<size_t>(index)];
  SafeRelease(pair.vertices);
  SafeRelease(pair.indices);
  IDirect3DDevice9* device = RenderDevice.device;
  const TextureProjector& p = TextureProjectors[static_cast<size_t>(index)];
  if (!device) return;
  // positions holds single floats: 4 vertices are 12 floats and 48 bytes.
  const size_t vertexBytes = p.positions.size() * sizeof(float);
  if (vertexBytes > 0 && SUCCEEDED(device->CreateVertexBuffer(static_cast<UINT>(vertexBytes), 0, D3DFVF_XYZ,
                                                              D3DPOOL_MANAGED, &pair.vertices, nullptr)))
    Fill(pair.vertices, p.positions.data(), vertexBytes);
  const size_t indexBytes = p.indices.size() * sizeof(uint16_t);
  if (indexBytes > 0 && SUCCEEDED(device->CreateIndexBuffer(static_cast<UINT>(indexBytes), 0, D3DFMT_INDEX16,
                                                            D3DPOOL_MANAGED, &pair.indices, nullptr)))
    Fill(pair.indices, p.indices.data(), indexBytes);
}

void ReleaseTextureProjectorBuffers() {
  for (TextureProjectorBufferPair& pair : TextureProjectorBuffers) {
    SafeRelease(pair.vertices);
    SafeRelease(pair.indices);
  }
  // The pairs hold raw pointers and have no destructor, so clearing the table alone would leak the
  // buffers; the releases come first.
  TextureProjectorBuffers.clear();
}
