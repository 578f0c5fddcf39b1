// The renderer's long-lived default-pool objects: the vertex buffers shared by
// many drawing passes, the post-processing render targets with their level-0
// surfaces and the HDR luminance targets. Every slot holds one object or null;
// whoever creates into a slot owns the object until ReleaseDynamicLightBuffers
// releases it and clears the slot.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

// Vertex buffers (sizes in bytes).
constexpr UINT kPostQuadBufferBytes = 176;
constexpr UINT kScreenQuadBufferBytes = 96;
constexpr UINT kMapModelVertexBufferBytes = 262144;
constexpr UINT kEmitterVertexBufferBytesHal = 2359296;  // "hal_emt" on
constexpr UINT kEmitterVertexBufferBytes = 524288;      // "hal_emt" off
constexpr UINT kQuadUvStreamBytes = 524288;
constexpr UINT kEffectPositionBufferBytes = 196608;
constexpr UINT kEffectVertexBufferBytes = 65536;
constexpr UINT kInsetQuadUvStreamBytes = 8192;
constexpr UINT kMirrorQuadBufferBytes = 64;
constexpr UINT kCubeFaceBufferBytes = 480;
constexpr UINT kFaceQuadBufferBytes = 80;
constexpr int kQuadUvStreamQuads = 16384;
constexpr int kInsetQuadUvStreamQuads = 250;

extern IDirect3DVertexBuffer9* PostQuadBuffer;
extern IDirect3DVertexBuffer9* ScreenQuadBuffer;
extern IDirect3DVertexBuffer9* MapModelVertexBuffer;
extern IDirect3DVertexBuffer9* EmitterVertexBuffer;
extern IDirect3DVertexBuffer9* QuadUvStream;
extern IDirect3DVertexBuffer9* EffectPositionBuffer;
extern IDirect3DVertexBuffer9* EffectVertexBuffer;
extern IDirect3DVertexBuffer9* InsetQuadUvStream;
extern IDirect3DVertexBuffer9* MirrorQuadBuffer;
extern IDirect3DVertexBuffer9* CubeFaceBuffer;
extern IDirect3DVertexBuffer9* FaceQuadBuffers[3];

// Render-target textures (one level, default pool) and the level-0 surfaces
// kept beside some of them.
extern IDirect3DTexture9* AuxTargets[2];
extern IDirect3DTexture9* ScreenCopyTexture;
extern IDirect3DSurface9* ScreenCopySurface;
extern IDirect3DTexture9* SceneScaledTarget;
extern IDirect3DSurface9* SceneScaledSurface;
extern IDirect3DTexture9* BrightPassTarget;
extern IDirect3DSurface9* BrightPassSurface;
extern IDirect3DTexture9* BloomSourceTarget;
extern IDirect3DSurface9* BloomSourceSurface;
// The glow's final bloom (eighth size) and its two work targets (bordered).
extern IDirect3DTexture9* BloomTargets[3];
extern IDirect3DTexture9* BrightBlurTarget;
extern IDirect3DSurface9* BrightBlurSurface;
extern IDirect3DTexture9* SceneTarget;
extern IDirect3DTexture9* LuminanceTargets[3];
extern IDirect3DSurface9* LuminanceSurfaces[3];
extern IDirect3DTexture9* LuminanceChain[4];
extern IDirect3DSurface9* LuminanceChainSurfaces[4];

// The G-buffer of the deferred world pass (render size, made with the main
// render objects of the shader path by CreateDeferredBuffers and released by
// ReleaseDeferredBuffers, scene/DeferredPasses.h):
//   0 surface colour (albedo) in rgb and glow in a (A8R8G8B8)
//   1 view depth / far distance in x, y and z; 0 where nothing was drawn
//     (A32B32G32R32F)
//   2 world normal x 0.5 + 0.5 in rgb and reflection in a (A8R8G8B8)
//   3 lit colour: albedo x baked light, copied from the scene target at the
//     end of the world pass; the light passes add to it (A16B16G16R16F)
// While the world pass draws, buffers 1, 2 and 0 are render targets 1, 2 and
// 3 beside the scene target. Null when the device could not make them.
extern IDirect3DTexture9* DeferredBuffers[4];

// The size of the screen-copy textures (the post-processing targets'
// size): the screen size while ScreenSizedTargets is set (always, at run
// time), else a square of 1024 for screens up to 1024 wide and 2048 above.
extern uint8_t ScreenSizedTargets;
extern float CopyTexWidth;
extern float CopyTexHeight;
// The screen-copy size, or the screen size while none is recorded yet
// (post-processing off when the main objects were made).
void CopyTexSizeOrScreen(float* width, float* height);
// CopyTexWidth and CopyTexHeight truncated and rounded down to a multiple of
// 8 (the glow chain's base).
extern int32_t GlowBaseWidth;
extern int32_t GlowBaseHeight;
// The part of a screen-copy texture the picture fills: screen width /
// CopyTexWidth and screen height / CopyTexHeight.
extern float CopyUMax;
extern float CopyVMax;
// The screen-copy size and the picture's part of it from the screen size and
// the screen-sized-targets flag.
void ComputeCopyTexSize();
// The format of the luminance targets being made: R32F for the three 1 x 1
// targets, G16R16F for the chain.
extern D3DFORMAT LuminanceFormat;

// The renderer's query object (null until a user makes it); released at shutdown.
extern IDirect3DQuery9* RenderQuery;

// Fills the screen-quad and the two uv-stream buffers' contents (exposed for
// the tests; CreateMainObjects writes them through buffer locks).
void WriteScreenQuadVertices(float* vertices, float screenWidth, float screenHeight);
void WriteQuadUvStream(float* uv, int quads);
void WriteInsetQuadUvStream(float* uv, int quads);

// Clears a render-target texture's level-0 surface to a colour (target only),
// then puts the previous render target 0 and depth-stencil surface back.
void ClearTextureTarget(IDirect3DTexture9* texture, D3DCOLOR colour);
// The same target switch, but fills the surface by drawing a full-screen quad
// with the "pshaders/fill_tex.psh" pixel shader and colour (r, g, b, a) in
// pixel-shader constant 0.
void FillTextureTarget(IDirect3DTexture9* texture, const float colour[4]);

// Creates every object above. Runs from InitApp after the device exists and
// from CreateDynamicLightBuffers after each reset or level start. An object
// still held in a slot is released first, so a slot never holds two live
// default-pool objects.
void CreateMainObjects();

// Releases the buffers and targets above (every slot null afterwards).
void ReleaseMainObjects();

// Drains an issued query (polls its result with flushing until it is ready)
// and releases it.
void DrainAndReleaseQuery(IDirect3DQuery9*& query, bool issued);
// Releases RenderQuery when it exists.
void ReleaseRenderQuery();

// Copies the current frame into MenuBackgroundSurface: from SceneTarget's top
// surface limited to the screen rectangle while the scene renders off-screen
// (ScenePostprocessing), else from the device's current render target.
void CopyFrameToMenuBackground();
