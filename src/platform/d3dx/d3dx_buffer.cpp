/*
 * Keeps the bytes in a vector owned by a reference-counted object that starts at one reference,
 * held by the creator.
 */
#include "platform/d3dx/d3dx_buffer.h"

#include <atomic>
#include <new>
#include <vector>

namespace {

class Buffer : public ID3DXBuffer {
 public:
  explicit Buffer(DWORD size) : m_data(size) {}
  ULONG AddRef() override { return ++m_ref; }
  ULONG Release() override {
    // The count is copied because m_ref is gone once the object deletes itself.
    ULONG r = --m_ref;
    if (r == 0) delete this;
    return r;
  }
  // An empty vector's data() may be non-null, so zero size is mapped to null explicitly.
  void* GetBufferPointer() override { return m_data.empty() ? nullptr : m_data.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(m_data.size()); }

 private:
  std::vector<unsigned char> m_data;
  std::atomic<ULONG> m_ref{1};
};

}  // namespace

HRESULT D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer) {
  if (!ppBuffer) return D3DERR_INVALIDCALL;
  *ppBuffer = new (std::nothrow) Buffer(NumBytes);
  return *ppBuffer ? D3D_OK : E_OUTOFMEMORY;
}
