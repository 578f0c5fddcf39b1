// Shared set-up of the visibility tests: a camera, a loaded-map flag, the
// portal table and the switches the tests read, restored after each test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "base/files/ResourceManager.h"
#include "core/ProgramModes.h"
#include "base/winapi/d3dx_math.h"
#include "scene/visibility/MapCells.h"
#include "device/ViewFrustum.h"
#include "scene/visibility/Visibility.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "world/LevelMapFile.h"
#include "world/MapRenderSetup.h"
#include "../support/MapWriter.h"

// Reads the written map into the main slot and sets it up for drawing on
// MapLoadDevice (the null device of the test), loaded, cell lists sized.
inline LevelMap& LoadMainMap(const mapwriter::Map& m) {
  MapSlotKind = 0;
  MapCompileMode = 0;
  MapBatchMode = 0;
  ShaderPathEnabled = 1;
  MapLightingStreamWidth = 7;
  const std::vector<uint8_t> bytes = mapwriter::WriteMap(m);
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/test.map");
  EXPECT_TRUE(ReadMapFile(LevelMaps[0], *file, kMapLoadLevel));
  ResourceManager::Close(file);
  MapRenderSetup(LevelMaps[0], MapLoadDevice);
  LevelMaps[0].loaded = 1;
  ClearCellLists();
  return LevelMaps[0];
}

class VisibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {cv::portals, cv::fov, cv::aspect, cv::znear, cv::zfar, ScreenWidth, ScreenHeight, MainPassFlag,
              VisibilityMode, LevelMaps[0].loaded};
    cv::portals = 1;
    cv::fov = 90.0f;
    cv::aspect = 1.0f;
    cv::znear = 1.0f;
    cv::zfar = 10000.0f;
    ScreenWidth = 1024.0f;
    ScreenHeight = 768.0f;
    MainPassFlag = 1;
    VisibilityMode = 0;
    ZoomFov = 0.0f;
    CaptureCameraActive = 0;
  }
  void TearDown() override {
    cv::portals = saved_.portals;
    cv::fov = saved_.fov;
    cv::aspect = saved_.aspect;
    cv::znear = saved_.znear;
    cv::zfar = saved_.zfar;
    ScreenWidth = saved_.width;
    ScreenHeight = saved_.height;
    MainPassFlag = saved_.mainPass;
    VisibilityMode = saved_.mode;
    LevelMaps[0].loaded = saved_.loaded;
    MapPortals.clear();
    MapPortalCount = 0;
    VisibilityPlanes.clear();
    CameraPortalList.clear();
    PortalFrameCount = CameraPortalCount = 0;
  }

  // The camera at eye looking at target; the view goes to the frame.
  static void Look(const D3DXVECTOR3& eye, const D3DXVECTOR3& target) {
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXMatrixLookAtLH(&FrameViewMatrix, &eye, &target, &up);
    for (int i = 0; i < 3; ++i) {
      CameraState.eye[i] = eye[i];
      CameraState.target[i] = target[i];
    }
  }

  // A portal (disabled / light portal as given) from four corners.
  static MapPortal Portal(const float c[4][3], uint8_t disabled = 0, uint8_t light = 0) {
    MapPortal p{};
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) p.corners[i][k] = c[i][k];
    D3DXPLANE plane;
    const D3DXVECTOR3 a(c[0]), b(c[1]), d(c[2]);
    D3DXPlaneFromPoints(&plane, &a, &b, &d);
    p.plane[0] = plane.a;
    p.plane[1] = plane.b;
    p.plane[2] = plane.c;
    p.plane[3] = plane.d;
    for (int k = 0; k < 3; ++k) p.centre[k] = 0.25f * (c[0][k] + c[1][k] + c[2][k] + c[3][k]);
    p.excluded = disabled;
    p.kind = light;
    return p;
  }

  // A loaded main map with these portals (no geometry).
  static void UsePortals(const std::vector<MapPortal>& portals) {
    LevelMaps[0].loaded = 1;
    MapPortals = portals;
    MapPortalCount = uint32_t(portals.size());
  }

 private:
  struct Saved {
    uint8_t portals;
    float fov, aspect, znear, zfar, width, height;
    uint8_t mainPass, mode, loaded;
  } saved_{};
};
