/*
 * Closes a frame: the render states go back to a known set, the text overlays are drawn over the
 * picture, the picture is presented and the clocks move on. FinishFrame runs these steps in a
 * fixed order, because the text has to be drawn before EndScene and the benchmark's start test
 * reads the clock just advanced. The overlays read shared statistics and leave them unchanged,
 * while AdvanceClocksAndMeasure can move BenchmarkState from 1 to 2, which the overlays pick up in
 * the next frame. Screenshot and cube requests come last and wait while the console is open.
 */
#include "scene/FinishFrame.h"

#include <cmath>
#include <cstdio>

#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "core/ActionKeys.h"
#include "platform/win32/process.h"
#include "scene/Capture.h"
#include "device/DeviceObjects.h"
#include "scene/FixedCamera.h"
#include "scene/FixedFrame.h"
#include "device/Font.h"
#include "device/FrameClock.h"
#include "scene/FrameHooks.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"
#include "device/TextureTables.h"
#include "device/ViewFrustum.h"
#include "effects/VisualEffects.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"

namespace {

// The wave angles of the water (two pairs).
float WaveAngles[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Opaque yellow in Direct3D's alpha, red, green, blue byte order.
constexpr DWORD kOverlayColour = 0xFFFFFF00u;

// A null font draws nothing, so callers pass MainFont without testing it.
void Text(Font* font, float y, const char* text) {
  if (font) font->DrawText(0.0f, y, kOverlayColour, text, 0);
}

// Ticks of the performance counter, not processor cycles. Only the difference between two reads
// means anything, and FrameStartCycles has to come from the same counter.
uint64_t ReadCycles() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<uint64_t>(c.QuadPart);
}

}  // namespace

// Builds the rows without drawing them. The single buffer can be reused for each row because `add`
// copies the text into a std::string, and snprintf cuts a row that would not fit into 512 bytes.
// Figures that have no source here are printed as constants, so that the layout of the row stays
// the same.
std::vector<std::pair<float, std::string>> DebugOverlayLines(int32_t visPolys, int32_t totalPolys) {
  std::vector<std::pair<float, std::string>> out;
  char line[512];
  auto add = [&](float y, const char* text) { out.emplace_back(y, text); };
  const FrameStatisticsRecord& s = FrameStatistics;
  std::snprintf(line, sizeof line,
                "%dx%d %d bpp %d stencil %d back Fps:%4.0f Tex:%d Lmaps:%d Polys:%d Materials:%d TexMem %d",
                static_cast<int>(ScreenWidth), static_cast<int>(ScreenHeight), ColorBits, StencilBits,
                static_cast<int>(PresentParams.BackBufferCount), MeasuredFps.load(), LiveTextureCount.load(),
                static_cast<int>(LevelMaps[0].lightMapCount), totalPolys,
                static_cast<int>(LevelMaps[0].materialCount),
                RenderDevice.device ? static_cast<int>(RenderDevice.device->GetAvailableTextureMem()) : 0);
  add(0.0f, line);
  std::snprintf(line, sizeof line,
                "Mdl:%d Mesh:%d Anm:%d MdTex:%d Vis Mdls:%d Mesh polys:%d Mesh verts:%d Static:%d", 0, 0, 0,
                ModelTextureHighWater, s.visibleModels, s.meshPolygons, s.meshVertices, 0);
  add(12.0f, line);
  std::snprintf(line, sizeof line,
                "Nodes:%d Child:%d Verts:%d Polys:%d Tex:%d DynLight:%d Ref:%d Caust:%d VFog:%d MoveLight:%d",
                s.nodes, s.childNodes, s.vertices, s.polygons, s.textures, s.dynamicLights, s.reflections,
                s.caustics, s.volumeFogPolygons, s.movingLights);
  add(24.0f, line);
  std::snprintf(line, sizeof line,
                "GrassVert:%d GrassPoly:%d SummaryPolys:%d ActiveModel:%d MouseX:%d MouseY:%d GameTime:%f min",
                s.grassVertices, s.grassPolygons, visPolys, 0, static_cast<int>(MouseCursor[0]),
                static_cast<int>(MouseCursor[1]), SceneClock.load());
  add(36.0f, line);
  // Grass slots and the update flag show 0; the portals are the frame's
  // portal frustums, the sounds the sound sources and the extra voice copies.
  const MouseButtonEdge* b = MouseButtonEdges;
  std::snprintf(line, sizeof line,
                "Grass:%d Lk:%d PLk:%d RK:%d PRk:%d Mk:%d PMk:%d Clip:%f Port:%d UpDate:%d Sound:%d DupS:%d Fog:%d",
                0, b[0].edge, b[0].held, b[1].edge, b[1].held, b[2].edge, b[2].held, cv::zfar,
                static_cast<int>(PortalFrameCount), 0, OverlaySoundSources ? OverlaySoundSources() : 0,
                OverlayDuplicatedSounds ? OverlayDuplicatedSounds() : 0, static_cast<int>(cv::fog));
  add(48.0f, line);
  const char* level = CurrentLevelName;
  const int anisotropy = static_cast<int>(DeviceMaxAnisotropy);
  // An unknown filtering mode empties the buffer. The row at y 60 is then left out, while the
  // later rows keep their places and a gap shows.
  switch (TextureFiltering) {
    case 0: std::snprintf(line, sizeof line, "Filter LINEAR POINT Level:%s", level); break;
    case 1: std::snprintf(line, sizeof line, "ANISOTROPY:%d Filter ANISOTROPIC POINT Level:%s", anisotropy, level); break;
    case 2:
      std::snprintf(line, sizeof line, "ANISOTROPY:%d Filter ANISOTROPIC TRILINEAR Level:%s", anisotropy, level);
      break;
    case 3: std::snprintf(line, sizeof line, "Filter LINEAR TRILINEAR Level:%s", level); break;
    case 4: std::snprintf(line, sizeof line, "Filter ANISOTROPIC ANISOTROPIC Level:%s", level); break;
    default: line[0] = '\0'; break;
  }
  if (line[0]) add(60.0f, line);
  // No hardware 3D sound here: the voice count reads -1.
  std::snprintf(line, sizeof line, "3D HW voices: %d GoPath:%d GoPos X:%f Y:%f Z:%f", -1, 0, 0.0, 0.0, 0.0);
  add(72.0f, line);
  std::snprintf(line, sizeof line, "ActMdl:%d Ground:%d ActNM:%d Mall:%d Hour:%d Min:%d Sec:%d DevHits:%d Eax:%d", 0,
                1, 0, 0, static_cast<int>(GameClock.hour), static_cast<int>(GameClock.minute),
                static_cast<int>(GameClock.seconds), 0, 0);
  add(84.0f, line);
  std::snprintf(line, sizeof line, "Orig x:%f y:%f z:%f Dir x:%f y:%f z:%f", AimRayOrigin[0], AimRayOrigin[1],
                AimRayOrigin[2], AimRayDirection[0], AimRayDirection[1], AimRayDirection[2]);
  add(96.0f, line);
  return out;
}

uint64_t FrameStartCycles = 0;

// Each overlay is tested on its own, so several can be on at once; "fps", the benchmark and both
// "debug" modes start at y 0 and then draw over each other.
void DrawFrameOverlays() {
  char line[512];
  const int32_t visPolys = VisiblePolygons();
  const int32_t totalPolys = static_cast<int32_t>(LevelPolygonCount);
  if (cv::fps) {
    std::snprintf(line, sizeof line,
                  "Fps:%4.0f Min:%4.0f Max:%4.0f Aver:%4.0f Smooth:%4.0f VisPolys:%d TotalPolys:%d HDRLum:%f "
                  "SlowMult:%f LumValue:%f",
                  CurrentFps.load(), MinFps, MaxFps, AverageFps, SmoothedFps.load(), visPolys, totalPolys,
                  cv::hdr_coeff, cv::slowmomult, 0.0f);
    Text(MainFont, 0.0f, line);
  }
  // State 2 is entered in AdvanceClocksAndMeasure. With a menu up the stored results are shown on
  // three rows 16 pixels apart, otherwise the running figures on one row.
  if (BenchmarkState.load() == 2) {
    if (MenuState.load() != 0) {
      Text(MainFont, 0.0f, "Benchmark results:");
      std::snprintf(line, sizeof line, "Average Fps:%4.0f", BenchmarkResultAverage);
      Text(MainFont, 16.0f, line);
      std::snprintf(line, sizeof line, "Minimum Fps:%4.0f Maximum Fps:%4.0f", BenchmarkResultMin, BenchmarkResultMax);
      Text(MainFont, 32.0f, line);
    } else {
      std::snprintf(line, sizeof line, "Fps:%4.0f Min:%4.0f Max:%4.0f Average:%4.0f VisPolys:%d", CurrentFps.load(),
                    MinFps, MaxFps, AverageFps, visPolys);
      Text(MainFont, 0.0f, line);
    }
  }
  if (cv::debug == 2)
    for (const auto& row : DebugOverlayLines(visPolys, totalPolys)) Text(MainFont, row.first, row.second.c_str());
  if (cv::debug == 1) {
    // Ticks since the start of the frame, without EndScene and Present, which come later. The
    // value is printed as two 32-bit halves in hexadecimal: 0x100000002 ticks read
    // 0000000100000002.
    const uint64_t cycles = ReadCycles() - FrameStartCycles;
    std::snprintf(line, sizeof line,
                  "%d %d %d Nak:%d Fps:%4.0f Min:%4.0f Max:%4.0f Average:%4.0f Smooth:%4.0f GF:%d NumVisPers:%d "
                  "Polys:%d Total:%d Takts:%8.8x%8.8x",
                  static_cast<int>(FrameCounter.load()), static_cast<int>(OverlayFrameCount), 0, 0,
                  CurrentFps.load(), MinFps, MaxFps, AverageFps, SmoothedFps.load(), 0, 0, visPolys, totalPolys,
                  static_cast<unsigned>(cycles >> 32), static_cast<unsigned>(cycles & 0xFFFFFFFFu));
    Text(FontCache[1] ? FontCache[1] : MainFont, 0.0f, line);
  }
}

// Comes before the overlays and also runs its wave part without a device, so the water's angles
// keep step with FrameFactor in any case.
void RestoreStatesAndWaves() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (d) {
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    ApplyTextureFiltering();
  }
  EvictModelTexture();
  const float f = FrameFactor.load();
  WaveAngles[0] += f * 0.112234f;
  WaveAngles[1] += f * 0.0953333f;
  WaveAngles[2] += f * 0.11234f;
  WaveAngles[3] += f * 0.093333f;
  // Each matrix is a scaled 2x2 rotation whose rows use separate angles. At angle 0 they are 0.1
  // and 0.05 times the identity; as the two angles of a pair advance at different rates, the rows
  // drift apart and the pattern shears as well as turns.
  const float scale[2] = {0.1f, 0.05f};
  for (int i = 0; i < 2; ++i) {
    const float a = WaveAngles[2 * i], b = WaveAngles[2 * i + 1];
    WaterBumpMatrices[i][0] = std::cos(a) * scale[i];
    WaterBumpMatrices[i][1] = -std::sin(a) * scale[i];
    WaterBumpMatrices[i][2] = std::sin(b) * scale[i];
    WaterBumpMatrices[i][3] = std::cos(b) * scale[i];
  }
}

namespace {

// Present has to follow EndScene. Direct3D 9 refuses a Reset while default-pool resources are
// alive, which is why the dynamic light buffers are released before it and made again only when it
// succeeds.
void EndAndPresent() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  d->EndScene();
  if (d->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) {
    // Reset at once; a failed reset is handled by the next frame's
    // cooperative-level test.
    ReleaseDynamicLightBuffers();
    if (SUCCEEDED(d->Reset(&PresentParams))) CreateDynamicLightBuffers();
  }
}

}  // namespace


// The clocks advance first, since the benchmark test below reads SceneClock. Both of its
// conditions must hold: a clock of 2.5 with 20 frames counted still waits.
void AdvanceClocksAndMeasure(uint32_t nowMs) {
  AdvanceFrameClocks(nowMs, SlowMotionActive() ? cv::slowmomult : 1.0f);
  if (BenchmarkState.load() == 1 && SceneClock.load() > 2.0 && OverlayFrameCount > 30) {
    BenchmarkStart = SceneClock.load();
    // The limits start inverted, minimum huge and maximum 0, so that real frame rates fall inside
    // them from the first measurement on. The sum and the frame count are cleared together, as an
    // average needs both from the same span.
    MinFps = 1e17f;
    MaxFps = 0.0f;
    OverlayFrameCount = 0;
    OverlayFpsSum = 0.0f;
    AverageFps = 0.0f;
    BenchmarkState = 2;
  }
  if (cv::movie) SaveMovieFrame();
  MeasureFrame(nowMs);
}

void RunCaptureRequests() {
  // The exchange reads and clears the flag in one atomic step, so one press gives one shot and a
  // press arriving during the save stays set for the next frame.
  if (ScreenshotActionPressed.exchange(0)) SaveScreenshot();
  if (cv::cube) {
    // The snapshot is taken once the console is closed; it stays closed.
    cv::cube = 0;
    // The console state is put back as it was found. When called from FinishFrame it is already 0,
    // as that function returns earlier with the console open.
    const int wasOpen = ConsoleOpen.load();
    ConsoleOpen = 0;
    CaptureCubeMap();
    ConsoleOpen = wasOpen;
  }
}

// A true result from the autosave hook, or an open console, ends the frame before the capture
// requests. Their flags are not cleared then, so a pending screenshot or cube capture runs in a
// later frame.
int FinishFrame() {
  RestoreStatesAndWaves();
  UpdateOverlayStatistics();
  DrawFrameOverlays();
  EndAndPresent();
  AdvanceClocksAndMeasure(timeGetTime());
  const auto autosave = GetFrameHooks().checkAutosave;
  if (autosave && autosave()) return 0;
  if (ConsoleOpen.load()) return 0;
  RunCaptureRequests();
  return 0;
}
