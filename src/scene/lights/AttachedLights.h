// Lights, particle emitters and sounds fixed to a bone of a character. Each
// attachment is a record in one of three lists; once per frame, at the start
// of the world frame, the attachments follow their bones: lights are queued
// as dynamic lights, emitters are moved and kept running, sounds are moved
// and kept playing. The owner is a person index; the bone an index into the
// owner's skeleton. Nothing here is saved with a game. Scripts attach on the
// game worker while the frame updates on the main thread: the lists are
// guarded by LightTableMutex (effects/DynamicLights.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct AttachedLight {
  uint8_t Enabled = 1;
  uint8_t LightKindByte = 0;  // 0 point, 1 spot
  int32_t OwnerPerson = -1;
  int32_t Bone = -1;
  float Radius = 0;
  float HalfCone = 0;  // radians
  float Offset[3] = {0, 0, 0};
  float Direction[3] = {0, 0, 0};
  uint32_t Colour = 0;  // red bits 16..23, green 8..15, blue 0..7
  float Jitter[3] = {0, 0, 0};
  uint8_t EffectKind = 0;  // 0 flicker, 2 random, 4 and 7 full, 8 dark, others steady
  float EffectTimer = 0;
  float EffectBlend = 1.0f;
  float EffectBlendRate = 0.25f;
  float EffectFrom = 1.0f;
  float EffectTo = 1.0f;
  float Level = 255.0f;
};

struct AttachedEmitter {
  uint8_t Enabled = 1;
  int32_t OwnerPerson = -1;
  int32_t Bone = -1;
  int32_t EmitterInstance = -1;
  float Offset[3] = {0, 0, 0};
};

struct AttachedSound {
  uint8_t Enabled = 1;
  int32_t OwnerPerson = -1;
  int32_t Bone = -1;
  int32_t Voice = -1;
  float Offset[3] = {0, 0, 0};
};

extern std::vector<std::unique_ptr<AttachedLight>> AttachedLights;
extern std::vector<std::unique_ptr<AttachedEmitter>> AttachedEmitters;
extern std::vector<std::unique_ptr<AttachedSound>> AttachedSounds;

int32_t AttachLight(int32_t owner, int32_t bone, int32_t kind, float radius, float coneDegrees,
                    const float direction[3], const float offset[3], uint32_t colour, const float jitter[3],
                    int32_t effectKind);
int32_t AttachEmitter(int32_t owner, int32_t bone, const char* emitterFile, const float offset[3]);
int32_t AttachSound(int32_t owner, int32_t bone, const char* soundFile, int32_t loop, int32_t positional,
                    const float offset[3], float minDistance, float maxDistance);
void SetAttachedLightsEnabled(int32_t owner, int32_t bone, bool on);
void SetAttachedEmittersEnabled(int32_t owner, int32_t bone, bool on);
void SetAttachedSoundsEnabled(int32_t owner, int32_t bone, bool on);
// Per frame (first thing of StartDynamicLightFrame).
void UpdateAttachments();
void UpdateAttachments(float ticks);
// Deletes every record of the three lists (before a level loads).
void ClearAttachments();

// The script-facing forms: the bone is looked up by name in the owner's
// model; an unknown bone or owner does nothing (answers -1).
int32_t EntityAttachLight(int32_t owner, const char* bone, int32_t kind, float radius, float coneDegrees,
                          const float direction[3], const float offset[3], int32_t colour, const float jitter[3],
                          int32_t effectKind);
void EntitySetLightsEnabled(int32_t owner, const char* bone, bool on);
int32_t EntityAttachEmitter(int32_t owner, const char* bone, const char* emitterFile, const float offset[3]);
void EntitySetEmittersEnabled(int32_t owner, const char* bone, bool on);
int32_t EntityAttachSound(int32_t owner, const char* bone, const char* soundFile, int32_t loop, int32_t positional,
                          const float offset[3], float minDistance, float maxDistance);
void EntitySetSoundsEnabled(int32_t owner, const char* bone, bool on);
