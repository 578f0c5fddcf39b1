#include "scene/Capture.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "base/files/FileSystem.h"
#include "core/DeviceSetup.h"
#include "base/log/StartupLog.h"
#include "core/LoopState.h"
#include "base/files/UserDataFolder.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_envmap.h"
#include "base/winapi/d3dx_math.h"
#include "platform/d3dx/d3dx_tex.h"
#include "device/DeviceObjects.h"
#include "effects/EffectPasses.h"
#include "scene/FixedFrame.h"
#include "scene/FrameHooks.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"
#include "device/TextureTables.h"
#include "device/ViewFrustum.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"
#include "scene/FinalComposite.h"

char MovieFramePattern[kMovieFramePatternSize] = "sshoots/move000000.bmp";
int32_t MovieFrameNumber = 0;
int32_t CubeSnapshotNumber = 0;
int32_t ScreenshotNumber = 0;

namespace {

constexpr UINT kCubeSize = 256;

// The pattern without its line end (the part the frame name is made from).
std::string PatternText(const char* pattern) {
  std::string s(pattern ? pattern : "");
  const size_t end = s.find_first_of("\r\n");
  if (end != std::string::npos) s.resize(end);
  return s;
}

// The view from `eye` through a cube face (+X, -X, +Y, -Y, +Z, -Z) with the
// usual cube-map up vectors.
D3DXMATRIX FaceView(const D3DXVECTOR3& eye, int face, D3DXVECTOR3* direction) {
  static const float kDir[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static const float kUp[6][3] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  D3DXVECTOR3 dir(kDir[face][0], kDir[face][1], kDir[face][2]);
  D3DXVECTOR3 up(kUp[face][0], kUp[face][1], kUp[face][2]);
  D3DXVECTOR3 at(eye.x + dir.x, eye.y + dir.y, eye.z + dir.z);
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  if (direction) *direction = dir;
  return view;
}

// Points the world pass at one face: the device view, the frame's view
// matrix and the camera record that the world pass reads.
void SetFaceCamera(IDirect3DDevice9* d, const D3DXVECTOR3& eye, int face) {
  D3DXVECTOR3 dir;
  FrameViewMatrix = FaceView(eye, face, &dir);
  // The capture is not the main pass: the passes that then draw from the
  // saved main view draw from the face instead, and no mirror's planes cull.
  PassState.mainView = FrameViewMatrix;
  KeepAllInMirrorSlots();
  d->SetTransform(D3DTS_VIEW, &FrameViewMatrix);
  CameraState.eye[0] = eye.x;
  CameraState.eye[1] = eye.y;
  CameraState.eye[2] = eye.z;
  CameraState.target[0] = eye.x + dir.x;
  CameraState.target[1] = eye.y + dir.y;
  CameraState.target[2] = eye.z + dir.z;
}

void SetCubeProjection(IDirect3DDevice9* d, float farPlane) {
  D3DXMATRIX proj;
  D3DXMatrixPerspectiveFovLH(&proj, 1.5707964f, 1.0f, 5.0f, farPlane);
  d->SetTransform(D3DTS_PROJECTION, &proj);
}

// Everything a capture changes and puts back: projection, view, "fov",
// camera, pass flags, render target 0 and depth surface, viewport, and for
// the level-object cubes the drawing switches it turns off.
class CaptureState {
 public:
  explicit CaptureState(IDirect3DDevice9* d) : m_d(d) {
    d->GetTransform(D3DTS_PROJECTION, &m_projection);
    d->GetTransform(D3DTS_VIEW, &m_view);
    d->GetRenderTarget(0, &m_target);
    // The shader path's extra targets stay bound after its frame: a face
    // drawn with them would not be drawn at all (their size differs).
    for (DWORD i = 1; i < kExtraTargets + 1; ++i) {
      d->GetRenderTarget(i, &m_extra[i - 1]);
      if (m_extra[i - 1]) d->SetRenderTarget(i, nullptr);
    }
    d->GetDepthStencilSurface(&m_depth);
    // The shader path's last shaders stay bound after its frame: what the
    // faces draw without an effect goes through the fixed-function pipeline.
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d->GetViewport(&m_viewport);
    m_fov = cv::fov;
    m_camera = CameraState;
    m_frameView = FrameViewMatrix;
    m_mainView = PassState.mainView;
    m_mainPass = MainPassFlag;
    m_secondary = SecondaryPassFlag;
    m_captureCamera = CaptureCameraActive;
    m_captureView = CaptureViewFlag;
    m_vegetation = DrawVegetation;
    m_furPass = SecondMapModelPassEnabled;
    m_fogDef = cv::fog_def;
    cv::fov = 90.0f;
    // The capture draws no game step (no main pass) and keeps its own
    // projection; persons, items and level objects stay out of the view.
    MainPassFlag = 0;
    SecondaryPassFlag = 0;
    CaptureCameraActive = 1;
    CaptureViewFlag = 1;
  }
  // Grass and the fur layers stay out of the level-object cubes.
  void ClearDrawingSwitches(bool fog) {
    DrawVegetation = 0;
    SecondMapModelPassEnabled = 0;
    if (fog) cv::fog_def = 0;
  }
  ~CaptureState() {
    m_d->SetTransform(D3DTS_PROJECTION, &m_projection);
    m_d->SetTransform(D3DTS_VIEW, &m_view);
    if (m_target) m_d->SetRenderTarget(0, m_target);
    for (DWORD i = 1; i < kExtraTargets + 1; ++i)
      if (m_extra[i - 1]) {
        m_d->SetRenderTarget(i, m_extra[i - 1]);
        SafeRelease(m_extra[i - 1]);
      }
    m_d->SetDepthStencilSurface(m_depth);
    m_d->SetViewport(&m_viewport);
    SafeRelease(m_target);
    SafeRelease(m_depth);
    cv::fov = m_fov;
    CameraState = m_camera;
    FrameViewMatrix = m_frameView;
    PassState.mainView = m_mainView;
    MainPassFlag = m_mainPass;
    SecondaryPassFlag = m_secondary;
    CaptureCameraActive = m_captureCamera;
    CaptureViewFlag = m_captureView;
    DrawVegetation = m_vegetation;
    SecondMapModelPassEnabled = m_furPass;
    cv::fog_def = m_fogDef;
  }

 private:
  IDirect3DDevice9* m_d;
  D3DXMATRIX m_projection, m_view, m_frameView, m_mainView;
  static constexpr DWORD kExtraTargets = 3;
  IDirect3DSurface9* m_target = nullptr;
  IDirect3DSurface9* m_extra[kExtraTargets] = {};
  IDirect3DSurface9* m_depth = nullptr;
  D3DVIEWPORT9 m_viewport{};
  float m_fov;
  CameraStateRecord m_camera;
  uint8_t m_mainPass, m_secondary, m_captureCamera, m_captureView;
  int32_t m_vegetation;
  uint8_t m_furPass, m_fogDef;
};

// The fixed-function faces: each face cleared, the environment map drawn from
// (0, 50, 0), depth cleared, the main map drawn from `eye`.
void DrawFixedFaces(IDirect3DDevice9* d, ID3DXRenderToEnvMap* env, IDirect3DCubeTexture9* cube,
                    const D3DXVECTOR3& eye) {
  if (FAILED(env->BeginCube(cube))) return;
  const DWORD depthFlags = D3DCLEAR_ZBUFFER | (StencilBits > 0 ? D3DCLEAR_STENCIL : 0);
  const D3DXVECTOR3 environmentEye(0.0f, 50.0f, 0.0f);
  for (int face = 0; face < 6; ++face) {
    if (FAILED(env->Face(D3DCUBEMAP_FACES(face), 0))) break;
    d->Clear(0, nullptr, D3DCLEAR_TARGET | depthFlags, LevelClearColour, 1.0f, 0);
    d->BeginScene();
    LevelMap& environment = LevelMaps[1];
    if (environment.loaded) {
      SetFaceCamera(d, environmentEye, face);
      SecondaryPassFlag = 1;
      RenderWorld(environment);
      SecondaryPassFlag = 0;
      d->Clear(0, nullptr, depthFlags, 0, 1.0f, 0);
    }
    SetFaceCamera(d, eye, face);
    WorldCullMode = D3DCULL_CW;
    RenderWorld(LevelMaps[0]);
    d->EndScene();
  }
  env->End(D3DX_FILTER_NONE);
}

// The deferred faces: per face the main map drawn into the scene targets,
// the final composite into a scene-sized target, that image copied into the
// face with linear filtering; in play the game worker is synchronised after
// each face (a sync command is posted first, so the wait always ends).
bool DrawDeferredFaces(IDirect3DDevice9* d, IDirect3DCubeTexture9* cube, const D3DXVECTOR3& eye) {
  const UINT w = ScreenWidth > 0.0f ? UINT(ScreenWidth) : kCubeSize;
  const UINT h = ScreenHeight > 0.0f ? UINT(ScreenHeight) : kCubeSize;
  IDirect3DSurface9* composed = nullptr;
  if (FAILED(d->CreateRenderTarget(w, h, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &composed, nullptr)))
    return false;
  IDirect3DSurface9* scene = nullptr;
  if (SceneTarget) SceneTarget->GetSurfaceLevel(0, &scene);
  const DWORD depthFlags = D3DCLEAR_ZBUFFER | (StencilBits > 0 ? D3DCLEAR_STENCIL : 0);
  if (MainDepthStencilSurface) d->SetDepthStencilSurface(MainDepthStencilSurface);
  for (int face = 0; face < 6; ++face) {
    SetFaceCamera(d, eye, face);
    d->SetRenderTarget(0, scene ? scene : composed);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | depthFlags, LevelClearColour, 1.0f, 0);
    d->BeginScene();
    WorldCullMode = D3DCULL_CW;
    RenderWorld(LevelMaps[0]);
    if (scene) {
      d->SetRenderTarget(0, composed);
      DrawFinalComposite();
    }
    d->EndScene();
    IDirect3DSurface9* target = nullptr;
    if (SUCCEEDED(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &target)))
      d->StretchRect(composed, nullptr, target, nullptr, D3DTEXF_LINEAR);
    SafeRelease(target);
    if (MenuState.load() == 0)
      if (auto sync = GetFrameHooks().syncWorker) sync();
  }
  SafeRelease(scene);
  SafeRelease(composed);
  return true;
}

bool FileThere(const std::string& name) { return DiskPathExists(name.c_str()); }

std::string NextCubeSnapshotName() {
  char name[64];
  for (;;) {
    std::snprintf(name, sizeof name, "sshoots/cube%6.6d.dds", CubeSnapshotNumber);
    if (!FileThere(name)) break;
    ++CubeSnapshotNumber;
  }
  ++CubeSnapshotNumber;
  return name;
}

// Render target 0 of the device saved as a BMP file.
void SaveRenderTargetBmp(const std::string& name) {
  IDirect3DDevice9* d = RenderDevice.device;
  IDirect3DSurface9* target = nullptr;
  if (!d || FAILED(d->GetRenderTarget(0, &target)) || !target) return;
  D3DXSaveSurfaceToFileA(name.c_str(), D3DXIFF_BMP, target, nullptr, nullptr);
  target->Release();
}

// The cube every capture draws into: one level, a render target.
HRESULT CreateCubeTarget(IDirect3DDevice9* d, IDirect3DCubeTexture9** cube) {
  return d->CreateCubeTexture(kCubeSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, cube, nullptr);
}

// The fixed-function capture's helper (with `envLevels` levels and a depth
// buffer) and its cube; false, with nothing left made, when either fails.
bool CreateFixedCubeTargets(IDirect3DDevice9* d, UINT envLevels, ID3DXRenderToEnvMap** env,
                            IDirect3DCubeTexture9** cube) {
  if (FAILED(D3DXCreateRenderToEnvMap(d, kCubeSize, envLevels, D3DFMT_X8R8G8B8, TRUE, D3DFMT_D24S8, env)) ||
      FAILED(CreateCubeTarget(d, cube))) {
    SafeRelease(*env);
    return false;
  }
  return true;
}

// Saves the cube and loads it back as one DXT1 level into the first free
// record; the record's index, -1 when none is free.
int32_t SaveAndReloadCube(IDirect3DDevice9* d, IDirect3DCubeTexture9* cube, const std::string& file) {
  if (FAILED(D3DXSaveTextureToFileA(file.c_str(), D3DXIFF_DDS, cube, nullptr)))
    ENGINE_LOG(3, "BuildCubeTex: %s could not be written", file.c_str());
  int32_t index = -1;
  for (int32_t i = 0; i < kCubeTextureTableSize; ++i) {
    if (!CubeTextureTable[i].texture) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    ENGINE_LOG(3, "BuildCubeTex: the cube texture table is full");
    return -1;
  }
  CubeTextureRecord& record = CubeTextureTable[index];
  if (SUCCEEDED(D3DXCreateCubeTextureFromFileExA(d, file.c_str(), D3DX_DEFAULT, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED,
                                                 D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &record.texture)) &&
      record.texture)
    LiveTextureCount.fetch_add(1, std::memory_order_relaxed);
  else
    record.texture = nullptr;
  return index;
}

struct CubeTexRequest {
  NakModelTable* table;
  int32_t row;
  float point[3];
};
std::mutex g_requestLock;
std::vector<CubeTexRequest> g_requests;

}  // namespace

// ---------------------------------------------------------------------------
// Movie frames and screenshots.

bool MovieFramePatternIsSafe(const char* pattern) {
  const std::string text = PatternText(pattern);
  const size_t dot = text.find('.');
  if (dot != std::string::npos && dot < 6) return false;
  std::string name = text;
  NormalizePath(name);
  return name.empty() || StaysInGameFolder(name);
}

std::string MovieFrameFileName(const char* pattern, int32_t number) {
  const std::string text = PatternText(pattern);
  const size_t dot = text.find('.');
  if (dot == std::string::npos || dot < 6) return std::string();
  char tail[32];
  std::snprintf(tail, sizeof tail, "%6.6d.bmp", number);
  return text.substr(0, dot - 6) + tail;
}

void ReadVideoCaptureConfig() {
  FILE* f = OpenDiskFile("txt/video.txt", "rb");
  if (!f) return;
  char line[kMovieFramePatternSize] = {};
  if (std::fgets(line, sizeof line, f)) {
    if (MovieFramePatternIsSafe(line)) {
      std::memcpy(MovieFramePattern, line, sizeof line);
    } else {
      ENGINE_LOG(3, "txt/video.txt: movie frame name %s refused (it must be a relative name inside the game "
                 "folder with six characters before its first '.'); keeping %s",
                 PatternText(line).c_str(), MovieFramePattern);
    }
  }
  std::fclose(f);
}

void SaveMovieFrame() {
  const std::string name = MovieFrameFileName(MovieFramePattern, MovieFrameNumber);
  if (name.empty()) return;
  ++MovieFrameNumber;
  SaveRenderTargetBmp(name);
}

void SaveScreenshot() {
  if (GetUserDataFolder().empty()) {
    ENGINE_LOG(3, "screenshot not taken: there is no user folder to keep it in");
    return;
  }
  const std::string folder = GetUserDataFolder() + "sshoots";
  mkdir(folder.c_str(), 0755);
  char file[32];
  std::string name;
  for (;;) {
    std::snprintf(file, sizeof file, "/shot%6.6d.bmp", ScreenshotNumber);
    name = folder + file;
    if (!FileThere(name)) break;
    ++ScreenshotNumber;
  }
  ++ScreenshotNumber;
  SaveRenderTargetBmp(name);
}

// ---------------------------------------------------------------------------
// Cube captures.

void CaptureCubeMap() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  const D3DXVECTOR3 eye(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]);
  // Both frames draw the snapshot's faces straight into the cube, each face
  // through its own square 90-degree view: the shader path's composite would
  // show the last game frame.
  const bool shaderPath = cv::deffered != 0;
  ID3DXRenderToEnvMap* env = nullptr;
  IDirect3DCubeTexture9* cube = nullptr;
  if (!CreateFixedCubeTargets(d, 1, &env, &cube)) return;
  const std::string file = NextCubeSnapshotName();
  {
    CaptureState state(d);
    SetCubeProjection(d, cv::zfar);
    DrawFixedFaces(d, env, cube, eye);
  }
  D3DXSaveTextureToFileA(file.c_str(), D3DXIFF_DDS, cube, nullptr);
  cube->Release();
  env->Release();
  if (shaderPath) WriteStartupLog("BuildCubeTex ok");
}

int BuildCubeTex(const float point[3]) {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d || !point) return -1;
  const D3DXVECTOR3 eye(point[0], point[1], point[2]);
  if (cv::deffered) {
    WriteStartupLog("BuildCubeTex Start");
    // Without a user folder the cube goes where the fixed path keeps its own.
    const auto saveFolder = GetFrameHooks().menuSaveFolder;
    const std::string folder = saveFolder ? saveFolder() : "";
    const std::string file = folder.empty() ? std::string("saves/cubetemp.dds") : folder + "cubetemp.dds";
    IDirect3DCubeTexture9* cube = nullptr;
    if (FAILED(CreateCubeTarget(d, &cube)))
      return -1;
    bool drawn = false;
    {
      CaptureState state(d);
      state.ClearDrawingSwitches(true);
      SetCubeProjection(d, 50000.0f);
      SetCubeProjection(d, cv::zfar);
      drawn = DrawDeferredFaces(d, cube, eye);
    }
    const int32_t index = drawn ? SaveAndReloadCube(d, cube, file) : -1;
    cube->Release();
    WriteStartupLog("BuildCubeTex ok");
    return index;
  }
  ID3DXRenderToEnvMap* env = nullptr;
  IDirect3DCubeTexture9* cube = nullptr;
  if (!CreateFixedCubeTargets(d, 0, &env, &cube)) return -1;
  {
    CaptureState state(d);
    state.ClearDrawingSwitches(false);
    SetCubeProjection(d, 50000.0f);
    SetCubeProjection(d, cv::zfar);
    DrawFixedFaces(d, env, cube, eye);
  }
  const int32_t index = SaveAndReloadCube(d, cube, "saves/cubetemp.dds");
  cube->Release();
  env->Release();
  return index;
}

// ---------------------------------------------------------------------------
// Requests from the level-load thread.

void ClearCubeTexRequests() {
  std::lock_guard<std::mutex> lock(g_requestLock);
  g_requests.clear();
}

void RequestCubeTex(NakModelTable* table, int32_t row, const float point[3]) {
  if (!table || !point) return;
  std::lock_guard<std::mutex> lock(g_requestLock);
  g_requests.push_back(CubeTexRequest{table, row, {point[0], point[1], point[2]}});
}

int PendingCubeTexRequests() {
  std::lock_guard<std::mutex> lock(g_requestLock);
  return int(g_requests.size());
}

int RunCubeTexRequests() {
  std::vector<CubeTexRequest> work;
  {
    std::lock_guard<std::mutex> lock(g_requestLock);
    work.swap(g_requests);
  }
  int run = 0;
  for (const CubeTexRequest& r : work) {
    if (r.row < 0 || size_t(r.row) >= r.table->rows.size()) continue;
    const int32_t index = BuildCubeTex(r.point);
    r.table->rows[size_t(r.row)].cubeTexture = index;
    ++run;
  }
  return run;
}
