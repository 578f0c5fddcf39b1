// The OpenGL 3.3 core entry points the gl backend uses, loaded through SDL
// once a context is current.
#pragma once

#include <GL/glcorearb.h>

namespace d3d9 {

// Keeps the backend's OpenGL entry points in one list, from which other code is generated by
// passing a macro as X. Each entry gives the function pointer type from glcorearb.h and then the
// function's name without its gl prefix, so Flush stands for glFlush. GLFunctions expands the list
// into one pointer per entry, and its Load fills those pointers from the current context. Backend
// code then calls through the struct, as UploadFFPState does with m_gl.Enable, so an entry point
// has to be listed here before it can be used that way.
#define D3D9_GL_FUNCTIONS(X)                                              \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                    \
  X(PFNGLGETFLOATVPROC, GetFloatv)                                        \
  X(PFNGLGETSTRINGPROC, GetString)                                        \
  X(PFNGLGETSTRINGIPROC, GetStringi)                                      \
  X(PFNGLGETERRORPROC, GetError)                                          \
  X(PFNGLENABLEPROC, Enable)                                              \
  X(PFNGLDISABLEPROC, Disable)                                            \
  X(PFNGLSCISSORPROC, Scissor)                                            \
  X(PFNGLVIEWPORTPROC, Viewport)                                          \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                      \
  X(PFNGLCLEARDEPTHPROC, ClearDepth)                                      \
  X(PFNGLCLEARSTENCILPROC, ClearStencil)                                  \
  X(PFNGLCLEARPROC, Clear)                                                \
  X(PFNGLCOLORMASKPROC, ColorMask)                                        \
  X(PFNGLCOLORMASKIPROC, ColorMaski)                                      \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                        \
  X(PFNGLSTENCILMASKPROC, StencilMask)                                    \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                      \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                    \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                                      \
  X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                    \
  X(PFNGLFINISHPROC, Finish)                                              \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                            \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                      \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                            \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)            \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)              \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                            \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                          \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                    \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                          \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                    \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample) \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                            \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                      \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                            \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                            \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                    \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                    \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                      \
  X(PFNGLTEXIMAGE3DPROC, TexImage3D)                                      \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                \
  X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                  \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                \
  X(PFNGLTEXPARAMETERIVPROC, TexParameteriv)                              \
  X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                              \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                  \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                                    \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                              \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                    \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                        \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                        \
  X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)                      \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                      \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                      \
  X(PFNGLBUFFERDATAPROC, BufferData)                                      \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                    \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)            \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)          \
  X(PFNGLCREATESHADERPROC, CreateShader)                                  \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                  \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                    \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                          \
  X(PFNGLDELETESHADERPROC, DeleteShader)                                  \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                  \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                      \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                    \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                  \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                        \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                      \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                      \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                        \
  X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                      \
  X(PFNGLUNIFORM1IVPROC, Uniform1iv)                                      \
  X(PFNGLUNIFORM4IVPROC, Uniform4iv)                                      \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                          \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                      \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)              \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                        \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                \
  X(PFNGLBLENDCOLORPROC, BlendColor)                                      \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                        \
  X(PFNGLDEPTHRANGEPROC, DepthRange)                                      \
  X(PFNGLCULLFACEPROC, CullFace)                                          \
  X(PFNGLFRONTFACEPROC, FrontFace)                                        \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                                    \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                \
  X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate)                    \
  X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate)                        \
  X(PFNGLGENQUERIESPROC, GenQueries)                                      \
  X(PFNGLDELETEQUERIESPROC, DeleteQueries)                                \
  X(PFNGLBEGINQUERYPROC, BeginQuery)                                      \
  X(PFNGLENDQUERYPROC, EndQuery)                                          \
  X(PFNGLGETQUERYOBJECTUIVPROC, GetQueryObjectuiv)                        \
  X(PFNGLFLUSHPROC, Flush)

// Holds plain function pointers, so a call such as gl.Flush() reads like a method call but jumps
// through a member. Every pointer is null until Load has run, and calling one before that is
// undefined behaviour; the order is therefore context made current, Load, check of its result,
// then use. Since one missing entry point makes Load report false, each addition to the list also
// raises what a driver must offer. The sampler object functions, for example, became core only in
// OpenGL 3.3. Copying the struct copies the pointers alone and creates no GL object.
struct GLFunctions {
// Turns one list entry into a member declaration: X(PFNGLFLUSHPROC, Flush) becomes PFNGLFLUSHPROC
// Flush = nullptr; with the semicolon supplied here, which is why the list has no separators
// between its entries. The helper is undefined right after its use so the name does not leak into
// files that include this header, while D3D9_GL_FUNCTIONS stays defined and can be expanded again
// elsewhere.
#define D3D9_GL_DECLARE(type, name) type name = nullptr;
  // Members appear in list order, and a name listed twice fails to compile as a redeclared member.
  // When adding an entry, keep the backslash on every line of the list but the last: without it
  // the macro ends early and the remaining entries become stray text. A // comment inside the list
  // would be just as harmful, because lines are joined before comments are removed and it would
  // swallow all entries after it.
  D3D9_GL_FUNCTIONS(D3D9_GL_DECLARE)
#undef D3D9_GL_DECLARE
  // Loads every entry point of the current context; false when one is missing.
  bool Load();
};

}  // namespace d3d9
