// The offscreen gl test device as the engine's own render device, for tests
// that draw whole frames: the engine's presentation parameters, its device
// and the screen size are set to the test device's.
//
//   FrameTestDevice gl;
//   if (!gl.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
//   ASSERT_NE(gl.device, nullptr);
//   ... RenderFrameFixed(), gl.Pixel(...) ...
//   gl.Close();
#pragma once

#include "EngineDevice.h"
#include "GlTestDevice.h"
#include "core/ConsoleVars.h"
#include "game/Interface.h"
#include "game/Weapons.h"
#include "game/InterfaceFrame.h"
#include "game/save/SaveSlots.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "app/ServiceBindings.h"
#include "device/CameraState.h"

class FrameTestDevice : public GlTestDevice {
 public:
  ~FrameTestDevice() { Close(); }

  // GlTestDevice::Open with a depth buffer; a device that was made becomes
  // the engine's (SetEngineDevice).
  bool Open(UINT width, UINT height, DWORD behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING) {
    if (!GlTestDevice::Open(width, height, true, behaviour)) return false;
    if (!device) return true;
    // The release and restore of the default-pool objects, as in the game.
    BindCoreServices();
    SetEngineDevice(device, params);
    return true;
  }

  // Clears RenderDevice.device, then releases as GlTestDevice::Close.
  void Close() {
    if (device && RenderDevice.device == device) RenderDevice.device = nullptr;
    GlTestDevice::Close();
  }
};

// The states of a plain fixed-function frame: in play, no deferred shading,
// no post-processing, no map screen, a 4:3 view of 60 degrees.
inline void PlainFixedFrameStates() {
  cv::deffered = 0;
  MenuState = 0;
  ScenePostprocessing = 0;
  MapScreenState = 0;
  cv::wide = 0;
  cv::fov = 60.0f;
}

// Points the engine's camera from `eye` at `target` (three floats each).
inline void AimCamera(const float* eye, const float* target) {
  for (int i = 0; i < 3; ++i) {
    CameraState.eye[i] = eye[i];
    CameraState.target[i] = target[i];
  }
}
