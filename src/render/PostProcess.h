// The post-processing manager: the switches and values of the full-screen
// passes that end a frame of a level with HDR on, the screen fader, the
// per-frame parameter map that scripts write, and the graphics quality
// presets applied at start-up and by the options page.
//
// Threads: scripts call the switch and fader functions on the game worker
// while the frame reads them on the main thread. Everything a script writes
// goes through one lock: the switch functions write the manager's fields and
// the parameter map under it, and the frame takes the map over (and a copy
// of the manager's switches) under it once per frame, so a frame never sees
// half of a request.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_math.h"

// The passes of DrawPasses, in the order they run.
enum class PostPass : uint8_t {
  Inverse,
  ColorDecrement,
  Monochrome,
  Monochrome2,
  Sharpen,
  ColorFilter,
  EdgeDetect,
  DepthOfField,
  NightVision,
  Overlay,
  ColorCorrection,
  GaussBlur,
  Sepia,
  CameraMotionBlur,
  RadialBlur,
  Fader,
};
const char* PostPassName(PostPass pass);

// Fader kinds.
enum : uint8_t { kFadeNone = 0, kFadeColour = 1, kFadeWhite = 2, kFadeBlack = 3 };

struct ScreenFader {
  uint8_t FadeKind = kFadeNone;
  uint32_t FadeColour = 0;  // ARGB
  float FadeValue = 0;      // 0..1
  float FadeSpeed = 0;      // per 1/30 s
  uint8_t FadeFalling = 0;

  // One frame of `ticks` (1/30 s each): the value moves by speed x ticks
  // towards its bound; a white or colour fade that reaches 0 and a black
  // fade that reaches 1 end.
  void Advance(float ticks);
  // Whether the fade has finished (the script's "checkLerpWithColorEnd").
  bool Done() const;
};

struct PostProcessManager {
  uint8_t InverseOn = 0;
  uint8_t ColorDecOn = 0;
  int32_t ColorDecValue = 64;
  uint8_t RadialBlurOn = 0;
  float RadialBlurStart = 1.0f;
  float RadialBlurWidth = -0.3f;
  uint8_t EdgeDetectOn = 0;
  uint8_t MonochromeOn = 0;
  float MonochromeMask[3] = {1, 1, 1};
  uint8_t ColorFilterOn = 0;
  float ColorFilterMask[3] = {1.0f, 0.5f, 1.0f};
  uint8_t Monochrome2On = 0;
  float Monochrome2Value = 0.5f;
  uint8_t SharpenOn = 0;
  uint8_t OverlayOn = 0;
  float OverlayColour[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  uint8_t NightVisionOn = 0;
  int32_t NightTexture = -1;
  uint8_t GaussBlurOn = 0;
  float GaussBlurSize = 2.0f;
  uint8_t AntiAliasOn = 0;
  float AntiAliasBlurSize = 1.0f;
  uint8_t CameraBlurOn = 0;
  float CameraBlurParam[4] = {0, 0, 0, 0};
  float PrevViewProj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float PrevEye[3] = {0, 0, 0};
  uint8_t SunRaysOn = 0;
  float SunRaysForce = 1.0f;
  float SunRaysLength = 0.025f;
  float SunRaysColour[3] = {0.5f, 0.5f, 0.5f};
  uint8_t SepiaOn = 0;
  float SepiaDesaturation = 0.8f;
  float SepiaToning = 0.75f;
  float SepiaAlpha = 1.0f;
  float SepiaLight[4] = {1, 1, 1, 1};
  float SepiaDark[4] = {0.9f, 0.5f, 0.3f, 0.4f};
  uint8_t DofOn = 0;
  float DofNear = 1000.0f;
  float DofFar = 20000.0f;
  float DofFocus = 2.0f;
  float DofAmount = 0.8f;
  uint8_t DofBlendOn = 0;
  float DofBlendT = 0;
  float DofBlendRate = 0;
  float DofFocusStart = 2.0f, DofFocusEnd = 2.0f;
  float DofNearStart = 1000.0f, DofNearEnd = 1000.0f;
  float DofFarStart = 20000.0f, DofFarEnd = 20000.0f;
  ScreenFader Fader;
  uint8_t ColorCorrectionOn = 0;
  int32_t ColorCorrectionTexture = -1;
  int32_t NoiseTextures[2] = {-1, -1};

  // The defaults of a level start (the depth-of-field switch, set by the
  // quality preset, and the level loader's fields stay).
  void ResetToDefaults();
  // Advances the depth-of-field blend by `ticks`.
  void UpdateDofBlend(float ticks);
  // The passes that run this frame, in order, for a device of pixel shader
  // version `psVersion` (x 10: 20 for 2.0) and whether the level's HDR and
  // the HDR switch are both on (depth of field and camera blur need it).
  std::vector<PostPass> Passes(int32_t psVersion, bool hdr) const;
};

// The manager the frame draws with; written only under PostProcessLock.
extern PostProcessManager PostProcess;
// Guards PostProcess, PostEffectParams, MotionBlurOn/Factor and ToonShadeType.
extern std::mutex PostProcessLock;

// The two night-vision switches, read by the material passes (persons glow
// under night vision) and the glow's bright pass; the first follows the
// parameter map's "NightVis".
extern uint8_t NightVisionSwitches[2];
inline bool NightVisionOn() { return NightVisionSwitches[0] || NightVisionSwitches[1]; }

// Globals refreshed from the parameter map.
extern uint8_t MotionBlurOn;
extern int32_t MotionBlurFactor;
extern uint8_t ToonShadeType;

// The parameter map scripts write and the frame reads and empties.
extern std::map<std::string, float> PostEffectParams;
// Enters one value under the lock.
void SetPostEffectParam(const std::string& name, float value);
// The frame's read: takes the map over under the lock, stores its values in
// the manager (a switch whose name is absent is cleared), empties it and
// returns a copy of the manager for the frame's passes.
PostProcessManager ReadPostEffectParams();

// --- level start and frame ---
// The defaults of a level start; loads the night-vision grain texture
// ("textures/eff/night1.bmp"; the noise textures have no pass that reads
// them and are not loaded).
void InitPostProcess();
// The passes over the finished picture of a level with HDR on.
void DrawPostProcessPasses();
// The camera motion blur's screen quad (32 bytes a vertex): the screen
// corners unprojected through the viewport with the camera's turn alone
// (its translation removed), the unit ray to each, and the picture's
// texture coordinates (uMax, vMax: the share of the copy texture the screen
// covers; halfU, halfV: half a texel of it, so that each pixel reads its own
// texel). Returns the turn-only view-projection the blur draws with, which
// the next frame gets as the previous one.
struct CameraBlurVertex {
  float x, y, z;
  float rayX, rayY, rayZ;
  float u, v;
};
static_assert(sizeof(CameraBlurVertex) == 32, "camera blur vertex is 32 bytes");
constexpr DWORD kCameraBlurFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
D3DXMATRIX CameraBlurQuad(const D3DXMATRIX& view, const D3DXMATRIX& projection, float width, float height,
                          float uMax, float vMax, float halfU, float halfV, CameraBlurVertex out[4]);
// The interface texture slot of the night-vision mask (the scene set-up
// loads "textures/eff/night_vis_mask.dds" into it).
constexpr int kNightVisionMaskSlot = 5;
// The white and black fades of a frame without the passes: the fade drawn
// with blending over the current target and advanced.
void DrawPlainFader();

// --- the fader, as scripts and the program start it ---
void StartLerpWithColor(uint32_t argb, uint8_t falling, float speed);
void ResetLerpWithColor();
bool CheckLerpWithColorEnd();
void StartWhiteToNormal(float speed);
void StartNormalToWhite(float speed);
void StartBlackToNormal(float speed);
void StartNormalToBlack(float speed);
// A copy of the fader, for readers off the frame.
ScreenFader CurrentFader();

// --- the script switches ---
void EnableMotionBlurFx(uint8_t on, uint32_t factor);
void EnableInverseFx(uint8_t on);
void EnableColorDecrementFx(uint8_t on, uint32_t value);
void EnableRadialBlurFx(uint8_t on, float width);
void EnableGaussBlurFx(uint8_t on, uint32_t factor);
void EnableEdgeDetectFx(uint8_t on);
void EnableMonochromeFx(uint8_t on, float red, float green, float blue);
void EnableColorFilterFx(uint8_t on, float red, float green, float blue);
void EnableMonochrome2Fx(uint8_t on, float value);
// The distortion pass, switched off, turns the radial blur and the colour
// filter off: a script that wants them switches them on again every frame.
void SwitchOffRadialBlurAndColorFilter();
// The sepia values (colours 0..1, red, green, blue, alpha); switches sepia
// on for the next frame, as the other switches are.
void SetSepia(float desaturation, float toning, float alpha, const float light[4], const float dark[4]);

// --- quality presets ---
// Renderer switches the options have no other home for.
struct RendererSwitches {
  uint8_t sunRays = 0;
  uint8_t volumetricRays = 0;
  uint8_t lowShadows = 0;
  uint8_t specular = 0;
  uint8_t lightsNearClip = 0;
};
extern RendererSwitches QualitySwitches;
// Sets the options of quality level 0 to 4 (5 and above change none) and
// derives the renderer switches from them.
void ApplyGraphicsPreset(uint32_t level);
