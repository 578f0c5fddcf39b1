/*
 * Hands out blocks of one Direct3D 9 vertex buffer to fill, one block open at a time. After
 * Create, the caller pairs each successful Lock with an Unlock and draws from the vertex index
 * that Unlock answers. A non-zero m_stride marks the open block, and m_offset moves past the block
 * only on Unlock, so a failed lock leaves the ring where it was.
 */
#include "physics/bodies/DynamicVertexBuffer.h"

#include <cstdio>

namespace {

// Messages meant for a developer watching the program's debug output.
void DebugOutput(const char* text) { std::fputs(text, stderr); }

}  // namespace

DynamicVertexBuffer::~DynamicVertexBuffer() { Release(); }

HRESULT DynamicVertexBuffer::Create(int32_t size, IDirect3DDevice9* device) {
  Release();
  m_capacity = 0;
  m_device = device;
  if (!device || size <= 0) return D3DERR_INVALIDCALL;
  const HRESULT hr = device->CreateVertexBuffer(UINT(size), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &m_buffer, nullptr);
  if (FAILED(hr) || !m_buffer) {
    m_buffer = nullptr;
    return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
  }
  m_capacity = size;
  m_offset = 0;
  return hr;
}

void* DynamicVertexBuffer::Lock(int32_t stride, int32_t count) {
  // 64-bit sizes: a huge or negative request is refused, never wrapped.
  const int64_t bytes = int64_t(stride) * int64_t(count);
  if (stride <= 0 || count <= 0 || bytes > m_capacity || !m_buffer) return nullptr;
  if (m_stride != 0) {
    DebugOutput("Attempt to lock dynamic vertex buffer ignored, buffer was already locked.\n");
    return nullptr;
  }
  // Rounds the offset up to a whole multiple of the stride, because Unlock binds the stream at
  // byte 0 and the block is reached by vertex index alone: offset 100 with stride 16 gives vertex
  // 7 at byte 112.
  int64_t first = (int64_t(m_offset) + stride - 1) / stride;
  int64_t offset = first * stride;
  DWORD flags = D3DLOCK_NOOVERWRITE;
  if (offset + bytes > m_capacity) {
    first = 0;
    offset = 0;
    flags = D3DLOCK_DISCARD;
  }
  void* data = nullptr;
  if (FAILED(m_buffer->Lock(UINT(offset), UINT(bytes), &data, flags)) || !data) return nullptr;
  m_firstVertex = int32_t(first);
  m_offset = int32_t(offset);
  m_stride = stride;
  m_count = count;
  m_lastLockFlags = flags;
  return data;
}

int32_t DynamicVertexBuffer::Unlock() {
  if (m_stride == 0) {
    DebugOutput("DynamicVertexBuffer::Unlock() - Vertex buffer has not been locked.");
    return -1;
  }
  m_buffer->Unlock();
  if (m_device) m_device->SetStreamSource(0, m_buffer, 0, UINT(m_stride));
  m_offset += m_stride * m_count;
  m_stride = 0;
  m_count = 0;
  return m_firstVertex;
}

// m_capacity keeps its value here; the null m_buffer is what makes Lock refuse until Create runs
// again.
void DynamicVertexBuffer::Release() {
  m_offset = 0;
  m_stride = 0;
  m_count = 0;
  if (m_buffer) {
    m_buffer->Release();
    m_buffer = nullptr;
  }
}
