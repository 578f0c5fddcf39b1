// Shared helpers of the level map tests: reading written maps from memory,
// a slot reset, and the null Direct3D device.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapWriter.h"
#include "core/ConsoleVars.h"
#include "base/files/ResourceManager.h"
#include "core/ProgramModes.h"
#include "NullTestDevice.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "world/LevelMapFile.h"
#include "world/MapRenderSetup.h"

// Reads the bytes as a map file into the slot.
inline bool ReadMapBytes(LevelMap& map, const std::vector<uint8_t>& bytes, uint8_t mode = kMapLoadLevel) {
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/test.map");
  bool ok = ReadMapFile(map, *file, mode);
  ResourceManager::Close(file);
  return ok;
}

// Puts the switches the reader depends on to a known state for each test.
class MapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MapSlotKind = 0;
    MapCompileMode = 0;
    MapBatchMode = 0;
    cv::deffered = 0;
    cv::useao = 0;
    LightMapQuality = 0;
    ShaderPathEnabled = 1;
    MapLightingStreamWidth = 7;
    MapLoadDevice = nullptr;
  }
  void TearDown() override {
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    MapLoadDevice = nullptr;
    null.Close();
    MapSlotKind = 0;
    cv::deffered = 0;
  }
  // A device of the null backend; MapLoadDevice points at it.
  void UseNullDevice() {
    ASSERT_EQ(null.Open(NullTestDevice::Params(640, 480, false),
                        D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED),
              D3D_OK);
    device = null.device;
    MapLoadDevice = device;
  }
  template <class Buffer>
  static std::vector<uint8_t> Contents(Buffer* b) {
    std::vector<uint8_t> out;
    if (!b) return out;
    void* data = nullptr;
    if (FAILED(b->Lock(0, 0, &data, D3DLOCK_READONLY))) return out;
    typename std::conditional<std::is_same<Buffer, IDirect3DIndexBuffer9>::value, D3DINDEXBUFFER_DESC,
                              D3DVERTEXBUFFER_DESC>::type desc{};
    b->GetDesc(&desc);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.assign(p, p + desc.Size);
    b->Unlock();
    return out;
  }
  static UINT Size(IDirect3DVertexBuffer9* b) {
    D3DVERTEXBUFFER_DESC d{};
    if (b) b->GetDesc(&d);
    return d.Size;
  }
  static UINT Size(IDirect3DIndexBuffer9* b) {
    D3DINDEXBUFFER_DESC d{};
    if (b) b->GetDesc(&d);
    return d.Size;
  }

  LevelMap& Main() { return LevelMaps[0]; }
  NullTestDevice null;
  IDirect3DDevice9* device = nullptr;  // null.device
};
