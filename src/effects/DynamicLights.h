// Dynamic lights: short-lived lights (muzzle flashes, explosions, burning,
// emitter lights, lights attached to characters) that producers queue for
// the next frame. At the start of each world frame the queue becomes the
// current list that the renderers and LightColorAt read.
//
// Both arrays hold 256 lights; a light that does not fit is refused (-1 from
// AddDynamicLight, ignored by AddDynamicLightNow). Producers run on the main
// thread and the game worker; every operation here holds LightTableMutex.
#pragma once

#include <cstdint>
#include <mutex>

constexpr int32_t kDynamicLightCapacity = 256;

struct DynamicLight {
  int32_t Visible = 0;      // the light's sphere is in the view this frame
  int32_t TouchesNode = 0;  // scratch of the level-map visibility walk
  uint32_t Colour = 0;      // 0xAARRGGBB (alpha unused)
  float Position[3] = {0, 0, 0};
  float Radius = 0;
  float RadiusSq = 0;
  int32_t Kind = 0;  // 0 point, 1 spot
  float Direction[3] = {0, 0, 0};
  float ConeA = 0;
  float ConeB = 0;  // its cosine is the spot limit
  uint8_t Tag = 0;
  int32_t Owner = -1;
  float Fade = 0;
  uint8_t LightShaft = 0;  // draw a light shaft for this spot light
};

// The current list (read by the frame) and the queue (for the next frame).
extern DynamicLight DynamicLights[kDynamicLightCapacity];
extern DynamicLight QueuedDynamicLights[kDynamicLightCapacity];
extern int32_t DynamicLightCount;
extern int32_t QueuedLightCount;
extern int32_t DynamicLightCapacity;
extern int32_t LastQueuedLight;  // index of the last queued light, -1 none
extern int32_t LastDirectLight;  // index of the last light added to the current list, -1 none

// Guards the world-light rows and the dynamic-light arrays against the two
// threads that write them (the main thread's per-frame effects and queue
// swap; the game worker's light queries, script lights and queued lights).
// Held briefly by every operation of these units that reads or writes the
// rows; callers outside them that walk the list while the worker may add
// script lights take it too.
std::recursive_mutex& LightTableMutex();

// What the light frame asks of the scene above it, bound by the application
// at start-up: the per-frame update of the lights attached to characters
// (which queues their lights) and the view test of a light's sphere (0 when
// it is out of view). Unbound, nothing is attached and every light is in view.
struct DynamicLightSteps {
  void (*updateAttachments)() = nullptr;
  int (*sphereInView)(const float centre[3], float radius) = nullptr;
};
void SetDynamicLightSteps(const DynamicLightSteps& steps);

// At start-up: clears TouchesNode of every record and sets the capacity.
void InitDynamicLights();
// Queues a light for the next frame; -1 when the radius is 1.0 or less or
// the queue is full. The direction is taken only when given.
int32_t AddDynamicLight(const float position[3], float radius, uint32_t colour, uint8_t tag, int32_t kind,
                        float coneB, float coneA, const float* direction, int32_t owner, float fade);
// Adds a point light straight to the current list for this frame (ignored
// for a radius of 1.0 or less or when the list is full); its Fade is 0.
void AddDynamicLightNow(const float position[3], float radius, uint32_t colour, uint8_t tag);
// Start of the world frame: the attachments queue their lights, then the
// queue becomes the current list and is emptied.
void StartDynamicLightFrame();
// Per frame: Visible of every current light from the view test.
void PrepareDynamicLights();

// The dynamic lights' share of LightColorAt (world/WorldLights.h): adds
// each current light reaching the point, weighted, to `sum` and counts it in
// `n`, stopping once `n` exceeds 4.
void AddDynamicLightsColourAt(const float point[3], float extraRange, float sum[3], int& n);

// The light-shaft pass over the current spot lights with LightShaft set. Its
// geometry (2048 vertices forming 512 strips of four) is the shadow caster
// buffer of the device objects (ShadowCasterBuffer, device/surfaces/SurfacesShadows.h),
// made again after every device reset.
void DrawLightShafts();
