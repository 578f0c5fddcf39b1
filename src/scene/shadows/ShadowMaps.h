// Shadow maps of the shadow-casting world lights in the deferred frame.
// After the frame's light classification, every visible light with a
// non-zero ShadowMode and a shadow record gets a map of the casters of its
// caster list: an omni light a cube map (only the faces the classification
// found in view are drawn) whose texels hold the distance from the light to
// the nearest caster over the light's radius (AttenEnd); a spot light one
// map along its cone holding the nearest caster's depth (z / w of the map's
// projection). Maps are cleared to 1, nothing nearer. The persons in a
// light's reach (shown, alive, posed; not the player) cast too, in the pose
// they show this frame, and so do the static placed map models in its reach
// (their opaque and alpha-tested materials). The light passes get the maps through
// LightShadowSource (scene/DeferredPasses.h) and compare a receiver's own
// distance or depth with them.
//
// The maps come from a fixed pool made with the other device objects of the
// shader path and made again after a device reset: the nearest lights get
// them, farther ones light unshadowed. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "base/winapi/d3dx_math.h"

struct ID3DXEffect;
struct LevelMap;
struct NakModel;

constexpr UINT kOmniShadowMapSize = 256;
constexpr UINT kSpotShadowMapSize = 512;
constexpr int kOmniShadowMapCount = 4;
constexpr int kSpotShadowMapCount = 4;
// The effect file with the caster technique.
constexpr const char* kShadowMapEffectFile = "pshaders/shadowmaps.psh";
constexpr const char* kOmniShadowTechnique = "RenderToShadowMap";
constexpr const char* kSpotShadowTechnique = "RenderToSpotShadowMap";
// What a receiver may lie beyond the stored caster and still be lit: a share
// of the omni light's radius, and a step of the spot map's depth.
constexpr float kOmniShadowBias = 0.02f;
constexpr float kSpotShadowBias = 0.001f;

// The pool: R32F render targets and one depth surface per size.
struct ShadowMapTargets {
  IDirect3DCubeTexture9* omni[kOmniShadowMapCount] = {};
  IDirect3DTexture9* spot[kSpotShadowMapCount] = {};
  IDirect3DSurface9* omniDepth = nullptr;
  IDirect3DSurface9* spotDepth = nullptr;
  // The casters' vertices: a position in the first three floats (the stride
  // is the draw's: 16 for a model's positions, 32 for skinned vertices).
  IDirect3DVertexDeclaration9* casterLayout = nullptr;
};
extern ShadowMapTargets ShadowMapPool;

// Makes the pool on the device (a target that cannot be made stays null and
// its lights go unshadowed) / releases it and the caster effect.
void CreateShadowMaps(IDirect3DDevice9* device);
void ReleaseShadowMaps();

// A light's shadow of this frame.
struct LightShadow {
  int32_t light = -1;
  bool omni = true;
  IDirect3DBaseTexture9* texture = nullptr;  // the cube (omni) or the 2D map (spot)
  D3DXVECTOR3 position{0, 0, 0};
  float radius = 1.0f;
  D3DXMATRIX viewProjection;  // spot: world to the map's clip space
  uint8_t facesDrawn[6] = {0, 0, 0, 0, 0, 0};
  uint32_t casterDraws = 0;
};

// The shadows drawn by the last RenderShadowMaps, nearest light first.
const std::vector<LightShadow>& FrameLightShadows();
// The shadow of world light `light` this frame, null when it has none.
const LightShadow* ShadowOfLight(int32_t light);

// Draws the maps of this frame's shadow lights (after the light
// classification, before the light passes). Keeps the render target, depth
// surface, viewport and the render states it changes as it found them.
void RenderShadowMaps(LevelMap& map);

// The view of one cube face of an omni light at `position`: the face's
// left-handed view from the light, then a 90-degree perspective out to
// `radius`.
D3DXMATRIX OmniFaceViewProjection(const D3DXVECTOR3& position, int face, float radius);

// The world matrix a level object is drawn with (its motion angles, scale
// and placement).
D3DXMATRIX LevelObjectWorld(const NakModel& object);

// The light passes' source of shadow maps (installed as LightShadowSource
// by RenderShadowMaps): the light's map of this frame with the matrix from
// the world into the map (a spot light's view and projection; identity for
// an omni light's cube, looked up by direction from the light) and
// (bias, 1 / radius, 1 / map size, 0). False when the light has none.
struct LightShadowMap;
struct WorldLight;
bool LightShadowOf(const WorldLight& light, LightShadowMap* out);
