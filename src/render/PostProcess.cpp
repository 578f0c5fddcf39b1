/*
 * Runs the full-screen effects over the finished frame and holds their settings. Script switches
 * write the shared PostProcess manager and the PostEffectParams map; DrawPostProcessPasses takes
 * the map, applies it and works on a copy of the manager. Passes turns that copy into an ordered
 * list, and one PassRun draws it, each pass reading a copy of the screen that the pass before
 * refreshed. PostProcessLock guards the manager and the map; the free functions take it, while the
 * manager's own methods expect the caller to have done so.
 */
#include "render/PostProcess.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "LUA/LogMgr.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "render/CameraState.h"
#include "render/EffectSets.h"
#include "render/FrameClock.h"
#include "render/FullScreenQuad.h"
#include "render/HdrGlow.h"
#include "render/RenderDevice.h"
#include "render/RenderSurfaces.h"
#include "render/ShaderSets.h"
#include "render/TextureTables.h"
#include "render/VisualEffects.h"
#include "world/LevelText.h"

PostProcessManager PostProcess;
// Not recursive: code that holds it must not call the Start, Enable or Check functions below,
// which lock it themselves.
std::mutex PostProcessLock;
uint8_t NightVisionSwitches[2] = {0, 0};
uint8_t MotionBlurOn = 0;
int32_t MotionBlurFactor = 0;
uint8_t ToonShadeType = 0;
// Holds what was entered since the last ReadPostEffectParams, which empties it.
std::map<std::string, float> PostEffectParams;
RendererSwitches QualitySwitches;

// The value indexes the table without a range check, so the names must keep the order of PostPass.
const char* PostPassName(PostPass pass) {
  static const char* const kNames[] = {"inverse",        "colour decrement", "monochrome", "monochrome 2",
                                       "sharpen",        "colour filter",    "edge detect", "depth of field",
                                       "night vision",   "overlay",          "colour correction",
                                       "Gaussian blur",  "sepia",            "camera motion blur",
                                       "radial blur",    "fader"};
  return kNames[static_cast<size_t>(pass)];
}

// --- the fader ---

void ScreenFader::Advance(float ticks) {
  if (FadeKind == kFadeNone) return;
  // Speed is per tick: 0.02 over 2 ticks moves the value by 0.04.
  const float d = FadeSpeed * ticks;
  if (FadeFalling)
    FadeValue = std::max(0.0f, FadeValue - d);
  else
    FadeValue = std::min(1.0f, FadeValue + d);
  // White and colour fades end at 0, where they leave the picture unchanged; the clamp above makes
  // the comparison exact. A rising one stays at 1 and keeps covering the screen until it is
  // replaced or reset.
  if ((FadeKind == kFadeWhite || FadeKind == kFadeColour) && FadeValue == 0.0f) FadeKind = kFadeNone;
  // For black the value scales the picture, so 1 is the end and a falling one holds at 0.
  if (FadeKind == kFadeBlack && FadeValue == 1.0f) FadeKind = kFadeNone;
}

bool ScreenFader::Done() const {
  if (FadeKind == kFadeNone) return true;
  // Tests the end in the fade's own direction, so a fade that holds its last value also counts as
  // done.
  return FadeFalling ? FadeValue <= 0.0f : FadeValue >= 1.0f;
}

namespace {

void StartFade(uint8_t kind, uint32_t colour, float value, uint8_t falling, float speed) {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  ScreenFader& f = PostProcess.Fader;
  f.FadeKind = kind;
  f.FadeColour = colour;
  f.FadeValue = value;
  f.FadeFalling = falling;
  f.FadeSpeed = speed;
}

}  // namespace

void StartLerpWithColor(uint32_t argb, uint8_t falling, float speed) {
  // Falling starts fully covered and clears; rising starts clear and covers.
  StartFade(kFadeColour, argb, falling ? 1.0f : 0.0f, falling, speed);
}
void ResetLerpWithColor() {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  PostProcess.Fader.FadeKind = kFadeNone;
}
bool CheckLerpWithColorEnd() {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  return PostProcess.Fader.Done();
}
void StartWhiteToNormal(float speed) { StartFade(kFadeWhite, 0xFFFFFFFFu, 1.0f, 1, speed); }
void StartNormalToWhite(float speed) { StartFade(kFadeWhite, 0xFFFFFFFFu, 0.0f, 0, speed); }
// Black runs the other way from white: 0 is a black picture and 1 an unchanged one, so coming back
// from black rises.
void StartBlackToNormal(float speed) { StartFade(kFadeBlack, 0, 0.0f, 0, speed); }
void StartNormalToBlack(float speed) { StartFade(kFadeBlack, 0, 1.0f, 1, speed); }
ScreenFader CurrentFader() {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  return PostProcess.Fader;
}

// --- the manager ---

void PostProcessManager::ResetToDefaults() {
  // Fields not copied below return to their initial values, so a new field that must survive a
  // level start belongs in this list. The caller must hold the lock.
  PostProcessManager fresh;
  // Kept: the quality preset's switch and what the level loader set.
  fresh.DofOn = DofOn;
  fresh.OverlayOn = OverlayOn;
  std::copy(std::begin(OverlayColour), std::end(OverlayColour), fresh.OverlayColour);
  fresh.ColorCorrectionOn = ColorCorrectionOn;
  fresh.ColorCorrectionTexture = ColorCorrectionTexture;
  fresh.SunRaysOn = SunRaysOn;
  fresh.SunRaysForce = SunRaysForce;
  fresh.SunRaysLength = SunRaysLength;
  fresh.NightTexture = NightTexture;
  fresh.NoiseTextures[0] = NoiseTextures[0];
  fresh.NoiseTextures[1] = NoiseTextures[1];
  *this = fresh;
}

void PostProcessManager::UpdateDofBlend(float ticks) {
  if (!DofBlendOn) return;
  DofBlendT += DofBlendRate * ticks;
  // The last step lands on exactly 1 and still falls through, so the end values are written as the
  // blend stops.
  if (DofBlendT > 1.0f) {
    DofBlendT = 1.0f;
    DofBlendOn = 0;
  }
  const float t = DofBlendT;
  // At t 0.5 a near value going from 10 to 30 stands at 20.
  DofNear = DofNearStart + (DofNearEnd - DofNearStart) * t;
  DofFar = DofFarStart + (DofFarEnd - DofFarStart) * t;
  DofFocus = DofFocusStart + (DofFocusEnd - DofFocusStart) * t;
}

std::vector<PostPass> PostProcessManager::Passes(int32_t psVersion, bool hdr) const {
  std::vector<PostPass> out;
  if (InverseOn) out.push_back(PostPass::Inverse);
  // Below version 20 nothing but the inversion runs.
  if (psVersion < 20) return out;
  // The list order is the drawing order: each pass works on the result of those before it, and the
  // fader comes last so that it covers them all. Depth of field and camera blur also need HDR, and
  // colour correction needs a texture index other than -1.
  const std::pair<bool, PostPass> rest[] = {
      {ColorDecOn != 0, PostPass::ColorDecrement},
      {MonochromeOn != 0, PostPass::Monochrome},
      {Monochrome2On != 0, PostPass::Monochrome2},
      {SharpenOn != 0, PostPass::Sharpen},
      {ColorFilterOn != 0, PostPass::ColorFilter},
      {EdgeDetectOn != 0, PostPass::EdgeDetect},
      {DofOn != 0 && hdr, PostPass::DepthOfField},
      {NightVisionOn != 0, PostPass::NightVision},
      {OverlayOn != 0, PostPass::Overlay},
      {ColorCorrectionOn != 0 && ColorCorrectionTexture != -1, PostPass::ColorCorrection},
      {GaussBlurOn != 0, PostPass::GaussBlur},
      {SepiaOn != 0, PostPass::Sepia},
      {CameraBlurOn != 0 && hdr, PostPass::CameraMotionBlur},
      {RadialBlurOn != 0, PostPass::RadialBlur},
      {Fader.FadeKind != kFadeNone, PostPass::Fader},
  };
  for (const auto& [on, pass] : rest)
    if (on) out.push_back(pass);
  return out;
}

// --- the parameter map ---

void SetPostEffectParam(const std::string& name, float value) {
  // Takes effect at the next ReadPostEffectParams; a second value under the same name replaces the
  // first.
  std::lock_guard<std::mutex> lock(PostProcessLock);
  PostEffectParams[name] = value;
}

namespace {

// Keeps the low eight bits of the whole part: 0.5 gives 0, 257 gives 1, and NaN or infinity gives
// 0.
uint8_t ByteOf(float v) { return static_cast<uint8_t>(static_cast<int64_t>(std::isfinite(v) ? v : 0.0f) & 0xFF); }
int32_t IntOf(float v) {
  if (!std::isfinite(v)) return 0;
  // 2147483520 is the largest float below 2^31; a bound of 2147483647 would round up to 2^31 and
  // overflow the conversion.
  return static_cast<int32_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
}

// Stores the map's values in the manager; a switch whose name is absent is
// cleared, a value whose name is absent stays.
void ApplyParams(const std::map<std::string, float>& m, PostProcessManager& p) {
  auto sw = [&](const char* name, uint8_t& field) {
    auto it = m.find(name);
    field = it == m.end() ? 0 : ByteOf(it->second);
  };
  auto value = [&](const char* name, float& field) {
    auto it = m.find(name);
    if (it != m.end()) field = it->second;
  };
  auto integer = [&](const char* name, int32_t& field) {
    auto it = m.find(name);
    if (it != m.end()) field = IntOf(it->second);
  };
  sw("RadialBlur", p.RadialBlurOn);
  value("BlurWidth", p.RadialBlurWidth);
  sw("GaussBlur", p.GaussBlurOn);
  value("GaussBlurFactor", p.GaussBlurSize);
  sw("MotionBlur", MotionBlurOn);
  integer("MotionBlurfactor", MotionBlurFactor);
  sw("ColorDec", p.ColorDecOn);
  integer("ColorDecValue", p.ColorDecValue);
  sw("Sharpen", p.SharpenOn);
  sw("InverseFx", p.InverseOn);
  sw("EdgeDetect", p.EdgeDetectOn);
  sw("Monochrome", p.MonochromeOn);
  value("RedMask", p.MonochromeMask[0]);
  value("GreenMask", p.MonochromeMask[1]);
  value("BlueMask", p.MonochromeMask[2]);
  sw("ColorFilter", p.ColorFilterOn);
  value("FilterRedMask", p.ColorFilterMask[0]);
  value("FilterGreenMask", p.ColorFilterMask[1]);
  value("FilterBlueMask", p.ColorFilterMask[2]);
  sw("ToonShadeType", ToonShadeType);
  sw("NightVis", p.NightVisionOn);
  NightVisionSwitches[0] = p.NightVisionOn;
  sw("Sepia", p.SepiaOn);
}

}  // namespace

PostProcessManager ReadPostEffectParams() {
  // Declared before the lock, so the old entries are freed after the lock is released.
  std::map<std::string, float> taken;
  std::lock_guard<std::mutex> lock(PostProcessLock);
  // The swap leaves the map empty, so a switch entered once holds for the frame of this read;
  // unless it is entered again, the next read clears it.
  taken.swap(PostEffectParams);
  ApplyParams(taken, PostProcess);
  PostProcess.CameraBlurOn = NewRendererSwitch && MotionBlur;
  return PostProcess;
}

// --- the script switches ---

namespace {
uint8_t Flag(uint8_t on) { return on; }
uint32_t Capped(uint32_t v) { return std::min<uint32_t>(v, 255u); }
}  // namespace

// Like the other Enable functions, writes the live fields and the map: the fields act at once, and
// the map entry keeps the next read from clearing the switch. A factor of 300 is capped at 255.
void EnableMotionBlurFx(uint8_t on, uint32_t factor) {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  MotionBlurOn = Flag(on);
  MotionBlurFactor = static_cast<int32_t>(Capped(factor));
  PostEffectParams["MotionBlur"] = on;
  PostEffectParams["MotionBlurfactor"] = static_cast<float>(MotionBlurFactor);
}
void EnableInverseFx(uint8_t on) {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  PostProcess.InverseOn = on;
  PostEffectParams["InverseFx"] = on;
}
void EnableColorDecrementFx(uint8_t on, uint32_t value) {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  PostProcess.ColorDecOn = on;
  PostProcess.ColorDecValue = static_cast<int32_t>(Capped(value));
  PostEffectParams["ColorDec"] = on;
  PostEffectParams["ColorDecValue"] = static_cast<float>(PostProcess.ColorDecValue);
}
void EnableRadialBlurFx(uint8_t on, float width) {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  PostProcess.RadialBlurOn = on;
  PostProcess.RadialBlurWidth = width;
  PostEffectParams["RadialBlur"] = on;
  PostEffectParams["BlurWidth"] = width;
}
void SwitchOffRadialBlurAndColorFilter() {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  PostProcess.RadialBlurOn = 0;
  PostProcess.ColorFilterOn = 0;
}
void EnableGaussBlurFx(uint8_t on, uint32_t factor) {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  PostProcess.GaussBlurOn = on;
  PostProcess.GaussBlurSize = static_cast<float>(factor);
  PostEffectParams["GaussBlur"] = on;
  PostEffectParams["GaussBlurFactor"] = PostProcess.GaussBlurSize;
}
void EnableEdgeDetectFx(uint8_t on) {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  PostProcess.EdgeDetectOn = on;
  PostEffectParams["EdgeDetect"] = on;
}
void EnableMonochromeFx(uint8_t on, float red, float green, float blue) {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  PostProcess.MonochromeOn = on;
  PostProcess.MonochromeMask[0] = red;
  PostProcess.MonochromeMask[1] = green;
  PostProcess.MonochromeMask[2] = blue;
  PostEffectParams["Monochrome"] = on;
  PostEffectParams["RedMask"] = red;
  PostEffectParams["GreenMask"] = green;
  PostEffectParams["BlueMask"] = blue;
}
void EnableColorFilterFx(uint8_t on, float red, float green, float blue) {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  PostProcess.ColorFilterOn = on;
  PostProcess.ColorFilterMask[0] = red;
  PostProcess.ColorFilterMask[1] = green;
  PostProcess.ColorFilterMask[2] = blue;
  PostEffectParams["ColorFilter"] = on;
  PostEffectParams["FilterRedMask"] = red;
  PostEffectParams["FilterGreenMask"] = green;
  PostEffectParams["FilterBlueMask"] = blue;
}
// ApplyParams does not look up these two names, so the switch keeps its value across frames until
// it is set again or the manager is reset.
void EnableMonochrome2Fx(uint8_t on, float value) {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  PostProcess.Monochrome2On = on;
  PostProcess.Monochrome2Value = value;
  PostEffectParams["Monochrome2"] = on;
  PostEffectParams["Monochrome2Value"] = value;
}
void SetSepia(float desaturation, float toning, float alpha, const float light[4], const float dark[4]) {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  PostProcess.SepiaDesaturation = desaturation;
  PostProcess.SepiaToning = toning;
  PostProcess.SepiaAlpha = alpha;
  // Both arrays must hold four floats. Unlike the switch, the sepia values are not read from the
  // map and stay until the next call or reset.
  std::copy(light, light + 4, PostProcess.SepiaLight);
  std::copy(dark, dark + 4, PostProcess.SepiaDark);
  PostProcess.SepiaOn = 1;
  // Entered in the map too, or the frame's read would clear the switch
  // before any frame drew it.
  PostEffectParams["Sepia"] = 1.0f;
}

// --- quality presets ---

void ApplyGraphicsPreset(uint32_t level) {
  // Columns: levels 0 to 4; -1 leaves the option as it is.
  struct Row {
    const char* name;
    int8_t at[5];
  };
  // The presets thin out with rising level: SSAO is on at level 0 alone, HDR at 0 to 3. Level 4
  // leaves mirrors, inking and fur as they were.
  static const Row kTable[] = {
      {"Mirror", {1, 1, 0, 0, -1}},    {"Inking", {1, 1, 1, 0, -1}},   {"fur", {1, 0, 0, 0, -1}},
      {"SSAO", {1, 0, 0, 0, 0}},       {"Parallax", {1, 0, 0, 0, 0}},  {"Sunrays", {1, 1, 0, 0, 0}},
      {"DOF", {1, 1, 0, 0, 0}},        {"Bump", {1, 1, 1, 0, 0}},      {"MBlur", {1, 1, 1, 0, 0}},
      {"VolRays", {1, 1, 1, 0, 0}},    {"Grass", {1, 1, 1, 0, 0}},     {"LoShadows", {1, 1, 1, 1, 0}},
      {"Hdr", {1, 1, 1, 1, 0}},        {"Specular", {1, 1, 1, 1, 0}},  {"LightsNearClip", {1, 1, 1, 1, 0}},
  };
  // Each row name must have an entry here, because the pointer is written through without a null
  // test.
  auto option = [](const std::string& name) -> void* {
    static const std::pair<const char*, void*> kFields[] = {
        {"Mirror", &Mirrors},        {"Inking", &Inking},          {"fur", &Fur},
        {"SSAO", &Ssao},             {"Parallax", &ParallaxOption}, {"Sunrays", &Sunrays},
        {"DOF", &DepthOfField},      {"Bump", &BumpOption},        {"MBlur", &MotionBlur},
        {"VolRays", &VolumetricRays}, {"Grass", &GrassOption},     {"LoShadows", &LowShadows},
        {"Hdr", &HdrOption},         {"Specular", &Specular},      {"LightsNearClip", &LightsNearClip},
    };
    for (const auto& [n, p] : kFields)
      if (name == n) return p;
    return nullptr;
  };
  // A level above 4 changes no option in the table, but the current options are still published
  // below.
  if (level <= 4) {
    for (const Row& r : kTable) {
      const int8_t v = r.at[level];
      if (v < 0) continue;
      void* field = option(r.name);
      // "Mirror" and "Inking" are 32-bit options, the rest bytes.
      if (field == &Mirrors || field == &Inking)
        *static_cast<int32_t*>(field) = v;
      else
        *static_cast<uint8_t*>(field) = static_cast<uint8_t>(v);
    }
  }
  ParallaxMapping = ParallaxOption;
  QualitySwitches.sunRays = Sunrays;
  LevelBumpMapping = BumpOption;
  {
    std::lock_guard<std::mutex> lock(PostProcessLock);
    PostProcess.DofOn = DepthOfField;
  }
  QualitySwitches.lowShadows = LowShadows;
  QualitySwitches.volumetricRays = VolumetricRays;
  QualitySwitches.specular = Specular;
  QualitySwitches.lightsNearClip = LightsNearClip;
  DrawVegetation = GrassOption;
  BumpMapping = 0;
  MotionBlur = 0;
  AmbientOcclusion = 0;
  // The HDR switch follows the "Hdr" option (the settings dialog's choice
  // stays while the option is on), so the passes above can run.
  if (!HdrOption) HdrEffects = 0;
}

// --- level start and drawing ---

void InitPostProcess() {
  // The night-vision grain, loaded again at every level start: kept through
  // the level change's texture release (which follows this), found again by
  // name when it is still loaded.
  int32_t night = -1;
  {
    std::lock_guard<std::mutex> lock(PostProcessLock);
    night = PostProcess.NightTexture;
  }
  // The lock is not held during the texture calls, so threads waiting for the manager are not held
  // up by a load.
  ReleaseModelTexture(night);
  night = CreateMdlTexture("textures/eff/night1.bmp", 0, 0.0f, 0, D3DFMT_DXT5, 0, 0, 0, 1);
  std::lock_guard<std::mutex> lock(PostProcessLock);
  // Stored before the reset, which carries the index over.
  PostProcess.NightTexture = night;
  PostProcess.ResetToDefaults();
  // What the level file set: the overlay colour, the colour correction and
  // the sun rays.
  PostProcess.OverlayOn = cv::overlay;
  // With the overlay off the old colour stays, and its fourth component is left alone either way.
  if (cv::overlay) {
    PostProcess.OverlayColour[0] = cv::overlay_r;
    PostProcess.OverlayColour[1] = cv::overlay_g;
    PostProcess.OverlayColour[2] = cv::overlay_b;
  }
  PostProcess.ColorCorrectionOn = LevelSettings.colorCorrectSwitch;
  PostProcess.ColorCorrectionTexture = LevelSettings.colorCorrectTexture;
  PostProcess.SunRaysOn = cv::sunrays;
  PostProcess.SunRaysForce = cv::sunrays_force;
  PostProcess.SunRaysLength = cv::sunrays_len;
  // Entries from the previous level must not reach the first frame of this one; the two globals
  // lie outside the manager, so the reset does not clear them.
  PostEffectParams.clear();
  MotionBlurOn = 0;
  MotionBlurFactor = 0;
}

namespace {

IDirect3DDevice9* PassDevice() { return RenderDevice.device; }

// One run of the passes: the target the frame drew into, and the copy that
// each pass reads and refreshes.
struct PassRun {
  // Both surfaces carry a reference from the Get calls, given up in End.
  IDirect3DSurface9* target = nullptr;
  IDirect3DSurface9* copy = nullptr;
  // The part of the copy texture the screen fills: 1280 pixels in a 2048 texture give uMax 0.625.
  // du and dv are one texel, so du is 1 / 2048 here.
  float uMax = 1.0f, vMax = 1.0f;
  float du = 0, dv = 0;
  bool begun = false;

  bool Begin(IDirect3DDevice9* d) {
    // The set-up runs once for each PassRun; later calls report the first outcome, and after a
    // failure target is still null.
    if (begun) return target != nullptr;
    begun = true;
    // The checks come before the states, so a run that cannot start changes no render state.
    if (!ScreenCopyTexture || FAILED(ScreenCopyTexture->GetSurfaceLevel(0, &copy)) || !copy) return false;
    if (FAILED(d->GetRenderTarget(0, &target)) || !target) return false;
    D3DSURFACE_DESC desc{};
    ScreenCopyTexture->GetLevelDesc(0, &desc);
    if (desc.Width > 0 && desc.Height > 0) {
      uMax = std::min(1.0f, ScreenWidth / static_cast<float>(desc.Width));
      vMax = std::min(1.0f, ScreenHeight / static_cast<float>(desc.Height));
      du = 1.0f / static_cast<float>(desc.Width);
      dv = 1.0f / static_cast<float>(desc.Height);
    }
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    // The copy holds the finished picture when the passes start.
    const RECT screen{0, 0, static_cast<int32_t>(ScreenWidth), static_cast<int32_t>(ScreenHeight)};
    d->StretchRect(target, &screen, copy, &screen, D3DTEXF_NONE);
    return true;
  }

  // Draws the current shader or technique over the target and copies the
  // result back for the next pass.
  void Draw(IDirect3DDevice9* d, ID3DXEffect* fx, const char* technique) {
    // Texture coordinates stop at uMax and vMax, so the quad shows just the filled part of the
    // copy.
    DrawWith(d, fx, technique, [this] { DrawFullScreenQuad(0, 0, uMax, vMax); });
  }

  // The same with a draw of the caller's own (a pass with its own vertices).
  // A technique the effect does not have draws nothing and leaves the
  // frame's target and states as they were.
  template <typename DrawFn>
  void DrawWith(IDirect3DDevice9* d, ID3DXEffect* fx, const char* technique, DrawFn draw) {
    if (fx && FAILED(fx->SetTechnique(technique))) return;
    if (!Begin(d)) return;
    // The passes read a copy because a surface cannot be reliably sampled while it is the render
    // target.
    d->SetTexture(0, ScreenCopyTexture);
    if (fx) {
      UINT passes = 0;
      // The effect does not put back what it changes, so the states a technique sets remain for
      // the following passes.
      if (SUCCEEDED(fx->Begin(&passes, D3DXFX_DONOTSAVESTATE))) {
        fx->BeginPass(0);
        draw();
        fx->EndPass();
        fx->End();
      }
      // A technique's vertex shader would stay on for the passes after it.
      d->SetVertexShader(nullptr);
    } else {
      draw();
    }
    const RECT screen{0, 0, static_cast<int32_t>(ScreenWidth), static_cast<int32_t>(ScreenHeight)};
    d->StretchRect(target, &screen, copy, &screen, D3DTEXF_NONE);
  }

  // The surfaces are released here and not in a destructor, so every path that may have called
  // Begin must reach this call. Cull mode, blending and depth writes stay as the run left them.
  void End(IDirect3DDevice9* d) {
    SafeRelease(copy);
    SafeRelease(target);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    d->SetPixelShader(nullptr);
  }
};

void PixelConstant(IDirect3DDevice9* d, UINT reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  // Constants belong to the device, not to the shader, so callers may set them before ShaderPass
  // binds one.
  d->SetPixelShaderConstantF(reg, v, 1);
}

// A pass drawn with one of the pixel shaders of the shader table; skipped
// when its file is not in the game.
bool ShaderPass(IDirect3DDevice9* d, int slot) {
  IDirect3DPixelShader9* ps = PixelShaderTable[slot];
  if (!ps) return false;
  d->SetVertexShader(nullptr);
  d->SetPixelShader(ps);
  return true;
}

constexpr int kInverseShader = 58, kColorDecShader = 59, kEdgeDetectShader = 60, kRadialBlurShader = 61,
              kMonochromeShader = 62, kColorFilterShader = 63, kMonochrome2Shader = 64, kSharpenShader = 65,
              kOverlayShader = 79, kColorShader = 88;

// The fader's technique and colour: (technique, "LrpColor").
const char* FaderTechnique(const ScreenFader& f, float out[4]) {
  // FadeColour is read as 0xRRGGBB with its top byte ignored: 0xFF8000 gives r 1, g 0.502 and b 0.
  const float r = ((f.FadeColour >> 16) & 0xFF) / 255.0f, g = ((f.FadeColour >> 8) & 0xFF) / 255.0f,
              b = (f.FadeColour & 0xFF) / 255.0f, v = f.FadeValue;
  switch (f.FadeKind) {
    // The colour goes out unscaled; the strength travels separately as LrpFactor.
    case kFadeColour:
      out[0] = r, out[1] = g, out[2] = b, out[3] = 1.0f;
      return "ColorLerp";
    case kFadeWhite:
      // Scaled by the value, so at 0 nothing is added.
      out[0] = v * r, out[1] = v * g, out[2] = v * b, out[3] = v;
      return "ColorAdd";
    default:
      // With black as the colour, a value of 0.25 gives 0.25 in each channel, a quarter of the
      // picture's brightness.
      out[0] = v + r, out[1] = v + g, out[2] = v + b, out[3] = 1.0f;
      return "ColorMul";
  }
}

// Advances the shared fader, because the drawing works with a copy that is thrown away.
void AdvanceFader(float ticks) {
  std::lock_guard<std::mutex> lock(PostProcessLock);
  PostProcess.Fader.Advance(ticks);
}

}  // namespace

void DrawPostProcessPasses() {
  IDirect3DDevice9* d = PassDevice();
  // Done before the device test, so the entries are consumed even when nothing can be drawn.
  PostProcessManager m = ReadPostEffectParams();
  if (!d) return;
  // The level's HDR values, as the level loader read them.
  ReloadHdrAdaptation();
  // Clamping keeps samples past a texture's edge from wrapping to the opposite side.
  for (DWORD s = 0; s < 3; ++s) {
    d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    d->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  d->SetVertexShader(nullptr);
  // Read once, so the focus blend and the fader advance by the same step.
  const float ticks = FrameFactor.load();
  {
    // The blend advances on the shared manager; the frame draws with it.
    std::lock_guard<std::mutex> lock(PostProcessLock);
    PostProcess.UpdateDofBlend(ticks);
    // m was copied before the blend moved, so the new values are brought over.
    m.DofNear = PostProcess.DofNear, m.DofFar = PostProcess.DofFar, m.DofFocus = PostProcess.DofFocus;
  }
  // How far the chain runs goes by the device's pixel shader version (x 10,
  // as the device set-up records it), not by the console's shader level of
  // the shader tables ("ps", 11 unless typed), which would stop every run
  // after the inversion.
  const std::vector<PostPass> passes = m.Passes(ShaderModelA, HdrEffects && cv::hdr);
  if (passes.empty()) return;
  // May be null: the passes with table shaders still run, and the effect passes draw nothing.
  ID3DXEffect* fx = PostEffectSet.effects[0];
  PassRun run;
  for (PostPass pass : passes) {
    switch (pass) {
      case PostPass::Inverse:
        if (ShaderPass(d, kInverseShader)) run.Draw(d, nullptr, nullptr);
        break;
      case PostPass::ColorDecrement: {
        const float v = static_cast<float>(static_cast<uint32_t>(m.ColorDecValue));
        // For 64 the constants are 4 and 0.25; zero is kept out of the division.
        PixelConstant(d, 0, v > 0 ? 256.0f / v : 0.0f, v / 256.0f, 1, 0);
        if (ShaderPass(d, kColorDecShader)) run.Draw(d, nullptr, nullptr);
        break;
      }
      case PostPass::Monochrome:
        PixelConstant(d, 1, m.MonochromeMask[0], m.MonochromeMask[1], m.MonochromeMask[2], 1);
        if (ShaderPass(d, kMonochromeShader)) run.Draw(d, nullptr, nullptr);
        break;
      case PostPass::Monochrome2:
        PixelConstant(d, 2, m.Monochrome2Value, m.Monochrome2Value, m.Monochrome2Value, 1);
        if (ShaderPass(d, kMonochrome2Shader)) run.Draw(d, nullptr, nullptr);
        break;
      case PostPass::Sharpen:
        // Begin comes first because du and dv are 0 until it has measured the copy.
        run.Begin(d);
        PixelConstant(d, 1, -run.du, 0, 0, 0);
        PixelConstant(d, 2, run.du, run.dv, 0, 0);
        PixelConstant(d, 3, run.du, -run.dv, 0, 0);
        if (ShaderPass(d, kSharpenShader)) run.Draw(d, nullptr, nullptr);
        break;
      case PostPass::ColorFilter:
        PixelConstant(d, 0, m.ColorFilterMask[0], m.ColorFilterMask[1], m.ColorFilterMask[2], 1);
        if (ShaderPass(d, kColorFilterShader)) run.Draw(d, nullptr, nullptr);
        break;
      case PostPass::EdgeDetect:
        run.Begin(d);
        // The four neighbours one texel away: below, right, above and left.
        PixelConstant(d, 0, 0, run.dv, 0, 0);
        PixelConstant(d, 1, run.du, 0, 0, 0);
        PixelConstant(d, 2, 0, -run.dv, 0, 0);
        PixelConstant(d, 3, -run.du, 0, 0, 0);
        if (ShaderPass(d, kEdgeDetectShader)) run.Draw(d, nullptr, nullptr);
        break;
      case PostPass::DepthOfField:
        // Without its technique (the demo's effect has none) the pass is
        // left out whole: the quality preset keeps it switched on.
        if (!fx || !SecondSceneTarget || !fx->GetTechniqueByName("DOF")) break;
        d->SetPixelShader(nullptr);
        d->SetTexture(1, SecondSceneTarget);
        {
          // The fallback guards the divisions. Distances are sent relative to the far plane: near
          // 50, far 500 and zfar 1000 give 0.05 and 1 / 0.5 = 2.
          const float zfar = cv::zfar > 0 ? cv::zfar : 1.0f;
          const D3DXVECTOR4 p(m.DofNear / zfar, 1.0f / (m.DofFar / zfar), m.DofAmount, m.DofFocus);
          fx->SetVector("DOF_PARAM", &p);
        }
        run.Draw(d, fx, "DOF");
        // Unbound again so that the target is free to be drawn into later.
        d->SetTexture(1, nullptr);
        break;
      case PostPass::NightVision:
        if (!fx) break;
        d->SetPixelShader(nullptr);
        // The noise on stage 1, the mask the scene set-up loaded on stage 2
        // (a missing one leaves its stage empty, not holding a stale texture).
        d->SetTexture(1, nullptr);
        d->SetTexture(2, nullptr);
        LoadModelTexture(1, m.NightTexture);
        LoadModelTexture(2, InterfaceTextureIndices[kNightVisionMaskSlot]);
        run.Draw(d, fx, "NightVis");
        d->SetTexture(1, nullptr);
        d->SetTexture(2, nullptr);
        break;
      case PostPass::Overlay:
        PixelConstant(d, 0, m.OverlayColour[0], m.OverlayColour[1], m.OverlayColour[2], m.OverlayColour[3]);
        if (ShaderPass(d, kOverlayShader)) run.Draw(d, nullptr, nullptr);
        break;
      case PostPass::ColorCorrection:
        if (!fx) break;
        d->SetPixelShader(nullptr);
        LoadModelTexture(1, m.ColorCorrectionTexture);
        run.Draw(d, fx, "ColorCorrection");
        d->SetTexture(1, nullptr);
        break;
      case PostPass::GaussBlur:
        if (!fx) break;
        d->SetPixelShader(nullptr);
        fx->SetFloat("BlurSize", m.GaussBlurSize);
        run.Draw(d, fx, "GaussBlur");
        break;
      case PostPass::Sepia:
        if (!fx) break;
        d->SetPixelShader(nullptr);
        fx->SetFloat("Desaturation", m.SepiaDesaturation);
        fx->SetFloat("Toning", m.SepiaToning);
        fx->SetVector("LightColorS", reinterpret_cast<const D3DXVECTOR4*>(m.SepiaLight));
        fx->SetVector("DarkColor", reinterpret_cast<const D3DXVECTOR4*>(m.SepiaDark));
        fx->SetFloat("Alpha", m.SepiaAlpha);
        fx->CommitChanges();
        run.Draw(d, fx, "Sepia");
        break;
      case PostPass::CameraMotionBlur: {
        run.Begin(d);  // the copy's size, for the quad's texture coordinates
        D3DXMATRIX view, projection;
        d->GetTransform(D3DTS_VIEW, &view);
        d->GetTransform(D3DTS_PROJECTION, &projection);
        const float zfar = cv::zfar > 0 ? cv::zfar : 1.0f;
        CameraBlurVertex quad[4];
        // Half a texel moves the samples to texel centres, as Direct3D 9 puts pixel centres on
        // whole coordinates.
        const D3DXMATRIX viewProjection =
            CameraBlurQuad(view, projection, ScreenWidth, ScreenHeight, run.uMax, run.vMax, run.du * 0.5f,
                           run.dv * 0.5f, quad);
        if (fx) {
          d->SetPixelShader(nullptr);
          const D3DXMATRIX previous(m.PrevViewProj);
          const D3DXVECTOR4 param(0, 0, 0.15f, zfar * 0.004f);
          fx->SetMatrix("WorldViewProj", &viewProjection);
          fx->SetMatrix("WorldViewProjPrev", &previous);
          fx->SetVector("m_MotionBlurParam", &param);
          fx->CommitChanges();
          // DrawPrimitiveUP reads the vertices during the call, so a quad on the stack is enough;
          // four vertices make a fan of two triangles.
          run.DrawWith(d, fx, "MotionBlur", [&] {
            d->SetFVF(kCameraBlurFvf);
            d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(CameraBlurVertex));
          });
        }
        // The history the next frame's blur measures the camera's turn by.
        std::lock_guard<std::mutex> lock(PostProcessLock);
        // Stored in the shared manager, since m is discarded, and also when the effect is missing,
        // so the history follows every frame in which this pass is listed.
        std::copy(CameraState.eye, CameraState.eye + 3, PostProcess.PrevEye);
        std::copy(&viewProjection._11, &viewProjection._11 + 16, PostProcess.PrevViewProj);
        break;
      }
      case PostPass::RadialBlur: {
        // The centre of the filled part: uMax 0.625 gives 0.3125.
        const float cu = run.uMax / 2, cv2 = run.vMax / 2;
        // Scale steps along the blur: start 1 and width 0.15 give 1.01 at k 1 and 1.14 at k 14.
        auto scale = [&](int k) { return m.RadialBlurStart + m.RadialBlurWidth * static_cast<float>(k) / 15.0f; };
        PixelConstant(d, 0, cu, cv2, scale(1), scale(2));
        PixelConstant(d, 1, 0.2125f, 0.7154f, 0.0721f, 0);
        PixelConstant(d, 2, -0.5f, 0, 0.75f, 0.0625f);
        PixelConstant(d, 3, cu, cv2, 0, 1.0f);
        // Steps 1 and 2 went into register 0; n 4 sends 3 and 4, and n 9 sends 13 and 14.
        for (int n = 4; n <= 9; ++n) PixelConstant(d, UINT(n), cu, cv2, scale(2 * n - 5), scale(2 * n - 4));
        if (ShaderPass(d, kRadialBlurShader)) run.Draw(d, nullptr, nullptr);
        break;
      }
      case PostPass::Fader: {
        if (!fx) break;
        float colour[4];
        const char* technique = FaderTechnique(m.Fader, colour);
        d->SetPixelShader(nullptr);
        fx->SetVector("LrpColor", reinterpret_cast<const D3DXVECTOR4*>(colour));
        fx->SetFloat("LrpFactor", m.Fader.FadeValue);
        fx->CommitChanges();
        run.Draw(d, fx, technique);
        // Advanced after the draw, so the first frame shows the fade's starting value.
        AdvanceFader(ticks);
        break;
      }
    }
  }
  run.End(d);
}

// Builds a screen-covering quad whose corners carry the view ray through them, and returns the
// turn-only view-projection, which the caller keeps as the next frame's previous matrix. It
// touches no device state.
D3DXMATRIX CameraBlurQuad(const D3DXMATRIX& view, const D3DXMATRIX& projection, float width, float height,
                          float uMax, float vMax, float halfU, float halfV, CameraBlurVertex out[4]) {
  // The view turned only: the blur follows the camera's turn, not its path.
  D3DXMATRIX turn = view;
  turn._41 = turn._42 = turn._43 = 0.0f;
  const D3DXMATRIX viewProjection = turn * projection;
  // At least one pixel each way, because unprojecting divides by the viewport size.
  D3DVIEWPORT9 viewport{0, 0, static_cast<DWORD>(std::max(1.0f, width)), static_cast<DWORD>(std::max(1.0f, height)),
                        0.0f, 1.0f};
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  const float w = static_cast<float>(viewport.Width), h = static_cast<float>(viewport.Height);
  // Bottom left, top left, top right, bottom right: going round the edge is the order a fan needs.
  // Screen y grows downward, as v does.
  const float corners[4][4] = {{0, h, 0, vMax}, {0, 0, 0, 0}, {w, 0, uMax, 0}, {w, h, uMax, vMax}};
  for (int i = 0; i < 4; ++i) {
    // With a perspective projection, any depth between the planes gives the same ray, as the eye
    // sits at the origin once the translation is gone.
    const D3DXVECTOR3 screen(corners[i][0], corners[i][1], 0.5f);
    D3DXVECTOR3 point;
    D3DXVec3Unproject(&point, &screen, &viewport, &projection, &turn, &identity);
    D3DXVECTOR3 ray;
    D3DXVec3Normalize(&ray, &point);
    out[i] = CameraBlurVertex{point.x, point.y, point.z, ray.x, ray.y, ray.z, corners[i][2] + halfU,
                              corners[i][3] + halfV};
  }
  return viewProjection;
}

// Draws a white or black fade with one blended quad, without the screen copy or an effect
// technique. Coloured fades are left alone here, neither drawn nor advanced.
void DrawPlainFader() {
  IDirect3DDevice9* d = PassDevice();
  IDirect3DPixelShader9* ps = PixelShaderTable[kColorShader];
  if (!d) return;
  float before = 0, after = 0;
  uint32_t c = 0;
  uint8_t kind = kFadeNone;
  {
    std::lock_guard<std::mutex> lock(PostProcessLock);
    ScreenFader& f = PostProcess.Fader;
    kind = f.FadeKind;
    if (kind != kFadeWhite && kind != kFadeBlack) return;
    // The value before the step feeds the colour, and the value after it the strength.
    before = f.FadeValue;
    c = f.FadeColour;
    f.Advance(FrameFactor.load());
    after = f.FadeValue;
  }
  // Tested after the advance, so without the shader the fade still runs to its end and
  // CheckLerpWithColorEnd can report it.
  if (!ps) return;
  const bool black = kind == kFadeBlack;
  // White's full channels stay at 1; black's are 0, so they equal the value before the step.
  const float r = std::min(1.0f, ((c >> 16) & 0xFF) / 255.0f + before);
  const float g = std::min(1.0f, ((c >> 8) & 0xFF) / 255.0f + before);
  const float b = std::min(1.0f, (c & 0xFF) / 255.0f + before);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Black darkens (the picture times the colour), white brightens (adds it).
  d->SetRenderState(D3DRS_SRCBLEND, black ? D3DBLEND_ZERO : D3DBLEND_ONE);
  d->SetRenderState(D3DRS_DESTBLEND, black ? D3DBLEND_SRCCOLOR : D3DBLEND_ONE);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(ps);
  // Black going from 0.5 to 0.6 sends 0.5 * 0.6 = 0.3; white going from 0.5 to 0.4 sends 1 * 0.4 =
  // 0.4.
  PixelConstant(d, 0, r * after, g * after, b * after, after);
  DrawFullScreenQuad(0, 0, 1, 1);
  d->SetPixelShader(nullptr);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}
