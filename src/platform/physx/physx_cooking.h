// Mesh cooking of the physics layer: triangle and convex meshes turned into
// a byte stream that NxPhysicsSDK::createTriangleMesh / createConvexMesh
// read back. The stream interface is the engine's to implement (memory
// buffers, files).
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/physx/physx_math.h"

class NxUserAllocator;
class NxUserOutputStream;
struct NxTriangleMeshDesc;
struct NxConvexMeshDesc;

// A byte stream. Reads past the end must not crash; the layer checks each
// value it reads and rejects streams that are too short or inconsistent.
class NxStream {
 public:
  virtual NxU8 readByte() const = 0;
  virtual NxU16 readWord() const = 0;
  virtual NxU32 readDword() const = 0;
  virtual NxF32 readFloat() const = 0;
  virtual NxF64 readDouble() const = 0;
  virtual void readBuffer(void* buffer, NxU32 size) const = 0;
  virtual NxStream& storeByte(NxU8 b) = 0;
  virtual NxStream& storeWord(NxU16 w) = 0;
  virtual NxStream& storeDword(NxU32 d) = 0;
  virtual NxStream& storeFloat(NxF32 f) = 0;
  virtual NxStream& storeDouble(NxF64 f) = 0;
  virtual NxStream& storeBuffer(const void* buffer, NxU32 size) = 0;
  virtual ~NxStream() = default;
};

// A stream over a byte buffer in memory: stores append, reads advance
// through the bytes and give zeros past the end.
class NxMemoryStream : public NxStream {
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

// Opens and closes the cooking library (counted). Cooking calls made while
// it is closed fail.
bool NxInitCooking(NxUserAllocator* allocator = nullptr, NxUserOutputStream* outputStream = nullptr);
void NxCloseCooking();

// Writes the cooked mesh into stream. False, with a message on the output
// stream given to NxInitCooking and nothing written, for an invalid
// descriptor: no points or triangles, short strides, an index out of
// range, a non-finite point, or (convex) fewer than four non-coplanar
// points or more than 256 hull points.
bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, NxStream& stream);
bool NxCookConvexMesh(const NxConvexMeshDesc& desc, NxStream& stream);
