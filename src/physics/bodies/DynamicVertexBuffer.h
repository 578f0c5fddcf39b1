// The device buffer through which the physics debug vertices (position and
// diffuse colour) reach the device: one large dynamic, write-only buffer
// written as a ring. Blocks follow each other with no-overwrite locks; a
// block that does not fit in the rest starts again at the front with a
// discarding lock.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

class DynamicVertexBuffer {
 public:
  // Size of the debug drawing's buffer: 32 MiB.
  static constexpr int32_t kDebugDrawSize = 0x2000000;

  DynamicVertexBuffer() = default;
  ~DynamicVertexBuffer();
  DynamicVertexBuffer(const DynamicVertexBuffer&) = delete;
  DynamicVertexBuffer& operator=(const DynamicVertexBuffer&) = delete;

  // Makes the device buffer of `size` bytes in the default pool; on failure
  // the capacity is 0 and every lock fails. The result of the device.
  HRESULT Create(int32_t size, IDirect3DDevice9* device);
  // A write pointer for `count` vertices of `stride` bytes, starting at the
  // next whole vertex of that stride; null for an empty block, one larger
  // than the buffer, a failed lock, or while a block is open (the request is
  // refused with a debug text).
  void* Lock(int32_t stride, int32_t count);
  // Closes the open block, binds the buffer as stream 0 with the block's
  // stride and answers the block's first vertex (the caller draws from it);
  // -1 with a debug text when no block is open.
  int32_t Unlock();
  // Frees the device buffer (device loss, physics teardown); the ring starts
  // at the front again.
  void Release();

  int32_t Capacity() const { return m_capacity; }
  int32_t Offset() const { return m_offset; }
  int32_t FirstVertex() const { return m_firstVertex; }
  int32_t Stride() const { return m_stride; }
  bool Locked() const { return m_stride != 0; }
  // D3DLOCK_NOOVERWRITE or D3DLOCK_DISCARD: the flags of the last lock.
  DWORD LastLockFlags() const { return m_lastLockFlags; }
  IDirect3DVertexBuffer9* Buffer() const { return m_buffer; }

 private:
  int32_t m_capacity = 0;
  int32_t m_offset = 0;
  IDirect3DVertexBuffer9* m_buffer = nullptr;
  IDirect3DDevice9* m_device = nullptr;
  int32_t m_firstVertex = 0;
  int32_t m_count = 0;
  int32_t m_stride = 0;
  DWORD m_lastLockFlags = 0;
};
