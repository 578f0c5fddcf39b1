/*
 * Draws one complete frame with Direct3D 9 and steps the state that belongs to it, such as the
 * screen fade. RenderFrameFixed runs the stages in a fixed order: device check, render targets,
 * viewport and mouse, the 3D scene or a plain clear, glow and composite, then fades, interface and
 * cursor. The helpers share the FrameViewport record and the device's render states, which carry
 * over from one stage to the next, so moving a call changes what later ones draw with. With
 * post-processing the scene first lands in an intermediate target and reaches the kept one through
 * the composite.
 */
#include "effects/particles/FireTable.h"
#include "scene/FixedFrame.h"

#include <cmath>

#include "base/log/LogMgr.h"
#include "physics/level/LevelVolumes.h"
#include "core/Config.h"
#include "core/Console.h"
#include "device/ConsoleDraw.h"
#include "core/ConsoleVars.h"
#include "persons/models/ModelDrawRequests.h"
#include "core/DeviceSetup.h"
#include "core/LoopState.h"
#include "scene/persons/PersonsFrame.h"
#include "platform/win32/process.h"
#include "device/DeviceObjects.h"
#include "scene/FixedCamera.h"
#include "device/FixedGlow.h"
#include "device/FrameClock.h"
#include "scene/FinishFrame.h"
#include "scene/FrameHooks.h"
#include "effects/particles/ParticleDrawing.h"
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
#include "world/SceneFile.h"
#include "world/TriggerActions.h"
#include "effects/VisualEffects.h"
#include "scene/SceneRender.h"
#include "scene/HdrGlow.h"
#include "scene/FinalComposite.h"
#include "device/video/VideoTexture.h"

// Changing this record does not change the device; SetViewport has to be called afterwards.
FrameViewportRecord FrameViewport{0, 0, 0, 0, 0.0f, 1.0f};
uint32_t LevelClearColour = 0xFF000000u;
float MouseCursor[2] = {0.0f, 0.0f};
float CameraFocusPoint[3] = {0.0f, 150.0f, 0.0f};

// Height of one black bar that leaves a 16:9 picture: 1280x1024 needs 720 lines, so each bar gets
// (1024 - 720) / 2 = 152.
int32_t WideBand(int32_t w, int32_t h) { return (h - static_cast<int32_t>(static_cast<float>(w) * 0.5625f)) / 2; }

// Takes the diagonal of the level box in x and z and returns either 5000 or a value from 10000 to
// 30000. A box of 3600 by 4800 has the diagonal 6000 and is lifted to 10000; 3000 by 4000 gives
// exactly 5000 and stays.
float LevelFarDistance(float dx, float dz) {
  float len = std::sqrt(dx * dx + dz * dz);
  if (len > 30000.0f) len = 30000.0f;
  if (len > 5000.0f && len < 10000.0f) len = 10000.0f;
  if (len < 5000.0f) len = 5000.0f;
  return len;
}

// Moves the four colour bytes separately, each stopping at 255 or 0, so no byte carries into its
// neighbour. Direction 0 adds and any other value subtracts: 0xFF102030 with step 0x00080808 goes
// down to 0xFF081828. The fade is done only when all four bytes, alpha included, have reached the
// end.
uint32_t StepFadeColour(uint32_t colour, uint32_t step, uint8_t direction, bool* done) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    int c = static_cast<int>((colour >> s) & 255), d = static_cast<int>((step >> s) & 255);
    c = direction == 0 ? (c + d > 255 ? 255 : c + d) : (c - d < 0 ? 0 : c - d);
    out |= static_cast<uint32_t>(c) << s;
  }
  *done = direction == 0 ? out == 0xFFFFFFFFu : out == 0;
  return out;
}

namespace {

// Layout must match D3DFVF_XYZRHW: positions are already in screen pixels, so no matrix applies to
// them.
struct FadeVertex {
  float x, y, z, rhw;
};

void SetViewport(IDirect3DDevice9* d) {
  D3DVIEWPORT9 vp{static_cast<DWORD>(FrameViewport.x), static_cast<DWORD>(FrameViewport.y),
                  static_cast<DWORD>(FrameViewport.width), static_cast<DWORD>(FrameViewport.height),
                  FrameViewport.minZ, FrameViewport.maxZ};
  d->SetViewport(&vp);
}

// Fills the record only; the caller applies it with SetViewport. In play with cv::wide the picture
// lies between two bars, so 1280x1024 gives y 152 and height 720. With drawBars the bars are drawn
// at once, before the caller changes the device viewport.
void ComputeViewport(bool drawBars) {
  const int32_t w = static_cast<int32_t>(ScreenWidth), h = static_cast<int32_t>(ScreenHeight);
  FrameViewport.x = 0;
  FrameViewport.width = w;
  FrameViewport.minZ = 0.0f;
  FrameViewport.maxZ = 1.0f;
  if (MenuState.load() == 0 && cv::wide) {
    const int32_t band = WideBand(w, h);
    if (drawBars) {
      const int32_t slot = InterfaceTextureIndices[0];
      IDirect3DTexture9* hud =
          slot >= 0 && slot < kModelTextureTableSize ? ModelTextureTable[slot].texture : nullptr;
      // A placeholder is not a real texture and must not reach the device; the bars are then drawn
      // with a null texture.
      if (hud == kTexturePlaceholder) hud = nullptr;
      const int rect[4] = {0, 0, 1, 1};
      DrawScreenImage(hud, 0.0f, 0.0f, rect, 0, 0, 0, static_cast<float>(w), static_cast<float>(band), 0, 0, 0, 0);
      DrawScreenImage(hud, 0.0f, static_cast<float>(h - band), rect, 0, 0, 0, static_cast<float>(w),
                      static_cast<float>(band), 0, 0, 0, 0);
    }
    FrameViewport.y = band;
    FrameViewport.height = h - 2 * band;
  } else {
    FrameViewport.y = 0;
    FrameViewport.height = h;
  }
}

void SetIdentityWorld(IDirect3DDevice9* d) {
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  d->SetTransform(D3DTS_WORLD, &id);
}

void ClearScene(IDirect3DDevice9* d, D3DCOLOR colour) {
  DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
  // Clear fails as a whole when asked for a stencil that the depth buffer does not have.
  if (StencilBits > 0) flags |= D3DCLEAR_STENCIL;
  d->Clear(0, nullptr, flags, colour, 1.0f, 0);
}

// Lays up to two full-screen quads over the picture, first the fade and then the flash, and steps
// the fade colour after drawing, so the starting colour is seen for one frame.
void DrawFades(IDirect3DDevice9* d) {
  ScreenFadeState& f = ScreenFade;
  bool flashOnly = false;
  if (!ScenePostprocessing && f.flash && f.mode == 0) {
    // Without post-processing a flash runs as a one-frame multiply fade.
    f.mode = 2;
    f.colour = f.flashColour;
    // Remembers that the mode was borrowed, so that the flash is not drawn twice and its colour is
    // not stepped like a fade.
    flashOnly = true;
  }
  if (!f.mode && !f.flash) return;
  const float w = ScreenWidth, h = ScreenHeight;
  const FadeVertex quad[4] = {{0, 0, 0, 1}, {w, 0, 0, 1}, {w, h, 0, 1}, {0, h, 0, 1}};
  d->SetTexture(0, nullptr);
  // The vertices carry no colour, so stage 0 takes colour and alpha from the texture factor, which
  // is set before each quad.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_ZENABLE, FALSE);
  // The world pass leaves clockwise culling on, which would drop the
  // clockwise screen quad and with it every fade.
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetFVF(D3DFVF_XYZRHW);
  if (f.mode) {
    // Indexed by mode: 1 adds the colour, 2 multiplies the picture by it, 3 multiplies and
    // doubles. A factor of 0x80 per channel halves the picture in mode 2 and leaves it nearly
    // unchanged in mode 3. Entry 0 is not used, because mode 0 draws no fade.
    static const DWORD kSrc[4] = {0, D3DBLEND_ONE, D3DBLEND_DESTCOLOR, D3DBLEND_DESTCOLOR};
    static const DWORD kDst[4] = {0, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR};
    // Modes above 3 are drawn as a multiply, which also keeps the index inside the tables.
    const int m = f.mode <= 3 ? f.mode : 2;
    d->SetRenderState(D3DRS_SRCBLEND, kSrc[m]);
    d->SetRenderState(D3DRS_DESTBLEND, kDst[m]);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, f.colour);
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(FadeVertex));
  }
  if (f.flash && !flashOnly) {
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, f.flashColour);
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(FadeVertex));
  }
  d->SetRenderState(D3DRS_ZENABLE, TRUE);
  // Gives back the borrowed mode and ends the flash after this single frame.
  if (flashOnly) {
    f.mode = 0;
    f.flash = 0;
    return;
  }
  if (f.mode) {
    bool done = false;
    f.colour = StepFadeColour(f.colour, f.step, f.direction, &done);
    // Without post-processing a fade to black ends only outside mode 2.
    if (done && !(f.direction == 1 && !ScenePostprocessing && f.mode == 2)) f.mode = 0;
  }
}

void Set2DStates(IDirect3DDevice9* d) {
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetRenderState(D3DRS_FILLMODE, cv::wire ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
  ApplyTextureFiltering();
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  FrameViewport.width = static_cast<int32_t>(ScreenWidth);
  FrameViewport.height = static_cast<int32_t>(ScreenHeight);
  SetViewport(d);
  // Replaces the depth states set above: from here images pass regardless of depth and write none,
  // so the order of drawing decides what is on top.
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Set after ApplyTextureFiltering so that point sampling is what holds for stage 0.
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

// The hero's active item kinds 804 and 800 cover the screen with a legacy
// sprite entry (45 green, 44 white over the colour channels only).
void DrawActiveItemImage(IDirect3DDevice9* d) {
  const FrameHooks& hooks = GetFrameHooks();
  // Without the hook the kind counts as 0 and nothing is drawn.
  const int32_t kind = hooks.activeItemKind ? *hooks.activeItemKind : 0;
  if (kind != 804 && kind != 800) return;
  if (kind == 800) {
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_COLORWRITEENABLE,
                      D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  }
  int32_t page = 0, rect[4] = {0, 0, 0, 0};  // x, y, width, height
  if (!hooks.legacySprite || !hooks.legacySprite(kind == 804 ? 45 : 44, &page, rect)) return;
  const int32_t width = rect[2], height = rect[3];
  // The size check protects the divisions below, and the page check protects the table lookup. The
  // page leads to a slot, and the slot to the texture.
  if (width <= 0 || height <= 0 || page < 0 || page >= kInterfaceTextureCount) return;
  const int32_t slot = InterfaceTextureIndices[page];
  if (slot < 0 || slot >= kModelTextureTableSize) return;
  IDirect3DTexture9* texture = ModelTextureTable[slot].texture;
  if (!texture || texture == kTexturePlaceholder) return;
  // The last sizes are scale factors that stretch the sprite over the screen: a sprite 256 wide on
  // a screen 1024 wide gets 4.
  DrawScreenImage(texture, 0.0f, 0.0f, rect, kind == 804 ? 1 : 2, 0, kind == 804 ? 0xFF00FF00u : 0xFFFFFFFFu,
                  ScreenWidth / static_cast<float>(width), ScreenHeight / static_cast<float>(height), 0.0f,
                  0.0f, 0, 0.0f);
}

// Stretch-copies the whole back buffer into level 0 of the texture.
void CopyBackBufferInto(IDirect3DDevice9* d, IDirect3DTexture9* texture) {
  // GetSurfaceLevel adds a reference, hence the Release. If the texture or the back buffer is
  // missing, the texture keeps its old content.
  IDirect3DSurface9* level = nullptr;
  if (!texture || !FrameBackBufferSurface || FAILED(texture->GetSurfaceLevel(0, &level))) return;
  d->StretchRect(FrameBackBufferSurface, nullptr, level, nullptr, D3DTEXF_NONE);
  level->Release();
}

// The glow sources: what glows is drawn again into the glow-source target
// (the back buffer when multisampled, copied afterwards).
void DrawGlowSources(IDirect3DDevice9* d, LevelMap& level, bool multisampled, bool inPlay) {
  IDirect3DTexture9* const glowSource = FixedGlowTextures[kFixedGlowSource];
  IDirect3DSurface9* source = nullptr;
  if (!glowSource || FAILED(glowSource->GetSurfaceLevel(0, &source))) return;
  if (!multisampled) d->SetRenderTarget(0, source);
  // Can be released at once, because the device holds its own reference to a bound render target.
  // When multisampled, the surface only served to check that the texture is usable.
  source->Release();
  FrameViewport.x = 0;
  FrameViewport.y = 0;
  FrameViewport.width = static_cast<int32_t>(ScreenWidth);
  FrameViewport.height = static_cast<int32_t>(ScreenHeight);
  SetViewport(d);
  // Clears the colour but not the depth, so with the LESSEQUAL test below the glowing parts are
  // still hidden by nearer things already in the depth buffer.
  d->Clear(0, nullptr, D3DCLEAR_TARGET, cv::ps >= 20 ? 0x80808080u : 0u, 1.0f, 0);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  DrawEmitterInstances(1);
  if (inPlay) {
    UpdatePersonsIfEnabled(1);
    DrawNakModels(1);
    DrawTintedModelRequests(GetClampedFrameTime());
  }
  DrawFires(false);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  // The three surface draws find the in-play viewport in the shared record, computed without bars
  // so that none get into the glow source. The full-screen record is put back afterwards.
  const FrameViewportRecord saved = FrameViewport;
  ComputeViewport(false);
  DrawWaterSurfaces();
  DrawRefractiveMapSurfaces(level);
  DrawDistortionPass();
  FrameViewport = saved;
  if (multisampled) CopyBackBufferInto(d, glowSource);
}

}  // namespace

// Picks between no cursor, the aim cursor and the menu cursor. The blend states are set before the
// first return, so they are left on whichever case applies.
void DrawFrameCursor(IDirect3DDevice9* d, bool fixedPath) {
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  if (VideoPlaying.load()) return;
  const bool inPlay = MenuState.load() == 0;
  // While one of these cameras runs, play shows no cursor at all, and a menu shows the plain one
  // without the menu offset.
  if (CaptureCameraActive || CinematicMode.load() || CameraPathActive.load()) {
    if (!inPlay) DrawTextureAt(CursorTextures[0], MouseCursor[0], MouseCursor[1], 0, 0xFFFFFFFFu);
    return;
  }
  // The paths differ only here: the fixed path draws the aim cursor and
  // moves the menu cursor by the menu's offset only without post-processing.
  const bool aimCursor = !fixedPath || !ScenePostprocessing;
  const bool menuOffset = fixedPath && !ScenePostprocessing;
  if (inPlay && PageScreen == 0) {
    if (!HeroControlBlocked.load()) {
      // The aim cursor stands at the screen centre, not at the mouse position, and only while no
      // aim volume is selected (-1).
      if (aimCursor && AimVolumeIndex == -1 && AimCursorIndex >= 0 && AimCursorIndex < kCursorCount)
        DrawTextureAt(CursorTextures[AimCursorIndex], ScreenWidth * 0.5f, ScreenHeight * 0.5f, 1, AimColour);
      if (auto draw = GetFrameHooks().drawAimMarkers) draw();
    }
    return;
  }
  // Reached in a menu or with a page open during play.
  float x = MouseCursor[0], y = MouseCursor[1];
  if (const float* offset = GetFrameHooks().menuCursorOffset; menuOffset && offset) {
    x += offset[0];
    y += offset[1];
  }
  DrawTextureAt(CursorTextures[0], x, y, 0, 0xFFFFFFFFu);
}

// Returns 0 when there is no device, when it is lost or has just been reset, and when the frame
// was aborted; a device error is returned as it is. Only a completed frame goes through
// FinishFrame.
int RenderFrameFixed() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return 0;

  // 1. Device check.
  for (DWORD i = 0; i < 8; ++i) d->SetTexture(i, nullptr);
  if (ScreenHeight > 0.0f) cv::aspect = ScreenWidth / ScreenHeight;
  HRESULT hr = d->TestCooperativeLevel();
  // A lost device cannot be reset yet, so the frame is skipped and the next call asks again.
  if (hr == D3DERR_DEVICELOST) return 0;
  if (hr == D3DERR_DEVICENOTRESET) {
    // Reset needs such device resources to be released first. If it fails, they stay released and
    // the next frame can come here again, so the release must cope with two calls in a row.
    ReleaseDynamicLightBuffers();
    hr = d->Reset(&PresentParams);
    if (FAILED(hr)) {
      ENGINE_LOG(3, "Reset Error :%x", static_cast<unsigned>(hr));
      return hr;
    }
    CreateDynamicLightBuffers();
    return 0;
  }
  if (FAILED(hr)) return hr;

  // 2. Render targets.
  IDirect3DSurface9* keptTarget = nullptr;
  IDirect3DSurface9* keptDepth = nullptr;
  // The two getters below add references, so every exit after them has to call this.
  auto releaseKept = [&]() {
    SafeRelease(keptTarget);
    SafeRelease(keptDepth);
  };
  // If the targets cannot be made, the frame is drawn straight to the current target.
  const bool post = ScenePostprocessing != 0 && EnsureFixedPostTargets();
  if (post) {
    d->GetRenderTarget(0, &keptTarget);
    d->GetDepthStencilSurface(&keptDepth);
    // A texture level cannot be multisampled, so in that case the scene is drawn into the back
    // buffer and copied to SceneTarget in step 5.
    if (RenderDevice.multiSampleType != D3DMULTISAMPLE_NONE) {
      d->SetRenderTarget(0, FrameBackBufferSurface);
    } else {
      IDirect3DSurface9* level = nullptr;
      if (SUCCEEDED(SceneTarget->GetSurfaceLevel(0, &level))) {
        d->SetRenderTarget(0, level);
        level->Release();
      }
    }
    d->SetDepthStencilSurface(MainDepthStencilSurface);
  }

  // 3. Frame set-up.
  FrameAbortRequested = 0;
  const bool inPlay = MenuState.load() == 0;
  if (inPlay)
    if (auto update = GetFrameHooks().updateActiveItemMode) update();
  ComputeViewport(true);
  FrameStatistics = FrameStatisticsRecord{};
  if (cv::debug) {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    FrameStartCycles = static_cast<uint64_t>(c.QuadPart);
  }
  // Read even when no scene is drawn, because the menu cursor needs the movement too.
  ReadFrameMouse();

  // 4. The scene, or a plain clear.
  const uint8_t mapScreenState = FrameMapScreenState();
  // The 3D scene is drawn only in play, with no map screen, page or video in front of it.
  const bool scene = mapScreenState == 0 && inPlay && PageScreen == 0 && !VideoPlaying.load();
  LevelMap& level = LevelMaps[0];
  if (!scene) {
    if (VideoPlaying.load() || mapScreenState != 0) ClearScene(d, 0xFF000000u);
    FrameViewport.width = static_cast<int32_t>(ScreenWidth);
    FrameViewport.height = static_cast<int32_t>(ScreenHeight);
    d->BeginScene();
  } else {
    // Turns alpha writes back on, which DrawActiveItemImage switches off for kind 800.
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // Clear without rectangles fills the viewport only, so setting it first keeps the level colour
    // off the bars.
    SetViewport(d);
    ClearScene(d, LevelClearColour);
    UpdateFixedCamera(d);
    cv::zfar = LevelFarDistance(level.boundsMax.x - level.boundsMin.x, level.boundsMax.z - level.boundsMin.z);
    d->BeginScene();
    SetIdentityWorld(d);
    DrawEnvironmentView(d);
    // Shortened only after the environment view, which is therefore called with the full distance.
    // A value of 12000 becomes 6000 at setting 2 and 8000 at setting 1 before the mirrors are
    // drawn.
    if (DrawDistance == 2)
      cv::zfar *= 0.5f;
    else if (DrawDistance == 1)
      cv::zfar *= 0.6666667f;
    DrawMirrors(d);
    FinishFixedCamera(d);
    // The main pass.
    SetIdentityWorld(d);
    WorldCullMode = D3DCULL_CW;
    MainPassFlag = 1;
    RenderWorld(level);
    MainPassFlag = 0;
    // The early exit must still close the scene and drop the kept references; it skips the
    // updates, post-processing and FinishFrame.
    if (FrameAbortRequested.load()) {
      d->EndScene();
      releaseKept();
      return 0;
    }
    d->SetTransform(D3DTS_VIEW, &FrameViewMatrix);
    // These updates follow RenderWorld, so what they change reaches the main pass one frame later.
    UpdateAnimatedLevelObjects();
    UpdateTriggerTimers();
    ApplyVolumesToNakModels();
    UpdateLightEffects(level);
  }

  // 5. Post-processing and the fixed glow.
  if (post) {
    OutlinePass::Draw(level);
    const bool multisampled = RenderDevice.multiSampleType != D3DMULTISAMPLE_NONE;
    // Must come before DrawGlowSources, which clears and reuses the back buffer when multisampled.
    if (multisampled) CopyBackBufferInto(d, SceneTarget);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    d->SetDepthStencilSurface(MainDepthStencilSurface);
    DrawGlowSources(d, level, multisampled, inPlay);
    DownsampleFixedGlow();
    DrawFixedGlow();
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // The frame's original target has to be back before the composite and the HDR glow, which draw
    // the final picture.
    if (keptTarget) d->SetRenderTarget(0, keptTarget);
    if (keptDepth) d->SetDepthStencilSurface(keptDepth);
    releaseKept();
    DrawFinalComposite();
    DrawHdrGlow();
  }

  // 6. Video, fades and full-screen images.
  ResetVideoTextureFlags();
  if (VideoPlaying.load()) DrawVideoFrame();
  // Drawn after the scene and the video but before the interface, so a fade darkens the picture
  // while the interface, console and cursor stay readable.
  DrawFades(d);
  Set2DStates(d);
  DrawActiveItemImage(d);

  // 7. Interface, console and cursor.
  if (auto draw = GetFrameHooks().drawInterfaceLayer) draw();
  Console::Draw();
  DrawFrameCursor(d, true);

  return FinishFrame();
}
