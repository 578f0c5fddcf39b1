// The gl backend's device (shared by its source files).
#pragma once

#include <SDL.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9/common/d3d9_common.h"
#include "platform/d3d9/gl/gl_ffp.h"
#include "platform/d3d9/gl/gl_functions.h"
#include "platform/d3d9/gl/gl_shader.h"

namespace d3d9 {

// How a vertex element type feeds a GL vertex attribute (size 0: unknown type).
struct AttribFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
  int components;
};
AttribFormat AttribOf(BYTE type);

// Helpers both draw paths use (gl_device_draw.cpp).
GLenum TargetOf(const TextureCore* t);  // GL_TEXTURE_2D, _CUBE_MAP or _3D
// The texture kind a program samples: 2 (2D), 3 (cube), 4 (volume); 0 for none.
int KindOf(const TextureCore* t);
void ColorOf(D3DCOLOR c, float out[4]);  // 0xAARRGGBB to r, g, b, a in 0..1
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b);
// The operations and arguments of a texture stage (its D3DTSS_ states) into
// a fixed-function key's stage.
void CopyStageOps(const DWORD* stageStates, FFPKey::Stage& st);

struct GLFormat {
  GLenum internal;
  bool hasAlpha;
};

inline GLFormat GLFormatOf(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8: return {GL_RGBA8, true};
    case D3DFMT_X8R8G8B8: return {GL_RGBA8, false};
    case D3DFMT_R5G6B5: return {GL_RGB565, false};
    case D3DFMT_X1R5G5B5: return {GL_RGB5_A1, false};
    case D3DFMT_A1R5G5B5: return {GL_RGB5_A1, true};
    case D3DFMT_A2R10G10B10: return {GL_RGB10_A2, true};
    case D3DFMT_G16R16: return {GL_RG16, false};
    case D3DFMT_A16B16G16R16: return {GL_RGBA16, true};
    case D3DFMT_R16F: return {GL_R16F, false};
    case D3DFMT_G16R16F: return {GL_RG16F, false};
    case D3DFMT_A16B16G16R16F: return {GL_RGBA16F, true};
    case D3DFMT_R32F: return {GL_R32F, false};
    case D3DFMT_G32R32F: return {GL_RG32F, false};
    case D3DFMT_A32B32G32R32F: return {GL_RGBA32F, true};
    case D3DFMT_D24S8: return {GL_DEPTH24_STENCIL8, false};
    case D3DFMT_D24X8: return {GL_DEPTH_COMPONENT24, false};
    case D3DFMT_D16: return {GL_DEPTH_COMPONENT16, false};
    case D3DFMT_D32: return {GL_DEPTH_COMPONENT32, false};
    default: return {0, false};
  }
}

class GLDevice : public DeviceBase {
 public:
  GLDevice(Direct3D9Base* d3d, HWND focus, DWORD flags, const D3DPRESENT_PARAMETERS& pp,
           bool s3tc, bool anisotropy)
      : DeviceBase(d3d, focus, flags, pp, false), m_s3tc(s3tc), m_anisotropy(anisotropy) {}

  bool ReadBack(std::vector<uint32_t>& pixels, UINT* width, UINT* height);
  std::string RendererName() const { return m_renderer; }
  // The first OpenGL error pending in the context (the rest are dropped).
  unsigned TakeError();

 protected:
  HRESULT Startup() override;
  void Shutdown() override;
  void DoClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
               DWORD stencil) override;
  HRESULT DoPresent() override;
  void DoSetGammaRamp(const D3DGAMMARAMP& ramp) override;
  HRESULT ApplyDisplayMode() override;
  void OnResourceDestroyed(ResourceCore* resource) override;
  void DoDraw(const DrawParams& draw) override;
  void DoCopySurface(SurfaceImpl* src, const RECT& srcRect, SurfaceImpl* dst,
                     const RECT& dstRect, D3DTEXTUREFILTERTYPE filter) override;
  void DoColorFill(SurfaceImpl* surface, const RECT& rect, D3DCOLOR color) override;
  HRESULT DoReadRenderTarget(SurfaceImpl* target, SurfaceImpl* dst) override;
  void DoEvictManaged() override;

 public:
  void DoQueryIssue(QueryImpl* query, DWORD flags) override;
  HRESULT DoQueryGetData(QueryImpl* query, void* data, DWORD size, DWORD flags) override;
  void OnQueryDestroyed(QueryImpl* query) override;
  // Shader programs (gl_shader_draw.cpp): compiles one GLSL stage (1 ok, 0
  // failed with *log, -1 not on the device's thread) or links a pair.
  int CheckShaderStage(bool vertex, const std::string& source, std::string* log);
  int CheckShaderPair(const std::string& vs, const std::string& ps, std::string* log);

 private:
  struct Program {
    GLuint id = 0;
    GLint viewport = -1, wvp = -1, texm = -1, tfactor = -1, alpharef = -1;
    GLint state[32];  // lighting, fog and clip uniforms (kFFPStateUniforms)
    bool stateResolved = false;
  };
  // Lighting, material-source, fog and clip-plane parts of a draw's key.
  void FillFFPStateKey(FFPKey& key);
  // Uploads the lighting, fog and clip uniforms a program uses and switches
  // OpenGL's clip distances to the key's planes.
  void UploadFFPState(Program* p, const FFPKey& key);
  // True when OpenGL may be used now: on the device's own thread, with its
  // context current. Pending deletions run first.
  bool MakeCurrent();
  bool OnOwnerThread() const;
  bool EnsureSurface(SurfaceImpl* s);
  // Creates a texture's OpenGL object and brings its contents up to date.
  bool EnsureTexture(TextureCore* t);
  template <class B>
  GLuint EnsureBuffer(B* buffer);
  // Attaches a render target or depth surface (a renderbuffer or a texture
  // level) to a framebuffer.
  bool Attach(GLenum fbo, GLenum attachment, SurfaceImpl* s);
  bool BindTargets();
  // A colour surface (resolved when multisampled) as the read framebuffer.
  bool BindSurfaceForRead(SurfaceImpl* s);
  bool BindBackBufferForRead() { return BindSurfaceForRead(BackBufferSurface()); }
  // Reads a rectangle of a resident colour surface into memory laid out in
  // the surface's format.
  bool ReadSurface(SurfaceImpl* s, const RECT& r, uint8_t* out, UINT pitch, D3DFORMAT format);
  void ConfigureSampler(int stage, TextureCore* t);
  void ApplyRenderStates();
  Program* ProgramFor(const std::string& vs, const std::string& fs);
  // Draws with a vertex or pixel shader bound (gl_shader_draw.cpp).
  void DrawWithShaders(const DrawParams& d);
  GLShaderProgram* ShaderProgramFor(const std::string& key, const GLShaderSources& sources);
  GLuint CompileStage(GLenum type, const std::string& source, std::string* log);
  GLuint LinkStages(GLuint vs, GLuint fs, const std::vector<std::string>& attribs, std::string* log);
  void SubmitDraw(const DrawParams& d);
  // Starts the vertex inputs of a draw: all attributes off, user-memory
  // vertices uploaded.
  void BeginVertexInputs(const DrawParams& d);
  // Points attribute location at a declaration element's data (in the
  // stream's buffer, or the uploaded user-memory vertices); false when the
  // element has no data to read.
  bool BindVertexInput(const DrawParams& d, const VertexLayout& layout, const D3DVERTEXELEMENT9& e,
                       const AttribFormat& af, GLuint location);
  // The uniforms both draw paths share (a location of -1 is left out):
  // viewport, world-view-projection, texture matrices, texture factor and
  // alpha reference.
  void UploadDrawUniforms(GLint viewport, GLint wvp, GLint texm, GLint tfactor, GLint alpharef);
  bool IsResident(const SurfaceImpl* s) const { return s->IsRenderTarget() || s->IsDepthStencil(); }

  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  std::thread::id m_owner;
  GLFunctions m_gl;
  GLuint m_drawFbo = 0;
  GLuint m_readFbo = 0;
  GLuint m_copyFbo = 0;
  GLuint m_resolveFbo = 0;
  GLuint m_resolveRb = 0;
  UINT m_resolveW = 0, m_resolveH = 0;
  GLuint m_vao = 0;
  GLuint m_upVbo = 0, m_upIbo = 0, m_tempTex = 0;
  GLuint m_samplers[16] = {};
  std::vector<GLuint> m_pendingRenderbuffers;
  std::vector<GLuint> m_pendingTextures;
  std::vector<GLuint> m_pendingBuffers;
  std::vector<GLuint> m_pendingQueries;
  std::map<std::string, Program> m_programs;
  // Shader programs by (vertex shader, pixel shader, layout, state) key; the
  // OpenGL names also sit in m_programs so shutdown deletes them.
  std::map<std::string, GLShaderProgram> m_shaderPrograms;
  uint32_t m_nextShaderId = 1;
  std::string m_boundSignature;
  // Colour targets attached to the draw framebuffer (bit per index), the
  // ones its draw buffers name now, and the outputs the next draw's program
  // writes: a draw leaves a bound target its program does not write as it was.
  unsigned m_boundColorTargets = 1, m_drawBufferMask = 1, m_programOutputs = 1;
  void ApplyDrawBuffers(unsigned outputs);
  std::string m_renderer;
  bool m_s3tc;
  bool m_anisotropy;
  bool m_warnedThread = false;
  bool m_warnedShader = false;
  // The last presented frame in memory (A8R8G8B8), kept once another
  // thread asked for the back buffer's contents.
  bool m_keepFrameCopy = false;
  std::vector<uint8_t> m_frameCopy;
  UINT m_frameW = 0, m_frameH = 0;
};

}  // namespace d3d9
