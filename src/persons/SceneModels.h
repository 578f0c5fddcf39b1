// The model table as the level objects and the scene file use it: model
// records with the fields these callers read, loading by file name, bone
// lookup, attached models and the draw call. A minimal form until the model
// code exists: a model "loads" when a record was registered for its name
// (RegisterSceneModel) or when its file exists; such a file gives an empty
// model (no bones, no materials).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "persons/MaterialsModelRecord.h"

struct ModelAnimation {
  bool present = false;
  int32_t start = 0;
  int32_t end = 0;
  int32_t loopFrame = -1;  // -1: switch to followUp at the end
  float speed = 1.0f;
  int32_t followUp = -1;
};

struct ModelMaterial {
  float scrollSpeedU = 0.0f;
  float scrollSpeedV = 0.0f;
  int32_t videoTexture = -1;  // -1 none
  int32_t animatedFrames = 0;  // frames of an animated texture
  float frameSpeed = 0.0f;
  uint8_t holdLastFrame = 0;
  MaterialTextureEntry textures;
};

// A collision box of the model: centre, half size, pitch, yaw, roll and an
// equal-sides flag with one size.
struct ModelBoxRecord {
  uint8_t enabled = 1;
  float centre[3] = {0, 0, 0};
  float halfSize[3] = {0, 0, 0};
  float pitch = 0, yaw = 0, roll = 0;
  uint8_t equalSides = 0;
  float size = 0;
};

// What a draw hands to the model.
struct ModelDrawState {
  float worldMatrix[16] = {};
  float animFrame = 0;
  float boundsCentre[3] = {0, 0, 0};
  uint8_t bumpMapping = 0;
  uint8_t drawFlag = 0;
  uint32_t colour = 0xFFFFFFFFu;
  uint8_t shieldOn = 0;
  uint32_t shieldColour = 0;
  float shieldWidth = 0;
  uint8_t selfIllumOff = 0;
  float lightFactor = 1.0f;
  uint8_t alwaysDrawnMark = 0;
  uint8_t latePassMark = 0;
  const void* boneMatrices = nullptr;
  const void* boneMatricesDrawn = nullptr;
  const float* scrollU = nullptr;
  const float* scrollV = nullptr;
};

struct ModelRecord {
  std::string file;
  int32_t kind = 0;
  std::vector<std::string> boneNames;
  std::vector<ModelAnimation> animations;
  int32_t defaultAnimation = -1;
  float drawDistance = 0.0f;  // own draw distance, 0 none
  float lodDistance = 1000.0f;
  float bumpDistance = 0.0f;
  uint8_t noCull = 0;
  uint8_t hidden = 0;
  uint8_t bumpMapping = 0;  // bump mapping allowed; cleared when a material gets no normal map
  uint8_t specialMaterial = 0;       // or-ed over the materials' special flags
  uint8_t hasSpecialMaterials = 0;
  uint8_t noReduction = 0;  // textures load at full size whatever the quality setting
  uint8_t latePass = 0;      // default draw pass
  float hitPoints = 0.0f;    // > 0: the model carries its own hit points
  int32_t materialKind = 0;  // 4: burns
  int32_t surfaceMaterial = 0;
  int32_t hitSoundKind = 0;
  std::vector<ModelMaterial> materials;
  // Collision model: vertices in model space (x, y, z); none when empty.
  std::vector<float> collisionVertices;
  std::vector<ModelBoxRecord> boxes;
  float pivot[3] = {0, 0, 0};
  float radius = 0.0f;
  // Attachments: files of attached models, the selected entry (-1 none) and
  // the named parts.
  std::vector<std::string> attachmentFiles;
  std::vector<int32_t> attachmentModels;
  int32_t selectedAttachment = -1;
  std::vector<std::string> namedParts;
  // Draw-time state handed over by the caller of DrawModel.
  ModelDrawState draw;
  uint8_t drawnWithoutBump = 0;
};

// The model table (at most 1024 models).
extern std::vector<ModelRecord> ModelTable;
ModelRecord* GetModel(int model);

int LoadModel(const char* file, int lodFlag, int loaderFlags, int unused);
int GetOrLoadModel(const char* file, int flags);
int FindBoneIndexExact(const char* boneName, int model);
void LoadPersonAttachedModels(int model);
// Draws the model with the state stored in its record.
void DrawModel(int model, int instance, int flags, int extra);

// A record that loads under the name (tests, tools); the name is compared
// case-insensitively with '/' and '\' alike.
void RegisterSceneModel(const std::string& file, const ModelRecord& record);
// Forgets the registered records and empties the model table.
void ClearSceneModels();
// Draw calls since the last ClearSceneModels: model index and flags.
struct ModelDrawCall {
  int model;
  int flags;
  ModelDrawState state;
};
extern std::vector<ModelDrawCall> ModelDrawCalls;
