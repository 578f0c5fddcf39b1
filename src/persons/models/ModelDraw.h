// Drawing a model of the model table at the pose and place its caller put
// into the model's draw state: the bone pose from its built-in animation
// (persons/models/ModelSkinning.h), processor skinning into the shared
// software-skinning buffer unless the vertex shader skins it, the world
// matrix, and then the materials, on the shader path through the mesh
// drawing (scene/ModelMesh.h) or on the fixed-function path with the
// device's own per-material states. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "persons/models/ModelSkinning.h"
#include "base/winapi/d3dx_math.h"

struct ModelRecord;
struct PersonModelInstance;

// The draw state of a model (one per model table index): what callers set
// before DrawModel, what the drawing writes for the material passes
// (scene/MaterialPasses.h) and for the person drawing. The record's own
// Position, DrawCentre, ModelOrientation, ModelPreRotation and pose arrays
// belong to it too.
struct ModelPassState {
  ModelPassState();

  // --- read by the material passes ---
  D3DXMATRIX ModelWorld;  // world matrix of the last draw
  uint8_t VsSkinning = 0;
  const D3DXMATRIX* SkinMatrixArray = nullptr;  // one per bone (BoneCount)
  uint8_t OutlineFlag = 0;
  float GlowExtra = 0;
  uint8_t SelfIllumOn = 0;
  uint8_t SelfIllumLevel = 0;
  float SpecBoost = 0;
  uint8_t AmbientMode = 0;
  uint8_t NoSpecular = 0;
  uint8_t NoSelfIllumVariant = 0;
  uint8_t ShadowReceiver = 0;

  // --- set by the callers ---
  // Animation states (null current and target: the model's own state),
  // control angles, attachment and hidden parts of the bone walk.
  ModelPoseInput Pose;
  ModelAnimState OwnState;
  // The caller already wrote the model's skin matrices (a person's pose
  // published by its animation): no bone walk.
  uint8_t UseGivenPose = 0;
  uint8_t DrawMode = 0;  // 0 draw; 1, 2 pose only; 3 pose and blends only
  uint8_t CentreAtCamera = 0;
  int32_t OwnerPerson = -1;
  uint8_t PoseFromRagdoll = 0;  // 2: the owner's ragdoll bodies pose the bones
  uint8_t KeepSkinnedCopy = 0;
  uint8_t TwoPass = 0;
  uint8_t Burning = 0;
  uint8_t TopDown = 0;
  uint32_t OutlineColor = 0;
  float OutlineWidth = 0;
  uint8_t HeightShaderMode = 0;  // non-zero: the fixed-function path
  float HeightShaderValue = 0;
  int32_t HeightShaderFrame = 0;
  uint8_t LightingOn = 0;
  uint8_t ColorScale = 0;  // 0 modulate, 1 x2, 2 x4
  uint32_t TintColor = 0;  // 0 and 0xFFFFFFFF: none
  uint32_t LightColor = 0;
  uint8_t GlowOn = 0;
  int32_t BlendModel = -1;  // a model of the same vertex count blended in by the vertex shader
  float TweenFactor = 0;
  float HitFlashTime = 0;
  float Fade = 1.0f;  // below 1 while the model fades out

  // --- written by the drawing ---
  uint8_t Ghost = 0;        // first of two passes: opaque materials, reversed culling
  uint32_t SkinStride = 0;  // layout of the last processor skinning (32 or 64)
  std::vector<float> SkinnedCopy;  // KeepSkinnedCopy: the skinned vertices
};
// The draw state of a model table index (a scratch state outside the table).
ModelPassState& ModelPassStateOf(int32_t model);
void ResetModelPassStates();

// The ghost pass of two-pass models (a switch of the settings, also set by
// the post-processing effects and the menu).
extern uint8_t GhostPassSwitch;

// Statistics of the frame: vertices and triangles of every draw that
// reached the material stage.
extern uint32_t ModelDrawnVertexCount;
extern uint32_t ModelDrawnTriangleCount;
// Draws skipped because the shared skinning buffer could not be locked or
// was too small, or a buffer was missing.
extern uint32_t ModelDrawsSkipped;

// The bone of the owner person's model that a hand-held model hangs on, by
// the owner's hold mode (0 right hand, 1 left hand, 2 root); -1 without an
// owner, for an owner outside the person table or another hold mode.
int GetAttachmentBone(int32_t model);
