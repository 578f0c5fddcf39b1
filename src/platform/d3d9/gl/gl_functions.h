// The OpenGL 3.3 core entry points the gl backend uses, loaded through SDL
// once a context is current.
#pragma once

#include <GL/glcorearb.h>

namespace d3d9 {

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
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)

struct GLFunctions {
#define D3D9_GL_DECLARE(type, name) type name = nullptr;
  D3D9_GL_FUNCTIONS(D3D9_GL_DECLARE)
#undef D3D9_GL_DECLARE
  // Loads every entry point of the current context; false when one is missing.
  bool Load();
};

}  // namespace d3d9
