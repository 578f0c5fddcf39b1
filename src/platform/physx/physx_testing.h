// Test hooks of the physics layer.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/physx/physx.h"

namespace physx_testing {

// A byte buffer stream for cooking in tests and benchmarks: reads past the
// end give zeros.
class MemoryStream : public NxStream {
 public:
  std::vector<NxU8> bytes;
  mutable size_t pos = 0;

  NxU8 readByte() const override { NxU8 v = 0; readBuffer(&v, 1); return v; }
  NxU16 readWord() const override { NxU16 v = 0; readBuffer(&v, 2); return v; }
  NxU32 readDword() const override { NxU32 v = 0; readBuffer(&v, 4); return v; }
  NxF32 readFloat() const override { NxF32 v = 0; readBuffer(&v, 4); return v; }
  NxF64 readDouble() const override { NxF64 v = 0; readBuffer(&v, 8); return v; }
  void readBuffer(void* out, NxU32 size) const override {
    std::memset(out, 0, size);
    size_t n = pos < bytes.size() ? std::min<size_t>(size, bytes.size() - pos) : 0;
    if (n) std::memcpy(out, bytes.data() + pos, n);
    pos += size;
  }
  NxStream& storeByte(NxU8 v) override { return storeBuffer(&v, 1); }
  NxStream& storeWord(NxU16 v) override { return storeBuffer(&v, 2); }
  NxStream& storeDword(NxU32 v) override { return storeBuffer(&v, 4); }
  NxStream& storeFloat(NxF32 v) override { return storeBuffer(&v, 4); }
  NxStream& storeDouble(NxF64 v) override { return storeBuffer(&v, 8); }
  NxStream& storeBuffer(const void* p, NxU32 size) override {
    const NxU8* b = static_cast<const NxU8*>(p);
    bytes.insert(bytes.end(), b, b + size);
    return *this;
  }
};

// SDK objects alive (0 or 1), scenes, meshes and skeletons not released.
int LiveSdkCount();
int LiveSceneCount();
int LiveMeshCount();

}  // namespace physx_testing
