// Texture projectors: level objects of the scene file ("Proj" records,
// TextureProjectors below) that throw a texture through
// the air like a slide projector. Kinds 1 and 2 draw a stack of slabs inside
// the projector's volume, textured by projecting the projector's texture
// from its position; kind 3 is a volumetric ray drawn as slices through the
// "LightRayVolumeLight" technique. The first projector whose volume touches
// an emitter also projects its texture onto that emitter's particles.
#pragma once

#include <cstdint>
#include <vector>

#include "core/RecordImage.h"
#include "base/winapi/d3dx_math.h"

struct IDirect3DVertexBuffer9;

// Texture projector (680 bytes, placed by the scene file) with its positions
// and 16-bit indices, and what the projector set-up computes from the record.
struct TextureProjector {
  RecordImage<680> record;
  std::vector<float> positions;  // vertex count x 3
  std::vector<uint16_t> indices;
  D3DXMATRIX view;        // the projector's look-at
  D3DXMATRIX projection;  // its perspective (aspect 1, near 0, its far distance)
  D3DXMATRIX placement;   // slab placement
  D3DXPLANE planes[5];    // far, two sides, top, bottom; inside >= 0
  D3DXVECTOR3 worldBoxMin{0, 0, 0};
  D3DXVECTOR3 worldBoxMax{0, 0, 0};
  uint32_t slabVertexCount = 0;
  uint32_t slabTriangleCount = 0;
  IDirect3DVertexBuffer9* slabBuffer = nullptr;  // owned; released with the projectors
  static constexpr size_t kSwitch0 = 0, kSwitch1 = 1, kAngles = 60, kTexture = 72, kTextureNumber = 200,
                          kVertexCount = 204, kIndexCount = 208, kIndexBuffer = 212, kVertexBuffer = 216,
                          kBoxMin = 220, kBoxMax = 232, kWidth = 248, kHeight = 252, kThirdBuffer = 564,
                          kCentre = 636, kRadius = 648, kHalfDiagonalSq = 652;
};
extern std::vector<TextureProjector> TextureProjectors;


// Record offsets the projector code reads.
namespace projector {
constexpr size_t kPresent = 0, kEnabled = 1, kAffectsParticles = 2, kPosition = 4, kPitch = 16, kYaw = 20,
                 kRoll = 24, kFov = 28, kFar = 32, kRotation = 36, kSpinSpeed = 48, kSpin = 60, kTexture = 200,
                 kBlendKind = 244, kTextureWidth = 248, kTextureHeight = 252, kKind = 257, kHeightOffset = 260,
                 kLength = 264, kWidth = 268, kHeight = 272, kSlices = 276, kStartColour = 280, kEndColour = 284,
                 kIllumination = 300;
}

// The projector frame: direction (0, -1, 0) turned by yaw, pitch and roll
// (degrees), the up vector and the look-at view.
struct ProjectorFrame {
  D3DXVECTOR3 direction;
  D3DXVECTOR3 target;
  D3DXVECTOR3 up;
  D3DXMATRIX view;
};
ProjectorFrame MakeProjectorFrame(const D3DXVECTOR3& position, float pitchDeg, float yawDeg, float rollDeg);

// Slab vertex: position and ARGB colour.
struct SlabVertex {
  float position[3];
  uint32_t colour;
};
// The slab vertices of a kind 1 or 2 projector (8 per slice + 8).
std::vector<SlabVertex> BuildProjectorSlabVertices(const TextureProjector& p);

// Set-up right after the scene reader read the record: view, projection
// and the five bounding planes.
void SetUpTextureProjector(int index);
// After the texture and its size are known: the placement matrix, the slab
// counts and the world box (kinds 1, 2; the slab buffer is made when the
// projector is first drawn).
void BuildProjectorGeometry(int index);
// Releases every projector's slab buffer (with the device objects, and
// before the projectors are read again).
void ReleaseProjectorSlabs();

// Kinds 1 and 2, once a frame by the pass chain.
void DrawTextureProjectors();
// Kind 3 ("VolumetricLightOn"), once a frame by the pass chain.
void DrawVolumeProjectors();
extern uint8_t VolumetricLightOn;

// Whether a box lies outside the projector's volume (outside one of its planes).
bool BoxOutsideProjector(const TextureProjector& p, const D3DXVECTOR3& min, const D3DXVECTOR3& max);
// The projector (index) whose volume the emitter instance's box touches and
// that affects particles, or -1.
int32_t ProjectorForEmitter(int32_t instance);
// Sets texture stage 1 up to project that projector's texture onto the
// instance's particles (fixed path); the projector used or -1 (stage 1 left
// alone).
int32_t ApplyProjectorToParticles(int32_t instance);
// The texture matrix from camera space to the projector's texture
// (three components, projected by the third).
D3DXMATRIX ProjectorTextureMatrix(const TextureProjector& p, const D3DXMATRIX& cameraView);
