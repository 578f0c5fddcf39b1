// Shadow maps of the shadow-casting world lights in the deferred frame.
// After the frame's light classification, every visible light with a
// non-zero ShadowMode and a shadow record gets a distance map of the casters
// of its caster list: an omni light a cube map (only the faces the
// classification found in view are drawn), a spot light one map along its
// cone. A texel holds the distance from the light to the nearest caster over
// the light's radius (AttenEnd); a map is cleared to 1, nothing nearer. The
// light passes compare a receiver's own distance with it.
//
// The maps come from a fixed pool made with the other device objects of the
// shader path and made again after a device reset: the nearest lights get
// them, farther ones light unshadowed. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_math.h"

struct ID3DXEffect;
struct LevelMap;
struct NakModel;

constexpr UINT kOmniShadowMapSize = 256;
constexpr UINT kSpotShadowMapSize = 512;
constexpr int kOmniShadowMapCount = 4;
constexpr int kSpotShadowMapCount = 4;
// The effect file with the caster technique.
constexpr const char* kShadowMapEffectFile = "pshaders/shadowmaps.psh";
constexpr const char* kShadowMapTechnique = "RenderToShadowMap";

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

// For a light pass: binds the light's map to sampler `stage` (point filter,
// clamp) and sets the effect's "ShadowParams" (light position, 1 / radius)
// and, for a spot light, "ShadowViewProj". False (nothing bound) when the
// light has no shadow this frame.
bool BindLightShadow(IDirect3DDevice9* device, ID3DXEffect* effect, int32_t light, DWORD stage);
