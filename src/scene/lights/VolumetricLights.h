// Models that are light volumes (beams under lamps, shafts through windows),
// drawn additively over the composed frame, faded against the scene depth
// and modulated by a scrolling noise texture.
#pragma once

#include <cstdint>

struct LevelMap;
struct MapModelInstance;
struct NakModel;
struct WorldLight;
struct IDirect3DSurface9;

// The pass frame of the volumetric models. The frame is set up only when a
// volumetric model is drawn.
struct VolumetricPassState {
  uint8_t begun = 0;
  IDirect3DSurface9* keptTarget = nullptr;
  IDirect3DSurface9* keptDepth = nullptr;
  float scrollSpeed[2] = {0.0001f, 0.00007f};  // noise offsets per animation step
  float scrollOffset[2] = {0, 0};
};
extern VolumetricPassState VolumetricPass;

// The volumetric models of the map's instances, the level objects and the
// lamps of visible world lights, in that order; ends the pass when any of
// them began it.
void DrawVolumetricLightModels(LevelMap& map);
void DrawVolumetricMapModels(LevelMap& map);
void DrawVolumetricNakModels();
void DrawVolumetricLightAttachments();

void BeginVolumetricPass();
void EndVolumetricPass();

// Which instances, objects and lights take part (the model's volumetric
// kind aside).
bool MapModelTakesVolumetricPass(const MapModelInstance& m);
bool NakModelTakesVolumetricPass(const NakModel& o);
bool LightTakesVolumetricPass(const WorldLight& l);
// True when the model exists and has a non-zero volumetric kind.
bool ModelIsVolumetric(int32_t model);

// The fog end the pass uses: "zfar" when "fog_end" is -1 or lies beyond it.
// The console variable itself is left as the user set it.
float VolumetricFogEnd(float fogEnd, float zfar);

// The sun-ray step between the post-processing passes and the distortion
// target. It draws nothing: the switch in front of it is never cleared.
void DrawSunRays();
