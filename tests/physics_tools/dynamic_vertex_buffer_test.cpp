// The debug drawing's ring vertex buffer: block placement by stride, the
// wrap to the front with a discarding lock, refused requests, and release
// and re-creation around a device reset.
#include <gtest/gtest.h>

#include <cstring>

#include "NullTestDevice.h"
#include "physics/bodies/DynamicVertexBuffer.h"

namespace {

// Runs the ring buffer against a null device. The buffer's memory belongs to that device, so the
// buffer is released before the device closes, even when a test stops with a block still open.
class DynamicVertexBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(null_.Open(NullTestDevice::Params(64, 64)), D3D_OK); }
  void TearDown() override {
    buffer_.Release();
    null_.Close();
  }

  // Declared before the buffer so that it is destroyed after it.
  NullTestDevice null_;
  DynamicVertexBuffer buffer_;
};

TEST_F(DynamicVertexBufferTest, TheDebugBufferIsThirtyTwoMebibytesDynamicWriteOnlyInTheDefaultPool) {
  // Drops whatever was recorded while the device was opened, so the list below holds the buffer's
  // own creation alone.
  d3d9::ClearDeviceRecord(null_.device);
  ASSERT_EQ(buffer_.Create(DynamicVertexBuffer::kDebugDrawSize, null_.device), D3D_OK);
  EXPECT_EQ(buffer_.Capacity(), 0x2000000);
  EXPECT_EQ(buffer_.Offset(), 0);
  const auto& creates = d3d9::DeviceRecord(null_.device).creates;
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].type, D3DRTYPE_VERTEXBUFFER);
  EXPECT_EQ(creates[0].length, 0x2000000u);
  // Direct3D 9 accepts the discard and no-overwrite lock flags only on dynamic buffers, and
  // dynamic buffers cannot live in the managed pool. A default-pool buffer must be released before
  // a device reset.
  EXPECT_EQ(creates[0].usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
  EXPECT_EQ(creates[0].fvfOrFormat, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
  EXPECT_EQ(creates[0].pool, D3DPOOL_DEFAULT);
}

// A block starts at the current offset rounded up to a multiple of its stride. If it would end
// past the capacity, it starts at byte 0 with a discarding lock instead.
TEST_F(DynamicVertexBufferTest, BlocksFollowEachOtherByWholeVerticesAndWrapWithADiscardingLock) {
  ASSERT_EQ(buffer_.Create(1024, null_.device), D3D_OK);
  // The rows run in order on one buffer, each starting from the offset the previous one left. With
  // stride 32, offset 16 rounds up to byte 32, vertex 1, and ten vertices end at 352. Sixty
  // vertices of 16 bytes would then end at 1312, past 1024, so they wrap. The row -16 x -4 has a
  // positive product of 64, so the signs must be checked before multiplying.
  const struct {
    int32_t stride, count;
    bool granted;
    int32_t first;          // first vertex answered by Unlock
    DWORD flags;
    int32_t offsetAfter;    // bytes
  } steps[] = {
      {20, 5, true, 0, D3DLOCK_NOOVERWRITE, 100},
      {16, 3, true, 7, D3DLOCK_NOOVERWRITE, 160},     // 100 rounds up to vertex 7, byte 112
      {16, 54, true, 10, D3DLOCK_NOOVERWRITE, 1024},  // ends exactly at the end
      {16, 1, true, 0, D3DLOCK_DISCARD, 16},          // nothing left: back to the front
      {32, 10, true, 1, D3DLOCK_NOOVERWRITE, 352},
      {16, 60, true, 0, D3DLOCK_DISCARD, 960},        // 960 bytes do not fit after 352
      {16, 65, false, 0, 0, 960},                     // larger than the whole buffer
      {0, 5, false, 0, 0, 960},
      {16, 0, false, 0, 0, 960},
      {-16, -4, false, 0, 0, 960},
      {0x10000, 0x10000, false, 0, 0, 960},           // 4 GiB: refused, not wrapped around
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.stride << " x " << s.count);
    void* data = buffer_.Lock(s.stride, s.count);
    ASSERT_EQ(data != nullptr, s.granted);
    if (s.granted) {
      std::memset(data, 0x5a, size_t(s.stride) * size_t(s.count));
      EXPECT_EQ(buffer_.LastLockFlags(), s.flags);
      // Unlock answers a vertex index, not a byte offset. The stream is bound at offset 0, so a
      // draw call can use the index directly as its start vertex.
      EXPECT_EQ(buffer_.Unlock(), s.first);
      IDirect3DVertexBuffer9* bound = nullptr;
      // Starts at 1 so that the zero expected below must have been written by the device.
      UINT offset = 1, stride = 0;
      ASSERT_EQ(null_.device->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
      EXPECT_EQ(bound, buffer_.Buffer());
      EXPECT_EQ(offset, 0u);
      EXPECT_EQ(stride, UINT(s.stride));
      // GetStreamSource adds a reference, which has to be given back or the buffer would outlive
      // its release.
      if (bound) bound->Release();
    }
    // Checked for refused requests too: they leave no open block and do not move the offset.
    EXPECT_FALSE(buffer_.Locked());
    EXPECT_EQ(buffer_.Offset(), s.offsetAfter);
  }
}

TEST_F(DynamicVertexBufferTest, LockingAnOpenBlockAndUnlockingNoneAreRefusedWithDebugTexts) {
  ASSERT_EQ(buffer_.Create(1024, null_.device), D3D_OK);
  testing::internal::CaptureStderr();
  // The failure value is -1 because 0 is a valid first vertex.
  EXPECT_EQ(buffer_.Unlock(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "DynamicVertexBuffer::Unlock() - Vertex buffer has not been locked.");
  ASSERT_NE(buffer_.Lock(16, 4), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(buffer_.Lock(16, 4), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Attempt to lock dynamic vertex buffer ignored, buffer was already locked.\n");
  EXPECT_EQ(buffer_.Stride(), 16);  // the open block is unchanged
  EXPECT_EQ(buffer_.Unlock(), 0);
  EXPECT_EQ(buffer_.Offset(), 64);
}

TEST_F(DynamicVertexBufferTest, ReleaseFreesTheDeviceBufferAndCreateBringsItBackAtTheFront) {
  // Counts are compared with this baseline, since the device may hold resources of its own.
  const int before = d3d9::LiveResourceCount(null_.device);
  ASSERT_EQ(buffer_.Create(4096, null_.device), D3D_OK);
  EXPECT_EQ(d3d9::LiveResourceCount(null_.device), before + 1);
  ASSERT_NE(buffer_.Lock(16, 10), nullptr);
  buffer_.Release();  // device loss in the middle of a block
  EXPECT_EQ(buffer_.Buffer(), nullptr);
  EXPECT_FALSE(buffer_.Locked());
  EXPECT_EQ(buffer_.Offset(), 0);
  EXPECT_EQ(buffer_.Lock(16, 10), nullptr);
  // A stream binding keeps its own reference to a vertex buffer, so stream 0 is cleared before the
  // live resources are counted.
  null_.device->SetStreamSource(0, nullptr, 0, 0);
  EXPECT_EQ(d3d9::LiveResourceCount(null_.device), before);
  buffer_.Release();  // twice is harmless

  ASSERT_EQ(buffer_.Create(4096, null_.device), D3D_OK);
  ASSERT_NE(buffer_.Lock(16, 10), nullptr);
  EXPECT_EQ(buffer_.Unlock(), 0);
  EXPECT_EQ(buffer_.Offset(), 160);
}

TEST(DynamicVertexBuffer, AFailedCreationLeavesNoCapacityAndEveryLockFails) {
  DynamicVertexBuffer buffer;
  // Without a device nothing is created, and the capacity stays 0 instead of the requested 1024.
  // The refused lock opens no block, so the unlock after it answers -1.
  EXPECT_NE(buffer.Create(1024, nullptr), D3D_OK);
  EXPECT_EQ(buffer.Capacity(), 0);
  EXPECT_EQ(buffer.Lock(16, 1), nullptr);
  EXPECT_EQ(buffer.Unlock(), -1);
}

}  // namespace
