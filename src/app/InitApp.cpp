#include "app/InitApp.h"
#include "core/DeviceSetup.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "core/Config.h"
#include "app/GameWorker.h"
#include "core/ProgramModes.h"
#include "base/log/LogMgr.h"
#include "platform/win32/process.h"
#include "app/MainLoop.h"
#include "core/LoopState.h"
#include "app/SettingsDialogProc.h"
#include "base/log/StartupLog.h"
#include "editor/import/ImportTools.h"
#include "platform/win32/window.h"
#include "sound/SoundDevice.h"
#include "effects/VisualEffects.h"
#include "device/RenderDevice.h"

StartupFailure InitAppFailure = StartupFailure::None;
std::string InitAppFailureDetail;

namespace {

const char kClassName[] = "Kravo engine";

void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogLine(const char* format, ...) {
  char text[600];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteStartupLog(text);
}

bool VersionAtLeast(DWORD version, unsigned major, unsigned minor) {
  return (version & 0xFFFF) >= ((major << 8) | minor);
}

// The refresh rate of a RefreshRateIndex (0: the adapter's default).
UINT RefreshRateOf(int32_t index) {
  switch (index) {
    case 1: return 60;
    case 2: return 75;
    case 3: return 85;
    case 4: return 100;
    case 5: return 120;
    case 6: return 140;
    default: return 0;
  }
}

// Records why InitApp ends the start and returns its failure result.
int Fail(StartupFailure failure, const std::string& detail) {
  InitAppFailure = failure;
  InitAppFailureDetail = detail;
  return E_FAIL;
}

// Why the Direct3D object could not be made.
int FailNoDirect3D() {
  const char* backend = D3D9BackendName();
  if (std::strcmp(backend, "gl") != 0 && std::strcmp(backend, "null") != 0)
    return Fail(StartupFailure::UnknownRenderer, std::string("ENGINE_RENDERER=\"") + backend + "\"");
  if (!WindowSystemStarted()) return Fail(StartupFailure::NoDisplay, GetWindowSystemError());
  return Fail(StartupFailure::NoDevice,
              std::string("the \"") + backend + "\" renderer could not start (no OpenGL 3.3 core context)");
}

void ShowMainWindow(int showCommand) {
  ShowWindow(MainWindow, showCommand);
  UpdateWindow(MainWindow);
  RECT rc;
  GetClientRect(MainWindow, &rc);
}

// Fills a managed 32-bit quad index buffer: quad k uses vertices 4k .. 4k+3
// in the given order.
void FillQuadIndices(IDirect3DIndexBuffer9* buffer, const int (&order)[6]) {
  if (!buffer) return;
  void* data = nullptr;
  const UINT bytes = QuadIndexBufferQuads * 6 * 4;
  if (FAILED(buffer->Lock(0, bytes, &data, 0))) return;
  auto* out = static_cast<uint32_t*>(data);
  for (int k = 0; k < QuadIndexBufferQuads; ++k) {
    uint32_t v = static_cast<uint32_t>(4 * k);
    for (int i = 0; i < 6; ++i) out[6 * k + i] = v + static_cast<uint32_t>(order[i]);
  }
  buffer->Unlock();
}

// Tests the texture formats the loaders ask about, as textures of the
// adapter format; the DXT formats only while texture compression is on.
void TestTextureFormats(IDirect3D9* d3d) {
  auto supported = [&](D3DFORMAT f) -> uint8_t {
    return SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, AdapterFormat, 0, D3DRTYPE_TEXTURE,
                                            f))
               ? 1
               : 0;
  };
  TextureFormatFlags& tf = TextureFormatSupport;
  tf = TextureFormatFlags{};
  if (TextureCompression) {
    tf.dxt1 = supported(D3DFMT_DXT1);
    tf.dxt3 = supported(D3DFMT_DXT3);
    tf.dxt5 = supported(D3DFMT_DXT5);
  }
  tf.a8r8g8b8 = supported(D3DFMT_A8R8G8B8);
  tf.x8r8g8b8 = supported(D3DFMT_X8R8G8B8);
  tf.r8g8b8 = supported(D3DFMT_R8G8B8);
  tf.r5g6b5 = supported(D3DFMT_R5G6B5);
  tf.x1r5g5b5 = supported(D3DFMT_X1R5G5B5);
  tf.a16b16g16r16 = supported(D3DFMT_A16B16G16R16);
  tf.a16b16g16r16f = supported(D3DFMT_A16B16G16R16F);
  tf.p8 = supported(D3DFMT_P8);
}

// The level compiler's small device (tool modes).
int InitToolDevice() {
  ShowWindow(MainWindow, SW_SHOW);
  UpdateWindow(MainWindow);
  RenderDevice.d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!RenderDevice.d3d) return FailNoDirect3D();
  D3DDISPLAYMODE mode{};
  if (FAILED(RenderDevice.d3d->GetAdapterDisplayMode(0, &mode)))
    return Fail(StartupFailure::NoDevice, "the display mode could not be read");
  std::memset(&PresentParams, 0, sizeof PresentParams);
  PresentParams.Windowed = TRUE;
  PresentParams.BackBufferWidth = 64;
  PresentParams.BackBufferHeight = 64;
  PresentParams.BackBufferFormat = mode.Format;
  PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  PresentParams.BackBufferCount = 1;
  PresentParams.EnableAutoDepthStencil = TRUE;
  PresentParams.AutoDepthStencilFormat = D3DFMT_D24S8;
  PresentParams.hDeviceWindow = MainWindow;
  BumpMapping = 0;
  StencilBits = 8;
  const DWORD flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
  HRESULT hr = RenderDevice.d3d->CreateDevice(0, D3DDEVTYPE_HAL, MainWindow, flags, &PresentParams,
                                              &RenderDevice.device);
  if (FAILED(hr)) {
    PresentParams.AutoDepthStencilFormat = D3DFMT_D16;
    StencilBits = 0;
    hr = RenderDevice.d3d->CreateDevice(0, D3DDEVTYPE_HAL, MainWindow, flags, &PresentParams,
                                        &RenderDevice.device);
    if (FAILED(hr)) return Fail(StartupFailure::NoDevice, "the tool device could not be created");
  }
  IDirect3DDevice9* d = RenderDevice.device;
  ScenePostprocessing = 0;
  SelfShadowing = 0;
  ObjectShadows = 0;
  ShaderModelA = 20;
  CreateMainObjects();
  for (DWORD s = 0; s < 8; ++s) {
    d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(s, D3DSAMP_MIPFILTER,
                       s == 0 ? D3DTEXF_LINEAR : (s < 3 ? D3DTEXF_NONE : D3DTEXF_POINT));
  }
  AdapterFormat = mode.Format == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : mode.Format;
  TestTextureFormats(RenderDevice.d3d);
  return 0;
}

}  // namespace

void BuildAdapterModeList() {
  IDirect3D9* d3d = RenderDevice.d3d;
  if (!d3d) return;
  UINT count = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE m{};
    if (FAILED(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m))) continue;
    if (m.Height < 768 || m.Width < 1024) continue;
    bool seen = false;
    for (const AdapterMode* e : AdapterModeList)
      if (e->height == m.Height && e->width == m.Width) seen = true;
    if (!seen) AdapterModeList.push_back(new AdapterMode{m.Height, m.Width});
  }
}

void ReleaseInitAppObjects() {
  SafeRelease(MenuBackgroundSurface);
  SafeRelease(QueryIndexBuffer);
  SafeRelease(QueryUvBuffer);
  SafeRelease(SmallVertexBuffer);
  SafeRelease(QuadIndexBufferA);
  SafeRelease(QuadIndexBufferB);
  for (AdapterMode* m : AdapterModeList) delete m;
  AdapterModeList.clear();
}

namespace {

// The device's presentation parameters for the current settings (step 13)
// and the creation with the fall-back formats, then at the default rate
// (step 14). Null when every try failed.
IDirect3DDevice9* CreateMainDevice(IDirect3D9* d3d, DWORD vertexProcessing, int showCommand,
                                   D3DMULTISAMPLE_TYPE* samplesOut) {
  std::memset(&PresentParams, 0, sizeof PresentParams);
  UINT refreshRate = 0;
  if (Windowed) {
    if (BenchmarkState != 0) ShowWindow(MainWindow, showCommand);
    RECT rc{};
    GetClientRect(MainWindow, &rc);
    PresentParams.BackBufferWidth = static_cast<UINT>(rc.right - rc.left);
    PresentParams.BackBufferHeight = static_cast<UINT>(rc.bottom - rc.top);
    ScreenWidth = static_cast<float>(PresentParams.BackBufferWidth);
    ScreenHeight = static_cast<float>(PresentParams.BackBufferHeight);
    PresentParams.Windowed = TRUE;
    Color32Bit = 1;
  } else {
    PresentParams.BackBufferWidth = static_cast<UINT>(ScreenWidth);
    PresentParams.BackBufferHeight = static_cast<UINT>(ScreenHeight);
    PresentParams.Windowed = FALSE;
    refreshRate = RefreshRateOf(RefreshRateIndex);
  }
  PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  PresentParams.hDeviceWindow = MainWindow;
  D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE;
  {
    int32_t n = 0;
    for (DWORD s = 0; s <= 16; ++s) {
      if (s == 1) continue;
      auto type = static_cast<D3DMULTISAMPLE_TYPE>(s);
      if (FAILED(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, type,
                                                 nullptr)))
        continue;
      if (n == AntialiasingIndex) samples = type;
      ++n;
    }
  }
  *samplesOut = samples;
  const bool tripleBuffer = TripleBuffering && !Windowed;

  static const struct {
    D3DFORMAT backBuffer;
    D3DFORMAT depth;
    int32_t colorBits;
    int32_t stencilBits;
  } tries[5] = {{D3DFMT_A8R8G8B8, D3DFMT_D24S8, 32, 8},
                {D3DFMT_R5G6B5, D3DFMT_D24S8, 16, 8},
                {D3DFMT_X1R5G5B5, D3DFMT_D24S8, 15, 8},
                {D3DFMT_R5G6B5, D3DFMT_D16, 16, 0},
                {D3DFMT_X1R5G5B5, D3DFMT_D16, 15, 0}};
  IDirect3DDevice9* device = nullptr;
  for (;;) {
    if (OffscreenFrame && samples != D3DMULTISAMPLE_NONE) OffscreenFrame = 0;
    PresentParams.MultiSampleType = samples;
    PresentParams.FullScreen_RefreshRateInHz = refreshRate;
    PresentParams.PresentationInterval =
        tripleBuffer ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_DEFAULT;
    PresentParams.EnableAutoDepthStencil = TRUE;
    PresentParams.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    PresentParams.BackBufferCount = tripleBuffer ? 2 : 1;
    for (const auto& t : tries) {
      PresentParams.BackBufferFormat = t.backBuffer;
      PresentParams.AutoDepthStencilFormat = t.depth;
      ColorBits = t.colorBits;
      StencilBits = t.stencilBits;
      HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, MainWindow,
                                     vertexProcessing | D3DCREATE_MULTITHREADED, &PresentParams,
                                     &device);
      if (SUCCEEDED(hr) && device) return device;
      device = nullptr;
    }
    if (refreshRate == 0) return nullptr;
    refreshRate = 0;
  }
}

// The main window of a windowed game with the given client size: the
// existing window resized, or a new one; shown unless in settings-only mode.
bool MakeWindowedMainWindow(HINSTANCE hInstance, int showCommand, UINT width, UINT height) {
  if (MainWindow) {
    SetWindowClientSize(MainWindow, static_cast<int>(width), static_cast<int>(height), false);
  } else {
    MainWindow = CreateWindowA(kClassName, kClassName, WS_OVERLAPPEDWINDOW, -4, -23,
                               static_cast<int>(width) + 8, static_cast<int>(height) + 27, nullptr,
                               nullptr, hInstance, nullptr);
    if (!MainWindow) return false;
  }
  if (!SettingsOnlyMode) ShowMainWindow(showCommand);
  return true;
}

}  // namespace

bool ChooseFallbackWindowMode(const D3DDISPLAYMODE& desktop, int32_t* index, UINT* width,
                              UINT* height) {
  for (size_t i = 0; i < AdapterModeList.size(); ++i) {
    const AdapterMode* m = AdapterModeList[i];
    if (desktop.Width != 0 && (m->width > desktop.Width || m->height > desktop.Height)) continue;
    *index = static_cast<int32_t>(i);
    *width = m->width;
    *height = m->height;
    return true;
  }
  *index = 0;
  *width = 640;
  *height = 480;
  return false;
}

namespace {

// What a start-up step gives back: no value lets InitApp go on, a value ends
// InitApp with that result.
using StepEnd = std::optional<int>;

void RegisterWindowClass(HINSTANCE hInstance) {
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = hInstance;
  wc.hIcon = LoadIconA(hInstance, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(126)));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(5));
  wc.lpszMenuName = kClassName;
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);
}

// The default screen size and action keys, then the settings file.
StepEnd LoadSettings() {
  ScreenWidth = 640.0f;
  ScreenHeight = 480.0f;
  for (int slot = 0; slot <= 27; ++slot) {
    if ((slot >= 5 && slot <= 7) || (slot >= 23 && slot <= 25)) continue;
    ActionKeyTable[slot] = DefaultActionKeys[slot];
  }
  LoadConfig();
  if (CloseSignalReceived()) return E_FAIL;

  if (ForceWindowDefault && !SettingsOnlyMode) Windowed = WindowedDefault;
  return std::nullopt;
}

// The tool window, or the full-screen game's window; a windowed game's
// window is made once the screen size is known.
StepEnd CreateFirstWindow(HINSTANCE hInstance, int showCommand, bool toolMode) {
  if (toolMode) {
    MainWindow = CreateWindowA(kClassName, kClassName, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 400,
                               300, nullptr, nullptr, hInstance, nullptr);
    NewRendererSwitch = 0;
  } else if (!Windowed) {
    MainWindow = CreateWindowA(kClassName, kClassName, 0, CW_USEDEFAULT, 0, 400, 300, nullptr,
                               nullptr, hInstance, nullptr);
  }
  if (!MainWindow && (toolMode || !Windowed) && !WindowSystemStarted())
    return Fail(StartupFailure::NoDisplay, GetWindowSystemError());
  if (MainWindow && Windowed && !SettingsOnlyMode) ShowMainWindow(showCommand);
  return std::nullopt;
}

// The tool dialogs and the import tools; the level compiler goes on with its
// small device.
StepEnd RunToolBranch(bool toolMode) {
  if (toolMode) {
    if (MapCompileMode) RunRadiosityDialog(MainWindow);
    if (TextureConverterMode) RunTextureConverterDialog(MainWindow);
    if (ImportToolMode) {
      if (ImportToolMode == 2)
        ImportAnimationTool();
      else
        ImportModelTool();
      return E_FAIL;
    }
    if (MapCompileMode) return InitToolDevice();
  }
  return std::nullopt;
}

// The screen size the settings file held before the adapter's mode replaced it.
float g_storedWidth = 0.0f, g_storedHeight = 0.0f;

// The Direct3D object, the adapter's modes and the stored resolution.
StepEnd CreateDirect3D() {
  RenderDevice.d3d = Direct3DCreate9(D3D_SDK_VERSION);
  IDirect3D9* d3d = RenderDevice.d3d;
  if (!d3d) return FailNoDirect3D();
  BuildAdapterModeList();
  // The size the settings file holds: a window made smaller for this desktop
  // leaves it as it is.
  g_storedWidth = ScreenWidth;
  g_storedHeight = ScreenHeight;
  // A negative index (a damaged settings file) is no entry either.
  if (ResolutionIndex >= 0 && static_cast<size_t>(ResolutionIndex) < AdapterModeList.size()) {
    ScreenWidth = static_cast<float>(AdapterModeList[ResolutionIndex]->width);
    ScreenHeight = static_cast<float>(AdapterModeList[ResolutionIndex]->height);
  }
  return std::nullopt;
}

// A windowed game's main window, whose client area has the screen size.
StepEnd CreateWindowedGameWindow(HINSTANCE hInstance, int showCommand, IDirect3D9* d3d, bool toolMode) {
  const float storedWidth = g_storedWidth, storedHeight = g_storedHeight;
  if (Windowed && !toolMode) {
    // The window with its frame must fit the desktop's usable area, or its
    // title bar, its close box or a part of the game lies off the screen.
    int usableW = 0, usableH = 0, roomW = 0, roomH = 0;
    std::string tooLarge;
    if (GetUsableDesktopArea(&usableW, &usableH)) {
      const WindowFrame frame = GetWindowFrame(nullptr);
      roomW = usableW - frame.left - frame.right;
      roomH = usableH - frame.top - frame.bottom;
      auto fits = [&](float w, float h) {
        return w <= static_cast<float>(roomW) && h <= static_cast<float>(roomH);
      };
      if (!fits(ScreenWidth, ScreenHeight) && fits(storedWidth, storedHeight)) {
        // A display mode as large as the desktop (a virtual screen offers no
        // other): the window keeps the stored size.
        LogLine("window of %d x %d does not fit the desktop's usable area of %d x %d: using the "
                "stored %d x %d",
                static_cast<int>(ScreenWidth), static_cast<int>(ScreenHeight), usableW, usableH,
                static_cast<int>(storedWidth), static_cast<int>(storedHeight));
        ScreenWidth = storedWidth;
        ScreenHeight = storedHeight;
      } else if (!fits(ScreenWidth, ScreenHeight)) {
        tooLarge = "larger than the desktop's usable area of " + std::to_string(usableW) + " x " +
                   std::to_string(usableH);
      }
    }
    if (tooLarge.empty())
      MainWindow = CreateWindowA(kClassName, kClassName, WS_OVERLAPPEDWINDOW, -4, -23,
                                 static_cast<int>(ScreenWidth + 8.0f),
                                 static_cast<int>(ScreenHeight + 27.0f), nullptr, nullptr,
                                 hInstance, nullptr);
    if (!MainWindow) {
      if (tooLarge.empty() && !WindowSystemStarted())
        return Fail(StartupFailure::NoDisplay, GetWindowSystemError());
      // No window of the stored size can be made (a damaged settings file)
      // or shown whole: a window of a size the display offers instead. One
      // that fits this desktop is for this run only; one for a size no
      // window can have replaces it in the settings.
      const std::string why = tooLarge.empty() ? GetWindowSystemError() : tooLarge;
      D3DDISPLAYMODE desktop{};
      d3d->GetAdapterDisplayMode(0, &desktop);
      int32_t index = ResolutionIndex;
      if (!tooLarge.empty()) {
        desktop.Width = static_cast<UINT>(roomW > 0 ? roomW : 0);
        desktop.Height = static_cast<UINT>(roomH > 0 ? roomH : 0);
      }
      UINT w = 0, h = 0;
      ChooseFallbackWindowMode(desktop, tooLarge.empty() ? &ResolutionIndex : &index, &w, &h);
      ReportToUser("No window of " + std::to_string(static_cast<int>(ScreenWidth)) + " x " +
                     std::to_string(static_cast<int>(ScreenHeight)) + " (" + why +
                     "): using a window of " + std::to_string(w) + " x " + std::to_string(h) +
                     (tooLarge.empty() ? " and keeping that size in the settings"
                                       : " for this run; the settings keep " +
                                             std::to_string(static_cast<int>(storedWidth)) + " x " +
                                             std::to_string(static_cast<int>(storedHeight))));
      if (!tooLarge.empty()) KeepStoredScreenSize(storedWidth, storedHeight);
      ScreenWidth = static_cast<float>(w);
      ScreenHeight = static_cast<float>(h);
      if (!MakeWindowedMainWindow(hInstance, showCommand, w, h))
        return Fail(StartupFailure::NoDisplay, GetWindowSystemError());
    } else if (!SettingsOnlyMode) {
      ShowMainWindow(showCommand);
    }
    // The frame the window manager drew may be larger than judged: a window
    // made smaller still leaves the stored size as it is.
    RECT client{};
    if (!SettingsOnlyMode && FitWindowToDesktop(MainWindow) && GetClientRect(MainWindow, &client) &&
        (client.right != static_cast<LONG>(ScreenWidth) ||
         client.bottom != static_cast<LONG>(ScreenHeight))) {
      KeepStoredScreenSize(storedWidth, storedHeight);
      ScreenWidth = static_cast<float>(client.right);
      ScreenHeight = static_cast<float>(client.bottom);
    }
  }
  return std::nullopt;
}

void ReadDeviceCaps(IDirect3D9* d3d) {
  LogLine("resolution %d x %d", static_cast<int>(ScreenWidth), static_cast<int>(ScreenHeight));
  d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &DeviceCaps);
  VertexBufferUsage = D3DUSAGE_WRITEONLY;
  HardwareTnL = 0;
  DeviceMaxSimultaneousTextures = DeviceCaps.MaxSimultaneousTextures;
  DeviceMaxAnisotropy = DeviceCaps.MaxAnisotropy;
}

// The settings dialog while the last settings are not confirmed, or in the
// settings-only mode (which ends the run afterwards).
StepEnd ShowSettingsDialog() {
  if (!MapBatchMode) {
    ShadowCapabilityFlag = 1;
    if (SettingsOnlyMode || SettingsConfirmed == 0) RunSettingsDialog(MainWindow);
    if (SettingsOnlyMode) {
      if (BenchmarkState == 0) {
        if (!SettingsDialogCancelled && !MapCompileMode) SaveConfig(1);
        QuitRequested = 1;
        return E_FAIL;
      }
    } else if (SettingsDialogCancelled && BenchmarkState == 0) {
      QuitRequested = 1;
      // A close signal during the dialog cancels it: that is a close, not a failure.
      if (CloseSignalReceived()) return E_FAIL;
      return Fail(StartupFailure::SettingsCancelled, "");
    }
  }
  if (CloseSignalReceived()) return E_FAIL;
  return std::nullopt;
}

// The post-processing quality and the adapter's description.
void ApplyQualityAndReadAdapter(IDirect3D9* d3d) {
  PostProcessManager::ApplyQuality(GraphicsQuality);
  D3DADAPTER_IDENTIFIER9 id{};
  d3d->GetAdapterIdentifier(0, 0, &id);
  std::snprintf(AdapterDescription, sizeof AdapterDescription, "%s", id.Description);
  WriteStartupLog(AdapterDescription);
}

// The shader levels and switches the caps allow; the settings are saved
// unconfirmed. Returns the device's vertex processing.
DWORD SetLevelsFromCaps() {
  const DWORD ps = DeviceCaps.PixelShaderVersion;
  if (VersionAtLeast(ps, 3, 0))
    PixelShaderLevel = 4;
  else if (VersionAtLeast(ps, 2, 0))
    PixelShaderLevel = 3;
  else if (VersionAtLeast(ps, 1, 4))
    PixelShaderLevel = 2;
  else
    PixelShaderLevel = 1;
  PixelShaderVersion = PixelShaderLevel - 1;
  static const int32_t models[4][2] = {{11, 11}, {14, 11}, {20, 20}, {30, 30}};
  ShaderModelA = models[PixelShaderLevel - 1][0];
  ShaderModelB = models[PixelShaderLevel - 1][1];
  OffscreenFrame2 = 0;
  VertexShaderVersion = VersionAtLeast(DeviceCaps.VertexShaderVersion, 2, 0) ? 1 : 0;
  if (!MapCompileMode) SaveConfig(0);
  if (!ShadowCapabilityFlag) CharacterShadows = 0;
  ClipPlanesOk = DeviceCaps.MaxUserClipPlanes >= 5 ? 1 : 0;
  BumpMapQuality = TextureQuality;
  MapDetailSwitch = 1;
  DWORD vertexProcessing = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  if (DeviceCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
    HardwareTnL = 1;
    VertexBufferUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    DefaultLockFlags = D3DLOCK_DISCARD;
    vertexProcessing = D3DCREATE_HARDWARE_VERTEXPROCESSING;
  }
  return vertexProcessing;
}

StepEnd ReadDisplayMode(IDirect3D9* d3d, D3DDISPLAYMODE& displayMode) {
  if (FAILED(d3d->GetAdapterDisplayMode(0, &displayMode))) {
    WriteStartupLog("GetAdapterDisplayMode failed");
    return Fail(StartupFailure::NoDevice, "the display mode could not be read");
  }
  return std::nullopt;
}

// The game's device with the fall-back formats, then at the default rate;
// when the stored mode gives none, in a window of a size the display offers.
// On success the device and its multisampling are in RenderDevice.
StepEnd CreateGameDevice(HINSTANCE hInstance, int showCommand, IDirect3D9* d3d, DWORD vertexProcessing,
                         const D3DDISPLAYMODE& displayMode) {
  WriteStartupLog("CreateDevice start");
  MainThreadEvents.workerStartRequest = 1;
  MainThreadEvents.multithreadedDevice = 1;
  D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE;
  IDirect3DDevice9* device = CreateMainDevice(d3d, vertexProcessing, showCommand, &samples);
  if (!device && !SettingsOnlyMode) {
    // The stored mode cannot be used (a damaged settings file, a display that
    // changed): a window of a size the display offers, saved for the next start.
    int32_t index = 0;
    UINT w = 0, h = 0;
    ChooseFallbackWindowMode(displayMode, &index, &w, &h);
    const UINT oldW = PresentParams.BackBufferWidth, oldH = PresentParams.BackBufferHeight;
    if (!Windowed || oldW != w || oldH != h) {
      ReportToUser("No device for " + std::to_string(oldW) + " x " + std::to_string(oldH) +
                     (Windowed ? " in a window" : " full-screen") + ": using a window of " +
                     std::to_string(w) + " x " + std::to_string(h) +
                     " and keeping that mode in the settings");
      Windowed = 1;
      ResolutionIndex = index;
      ScreenWidth = static_cast<float>(w);
      ScreenHeight = static_cast<float>(h);
      if (MakeWindowedMainWindow(hInstance, showCommand, w, h)) {
        device = CreateMainDevice(d3d, vertexProcessing, showCommand, &samples);
        if (device && !MapCompileMode) SaveConfig(0);
      }
    }
  }
  if (!device) {
    WriteStartupLog("CreateDevice failed");
    return Fail(StartupFailure::NoDevice, std::to_string(PresentParams.BackBufferWidth) + " x " +
                                              std::to_string(PresentParams.BackBufferHeight) +
                                              (Windowed ? " in a window" : " full-screen") +
                                              ", every back-buffer format refused");
  }
  WriteStartupLog("CreateDevice ok");
  RenderDevice.device = device;
  RenderDevice.multiSampleType = samples;
  AdapterFormat = PresentParams.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8
                                                                     : PresentParams.BackBufferFormat;
  // A full-screen device owns its window: the window shows the game now
  // (a windowed game's window is shown when it is made).
  if (!Windowed && !SettingsOnlyMode) ShowMainWindow(showCommand);
  return std::nullopt;
}

// The bump-fire object with scene post-processing; no bump mapping without
// hardware transform and lighting.
void CreateBumpFireAndBumpSwitches() {
  SelfShadowing = 0;
  BumpFireReady = 0;
  if (ScenePostprocessing) {
    WriteStartupLog("CreateBumpFire start");
    bool made = CreateBumpFire();
    WriteStartupLog("CreateBumpFire ok");
    BumpFireReady = (made && ScenePostprocessing) ? 1 : 0;
  }
  if (!HardwareTnL) {
    LevelBumpMapping = 0;
    BumpMapping = 0;
    ModelNormalMapSwitch = 0;
  }
}

void CreateQueryBuffers(IDirect3DDevice9* device) {
  WriteStartupLog("CreateIndexBuffer QueryIndex start");
  device->CreateIndexBuffer(144, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &QueryIndexBuffer, nullptr);
  ++DeviceObjectCount;
  WriteStartupLog("CreateIndexBuffer QueryIndex ok");
  WriteStartupLog("CreateIndexBuffer QueryVBuv start");
  device->CreateVertexBuffer(96, static_cast<DWORD>(VertexBufferUsage), D3DFVF_XYZ,
                             D3DPOOL_DEFAULT, &QueryUvBuffer, nullptr);
  ++DeviceObjectCount;
  WriteStartupLog("CreateIndexBuffer QueryVBuv ok");
}

void CreateQuadBuffers(IDirect3DDevice9* device) {
  WriteStartupLog("VB IB  Init start");
  device->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &SmallVertexBuffer, nullptr);
  device->CreateIndexBuffer(QuadIndexBufferBytes, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED,
                            &QuadIndexBufferA, nullptr);
  device->CreateIndexBuffer(QuadIndexBufferBytes, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED,
                            &QuadIndexBufferB, nullptr);
  static const int orderA[6] = {0, 1, 2, 1, 2, 3};
  static const int orderB[6] = {0, 1, 2, 2, 3, 1};
  FillQuadIndices(QuadIndexBufferA, orderA);
  FillQuadIndices(QuadIndexBufferB, orderB);
  WriteStartupLog("VB IB  Init end");
}

void SetDefaultDeviceState(IDirect3DDevice9* device) {
  for (DWORD s = 0; s < 8; ++s) {
    device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(s, D3DSAMP_MIPFILTER, s < 3 ? D3DTEXF_NONE : D3DTEXF_POINT);
    if (s == 0) device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, DeviceCaps.MaxAnisotropy);
    if (s >= 1 && s <= 4) {
      device->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      device->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
  }
  device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
  device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  ApplyTextureFiltering();
  device->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
  device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
}

// The off-screen scene target: the screen's render target and depth surface
// are taken and put back around the target's first clear.
void PrepareOffscreenTarget(IDirect3DDevice9* device, D3DMULTISAMPLE_TYPE samples) {
  if (ScenePostprocessing) {
    DeviceCreationScreenWidth = ScreenWidth;
    DeviceCreationScreenHeight = ScreenHeight;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    device->GetRenderTarget(0, &target);
    device->GetDepthStencilSurface(&depth);
    if (samples != D3DMULTISAMPLE_NONE) {
      WriteStartupLog("MultiSample used");
      device->SetDepthStencilSurface(nullptr);
    }
    if (target) device->SetRenderTarget(0, target);
    device->SetDepthStencilSurface(depth);
    SafeRelease(target);
    SafeRelease(depth);
  }
}

void SetScreenViewport(IDirect3DDevice9* device) {
  D3DVIEWPORT9 viewport{0, 0, static_cast<DWORD>(ScreenWidth), static_cast<DWORD>(ScreenHeight),
                        0.0f, 1.0f};
  device->SetViewport(&viewport);
}

// The menu background's surface, tried twice.
void CreateMenuBackgroundSurface(IDirect3DDevice9* device) {
  WriteStartupLog("ScrShoot surface create start");
  if (FAILED(device->CreateOffscreenPlainSurface(400, 300, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM,
                                                 &MenuBackgroundSurface, nullptr)))
    device->CreateOffscreenPlainSurface(400, 300, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM,
                                        &MenuBackgroundSurface, nullptr);
  WriteStartupLog("ScrShoot surface create end");
}

// The shadow map's texture bias and viewport, and the antialiasing switch.
void SetShadowAndAntialiasingState(IDirect3DDevice9* device) {
  static const float bias[4][4] = {
      {0.5f, 0.0f, 0.0f, 0.0f}, {0.0f, -0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
      {0.5f, 0.5f, 1.0f, 1.0f}};
  std::memcpy(ShadowTexBias, bias, sizeof bias);
  const DWORD shadowSize = static_cast<DWORD>(ShadowMapSize);
  ShadowViewport = D3DVIEWPORT9{0, 0, shadowSize, shadowSize, 0.0f, 1.0f};
  if (AntialiasingIndex > 1) device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
  device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
}

void SetGamma(IDirect3DDevice9* device) {
  BuildGammaRamp(Gamma, &GammaRamp);
  WriteStartupLog("SetGammaRamp Start");
  device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &GammaRamp);
  WriteStartupLog("SetGammaRamp End");
}

}  // namespace

int InitApp(HINSTANCE hInstance, int showCommand) {
  InitAppFailure = StartupFailure::None;
  InitAppFailureDetail.clear();

  RegisterWindowClass(hInstance);
  if (StepEnd end = LoadSettings()) return *end;
  const bool toolMode = MapCompileMode || TextureConverterMode || ImportToolMode;
  if (StepEnd end = CreateFirstWindow(hInstance, showCommand, toolMode)) return *end;
  if (StepEnd end = RunToolBranch(toolMode)) return *end;
  if (StepEnd end = CreateDirect3D()) return *end;
  IDirect3D9* d3d = RenderDevice.d3d;
  if (StepEnd end = CreateWindowedGameWindow(hInstance, showCommand, d3d, toolMode)) return *end;
  ReadDeviceCaps(d3d);
  if (StepEnd end = ShowSettingsDialog()) return *end;
  ApplyQualityAndReadAdapter(d3d);
  const DWORD vertexProcessing = SetLevelsFromCaps();
  D3DDISPLAYMODE displayMode{};
  if (StepEnd end = ReadDisplayMode(d3d, displayMode)) return *end;
  if (StepEnd end = CreateGameDevice(hInstance, showCommand, d3d, vertexProcessing, displayMode)) return *end;
  IDirect3DDevice9* device = RenderDevice.device;

  TestTextureFormats(d3d);
  CreateBumpFireAndBumpSwitches();
  CreateQueryBuffers(device);
  WriteStartupLog("CreateMainObjects Start");
  CreateMainObjects();
  WriteStartupLog("CreateMainObjects End");
  CreateQuadBuffers(device);
  SetDefaultDeviceState(device);
  PrepareOffscreenTarget(device, RenderDevice.multiSampleType);
  SetScreenViewport(device);
  CreateMenuBackgroundSurface(device);
  SetShadowAndAntialiasingState(device);
  SetGamma(device);

  WriteStartupLog("InitDSound Start");
  InitSoundDevice();
  WriteStartupLog("InitDSound End");
  return 0;
}
