// Particle drawing: the live particles of every visible emitter instance as
// textured quads, one draw call per instance, in slot order. drawMode 0 is
// the main pass (each emitter's own texture and blend kind), 1 the
// distortion pass (emitters of the heat haze draw the fire bump texture).
//
// Two paths: the shader path (particle shaders on, "hal_emt") sends one
// 36-byte vertex per quad corner carrying the particle centre and lets the
// particle techniques of "pshaders/effects.psh" expand and shade the quad
// (soft particles against the scene depth, atlas animation, cylinder and
// plane alignment); the fixed-function path builds camera-facing quads on
// the CPU into a ring of five buffers per pass. The drawing also marks
// instances out of view, which puts them to sleep after 5 seconds.
#pragma once

#include <cstdint>

#include "base/winapi/d3dx_math.h"

struct EmitterInstance;
struct IDirect3DDevice9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DVertexDeclaration9;

constexpr uint32_t kShaderParticleBufferBytes = 2359296;
constexpr uint32_t kFixedParticleBufferBytes = 524288;
constexpr int kFixedParticleRing = 5;
constexpr uint32_t kShaderParticleVertexBytes = 36;
constexpr uint32_t kFixedParticleVertexBytes = 16;
constexpr uint32_t kParticleQuadCapacity = 16384;  // quads the shared index buffer covers

#pragma pack(push, 1)
struct ShaderParticleVertex {
  float position[3];
  uint32_t colour;     // ARGB
  uint8_t corner[4];   // corner code
  float sizeAngle[2];  // size (+ growth in the distortion pass), angle
  uint8_t cells[4];    // atlas column, row of this frame, then of the next
  uint32_t axisBlend;  // axis (z, y, x as bytes 0..2) and the frame blend x 255 in byte 3
};
struct FixedParticleVertex {
  float position[3];
  uint32_t colour;
};
#pragma pack(pop)
static_assert(sizeof(ShaderParticleVertex) == kShaderParticleVertexBytes, "shader particle vertex");
static_assert(sizeof(FixedParticleVertex) == kFixedParticleVertexBytes, "fixed particle vertex");

// The buffer of the fixed path in use (advanced at every fixed-path call).
extern int FixedDrawRing;

// The camera the fill uses: view, its inverse rotation (the billboard
// matrix) and the view's side vector (the view direction turned a quarter
// turn about the vertical axis).
struct ParticleCamera {
  D3DXMATRIX view;
  D3DXMATRIX billboard;
  D3DXVECTOR3 eye{0, 0, 0};
  D3DXVECTOR3 side{1, 0, 0};
  static ParticleCamera FromView(const D3DXMATRIX& view, const D3DXVECTOR3& eye);
};

// The ARGB colour a particle is drawn with (tint, distortion-pass rules,
// atlas colour, haze marker alpha).
uint32_t ParticleDrawColour(const EmitterInstance& e, const struct Particle& p, int drawMode, bool fixedPath);
// Room an instance's quads need at most: one per element below drawCount
// (two on the fixed path for a motion-aligned emitter). The lock covers it,
// so every vertex written lies inside what was locked.
uint32_t ParticleQuadRoom(const EmitterInstance& e, bool fixedPath);
// Writes the shader-path vertices of an instance's live particles, at most
// maxQuads quads; the quads written.
uint32_t FillShaderParticleVertices(const EmitterInstance& e, int drawMode, ShaderParticleVertex* out,
                                    uint32_t maxQuads);
// Writes the fixed-path vertices (four per quad, streak quads included);
// the quads written.
uint32_t FillFixedParticleVertices(const EmitterInstance& e, int drawMode, const ParticleCamera& camera,
                                   FixedParticleVertex* out, uint32_t maxQuads);

// Source and destination blend of an emitter kind; false above 12 (the
// previous blend stays).
bool ParticleBlend(uint8_t kind, uint32_t* source, uint32_t* destination);

// Draws and clears the flare sprites, then the emitter instances ("drawsmoke").
void DrawEmitterInstances(int drawMode);
void DrawEmitterInstancesShaded(int drawMode);
void DrawEmitterInstancesFixed(int drawMode);

// Texture stage: colour and alpha = texture x diffuse.
void SetStageTextureTimesDiffuse(IDirect3DDevice9* d, uint32_t stage);

// The drawing's device objects, made on first use with the device that
// draws (and again for another device): the shader-path buffer, the ten
// fixed-path buffers, the flare and fire buffers, the corner-coordinate
// stream, the strip-order quad index buffer and the particle declaration.
struct ParticleDeviceObjects {
  IDirect3DDevice9* device = nullptr;
  IDirect3DVertexBuffer9* shaderBuffer = nullptr;
  IDirect3DVertexBuffer9* fixedBuffers[2 * kFixedParticleRing] = {};
  uint32_t fixedOffsets[2 * kFixedParticleRing] = {};
  IDirect3DVertexBuffer9* flareBuffer = nullptr;
  IDirect3DVertexBuffer9* fireBuffer = nullptr;
  IDirect3DVertexBuffer9* cornerStream = nullptr;
  IDirect3DIndexBuffer9* quadIndices = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  // Position and colour in stream 0, the corner coordinates in stream 1.
  IDirect3DVertexDeclaration9* fixedDeclaration = nullptr;
};
// The objects for the current device (null members where they could not be made).
ParticleDeviceObjects& ParticleObjects(IDirect3DDevice9* device);
void ReleaseParticleObjects();
