// The second half of a frame in the deferred mode ("deffered" 1), run by the
// final composite: the screen quad with per-corner view rays, the planar
// mirrors, the choice of visible world lights, the HDR glow, the lit
// composite with distance and height fog, the translucent and effect passes
// and the last full-screen pass.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "base/winapi/d3dx_math.h"
#include "device/surfaces/RenderSurfaces.h"

struct LevelMap;
struct WorldLight;
struct ID3DXEffect;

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

// The G-buffer (DeferredBuffers, device/surfaces/RenderSurfaces.h).
void CreateDeferredBuffers();
void ReleaseDeferredBuffers();

// The world pass of the deferred mode ("deffered" 1 with the G-buffer made):
// Begin binds the G-buffer beside the scene target (before the frame's
// clear, which empties them all); SetWorldPassConstants gives the world
// pass's effects the far distance and the camera (after the frame's far
// plane is known); End unbinds them and copies the scene target into
// buffer 3. Outside the deferred mode they do nothing.
bool DeferredWorldPassActive();
void BeginDeferredWorldPass();
void SetWorldPassConstants();
void EndDeferredWorldPass(IDirect3DSurface9* sceneSurface);
// Whether this frame's world pass left the scene in buffer 3, which the
// light passes then copy over render target 0 in any case: the frame
// driver's copy of the scene target there would only be drawn over.
bool DeferredSceneInLitColour();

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
// The left-handed view of a spot light: from its position along its
// direction, with LightUpVector as up.
D3DXMATRIX SpotLightView(const WorldLight& light);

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

// The light passes, in screen space over the G-buffer: every visible world
// light adds albedo x colour x cosine of incidence x LightPassAttenuation to
// deferred buffer 3 (a spot light only inside its cone, from CosOuter, and
// its reach, InitialAttenEnd), reading depth (buffer 1, with the screen
// quad's view rays), normals (buffer 2) and albedo (buffer 0). Counts the
// visible lights. Afterwards buffer 3 is copied over render target 0 (also
// without a visible light, when DeferredSceneInLitColour), so that the glow
// and a frame without the lit composite see the lit picture.
// Needs the techniques of "pshaders/deffered.psh" and the G-buffer; without
// them the lights are only counted.
void DrawDeferredLights();

// A shadow-casting light's shadow map for its light pass. The light passes
// ask `LightShadowSource` (null: no light has a map) for every visible light
// whose ShadowMode is non-zero; when it answers true the light is drawn by
// the kind's shadowed technique ("PointLightingShadows",
// "SpotLightingShadows") with the map on sampler 3, "ShadowMatrix" and
// "ShadowParams" (see the effect file), else without shadow.
struct LightShadowMap {
  IDirect3DBaseTexture9* map = nullptr;
  D3DXMATRIX matrix;      // world point -> the map's clip space
  D3DXVECTOR4 params;     // depth bias, 1 / stored depth range, texel size, 0
};
extern bool (*LightShadowSource)(const WorldLight& light, LightShadowMap* out);

// One light pass each: the effect's parameters for the light and one draw
// of the screen quad (the pass states are set by DrawDeferredLights).
// `shadow` is null for a light without a shadow map.
void DrawPointLightPass(ID3DXEffect* fx, const WorldLight& light, const LightShadowMap* shadow);
void DrawSpotLightPass(ID3DXEffect* fx, const WorldLight& light, const LightShadowMap* shadow);

// The level's no-fog-on-environment switch: the lit composite leaves pixels
// where no surface was drawn (the environment) out of the fog.
extern uint8_t NoFogOnEnvironment;
