// The second half of a frame in the deferred mode ("deffered" 1), run by the
// final composite: the screen quad with per-corner view rays, the planar
// mirrors, the choice of visible world lights, the HDR glow, the lit
// composite with distance and height fog, the translucent and effect passes
// and the last full-screen pass.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_math.h"

struct LevelMap;
struct WorldLight;

// One corner of the screen quad (44 bytes): pre-transformed position, screen
// uv, the view ray to the far plane in world orientation, and the tiling of
// the 64-pixel noise texture.
struct DeferredQuadVertex {
  float x, y, z, rhw;
  float u, v;
  float ray[3];
  float noiseU, noiseV;
};
static_assert(sizeof(DeferredQuadVertex) == 44, "screen quad vertex is 44 bytes");
constexpr DWORD kDeferredQuadFvf = D3DFVF_XYZRHW | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE2(0) |
                                   D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE2(2);

// The four corners for a render target of width x height, a vertical field of
// view of fovDegrees, the far distance and aspect, and the rotation-only
// inverse view.
void BuildDeferredScreenQuad(float width, float height, float fovDegrees, float zfar, float aspect,
                             const D3DXMATRIX& inverseViewRotation, DeferredQuadVertex out[4]);
// The screen quad of the current frame (rewritten by RenderDeferredPasses).
extern DeferredQuadVertex DeferredScreenQuad[4];

// The G-buffer of the deferred world pass: 0 glow/sun, 1 depth, 2 normals and
// reflection, 3 lit colour. Null while the world pass draws forward.
extern IDirect3DTexture9* DeferredBuffers[4];

// The visible lights the light passes counted this frame (frame-rate overlay).
struct VisibleLightCounters {
  int32_t directional = 0, omni = 0, spot = 0;
};
extern VisibleLightCounters VisibleLights;

// The up vector of a light looking along `direction`: (0, 1, 0), or
// (0, 0, +-1) when it looks (nearly) straight down or up.
D3DXVECTOR3 LightUpVector(const D3DXVECTOR3& direction);
// The world direction of a spot light (its stored direction reversed, turned
// by its two rotations).
D3DXVECTOR3 SpotLightDirection(const WorldLight& light);

// Marks which world lights (and which cube faces of shadow-casting omni
// lights) are visible from `camera` with the frame's view planes, and their
// distance beyond their radius, then updates the caster lists of the visible
// shadow lights for the objects that moved. The game worker runs the same at
// the end of its game step while "multicore" is on.
void ClassifyWorldLights(const D3DXVECTOR3& camera);

// The chain. Does nothing in menus.
void RenderDeferredPasses();

// The attenuation a light pass applies at `distance` from a light: 1 up to
// the start distance, falling linearly to 0 at the end distance (the whole
// radius at full strength for a light without attenuation).
float LightPassAttenuation(const WorldLight& light, float distance);

// The light passes: every visible point light of the world-light list adds
// its light to the visible polygons of the map (as the octree walk left them)
// over the current render target, depth-tested against the scene. Counts the
// visible lights. Needs the "PointLighting" technique of the deferred effect.
void DrawWorldLightPasses(LevelMap& map);
