/*
 * Creates, fills and releases the vertex buffers and render targets that the frame's passes share,
 * and copies the finished frame for the menu background. The resources live in the default pool,
 * which Direct3D 9 requires to be released before a device reset and made again afterwards, so
 * creation and release work as a pair over the same global slots. Creation empties old slots
 * first, sizes the post-processing targets from the screen, and fills the quad streams last.
 * Clearing or filling a texture goes through one helper that swaps the render target and restores
 * it.
 */
#include "device/surfaces/RenderSurfaces.h"

#include <cstring>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "platform/d3dx/d3dx_tex.h"
#include "platform/win32/window.h"
#include "device/DeviceObjects.h"
#include "device/FixedGlow.h"
#include "device/RenderDevice.h"
#include "device/surfaces/SurfacesEffects.h"
#include "device/surfaces/SurfacesShaderSlots.h"
#include "device/surfaces/SurfacesShadows.h"

IDirect3DVertexBuffer9* PostQuadBuffer = nullptr;
IDirect3DVertexBuffer9* ScreenQuadBuffer = nullptr;
IDirect3DVertexBuffer9* MapModelVertexBuffer = nullptr;
IDirect3DVertexBuffer9* EmitterVertexBuffer = nullptr;
IDirect3DVertexBuffer9* QuadUvStream = nullptr;
IDirect3DVertexBuffer9* EffectPositionBuffer = nullptr;
IDirect3DVertexBuffer9* EffectVertexBuffer = nullptr;
IDirect3DVertexBuffer9* InsetQuadUvStream = nullptr;
IDirect3DVertexBuffer9* MirrorQuadBuffer = nullptr;
IDirect3DVertexBuffer9* CubeFaceBuffer = nullptr;
IDirect3DVertexBuffer9* FaceQuadBuffers[3] = {};

IDirect3DTexture9* AuxTargets[2] = {};
IDirect3DTexture9* ScreenCopyTexture = nullptr;
IDirect3DSurface9* ScreenCopySurface = nullptr;
IDirect3DTexture9* SceneScaledTarget = nullptr;
IDirect3DSurface9* SceneScaledSurface = nullptr;
IDirect3DTexture9* BrightPassTarget = nullptr;
IDirect3DSurface9* BrightPassSurface = nullptr;
IDirect3DTexture9* BloomSourceTarget = nullptr;
IDirect3DSurface9* BloomSourceSurface = nullptr;
IDirect3DTexture9* BloomTargets[3] = {};
IDirect3DTexture9* BrightBlurTarget = nullptr;
IDirect3DSurface9* BrightBlurSurface = nullptr;
IDirect3DTexture9* SceneTarget = nullptr;
IDirect3DTexture9* LuminanceTargets[3] = {};
IDirect3DSurface9* LuminanceSurfaces[3] = {};
IDirect3DTexture9* LuminanceChain[4] = {};
IDirect3DSurface9* LuminanceChainSurfaces[4] = {};
IDirect3DTexture9* DeferredBuffers[4] = {};

uint8_t ScreenSizedTargets = 1;
float CopyTexHeight = 0.0f;
// Both sizes stay 0 until ComputeCopyTexSize has run; CopyTexSizeOrScreen uses the screen size in
// the meantime, for each dimension separately.
float CopyTexWidth = 0.0f;

void CopyTexSizeOrScreen(float* width, float* height) {
  *width = CopyTexWidth > 0.0f ? CopyTexWidth : ScreenWidth;
  *height = CopyTexHeight > 0.0f ? CopyTexHeight : ScreenHeight;
}
int32_t GlowBaseWidth = 0;
int32_t GlowBaseHeight = 0;
// Largest u and v of the part of the copy texture that the screen covers; 1 when the texture has
// the screen's size.
float CopyUMax = 1.0f;
float CopyVMax = 1.0f;
// Changes during creation: R32F while the three 1x1 targets are made, then G16R16F for the chain,
// which is the value that remains.
D3DFORMAT LuminanceFormat = D3DFMT_R32F;

IDirect3DQuery9* RenderQuery = nullptr;

namespace {

// Mid-grey: each channel is 128/255, about 0.502. An R32F target keeps just the red one.
constexpr D3DCOLOR kLuminanceClear = 0x80808080u;

void ShowSurfaceWarning(const char* text) { MessageBoxA(nullptr, text, "Warning", MB_ICONERROR); }

// Releases what a slot holds, then creates a new buffer into it.
void CreateBuffer(IDirect3DDevice9* device, IDirect3DVertexBuffer9*& slot, UINT bytes, DWORD usage,
                  DWORD fvf) {
  SafeRelease(slot);
  device->CreateVertexBuffer(bytes, usage, fvf, D3DPOOL_DEFAULT, &slot, nullptr);
  ++DeviceObjectCount;
}

// A render-target texture of one level; with a surface slot, its level-0
// surface is kept there too.
void CreateTarget(IDirect3DDevice9* device, IDirect3DTexture9*& slot, UINT width, UINT height,
                  D3DFORMAT format, IDirect3DSurface9** surfaceSlot = nullptr) {
  // A surface taken from a texture keeps that texture alive, so the old surface has to go as well
  // before the video memory can be freed.
  if (surfaceSlot) SafeRelease(*surfaceSlot);
  SafeRelease(slot);
  device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &slot,
                        nullptr);
  ++DeviceObjectCount;
  // GetSurfaceLevel adds a reference that the slot then owns, so the surface needs its own release
  // besides the texture's.
  if (surfaceSlot && slot) slot->GetSurfaceLevel(0, surfaceSlot);
}

// Locks a whole buffer with the given flags; null when the lock fails.
void* LockWhole(IDirect3DVertexBuffer9* buffer, DWORD flags) {
  if (!buffer) return nullptr;
  void* data = nullptr;
  // Offset 0 with size 0 locks the entire buffer. The caller must unlock after a non-null result
  // and must not after null.
  if (FAILED(buffer->Lock(0, 0, &data, flags))) return nullptr;
  return data;
}

// Switches render target 0 to the texture's top surface with no depth
// buffer, runs the fill, and puts the previous target and depth surface back.
template <class Fill>
void WithTextureTarget(IDirect3DTexture9* texture, Fill fill) {
  IDirect3DDevice9* device = RenderDevice.device;
  // The texture is tested before the device, so a target that could not be created brings up a
  // blocking message box, after which the caller carries on.
  if (!texture) {
    ShowSurfaceWarning("Нет surface");
    return;
  }
  if (!device) return;
  IDirect3DSurface9* oldTarget = nullptr;
  IDirect3DSurface9* oldDepth = nullptr;
  // Both getters add a reference, which the two releases at the end give back.
  device->GetRenderTarget(0, &oldTarget);
  device->GetDepthStencilSurface(&oldDepth);
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(texture->GetSurfaceLevel(0, &surface)) || !surface) {
    ShowSurfaceWarning("Нет lpDDSPrimary");
  } else {
    device->SetRenderTarget(0, surface);
    // Direct3D 9 does not allow a depth buffer smaller than the render target, and a 1024x1024
    // texture is larger than an 800x600 depth buffer. Detaching it also keeps the fill from
    // touching scene depth.
    device->SetDepthStencilSurface(nullptr);
    fill(device);
    surface->Release();
  }
  // Setting target 0 resets the viewport to the full target, so a caller that had a smaller
  // viewport must set it again afterwards.
  if (oldTarget) device->SetRenderTarget(0, oldTarget);
  // A null oldDepth is passed on purpose: it restores the state of having no depth buffer.
  device->SetDepthStencilSurface(oldDepth);
  SafeRelease(oldTarget);
  SafeRelease(oldDepth);
}

}  // namespace

// Writes 24 floats, six per vertex: position, two constants of 0.5, then u and v. Direct3D 9 puts
// pixel centres at whole coordinates, so the half-pixel shift makes texels land exactly on pixels:
// at 1024x768 the quad spans -0.5 to 1023.5 and -0.5 to 767.5. The vertices run around the outline
// from the bottom left, as a triangle fan needs.
void WriteScreenQuadVertices(float* v, float w, float h) {
  const float quad[4][6] = {
      {-0.5f, h - 0.5f, 0.5f, 0.5f, 0.0f, 1.0f},
      {-0.5f, -0.5f, 0.5f, 0.5f, 0.0f, 0.0f},
      {w - 0.5f, -0.5f, 0.5f, 0.5f, 1.0f, 0.0f},
      {w - 0.5f, h - 0.5f, 0.5f, 0.5f, 1.0f, 1.0f},
  };
  std::memcpy(v, quad, sizeof quad);
}

// Each quad takes 8 floats (32 bytes) in the order (0,0), (0,1), (1,0), (1,1), which suits a strip
// or two indexed triangles but not a fan. The buffer must hold quads * 32 bytes.
void WriteQuadUvStream(float* uv, int quads) {
  static const float corners[8] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f};
  for (int q = 0; q < quads; ++q) std::memcpy(uv + q * 8, corners, sizeof corners);
}

// The values are 1/128 and 127/128, so on a 128-texel texture the picture is cut by one texel at
// each edge. The corners start at the right and go left, so u runs opposite to the order in
// WriteQuadUvStream.
void WriteInsetQuadUvStream(float* uv, int quads) {
  static const float corners[8] = {0.9921875f, 0.0078125f, 0.0078125f, 0.0078125f,
                                   0.9921875f, 0.9921875f, 0.0078125f, 0.9921875f};
  for (int q = 0; q < quads; ++q) std::memcpy(uv + q * 8, corners, sizeof corners);
}

void ClearTextureTarget(IDirect3DTexture9* texture, D3DCOLOR colour) {
  WithTextureTarget(texture, [colour](IDirect3DDevice9* device) {
    // Just the colour is cleared, since the helper has detached the depth buffer.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
  });
}

// Draws a quad through a pixel shader, so the four floats reach a floating-point target unrounded,
// whereas the D3DCOLOR of ClearTextureTarget has 8 bits per channel.
void FillTextureTarget(IDirect3DTexture9* texture, const float colour[4]) {
  WithTextureTarget(texture, [colour](IDirect3DDevice9* device) {
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetPixelShader(SurfacesFillTexPixelShader());
    // Overwrites pixel shader constant register 0, so a later pass that relies on it must set it
    // again.
    device->SetPixelShaderConstantF(0, colour, 1);
    device->SetVertexShader(nullptr);
    DrawFullScreenQuad(0.0f, 0.0f, 1.0f, 1.0f);
    device->SetPixelShader(nullptr);
    // Fixed values are put back, not the ones found on entry, and culling stays off. Callers must
    // not expect their own depth, cull or shader state to survive.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  });
}

namespace {

// The post-processing texture slots (scene copies and glow steps), emptied.
void ReleasePostTextureSlots() {
  // Each surface goes together with its texture, because either reference alone would keep the
  // memory in use and make a device reset fail.
  SafeRelease(ScreenCopySurface);
  SafeRelease(ScreenCopyTexture);
  SafeRelease(SceneScaledSurface);
  SafeRelease(SceneScaledTarget);
  SafeRelease(BrightPassSurface);
  SafeRelease(BrightPassTarget);
  SafeRelease(BloomSourceSurface);
  SafeRelease(BloomSourceTarget);
  SafeRelease(BloomTargets[0]);
  SafeRelease(BloomTargets[1]);
  SafeRelease(BloomTargets[2]);
  SafeRelease(BrightBlurSurface);
  SafeRelease(BrightBlurTarget);
  SafeRelease(SceneTarget);
}

}  // namespace

void ComputeCopyTexSize() {
  if (ScreenSizedTargets) {
    CopyTexWidth = ScreenWidth;
    CopyTexHeight = ScreenHeight;
  } else {
    // A 1280x720 screen gets a 2048x2048 texture, so CopyUMax is 1280/2048 = 0.625 and CopyVMax is
    // 720/2048, about 0.352. A width of exactly 1024 still fits the smaller square.
    const float side = ScreenWidth <= 1024.0f ? 1024.0f : 2048.0f;
    CopyTexWidth = side;
    CopyTexHeight = side;
  }
  CopyUMax = ScreenWidth / CopyTexWidth;
  CopyVMax = ScreenHeight / CopyTexHeight;
}

// Can be run again without a release first, because each slot is emptied before it is refilled.
// Without a device it changes nothing.
void CreateMainObjects() {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return;
  const DWORD usage = static_cast<DWORD>(VertexBufferUsage);

  // 1. The post-processing texture slots start empty (a slot still holding a
  // target from an earlier run is released, never overwritten).
  ReleasePostTextureSlots();
  SafeRelease(AuxTargets[0]);
  SafeRelease(AuxTargets[1]);

  // 2. The post quad and the screen quad with its triangle fan.
  CreateBuffer(device, PostQuadBuffer, kPostQuadBufferBytes, usage, 0);
  CreateBuffer(device, ScreenQuadBuffer, kScreenQuadBufferBytes, D3DUSAGE_WRITEONLY, 0);
  // The buffer is not dynamic, so it is locked with flags 0; discard locks are valid on dynamic
  // buffers alone. The screen size is baked into the vertices, which is why a new resolution needs
  // this step again.
  if (void* data = LockWhole(ScreenQuadBuffer, 0)) {
    WriteScreenQuadVertices(static_cast<float*>(data), ScreenWidth, ScreenHeight);
    ScreenQuadBuffer->Unlock();
  }

  // 3. The shared buffers.
  CreateBuffer(device, MapModelVertexBuffer, kMapModelVertexBufferBytes, usage, 0);
  // The size is chosen from cv::hal_emt at this moment; changing the variable later does not
  // resize the existing buffer.
  CreateBuffer(device, EmitterVertexBuffer,
               cv::hal_emt ? kEmitterVertexBufferBytesHal : kEmitterVertexBufferBytes,
               D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0);
  CreateBuffer(device, QuadUvStream, kQuadUvStreamBytes, usage, 0);
  CreateBuffer(device, EffectPositionBuffer, kEffectPositionBufferBytes, usage, D3DFVF_XYZ);
  CreateBuffer(device, EffectVertexBuffer, kEffectVertexBufferBytes, usage, 0);
  CreateBuffer(device, InsetQuadUvStream, kInsetQuadUvStreamBytes, usage, 0);
  CreateBuffer(device, MirrorQuadBuffer, kMirrorQuadBufferBytes, usage, D3DFVF_XYZ | D3DFVF_DIFFUSE);
  CreateBuffer(device, CubeFaceBuffer, kCubeFaceBufferBytes, D3DUSAGE_WRITEONLY,
               D3DFVF_XYZ | D3DFVF_TEX1);
  for (IDirect3DVertexBuffer9*& face : FaceQuadBuffers)
    CreateBuffer(device, face, kFaceQuadBufferBytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX1);

  // 4. The auxiliary targets (not cleared).
  CreateTarget(device, AuxTargets[0], 128, 128, D3DFMT_A8R8G8B8);
  CreateTarget(device, AuxTargets[1], 128, 128, D3DFMT_A8R8G8B8);

  // 5. Post-processing.
  if (ScenePostprocessing) {
    // Must come before the sizes are read below, since it sets CopyTexWidth and CopyTexHeight from
    // the current screen.
    ComputeCopyTexSize();
    OffscreenFrame = 0;
    const UINT tw = static_cast<UINT>(CopyTexWidth);
    const UINT th = static_cast<UINT>(CopyTexHeight);

    if (NewRendererSwitch) {
      CreateGlowQuadBuffer(CopyTexWidth, CopyTexHeight);
      CreateTarget(device, ScreenCopyTexture, tw, th, D3DFMT_A8R8G8B8, &ScreenCopySurface);
      // A new default-pool texture has undefined contents, so a pass that samples it before
      // anything is drawn would show garbage.
      ClearTextureTarget(ScreenCopyTexture, 0);
      ShadowCasterBuffer::Create();
      if (GetDeviceObjectSteps().createShadowMaps) GetDeviceObjectSteps().createShadowMaps(device);
      // Rounding down to a multiple of 8 makes the divisions by 4 and 8 exact. At 1366x768 the
      // base is 1360x768, the quarter size 340x192 and the eighth size 170x96.
      GlowBaseWidth = static_cast<int32_t>(tw) & ~7;
      GlowBaseHeight = static_cast<int32_t>(th) & ~7;
      const UINT w4 = static_cast<UINT>(GlowBaseWidth / 4), h4 = static_cast<UINT>(GlowBaseHeight / 4);
      const UINT w8 = static_cast<UINT>(GlowBaseWidth / 8), h8 = static_cast<UINT>(GlowBaseHeight / 8);
      CreateTarget(device, SceneScaledTarget, w4, h4, D3DFMT_A8R8G8B8, &SceneScaledSurface);
      ClearTextureTarget(SceneScaledTarget, 0);
      // Some glow steps are two texels larger each way than the scaled image, here 342x194 for a
      // quarter size of 340x192. Code that computes texture coordinates must use the matching
      // size.
      CreateTarget(device, BrightPassTarget, w4 + 2, h4 + 2, D3DFMT_A8R8G8B8, &BrightPassSurface);
      ClearTextureTarget(BrightPassTarget, 0);
      CreateTarget(device, BloomSourceTarget, w8 + 2, h8 + 2, D3DFMT_A8R8G8B8, &BloomSourceSurface);
      ClearTextureTarget(BloomSourceTarget, 0);
      CreateTarget(device, BloomTargets[0], w8, h8, D3DFMT_A8R8G8B8);
      ClearTextureTarget(BloomTargets[0], 0);
      CreateTarget(device, BloomTargets[1], w8 + 2, h8 + 2, D3DFMT_A8R8G8B8);
      ClearTextureTarget(BloomTargets[1], 0);
      CreateTarget(device, BloomTargets[2], w8 + 2, h8 + 2, D3DFMT_A8R8G8B8);
      ClearTextureTarget(BloomTargets[2], 0);
      CreateTarget(device, BrightBlurTarget, w4 + 2, h4 + 2, D3DFMT_A8R8G8B8, &BrightBlurSurface);
      ClearTextureTarget(BrightBlurTarget, 0);
      // Keeps the full copy size and is not cleared here. CopyFrameToMenuBackground reads from it
      // whenever it exists.
      CreateTarget(device, SceneTarget, tw, th, D3DFMT_A8R8G8B8);
      RunDeviceObjectStep(GetDeviceObjectSteps().createDeferredBuffers);
    }

    // HDR luminance.
    if (HdrEffects != 0 && cv::hdr) {
      IDirect3D9* d3d = nullptr;
      D3DDISPLAYMODE mode{};
      device->GetDirect3D(&d3d);
      device->GetDisplayMode(0, &mode);
      // Asks whether the first adapter can render to R32F textures under the current display
      // format. If not, HdrEffects is set to 0, which also skips this block on later runs until
      // something sets it again.
      const bool r32f =
          d3d && SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_RENDERTARGET,
                                                  D3DRTYPE_TEXTURE, D3DFMT_R32F));
      // GetDirect3D added a reference that has to be given back here.
      SafeRelease(d3d);
      if (!r32f) {
        HdrEffects = 0;
      } else {
        LuminanceFormat = D3DFMT_R32F;
        for (int i = 0; i < 3; ++i) {
          // CreateTarget is called without a surface slot here, so it would not drop the old
          // surface, which would keep the previous texture alive.
          SafeRelease(LuminanceSurfaces[i]);
          CreateTarget(device, LuminanceTargets[i], 1, 1, LuminanceFormat);
        }
        // The first target decides whether HDR stays on; the other two are checked for null one by
        // one when their surfaces are fetched.
        if (!LuminanceTargets[0]) {
          HdrEffects = 0;
        } else {
          for (int i = 0; i < 3; ++i)
            if (LuminanceTargets[i]) LuminanceTargets[i]->GetSurfaceLevel(0, &LuminanceSurfaces[i]);
          for (IDirect3DTexture9* target : LuminanceTargets) ClearTextureTarget(target, kLuminanceClear);
          LuminanceFormat = D3DFMT_G16R16F;
          // Index 0 is the smallest level. Each side is four times the one before, so one texel
          // stands for a 4x4 block of the next larger level.
          static const UINT sides[4] = {1, 4, 16, 64};
          for (int i = 0; i < 4; ++i)
            CreateTarget(device, LuminanceChain[i], sides[i], sides[i], LuminanceFormat,
                         &LuminanceChainSurfaces[i]);
        }
      }
    }
  }

  // 6. The uv streams.
  if (void* data = LockWhole(InsetQuadUvStream, DefaultLockFlags)) {
    WriteInsetQuadUvStream(static_cast<float*>(data), kInsetQuadUvStreamQuads);
    InsetQuadUvStream->Unlock();
  }
  if (void* data = LockWhole(QuadUvStream, DefaultLockFlags)) {
    WriteQuadUvStream(static_cast<float*>(data), kQuadUvStreamQuads);
    QuadUvStream->Unlock();
  }

  // 7. The shadow code makes its shadow map again when it needs one.
  ReleaseShadowMap();
  // Forced to 0 on each run that has a device, whatever value was set before.
  cv::occlude = 0;
}

// Has to run before a device reset, as one default-pool resource left alive makes the reset fail.
// RenderQuery is not among the objects released here and needs ReleaseRenderQuery. Empty slots are
// accepted, since creation may have skipped whole groups.
void ReleaseMainObjects() {
  SafeRelease(PostQuadBuffer);
  SafeRelease(ScreenQuadBuffer);
  SafeRelease(MapModelVertexBuffer);
  SafeRelease(EmitterVertexBuffer);
  // Objects owned by other modules are released through the registered steps, here and further
  // down, because this code has no access to their slots.
  RunDeviceObjectStep(GetDeviceObjectSteps().releaseParticleObjects);
  SafeRelease(QuadUvStream);
  SafeRelease(EffectPositionBuffer);
  SafeRelease(EffectVertexBuffer);
  SafeRelease(InsetQuadUvStream);
  SafeRelease(MirrorQuadBuffer);
  SafeRelease(CubeFaceBuffer);
  for (IDirect3DVertexBuffer9*& face : FaceQuadBuffers) SafeRelease(face);
  // Made through CreateGlowQuadBuffer during creation, but released here with the other buffers.
  SafeRelease(GlowQuadBuffer);

  ReleasePostTextureSlots();
  RunDeviceObjectStep(GetDeviceObjectSteps().releaseDeferredBuffers);
  ReleaseFixedGlowTargets();
  RunDeviceObjectStep(GetDeviceObjectSteps().releaseShadowMaps);
  for (IDirect3DTexture9*& target : AuxTargets) SafeRelease(target);
  for (int i = 0; i < 3; ++i) {
    SafeRelease(LuminanceSurfaces[i]);
    SafeRelease(LuminanceTargets[i]);
  }
  for (int i = 0; i < 4; ++i) {
    SafeRelease(LuminanceChainSurfaces[i]);
    SafeRelease(LuminanceChain[i]);
  }
}

// Waits for the GPU only when the query was issued. The flush flag matters: without it the
// commands could stay in the driver's queue and the loop might never end. The DWORD has room for
// an event or occlusion result, not for larger query types.
void DrainAndReleaseQuery(IDirect3DQuery9*& query, bool issued) {
  if (!query) return;
  if (issued) {
    DWORD result = 0;
    // Only "not ready yet" keeps the loop going; a lost device answers with
    // an error and ends it.
    while (query->GetData(&result, sizeof result, D3DGETDATA_FLUSH) == S_FALSE) {
    }
  }
  SafeRelease(query);
}

// Drops the query without waiting for a pending result, unlike DrainAndReleaseQuery.
void ReleaseRenderQuery() { SafeRelease(RenderQuery); }

void CopyFrameToMenuBackground() {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device || !MenuBackgroundSurface) return;
  IDirect3DSurface9* source = nullptr;
  // The scene target can be larger than the screen, such as 2048x2048 for 1280x720, so the copy is
  // limited to the part that was drawn. For the device's own render target the rectangle stays
  // null, which means the whole surface.
  const RECT screen{0, 0, static_cast<LONG>(ScreenWidth), static_cast<LONG>(ScreenHeight)};
  const RECT* sourceRect = nullptr;
  // The off-screen scene target while the scene renders into it; a frame
  // path that made none draws into the device's render target.
  if (ScenePostprocessing && SceneTarget && SUCCEEDED(SceneTarget->GetSurfaceLevel(0, &source)) && source)
    sourceRect = &screen;
  else if (FAILED(device->GetRenderTarget(0, &source)))
    source = nullptr;
  if (!source) return;
  // The default filter stretches the image to the size of the destination, so the two sizes may
  // differ; a colour key of 0 turns keying off.
  D3DXLoadSurfaceFromSurface(MenuBackgroundSurface, nullptr, nullptr, source, nullptr, sourceRect, D3DX_DEFAULT, 0);
  // Either way of obtaining the source added one reference, so a single release fits both.
  source->Release();
}
