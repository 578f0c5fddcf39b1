// The pose of a model from its built-in animation (one world and one skin
// matrix per bone, and its bounding box) and the processor skinning of its
// vertices into the shared software-skinning buffer.
//
// Matrices are row-vector 4x4 floats (a point times the matrix). The skin
// matrix of a bone is its bind matrix times its pose matrix.
#pragma once

#include <cstddef>
#include <cstdint>

struct ModelRecord;

// The vertex layouts of the model streams.
enum ModelVertexLayout {
  kLayoutStatic,          // rigid: position, normal, uv (32 bytes)
  kLayoutStaticPacked,    // rigid packed: position, packed normal, uv, packed tangent and binormal (32)
  kLayoutShaderSkin,      // shader skinning: + weights and palette indices (44)
  kLayoutShaderSkinTangent,  // the same with packed tangent and binormal (52)
  kLayoutSoftwareSkin,    // stream 0 position, normal (32); stream 1 uv
  kLayoutSoftwareSkinTangent,  // stream 0 position, normal, tangent, binormal (64); stream 1 uv
  kLayoutStaticColour,    // kLayoutStatic with 4-byte colours in stream 1 (placed models)
  kLayoutStaticPackedColour,  // kLayoutStaticPacked with 4-byte colours in stream 1
  kModelVertexLayouts
};

// The animation state of a model draw: a frame, a blend between two frames
// of the same track and a blend with a second state.
struct ModelAnimState {
  // Animation record played (-1 none; a new person's layers play record 0,
  // the idle of the first set) and the one before the last change.
  int32_t Animation = 0;
  int32_t PreviousAnimation = 0;
  float FrameB = 0;
  uint8_t BlendRequested = 0;
  float Frame = 0;
  uint8_t FrameBlend = 0;
  float BlendFromFrame = 0;
  float BlendToFrame = 0;
  float BlendWeight = 0;
  float BlendSpeed = 0;
  uint8_t StateBlend = 0;
  float StateBlendWeight = 1;
};

// What a model draw hands the bone walk: the three states (blendFrom may be
// null), the control angles of the special bones (radians), the attachment
// and the frame length in thirtieths of a second for the blends.
struct ModelPoseInput {
  ModelAnimState* current = nullptr;
  ModelAnimState* target = nullptr;
  ModelAnimState* blendFrom = nullptr;
  float HeadPitch = 0;
  float AimPitch = 0, AimYaw = 0, AimRoll = 0;
  float SpineAxis[3] = {0, 0, 0};
  float SpineAxisAngle = 0, SpinePitch = 0;
  float Spine3Yaw = 0, Spine3Pitch = 0, Spine3Roll = 0;
  float ExtraYaw = 0, ExtraPitch = 0, ExtraRoll = 0;
  float ModelYaw = 0;
  uint8_t AttachedToModel = 0;
  float AttachmentMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Hidden parts: the nine part-hidden flags of the owner (head, right
  // forearm, left forearm, left hand, right hand, left foot, right foot,
  // left calf, right calf) collapse the bones of kinds 1..9.
  uint8_t HidePartsByOwner = 0;
  uint8_t ObjectDraw = 0;
  uint8_t HiddenParts[9] = {};
  uint8_t NewRenderer = 0;
  float FrameTicks = 1.0f;
};

// Walks the model's bones in bone order and writes BoneWorldMatrices,
// SkinMatrixArray and the bounds; then advances the blends of the target
// and current state. Returns false (and does nothing) for a model without
// bones or whose bone data does not match its bone count.
bool ComputeModelBonePose(ModelRecord* model, ModelPoseInput& in);

// Skinning into `out` (a slot of 32 or 64 bytes for each vertex the lists
// may name, max(VertexCount, VertexSlots)) with `matrices` (BoneCount skin
// matrices). Vertices listed neither as weighted nor as rigid keep what the
// buffer holds; influences naming no bone of the model are left out. These take
// the vector routine where the processor has it (every x86-64 processor),
// else the plain one (SelectSkinningRoutines changes the choice).
void SkinModelVertices(const ModelRecord* model, float* out, const float* matrices);
void SkinModelVerticesTangent(const ModelRecord* model, float* out, const float* matrices);

// The two implementations, for tests and benchmarks: the plain one and the
// four-wide vector one; both give the same result for affine matrices.
void SkinVerticesPlain(const ModelRecord* model, float* out, const float* matrices, bool tangentFrame);
void SkinVerticesVector(const ModelRecord* model, float* out, const float* matrices, bool tangentFrame);
// Picks the vector routine when the processor has it (always on x86-64),
// else the plain one; `forcePlain` picks the plain one.
void SelectSkinningRoutines(bool forcePlain = false);

// Skins the model with its own skin matrices into the shared
// software-skinning buffer (persons/models/ModelFile.h) in the model's layout.
// Returns false, drawing nothing, when the model is not skinned, the buffer
// is missing or too small, or the lock fails.
bool SkinModelVertices(int32_t model);
