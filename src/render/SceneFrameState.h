// Frame state the level objects and the scene file read: the scene clock,
// the averaged frame factor, the main-pass flag, texture loading for model
// textures, the level's light list, fires, texture projector set-up, zone
// portal boxes and the person emitter attachment. Minimal forms until the
// frame clock, texture tables, lights and effects exist.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// Seconds of scene time (slowed by slow motion).
extern std::atomic<float> SceneClock;
// Frame factor averaged over frames (1 = one frame at 30 fps).
extern std::atomic<float> AveragedFrameFactor;
// Set while the frame's main view is drawn.
extern std::atomic<uint8_t> MainPassFlag;

// Model texture by file name; -1 when it cannot be loaded. flags 1 asks for
// DXT3. width/height give the top level's size (0 when unknown).
int CreateMdlTexture(const char* name, int flags = 0, int onDemand = 0);
bool GetMdlTextureSize(int texture, int* width, int* height);

// One light of the level's light list as the level objects touch it.
struct SceneLight {
  uint8_t effectKind = 0;   // 8 switched off, 11 changed by a destruction
  uint8_t byte424 = 0;      // the light's byte 424
  uint8_t intensity = 255;  // current intensity byte
};
extern std::vector<SceneLight> SceneLights;

// One fire record (Part of the effects' fire table) as level objects use it.
struct SceneFire {
  float position[3] = {0, 0, 0};
  float intensity = 0.0f;
  float baseIntensity = 0.0f;
  uint8_t on = 0;
};
extern std::vector<SceneFire> SceneFires;  // at most 1024
// A fire at the point (first free record) or -1.
int AddFire(const float point[3], float size, uint32_t value, float strength);

// Projector set-up steps after the record is read.
void SetupTextureProjector(int index);
void BuildTextureProjector(int index);
// Device buffers of a projector's positions and 16-bit indices.
void CreateTextureProjectorBuffers(int index);
// Builds the zone portals' boxes after the portals are read.
void BuildZonePortalBoxes();
// Attaches the particle emitter named in a person's attachment slot.
void AttachPersonEmitter(int slotKind, const char* emitterName, int person);
// Marks a video texture as used in this frame.
void MarkVideoTextureUsed(int videoTexture);

// The view-frustum tests of a box centre +- half size.
struct ViewFrustum {
  static bool IsBoxInside(const float centre[3], const float half[3]);
  static bool IsBoxVisible(const float centre[3], const float half[3]);
};

// The camera eye the level objects measure distances from.
void GetSceneCameraEye(float eye[3]);
