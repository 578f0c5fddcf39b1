// Shared helpers of the level map tests: reading written maps from memory,
// a slot reset, and the null Direct3D device.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapWriter.h"
#include "core/ConsoleVars.h"
#include "core/ResourceManager.h"
#include "core/WinMain.h"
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
    SafeRelease(device);
    SafeRelease(d3d);
    MapSlotKind = 0;
    cv::deffered = 0;
  }
  // A device of the null backend; MapLoadDevice points at it.
  void UseNullDevice() {
    setenv("ENGINE_RENDERER", "null", 1);
    d3d9::SetNullAdapter(d3d9::DefaultNullAdapter());
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = reinterpret_cast<HWND>(0x1234);
    pp.Windowed = TRUE;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp, &device),
              D3D_OK);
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
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
};
