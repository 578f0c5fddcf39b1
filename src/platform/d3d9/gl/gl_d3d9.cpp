/*
 * Runs the Direct3D 9 layer on OpenGL 3.3 core contexts created through SDL. CreateGLDirect3D
 * opens a hidden window and a short-lived context to turn the driver's limits into an adapter
 * description, and the object it returns makes devices that open a context of their own on the
 * device window. Startup ties a device to the thread that runs it; clears, presents and read-backs
 * then begin with MakeCurrent, which refuses other threads and deletes the GL objects left by
 * destroyed resources. Rendering goes to a framebuffer assembled from the bound targets, and
 * DoPresent copies the back buffer, flipped, into the window. Test hooks at the end reach the same
 * device methods.
 */
#include "platform/d3d9/gl/gl_d3d9.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "base/log/LogMgr.h"
#include "platform/d3d9/common/d3d9_common.h"
#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/gl/gl_functions.h"
#include "platform/win32/window.h"

namespace d3d9 {

// Needs a current context, since on some platforms the lookup depends on it; both callers make
// theirs current first. A missing entry does not stop the loop, so false means that at least one
// pointer is null and the table must not be used.
bool GLFunctions::Load() {
  bool ok = true;
// The list macro applies this to each (type, name) pair: the member GenBuffers, for example, is
// filled from the lookup of "glGenBuffers".
#define D3D9_GL_LOAD(type, name)                                            \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));         \
  if (!name) ok = false;
  D3D9_GL_FUNCTIONS(D3D9_GL_LOAD)
#undef D3D9_GL_LOAD
  return ok;
}

namespace {

constexpr GLenum kMaxAnisotropy = 0x84FF;  // GL_MAX_TEXTURE_MAX_ANISOTROPY

// Guards g_testWindows, which tests may change while a device looks up its window.
std::mutex g_windowLock;
std::map<HWND, SDL_Window*> g_testWindows;

// A registered test window is preferred to one of the window layer. The inner scope releases the
// lock before the window layer is called, so the two never nest locks here.
SDL_Window* WindowOf(HWND window) {
  {
    std::lock_guard<std::mutex> lock(g_windowLock);
    auto it = g_testWindows.find(window);
    if (it != g_testWindows.end()) return it->second;
  }
  return GetSDLWindow(window);
}

// Does nothing when video already runs, so it can be called for each new Direct3D object. The hint
// has to be set before the subsystem starts, because SDL reads it during initialisation.
bool InitVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // As the window layer does: it turns SIGINT and SIGTERM into WM_CLOSE itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    ENGINE_LOG(3, "gl device: SDL video cannot start: %s", SDL_GetError());
    return false;
  }
  return true;
}

// These are settings of SDL itself, not of a window: they apply to whatever is created next. They
// must therefore be set before SDL_CreateWindow (double buffering is part of the window's pixel
// format) and again before each context, in case other code changed them.
void SetContextAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// Channel order is ignored from 24 bits up, so the 24-bit and 32-bit layouts all become X8R8G8B8.
// A 16-bit layout other than 565 gives D3DFMT_UNKNOWN, which makes ReadDisplayModes skip the mode.
D3DFORMAT FormatOfSDL(Uint32 format) {
  if (SDL_BITSPERPIXEL(format) >= 24) return D3DFMT_X8R8G8B8;
  if (format == SDL_PIXELFORMAT_RGB565) return D3DFMT_R5G6B5;
  if (SDL_BITSPERPIXEL(format) == 15 || format == SDL_PIXELFORMAT_RGB555)
    return D3DFMT_X1R5G5B5;
  return D3DFMT_UNKNOWN;
}

// A core profile no longer offers the single extension string, so the names are fetched by index.
// Whole names are compared, which keeps an extension from matching a longer one that starts the
// same way.
bool HasExtension(const GLFunctions& gl, const char* name) {
  GLint count = 0;
  gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const char* e = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, i));
    if (e && std::strcmp(e, name) == 0) return true;
  }
  return false;
}

// Display modes from SDL; a fixed list where the driver has no real display.
void ReadDisplayModes(AdapterDesc& a) {
  // No driver at all counts as headless too. In that case both the mode list and the desktop mode
  // come from the fixed values further down.
  const char* driver = SDL_GetCurrentVideoDriver();
  bool headless = !driver || std::strcmp(driver, "offscreen") == 0 ||
                  std::strcmp(driver, "dummy") == 0;
  if (!headless) {
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
      D3DFORMAT f = FormatOfSDL(m.format);
      if (f == D3DFMT_UNKNOWN || m.w <= 0 || m.h <= 0) continue;
      // SDL reports a refresh rate of 0 when it is unspecified; 60 stands in, so that a listed
      // mode has a usable rate.
      a.modes.push_back(D3DDISPLAYMODE{static_cast<UINT>(m.w), static_cast<UINT>(m.h),
                                       static_cast<UINT>(m.refresh_rate > 0 ? m.refresh_rate : 60),
                                       f});
    }
    SDL_DisplayMode d;
    if (SDL_GetDesktopDisplayMode(0, &d) == 0 && FormatOfSDL(d.format) != D3DFMT_UNKNOWN) {
      a.desktop = D3DDISPLAYMODE{static_cast<UINT>(d.w), static_cast<UINT>(d.h),
                                 static_cast<UINT>(d.refresh_rate > 0 ? d.refresh_rate : 60),
                                 D3DFMT_X8R8G8B8};
    }
  }
  // Reached without a real display, and also when a real one offered no mode that could be mapped.
  // Nine sizes at two rates give 18 modes.
  if (a.modes.empty()) {
    static const UINT sizes[][2] = {{640, 480},  {800, 600},  {1024, 768},  {1280, 720},
                                    {1280, 800}, {1280, 1024}, {1366, 768}, {1600, 900},
                                    {1920, 1080}};
    for (const auto& s : sizes)
      for (UINT r : {60u, 75u}) a.modes.push_back(D3DDISPLAYMODE{s[0], s[1], r, D3DFMT_X8R8G8B8});
  }
  // A width of 0 is the mark of a desktop mode that was not filled in above.
  if (a.desktop.Width == 0) a.desktop = D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8};
  // The order of the platform's enumeration: by size, then rate.
  std::sort(a.modes.begin(), a.modes.end(), [](const D3DDISPLAYMODE& x, const D3DDISPLAYMODE& y) {
    // The format is compared before size and rate, so the modes of one format stand together in
    // the list.
    if (x.Format != y.Format) return x.Format < y.Format;
    if (x.Width != y.Width) return x.Width < y.Width;
    if (x.Height != y.Height) return x.Height < y.Height;
    return x.RefreshRate < y.RefreshRate;
  });
  // std::unique drops only neighbouring equals, so it depends on the sort having used the same
  // four fields. Duplicates do arise: two SDL modes that differ only in their 32-bit pixel layout
  // both map to X8R8G8B8.
  a.modes.erase(std::unique(a.modes.begin(), a.modes.end(),
                            [](const D3DDISPLAYMODE& x, const D3DDISPLAYMODE& y) {
                              return x.Format == y.Format && x.Width == y.Width &&
                                     x.Height == y.Height && x.RefreshRate == y.RefreshRate;
                            }),
                a.modes.end());
}

// The caps of an OpenGL 3.3 core implementation, in the terms of the
// platform: shader model 3.0, limits from GL.
void FillCaps(const GLFunctions& gl, AdapterDesc& a, bool* s3tcOut, bool* anisoOut) {
  // GL leaves the variable alone when it refuses a query, so these starting values double as the
  // fallback limits.
  GLint maxTex = 2048, max3D = 256, maxSamples = 0, maxDrawBuffers = 1, maxClip = 6;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  gl.GetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
  gl.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  gl.GetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDrawBuffers);
  gl.GetIntegerv(GL_MAX_CLIP_DISTANCES, &maxClip);
  float maxAniso = 1.0f;
  bool aniso = HasExtension(gl, "GL_EXT_texture_filter_anisotropic") ||
               HasExtension(gl, "GL_ARB_texture_filter_anisotropic");
  // Without the extension this enum is invalid and the query would raise an error, so maxAniso
  // stays at 1, which means no anisotropy.
  if (aniso) gl.GetFloatv(kMaxAnisotropy, &maxAniso);
  bool s3tc = HasExtension(gl, "GL_EXT_texture_compression_s3tc");
  *s3tcOut = s3tc;
  *anisoOut = aniso;
  // Takes an error flag that a refused query may have left behind.
  gl.GetError();

  // The common shader-model-3 caps, narrowed to the limits of the GL
  // implementation: no pure device, anisotropy only with the extension.
  D3DCAPS9& c = a.caps;
  // Has to come first: the lines after it remove or overwrite single fields of what it fills in.
  FillShaderModel3Caps(c);
  c.DevCaps &= ~static_cast<DWORD>(D3DDEVCAPS_PUREDEVICE);
  c.PrimitiveMiscCaps |= D3DPMISCCAPS_INDEPENDENTWRITEMASKS |
                         D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS |
                         D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING;
  if (!aniso) {
    c.RasterCaps &= ~static_cast<DWORD>(D3DPRASTERCAPS_ANISOTROPY);
    const DWORD anisoFilters = D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    c.TextureFilterCaps &= ~anisoFilters;
    c.CubeTextureFilterCaps &= ~anisoFilters;
    c.VolumeTextureFilterCaps &= ~anisoFilters;
  }
  c.MaxTextureWidth = c.MaxTextureHeight = static_cast<DWORD>(maxTex);
  c.MaxVolumeExtent = static_cast<DWORD>(max3D);
  // Equal to the largest side, so a strip of maxTex x 1 is allowed and the ratio adds no limit of
  // its own.
  c.MaxTextureAspectRatio = static_cast<DWORD>(maxTex);
  c.MaxAnisotropy = static_cast<DWORD>(std::max(1.0f, maxAniso));
  // GL may offer more clip distances than the platform has planes; 8 is reported as 6, for
  // example.
  c.MaxUserClipPlanes = static_cast<DWORD>(std::min(maxClip, 6));
  // Kept between 1 and 4, because BindTargets and ApplyDrawBuffers handle exactly four colour
  // slots. A driver with 8 draw buffers is reported as 4.
  c.NumSimultaneousRTs = static_cast<DWORD>(std::max(1, std::min(maxDrawBuffers, 4)));
  c.MaxVertexShader30InstructionSlots = 32768;
  c.MaxPixelShader30InstructionSlots = 32768;

  a.fullscreenTypes = CommonFullscreenTypes();
  // The back buffer is a framebuffer of its own, copied to the window, so
  // every colour format works in a window.
  a.windowedBackBuffers = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                           D3DFMT_A1R5G5B5};
  const DWORD tex = RTypeBit(D3DRTYPE_TEXTURE) | RTypeBit(D3DRTYPE_CUBETEXTURE) |
                    RTypeBit(D3DRTYPE_VOLUMETEXTURE) | RTypeBit(D3DRTYPE_SURFACE);
  // Usages of the formats that can be drawn to. Entries in the table that spell out their usages
  // without D3DUSAGE_RENDERTARGET can be sampled but not used as targets.
  const DWORD rt = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
  a.formats = {
      {D3DFMT_A8R8G8B8, tex, rt},
      {D3DFMT_X8R8G8B8, tex, rt},
      {D3DFMT_R5G6B5, tex, rt},
      {D3DFMT_X1R5G5B5, tex, rt},
      {D3DFMT_A1R5G5B5, tex, rt},
      {D3DFMT_A4R4G4B4, tex, D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP},
      {D3DFMT_A2R10G10B10, tex, rt},
      {D3DFMT_A8, tex, D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP},
      {D3DFMT_L8, tex, D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP},
      {D3DFMT_A8L8, tex, D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP},
      {D3DFMT_V8U8, tex, D3DUSAGE_DYNAMIC},
      {D3DFMT_G16R16, tex, rt},
      {D3DFMT_A16B16G16R16, tex, rt},
      {D3DFMT_R16F, tex, rt},
      {D3DFMT_G16R16F, tex, rt},
      {D3DFMT_A16B16G16R16F, tex, rt},
      {D3DFMT_R32F, tex, rt},
      {D3DFMT_G32R32F, tex, rt},
      {D3DFMT_A32B32G32R32F, tex, rt},
      {D3DFMT_D24S8, RTypeBit(D3DRTYPE_SURFACE), D3DUSAGE_DEPTHSTENCIL},
      {D3DFMT_D24X8, RTypeBit(D3DRTYPE_SURFACE), D3DUSAGE_DEPTHSTENCIL},
      {D3DFMT_D16, RTypeBit(D3DRTYPE_SURFACE), D3DUSAGE_DEPTHSTENCIL},
      {D3DFMT_D32, RTypeBit(D3DRTYPE_SURFACE), D3DUSAGE_DEPTHSTENCIL},
  };
  // DXT textures upload compressed where the implementation has S3TC and
  // are decoded in software otherwise (and always for volumes).
  for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
    a.formats.push_back({f, tex, D3DUSAGE_DYNAMIC});
  (void)s3tc;
  // Bit n stands for n samples. With a GL limit of 8, bits 2, 4 and 8 give 0x114.
  DWORD samples = 0;
  for (int n : {2, 4, 8, 16})
    if (n <= maxSamples) samples |= 1u << n;
  // Counted before the non-maskable bit is added, so that bit is not taken for a sample count. A
  // mask of 0x114 gives 3 levels, and the mask then becomes 0x116.
  DWORD levels = 0;
  for (int n = 0; n < 32; ++n)
    if (samples & (1u << n)) ++levels;
  if (samples) samples |= 1u << D3DMULTISAMPLE_NONMASKABLE;
  // With no usable sample count the list stays empty, so no format claims multisampling.
  if (samples) {
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                        D3DFMT_A1R5G5B5, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D32})
      a.multiSample.push_back(MultiSampleSupport{f, samples, levels});
  }
}

// Keeps the two extension results of the probe context, which is gone by the time a device is
// made, and passes them to each new device.
class GLDirect3D : public Direct3D9Base {
 public:
  GLDirect3D(const AdapterDesc& adapter, bool s3tc, bool aniso)
      : Direct3D9Base(adapter), m_s3tc(s3tc), m_aniso(aniso) {}
  bool m_s3tc;
  bool m_aniso;

 protected:
  HRESULT NewDevice(HWND focusWindow, DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& params,
                    IDirect3DDevice9** device) override {
    return FinishNewDevice(new GLDevice(this, focusWindow, behaviorFlags, params, m_s3tc, m_aniso),
                           device);
  }
  // Windows of the window layer are measured through it; others, such as registered test windows,
  // are measured through SDL. Each dimension falls back on its own, so an unknown window yields
  // 640 x 480 and the caller never gets a zero size.
  void WindowClientSize(HWND window, UINT* width, UINT* height) override {
    int cw = 0, ch = 0;
    RECT rc{};
    if (GetSDLWindow(window) && GetClientRect(window, &rc)) {
      cw = rc.right - rc.left;
      ch = rc.bottom - rc.top;
    } else if (SDL_Window* w = WindowOf(window)) {
      SDL_GetWindowSize(w, &cw, &ch);
    }
    *width = cw > 0 ? static_cast<UINT>(cw) : 640;
    *height = ch > 0 ? static_cast<UINT>(ch) : 480;
  }
};

}  // namespace

// Creates the context and the GL objects that the other methods share. The order matters: the
// window must be known before the context, the context must be current before the entry points
// load, and these must be loaded before the first m_gl call.
HRESULT GLDevice::Startup() {
  m_window = WindowOf(m_pp.hDeviceWindow ? m_pp.hDeviceWindow : m_focus);
  if (!m_window) {
    ENGINE_LOG(3, "gl device: the device window has no SDL window");
    return D3DERR_INVALIDCALL;
  }
  SetContextAttributes();
  m_context = SDL_GL_CreateContext(m_window);
  if (!m_context) {
    ENGINE_LOG(3, "gl device: no OpenGL 3.3 core context: %s", SDL_GetError());
    return D3DERR_NOTAVAILABLE;
  }
  // From here on GL work belongs to this thread; MakeCurrent turns away calls from others.
  m_owner = std::this_thread::get_id();
  SDL_GL_MakeCurrent(m_window, m_context);
  if (!m_gl.Load()) {
    ENGINE_LOG(3, "gl device: OpenGL entry points missing");
    return D3DERR_NOTAVAILABLE;
  }
  const char* r = reinterpret_cast<const char*>(m_gl.GetString(GL_RENDERER));
  // Copied into a string of the device, since the pointer belongs to the context.
  m_renderer = r ? r : "";
  // Only IMMEDIATE switches off the wait for the display; other intervals become one refresh per
  // swap.
  SDL_GL_SetSwapInterval(m_pp.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  // Separate framebuffers let a surface be read or resolved without disturbing the attachments of
  // m_drawFbo, which BindTargets expects to find as it left them.
  m_gl.GenFramebuffers(1, &m_drawFbo);
  m_gl.GenFramebuffers(1, &m_readFbo);
  m_gl.GenFramebuffers(1, &m_copyFbo);
  m_gl.GenFramebuffers(1, &m_resolveFbo);
  // A core context draws nothing without a vertex array object bound.
  m_gl.GenVertexArrays(1, &m_vao);
  m_gl.BindVertexArray(m_vao);
  m_gl.GenBuffers(1, &m_upVbo);
  m_gl.GenBuffers(1, &m_upIbo);
  m_gl.GenTextures(1, &m_tempTex);
  m_gl.GenSamplers(16, m_samplers);
  // Rows of every format's memory layout are padded to 4 bytes.
  m_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  m_gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  // Attaches the initial targets now, so a combination that the driver rejects makes startup fail
  // here and not at the first draw.
  if (!BindTargets()) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

// A second call returns at once, because m_context is null after the first. On a thread other than
// the owner MakeCurrent fails and the single deletions are skipped; GL objects that are not shared
// go away with their context.
void GLDevice::Shutdown() {
  if (!m_context) return;
  // This also empties the queues of pending deletions while the context still exists.
  if (MakeCurrent()) {
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    m_gl.DeleteFramebuffers(1, &m_drawFbo);
    m_gl.DeleteFramebuffers(1, &m_readFbo);
    m_gl.DeleteFramebuffers(1, &m_copyFbo);
    m_gl.DeleteFramebuffers(1, &m_resolveFbo);
    // Created on demand by BindSurfaceForRead, so it may not exist.
    if (m_resolveRb) m_gl.DeleteRenderbuffers(1, &m_resolveRb);
    m_gl.DeleteVertexArrays(1, &m_vao);
    m_gl.DeleteBuffers(1, &m_upVbo);
    m_gl.DeleteBuffers(1, &m_upIbo);
    m_gl.DeleteTextures(1, &m_tempTex);
    m_gl.DeleteSamplers(16, m_samplers);
    for (auto& p : m_programs) m_gl.DeleteProgram(p.second.id);
    m_programs.clear();
  }
  SDL_GL_MakeCurrent(m_window, nullptr);
  SDL_GL_DeleteContext(m_context);
  m_context = nullptr;
  // Gives the desktop its own mode back, as the window can outlive the device.
  if (!m_pp.Windowed && m_window) SDL_SetWindowFullscreen(m_window, 0);
}

bool GLDevice::OnOwnerThread() const {
  return m_context && std::this_thread::get_id() == m_owner;
}

// Gate for GL work. True means that this thread owns the context and the context is current; on
// false the caller must not touch m_gl. The warning is logged once per device, so a wrong thread
// that draws every frame does not flood the log.
bool GLDevice::MakeCurrent() {
  if (!m_context) return false;
  if (std::this_thread::get_id() != m_owner) {
    if (!m_warnedThread) {
      m_warnedThread = true;
      ENGINE_LOG(1, "gl device: drawing call from a thread other than the device's; skipped");
    }
    return false;
  }
  // Tests may run several devices on one thread, so another context can be current here. The check
  // avoids a needless switch, which can be costly.
  if (SDL_GL_GetCurrentContext() != m_context) SDL_GL_MakeCurrent(m_window, m_context);
  // Names queued by OnResourceDestroyed, possibly from another thread. They can be deleted only
  // now that the right context is current.
  if (!m_pendingRenderbuffers.empty()) {
    m_gl.DeleteRenderbuffers(static_cast<GLsizei>(m_pendingRenderbuffers.size()),
                             m_pendingRenderbuffers.data());
    m_pendingRenderbuffers.clear();
  }
  if (!m_pendingTextures.empty()) {
    m_gl.DeleteTextures(static_cast<GLsizei>(m_pendingTextures.size()), m_pendingTextures.data());
    m_pendingTextures.clear();
  }
  if (!m_pendingBuffers.empty()) {
    m_gl.DeleteBuffers(static_cast<GLsizei>(m_pendingBuffers.size()), m_pendingBuffers.data());
    m_pendingBuffers.clear();
  }
  if (!m_pendingQueries.empty()) {
    m_gl.DeleteQueries(static_cast<GLsizei>(m_pendingQueries.size()), m_pendingQueries.data());
    m_pendingQueries.clear();
  }
  return true;
}

void GLDevice::OnResourceDestroyed(ResourceCore* resource) {
  // The next target binding attaches afresh (a new object may reuse the
  // address of this one).
  m_boundSignature.clear();
  // GL objects are made at first use, so a resource that was never used has nothing to free.
  if (!resource->backendName) return;
  // Deleted on the device's thread at its next GL call (or at once).
  switch (resource->ResourceType()) {
    // A surface that belongs to a texture has no name of its own (EnsureSurface works on the
    // texture instead), so a name found here is that of a renderbuffer.
    case D3DRTYPE_SURFACE: m_pendingRenderbuffers.push_back(resource->backendName); break;
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE:
    case D3DRTYPE_VOLUMETEXTURE: m_pendingTextures.push_back(resource->backendName); break;
    case D3DRTYPE_VERTEXBUFFER:
    case D3DRTYPE_INDEXBUFFER: m_pendingBuffers.push_back(resource->backendName); break;
    default: break;
  }
  // Cleared so that the same name cannot be queued twice; GL may hand a freed name to a new
  // object, which a second deletion would destroy.
  resource->backendName = 0;
  // On the owner thread the queues are emptied right away. On another thread the names wait for
  // the owner's next MakeCurrent.
  if (OnOwnerThread()) MakeCurrent();
}

// Gives a surface its GL storage at first use. A level or face of a texture relies on the
// texture's storage; a standalone surface gets a renderbuffer. False means that the format has no
// GL counterpart, and nothing is allocated then.
bool GLDevice::EnsureSurface(SurfaceImpl* s) {
  if (s->Texture()) return EnsureTexture(s->Texture());
  if (s->backendName) return true;
  const D3DSURFACE_DESC& d = s->Desc();
  GLFormat f = GLFormatOf(d.Format);
  if (!f.internal) return false;
  GLuint rb = 0;
  m_gl.GenRenderbuffers(1, &rb);
  m_gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
  // The enum value is also the sample count: D3DMULTISAMPLE_4_SAMPLES is 4. BindSurfaceForRead
  // splits at the same value and must keep doing so, or a multisampled surface would be read
  // without being resolved.
  if (d.MultiSampleType >= D3DMULTISAMPLE_2_SAMPLES)
    m_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(d.MultiSampleType),
                                        f.internal, static_cast<GLsizei>(d.Width),
                                        static_cast<GLsizei>(d.Height));
  else
    m_gl.RenderbufferStorage(GL_RENDERBUFFER, f.internal, static_cast<GLsizei>(d.Width),
                             static_cast<GLsizei>(d.Height));
  m_gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
  s->backendName = rb;
  return true;
}

// Here fbo is a binding point such as GL_DRAW_FRAMEBUFFER, not an object name: the change lands on
// whichever framebuffer is bound there. A null surface empties the slot, whether it held a texture
// or a renderbuffer. On false the slot keeps its old contents, so the caller has to clear it.
bool GLDevice::Attach(GLenum fbo, GLenum attachment, SurfaceImpl* s) {
  if (!s) {
    m_gl.FramebufferRenderbuffer(fbo, attachment, GL_RENDERBUFFER, 0);
    return true;
  }
  if (!EnsureSurface(s)) return false;
  if (TextureCore* t = s->Texture()) {
    // GL numbers the six cube faces in a row and in the platform's order, so face 3 gives
    // GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
    GLenum target = t->ResourceType() == D3DRTYPE_CUBETEXTURE
                        ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + s->Face()
                        : GL_TEXTURE_2D;
    m_gl.FramebufferTexture2D(fbo, attachment, target, t->backendName,
                              static_cast<GLint>(s->Level()));
  } else {
    m_gl.FramebufferRenderbuffer(fbo, attachment, GL_RENDERBUFFER, s->backendName);
  }
  return true;
}

bool GLDevice::BindTargets() {
  m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
  // Attach again only when the targets changed.
  char sig[160];
  // The signature is the five surface addresses as text. On a 64-bit system five pointers of up to
  // 18 characters and four spaces take 94, well within the buffer.
  std::snprintf(sig, sizeof sig, "%p %p %p %p %p", static_cast<void*>(m_rt[0]),
                static_cast<void*>(m_rt[1]), static_cast<void*>(m_rt[2]),
                static_cast<void*>(m_rt[3]), static_cast<void*>(m_ds));
  // Stands before the early return on purpose: target textures pass through EnsureTexture at each
  // bind, even when the attachments have not changed.
  for (int i = 0; i < 4; ++i)
    if (m_rt[i] && m_rt[i]->Texture()) EnsureTexture(m_rt[i]->Texture());
  if (m_boundSignature == sig) return true;
  GLenum buffers[4];
  GLsizei n = 0;
  for (int i = 0; i < 4; ++i) {
    // A target that cannot be attached is treated like an empty slot, and the slot is cleared so
    // that no surface of an earlier set stays in it.
    bool ok = m_rt[i] && Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, m_rt[i]);
    if (!ok) Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, nullptr);
    buffers[i] = ok ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    if (ok) n = i + 1;
  }
  // n is one past the highest slot in use. With targets 0 and 2 the list is attachment 0, none,
  // attachment 2 and n is 3. With no colour target a single GL_NONE is passed, for depth-only
  // rendering.
  m_gl.DrawBuffers(n ? n : 1, buffers);
  m_boundColorTargets = 0;
  // Bit i marks slot i as attached: targets 0 and 2 give 5. ApplyDrawBuffers chooses from this
  // mask.
  for (int i = 0; i < 4; ++i)
    if (buffers[i] != GL_NONE) m_boundColorTargets |= 1u << i;
  m_drawBufferMask = m_boundColorTargets;
  bool stencil = m_ds && D3DFormatStencilBits(m_ds->Desc().Format) > 0;
  // Empties depth and stencil together first. Otherwise changing from a D24S8 surface to a D16 one
  // would replace the depth part and leave the old stencil attached.
  Attach(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, nullptr);
  if (m_ds) Attach(GL_DRAW_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, m_ds);
  GLenum status = m_gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    ENGINE_LOG(3, "gl device: render targets incomplete (0x%x)", status);
    // With no signature stored, the next call attaches and checks everything again.
    m_boundSignature.clear();
    return false;
  }
  m_boundSignature = sig;
  return true;
}

// Expects BindTargets to have run, since it picks from m_boundColorTargets. Bit i of outputs says
// that the program writes colour i.
void GLDevice::ApplyDrawBuffers(unsigned outputs) {
  // Every attachment named, GL_NONE where the draw leaves the target alone;
  // a program that writes none of the bound targets keeps them all named.
  GLenum buffers[4];
  unsigned want = 0;
  // Pass 0 takes the bound targets that are written; pass 1 runs only if there were none and takes
  // all the bound ones. With targets 0 and 1 bound, outputs of 2 name only target 1, while outputs
  // of 4 match nothing and name both.
  for (unsigned pass = 0; pass < 2 && want == 0; ++pass) {
    for (unsigned i = 0; i < 4; ++i) {
      const bool bound = (m_boundColorTargets >> i) & 1u;
      const bool drawn = bound && (pass == 1 || ((outputs >> i) & 1u));
      buffers[i] = drawn ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
      if (drawn) want |= 1u << i;
    }
  }
  m_gl.DrawBuffers(4, buffers);
  m_drawBufferMask = want;
}

void GLDevice::DoClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                       DWORD stencil) {
  // Without a context, an owning thread or a complete framebuffer the clear is dropped silently.
  if (!MakeCurrent() || !BindTargets()) return;
  // A clear reaches every bound target.
  ApplyDrawBuffers(0xF);
  GLbitfield bits = 0;
  if (flags & D3DCLEAR_TARGET) {
    bits |= GL_COLOR_BUFFER_BIT;
    // glClear obeys the colour, depth and stencil write masks, so each one is opened before its
    // buffer is cleared. They stay open afterwards, so a draw has to set the masks it needs.
    m_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // D3DCOLOR is packed as 0xAARRGGBB: 0x80FF0000 becomes red 1.0, green and blue 0, and alpha
    // 128/255, about 0.5.
    m_gl.ClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                    (color & 0xFF) / 255.0f, ((color >> 24) & 0xFF) / 255.0f);
    for (auto* rt : m_rt)
      if (rt && rt->Texture()) rt->Texture()->targetWritten = true;
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    bits |= GL_DEPTH_BUFFER_BIT;
    m_gl.DepthMask(GL_TRUE);
    m_gl.ClearDepth(z);
  }
  if (flags & D3DCLEAR_STENCIL) {
    bits |= GL_STENCIL_BUFFER_BIT;
    m_gl.StencilMask(0xFFFFFFFFu);
    m_gl.ClearStencil(static_cast<GLint>(stencil));
  }
  if (!bits) return;
  // The platform clears the viewport, or the given rectangles inside it.
  // Surfaces keep the platform's rows: row 0 is the top.
  auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
    // glClear ignores the GL viewport but respects the scissor, so the clipped rectangle is
    // applied as one. With a 200 x 200 viewport at (100, 100), the rectangle (50, 50)-(150, 150)
    // leaves a scissor of 50 x 50 at (100, 100).
    x1 = std::max<LONG>(x1, static_cast<LONG>(m_viewport.X));
    y1 = std::max<LONG>(y1, static_cast<LONG>(m_viewport.Y));
    x2 = std::min<LONG>(x2, static_cast<LONG>(m_viewport.X + m_viewport.Width));
    y2 = std::min<LONG>(y2, static_cast<LONG>(m_viewport.Y + m_viewport.Height));
    // Nothing is left inside the viewport; a negative scissor size would also raise a GL error.
    if (x2 <= x1 || y2 <= y1) return;
    m_gl.Enable(GL_SCISSOR_TEST);
    m_gl.Scissor(x1, y1, x2 - x1, y2 - y1);
    m_gl.Clear(bits);
  };
  if (count == 0) {
    // An oversized rectangle, which the clipping cuts down to exactly the viewport.
    clearRect(0, 0, 0x7FFFFFFF, 0x7FFFFFFF);
  } else {
    for (DWORD i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
  }
  m_gl.Disable(GL_SCISSOR_TEST);
}

// Leaves a framebuffer bound for reading whose first colour attachment holds the pixels of s in
// single-sampled form, ready for glReadPixels or a scaling blit. GL allows neither straight from a
// multisampled source.
bool GLDevice::BindSurfaceForRead(SurfaceImpl* s) {
  if (!s || !EnsureSurface(s)) return false;
  const D3DSURFACE_DESC& d = s->Desc();
  m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
  Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, s);
  m_gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
  if (d.MultiSampleType < D3DMULTISAMPLE_2_SAMPLES) return true;
  // Resolve into a single-sampled copy first.
  if (!m_resolveRb || m_resolveW != d.Width || m_resolveH != d.Height) {
    // The resolve buffer is kept between calls and replaced when the size differs, because a
    // multisample resolve needs source and destination rectangles of equal size.
    if (m_resolveRb) m_gl.DeleteRenderbuffers(1, &m_resolveRb);
    m_gl.GenRenderbuffers(1, &m_resolveRb);
    m_gl.BindRenderbuffer(GL_RENDERBUFFER, m_resolveRb);
    m_gl.RenderbufferStorage(GL_RENDERBUFFER, GLFormatOf(d.Format).internal,
                             static_cast<GLsizei>(d.Width), static_cast<GLsizei>(d.Height));
    m_gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    m_resolveW = d.Width;
    m_resolveH = d.Height;
  }
  m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFbo);
  m_gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                               m_resolveRb);
  GLint w = static_cast<GLint>(d.Width), h = static_cast<GLint>(d.Height);
  // The scissor clips blits as well, so a leftover one would resolve only part of the surface.
  m_gl.Disable(GL_SCISSOR_TEST);
  m_gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_resolveFbo);
  m_gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
  // The resolve borrowed the draw binding; putting m_drawFbo back keeps later drawing out of the
  // resolve buffer.
  m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
  return true;
}

// Copies the back buffer to the window and swaps. On a foreign thread the frame is skipped but
// reported as presented, in line with the other calls that MakeCurrent turns away.
HRESULT GLDevice::DoPresent() {
  if (!MakeCurrent()) return D3D_OK;
  if (!BindBackBufferForRead()) return D3DERR_DRIVERINTERNALERROR;
  const D3DSURFACE_DESC& d = BackBufferSurface()->Desc();
  GLint w = static_cast<GLint>(d.Width), h = static_cast<GLint>(d.Height);
  // The copy is taken from the back buffer before the swap, at its own size and not the window's,
  // with 4 bytes per pixel.
  if (m_keepFrameCopy) {
    m_frameW = d.Width;
    m_frameH = d.Height;
    m_frameCopy.resize(static_cast<size_t>(w) * h * 4);
    m_gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_frameCopy.data());
  }
  int ww = 0, wh = 0;
  SDL_GL_GetDrawableSize(m_window, &ww, &wh);
  // A window without a drawable area, such as a minimised one, gets no blit but is still swapped.
  // The destination runs from wh down to 0 because row 0 of a window is its bottom: with a back
  // buffer 480 rows high and a window of 960, source row 0 fills the top two rows.
  if (ww > 0 && wh > 0) {
    m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    m_gl.Disable(GL_SCISSOR_TEST);
    // Row 0 of the back buffer is the top of the window.
    m_gl.BlitFramebuffer(0, 0, w, h, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT,
                         (w == ww && h == wh) ? GL_NEAREST : GL_LINEAR);
  }
  SDL_GL_SwapWindow(m_window);
  // Points both the read and the draw binding back at the device's own framebuffer, after the blit
  // aimed the draw side at the window.
  m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
  return D3D_OK;
}

// The platform's ramp and SDL's have the same form, three tables of 256 16-bit entries, so they
// are passed on without conversion.
void GLDevice::DoSetGammaRamp(const D3DGAMMARAMP& ramp) {
  // Without a display (or a driver that has no gamma) this does nothing.
  if (m_window) SDL_SetWindowGammaRamp(m_window, ramp.red, ramp.green, ramp.blue);
}

// Brings the window in line with the present parameters. It finds the window itself if Startup has
// not yet done so. Apart from a missing window, failures are only logged: the back buffer is
// separate from the window and DoPresent scales it to whatever size the window has.
HRESULT GLDevice::ApplyDisplayMode() {
  if (!m_window) m_window = WindowOf(m_pp.hDeviceWindow ? m_pp.hDeviceWindow : m_focus);
  if (!m_window) return D3DERR_INVALIDCALL;
  HWND hwnd = m_pp.hDeviceWindow ? m_pp.hDeviceWindow : m_focus;
  // Windows of the window layer change mode through it, so its records of
  // the client size stay right.
  bool layerWindow = GetSDLWindow(hwnd) != nullptr;
  if (m_pp.Windowed) {
    // Only a window that is still full-screen has to change; one already in a window keeps its
    // size and state.
    if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) {
      int w = 0, h = 0;
      SDL_GetWindowSize(m_window, &w, &h);
      if (layerWindow)
        SetWindowClientSize(hwnd, w, h, false);
      else
        SDL_SetWindowFullscreen(m_window, 0);
    }
    return D3D_OK;
  }
  if (layerWindow) {
    if (!SetWindowClientSize(hwnd, static_cast<int>(m_pp.BackBufferWidth),
                             static_cast<int>(m_pp.BackBufferHeight), true))
      ENGINE_LOG(1, "gl device: full-screen mode not set");
    return D3D_OK;
  }
  SDL_DisplayMode mode{};
  mode.format = SDL_PIXELFORMAT_RGB888;
  mode.w = static_cast<int>(m_pp.BackBufferWidth);
  mode.h = static_cast<int>(m_pp.BackBufferHeight);
  mode.refresh_rate = static_cast<int>(m_pp.FullScreen_RefreshRateInHz);
  SDL_SetWindowSize(m_window, mode.w, mode.h);
  // SDL uses the stored display mode when the window enters full-screen, so it has to be set
  // before the switch below.
  SDL_SetWindowDisplayMode(m_window, &mode);
  if (SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) != 0)
    ENGINE_LOG(1, "gl device: full-screen mode not set: %s", SDL_GetError());
  return D3D_OK;
}

// Returns the oldest error found and drops the rest, so the next call reports only new ones. The
// loop is bounded because a broken context may go on returning errors. On a foreign thread the
// answer is GL_NO_ERROR, which then says nothing about the context.
unsigned GLDevice::TakeError() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!MakeCurrent()) return GL_NO_ERROR;
  const GLenum first = m_gl.GetError();
  // A context keeps at most a few error flags; each read clears one.
  for (int i = 0; first != GL_NO_ERROR && i < 16; ++i)
    if (m_gl.GetError() == GL_NO_ERROR) break;
  return first;
}

// Reads the back buffer at its own size. No flip is needed, since row 0 of a surface is already
// the top. width and height may be null.
bool GLDevice::ReadBack(std::vector<uint32_t>& pixels, UINT* width, UINT* height) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!MakeCurrent()) return false;
  // Errors left by earlier calls are not the read's: report and drop them.
  for (int i = 0; i < 16; ++i) {
    const GLenum stale = m_gl.GetError();
    if (stale == GL_NO_ERROR) break;
    ENGINE_LOG(2, "gl device: error 0x%x pending before the back buffer read", unsigned(stale));
  }
  if (!BindBackBufferForRead()) return false;
  const D3DSURFACE_DESC& d = BackBufferSurface()->Desc();
  pixels.assign(static_cast<size_t>(d.Width) * d.Height, 0);
  // BGRA with the reversed packed type puts alpha in the high byte of each 32-bit value, whatever
  // the byte order of the machine: opaque red reads as 0xFFFF0000.
  m_gl.ReadPixels(0, 0, static_cast<GLsizei>(d.Width), static_cast<GLsizei>(d.Height), GL_BGRA,
                  GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
  m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
  // The format stores no alpha, so the pixels are made opaque to give comparisons a fixed value:
  // 0x00336699 becomes 0xFF336699.
  if (!GLFormatOf(d.Format).hasAlpha)
    for (uint32_t& p : pixels) p |= 0xFF000000u;
  if (width) *width = d.Width;
  if (height) *height = d.Height;
  // The error flags were emptied above, so an error here comes from the read itself.
  return m_gl.GetError() == GL_NO_ERROR;
}


// The limits can be queried only with a current context, and no device window is known yet, hence
// the hidden probe window. Each failure releases what was made so far and returns null. On success
// the caller receives a new object.
IDirect3D9* CreateGLDirect3D() {
  if (!InitVideo()) return nullptr;
  SetContextAttributes();
  SDL_Window* probe = SDL_CreateWindow("d3d9 probe", 0, 0, 16, 16,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!probe) {
    ENGINE_LOG(3, "gl device: no OpenGL window: %s", SDL_GetError());
    return nullptr;
  }
  SDL_GLContext ctx = SDL_GL_CreateContext(probe);
  if (!ctx) {
    ENGINE_LOG(3, "gl device: no OpenGL 3.3 core context: %s", SDL_GetError());
    SDL_DestroyWindow(probe);
    return nullptr;
  }
  SDL_GL_MakeCurrent(probe, ctx);
  // This table serves the probe only. Each device loads its own in Startup, since entry points may
  // differ between contexts on some platforms.
  GLFunctions gl;
  AdapterDesc a;
  bool ok = gl.Load();
  bool s3tc = false, aniso = false;
  if (ok) {
    // Everything that asks GL belongs in this block, before the context goes. The strings are
    // owned by the context, so they are copied; snprintf cuts them to the fixed fields and ends
    // them with a zero.
    FillCaps(gl, a, &s3tc, &aniso);
    const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
    const char* vendor = reinterpret_cast<const char*>(gl.GetString(GL_VENDOR));
    const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    std::snprintf(a.identifier.Description, sizeof a.identifier.Description, "%s",
                  renderer ? renderer : "OpenGL");
    std::snprintf(a.identifier.Driver, sizeof a.identifier.Driver, "%s",
                  version ? version : "");
    std::snprintf(a.identifier.DeviceName, sizeof a.identifier.DeviceName, "%s",
                  vendor ? vendor : "");
  }
  // Released in reverse order of creation. The result of the load is tested only afterwards, so
  // the failure path needs no cleanup of its own.
  SDL_GL_MakeCurrent(probe, nullptr);
  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(probe);
  if (!ok) {
    ENGINE_LOG(3, "gl device: OpenGL entry points missing");
    return nullptr;
  }
  // Needs SDL's video subsystem but no GL context, so it can follow the teardown.
  ReadDisplayModes(a);
  return new GLDirect3D(a, s3tc, aniso);
}

// The handle is the window's address in another type, and WindowOf recognises it only while it is
// in the map. The map does not own the window, so unregister it before destroying it.
HWND RegisterTestWindow(SDL_Window* window) {
  std::lock_guard<std::mutex> lock(g_windowLock);
  HWND handle = reinterpret_cast<HWND>(window);
  g_testWindows[handle] = window;
  return handle;
}

// An unknown handle is ignored.
void UnregisterTestWindow(HWND window) {
  std::lock_guard<std::mutex> lock(g_windowLock);
  g_testWindows.erase(window);
}

// A device of another backend, or a null one, makes the dynamic_cast yield null and the result
// false. The static_cast before it requires that the device comes from this layer.
bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& pixels, UINT* width,
                    UINT* height) {
  auto* gl = dynamic_cast<GLDevice*>(static_cast<DeviceBase*>(device));
  return gl && gl->ReadBack(pixels, width, height);
}

// The 0 for a device without GL equals GL_NO_ERROR, so tests can run the same check on either
// backend.
unsigned TakeGLError(IDirect3DDevice9* device) {
  auto* gl = dynamic_cast<GLDevice*>(static_cast<DeviceBase*>(device));
  return gl ? gl->TakeError() : 0;
}

std::string GLRendererName(IDirect3DDevice9* device) {
  auto* gl = dynamic_cast<GLDevice*>(static_cast<DeviceBase*>(device));
  return gl ? gl->RendererName() : std::string();
}

}  // namespace d3d9
