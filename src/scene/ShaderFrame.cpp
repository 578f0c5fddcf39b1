#include "scene/ShaderFrame.h"
#include "core/TestMode.h"
#include "platform/win32/process.h"

#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include "base/log/LogMgr.h"
#include "physics/level/LevelVolumes.h"
#include "core/Config.h"
#include "core/Console.h"
#include "device/ConsoleDraw.h"
#include "core/ConsoleVars.h"
#include "core/Input.h"
#include "core/DeviceSetup.h"
#include "core/ActionKeys.h"
#include "core/LoopState.h"
#include "platform/win32/process.h"
#include "effects/PersonWoundDecals.h"
#include "scene/DeferredPasses.h"
#include "device/DeviceObjects.h"
#include "scene/FixedCamera.h"
#include "scene/FixedFrame.h"
#include "device/FrameClock.h"
#include "scene/FinishFrame.h"
#include "scene/FrameHooks.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"
#include "scene/SceneSetup.h"
#include "device/ScreenDraw.h"
#include "device/TextureTables.h"
#include "device/video/Video.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"
#include "world/TriggerActions.h"
#include "effects/VisualEffects.h"
#include "scene/FinalComposite.h"
#include "device/video/VideoTexture.h"

uint32_t SkyTint = 0xFFFFFFFFu;
D3DXVECTOR3 ScreenCentreRay[2] = {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1)};

namespace {
uint32_t DefaultClock() { return timeGetTime(); }
}  // namespace

uint32_t (*ShaderFrameClock)() = DefaultClock;

float ShaderFrameFarPlane(float extent, int32_t viewDistance, float zclip, bool fogDefault, float fogEnd) {
  float far = extent;
  if (far > 30000.0f)
    far = 30000.0f;
  else if (far < 10000.0f && 2.0f * far > 10000.0f)
    far = 10000.0f;
  if (viewDistance == 2)
    far *= 0.5f;
  else if (viewDistance == 1)
    far *= 2.0f / 3.0f;
  if (far < 5000.0f) far = 5000.0f;
  if (zclip != 0.0f) far = zclip;
  if (fogDefault && fogEnd != -1.0f && far > fogEnd) far = fogEnd + 1000.0f;
  return far;
}

namespace {

// Releases the default-pool objects, resets the device with the stored
// presentation parameters and makes them again. The reset's result.
HRESULT ResetDevice(IDirect3DDevice9* d) {
  ReleaseDynamicLightBuffers();
  const HRESULT hr = d->Reset(&PresentParams);
  if (FAILED(hr)) {
    ENGINE_LOG(3, "Reset Error :%x", static_cast<unsigned>(hr));
    return hr;
  }
  CreateDynamicLightBuffers();
  return hr;
}

void Clear(IDirect3DDevice9* d) {
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (StencilBits > 0 ? D3DCLEAR_STENCIL : 0), 0xFF000000u,
           1.0f, 0);
}

// 6. The camera, the far plane and the world pass of the main level map.
void DrawWorldPath(IDirect3DDevice9* d) {
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  // The camera as the player left it: view direction, up vector and view.
  UpdateFixedCamera(d);
  const D3DXVECTOR3 eye(CameraState.eye), target(CameraState.target);
  D3DXVECTOR3 direction = target - eye;
  D3DXVec3Normalize(&direction, &direction);
  const uint32_t alpha = static_cast<uint32_t>(255.0f * (0.15f + 0.5f * (1.0f - std::fabs(direction.y))));
  SkyTint = (alpha << 24) | (cv::rain != 0 ? 0xC0C0C0u : 0xFFFFFFu);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  d->SetTransform(D3DTS_WORLD, &identity);
  d->BeginScene();
  FinishFixedCamera(d);
  const LevelMap& level = LevelMaps[0];
  const float dx = level.boundsMax.x - level.boundsMin.x, dz = level.boundsMax.z - level.boundsMin.z;
  cv::zfar = ShaderFrameFarPlane(std::sqrt(dx * dx + dz * dz), DrawDistance, cv::ZClip, cv::fog_def != 0,
                                 cv::fog_end);
  ScreenCentreRay[0] = D3DXVECTOR3(CameraState.eye);
  ScreenCentreRay[1] = D3DXVECTOR3(AimRayDirection);
  d->SetTransform(D3DTS_WORLD, &identity);
  WorldCullMode = D3DCULL_CW;
  MainPassFlag = 1;
  SetWorldPassConstants();
  RenderWorld(LevelMaps[0]);
  d->SetTransform(D3DTS_VIEW, &FrameViewMatrix);
  UpdateAnimatedLevelObjects();
  UpdateTriggerTimers();
  ApplyVolumesToNakModels();
  UpdateLightEffects(LevelMaps[0]);
}

// 10. The states of the 2D layer.
void Set2DStates(IDirect3DDevice9* d) {
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  d->SetRenderState(D3DRS_FILLMODE, cv::wire ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
  ApplyTextureFiltering();
  d->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  // Screen images modulate their texture by their colour.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

// 13. The menu cursor or the crosshair.
void DrawCursorLayer(IDirect3DDevice9* d) {
  ApplyTextureFiltering();
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  DrawFrameCursor(d, false);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int RenderFrame() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return 0;

  // 1.
  if (ZoomFov == 0.0f && ScreenHeight > 0.0f) cv::aspect = ScreenWidth / ScreenHeight;

  // 2. Device checks.
  HRESULT hr = d->TestCooperativeLevel();
  if (hr == D3DERR_DEVICELOST) return 0;
  if (hr == D3DERR_DEVICENOTRESET) return ResetDevice(d);
  if (FAILED(hr)) return hr;

  // 3. The scene goes to the scene target when there is one; the back buffer
  // is kept for the composite.
  IDirect3DSurface9* backBuffer = nullptr;
  IDirect3DSurface9* sceneSurface = nullptr;
  if (SceneTarget && SUCCEEDED(SceneTarget->GetSurfaceLevel(0, &sceneSurface))) {
    d->GetRenderTarget(0, &backBuffer);
    if (MainDepthStencilSurface) d->SetDepthStencilSurface(MainDepthStencilSurface);
    d->SetRenderTarget(0, sceneSurface);
    // The deferred mode's world pass fills the G-buffer beside it.
    BeginDeferredWorldPass();
  }
  Clear(d);

  // 4.
  const bool inPlay = MenuState.load() == 0;
  if (inPlay)
    if (auto update = GetFrameHooks().updateActiveItemMode) update();
  FrameStatistics = FrameStatisticsRecord{};
  ReadFrameMouse();

  // 5-6. The world, or a plain clear.
  const uint8_t mapScreenState = FrameMapScreenState();
  const bool world = mapScreenState == 0 && inPlay && PageScreen == 0 && !VideoPlaying.load();
  if (world) {
    DrawWorldPath(d);
    if (auto draw = GetFrameHooks().drawGame) draw(GetClampedFrameTime());
  } else {
    if (mapScreenState != 0 || VideoPlaying.load()) Clear(d);
    d->BeginScene();
  }

  // 7-8. Back to the back buffer; the composite brings the scene over.
  if (sceneSurface) {
    EndDeferredWorldPass(world ? sceneSurface : nullptr);
    if (backBuffer) d->SetRenderTarget(0, backBuffer);
    if (MainDepthStencilSurface) d->SetDepthStencilSurface(MainDepthStencilSurface);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    DrawFinalComposite();
    DrawPersonWoundDecals();
  }
  SafeRelease(sceneSurface);
  SafeRelease(backBuffer);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);

  // 9. Video.
  ResetVideoTextureFlags();
  if (VideoPlaying.load()) DrawVideoFrame();

  // 10-13. The 2D layer: interface, console and cursor.
  Set2DStates(d);
  if (auto draw = GetFrameHooks().drawInterfaceLayer) draw();
  Console::Draw();
  DrawCursorLayer(d);

  // 14-17. States, texture scrolling, statistics and overlays.
  RestoreStatesAndWaves();
  UpdateOverlayStatistics();
  DrawFrameOverlays();

  // 18-19. (The world pass already waited for the game step.)
  d->EndScene();
  hr = d->Present(nullptr, nullptr, nullptr, nullptr);
  if (hr == D3DERR_DEVICELOST) {
    hr = d->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST) return 0;
    if (hr == D3DERR_DEVICENOTRESET) return ResetDevice(d);
    if (FAILED(hr)) return hr;
  }

  // 20.
  ResetVideoTextureFlags();

  // 21-24. Game clock, benchmark start, movie frame, frame time.
  AdvanceClocksAndMeasure(ShaderFrameClock());

  // 25. Automatic save.
  if (auto autosave = GetFrameHooks().checkAutosave) autosave();

  // 26. Captures.
  if (!ConsoleOpen.load() && !VideoPlaying.load()) RunCaptureRequests();

  // 27-28. Loads.
  if (!ConsoleOpen.load())
    if (auto loads = GetFrameHooks().runLoads) loads();
  return 0;
}

// The keyboard half of the input poll: the key state the camera and the
// action keys read. A failed read leaves the state as it was. The relative
// mouse motion is read once a frame by the frame itself (ReadFrameMouse), so
// the poll leaves the mouse alone and the action keys take its latest read.
void PollKeyboardAndMouse() {
  BYTE state[256];
  if (FAILED(ReadKeyboardState(state))) return;
  if (TestModeOn())
    for (int k = 0; k < 256; ++k)
      if ((state[k] & 0x80) != (KeyboardState[k] & 0x80))
        TestRow("key %d %s at frame %lld", k, (state[k] & 0x80) ? "down" : "up",
                static_cast<long long>(TestClockFrames()));
  std::memcpy(KeyboardState, state, sizeof KeyboardState);
  UpdateActionKeys();
  UpdateMouseClickFlags();
}
