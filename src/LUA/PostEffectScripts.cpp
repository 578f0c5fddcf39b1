/*
 * Lets scripts drive the screen fade, the effect switches, the sepia tint and the motion blur.
 * Small adapters reshape script arguments for the render layer: fade colours are packed into one
 * 32-bit number, flags become a byte and sepia colours become fractions. The register function
 * binds them under their script names, with several signatures where argument types may differ.
 * SetMotionBlur writes the shared post-process state itself, under its lock.
 */
#include "LUA/PostEffectScripts.h"

#include <mutex>

#include "LUA/EngineFunctions.h"
#include "LUA/LuaBind.h"
#include "render/PostProcess.h"

namespace {

// Keeps the low byte, so a channel wraps instead of saturating: 256 becomes 0 and 300 becomes 44.
uint8_t Low(float v) { return lb::ToUint(v) & 0xFFu; }

void StartLerpWithColorNumbers(float a, float r, float g, float b, uint32_t falling, float speed) {
  // Alpha needs no mask because the shift by 24 pushes its higher bits out; an unmasked red, green
  // or blue could spill into the channel above. With a 255, r 255, g 128, b 0 the result is
  // 0xFFFF8000.
  const uint32_t colour = (lb::ToUint(a) << 24) | (uint32_t(Low(r)) << 16) | (uint32_t(Low(g)) << 8) | Low(b);
  StartLerpWithColor(colour, static_cast<uint8_t>(falling & 0xFFu), speed);
}
void StartLerpWithColorObject(const ARGBColor& c, uint8_t falling, float speed) {
  StartLerpWithColorNumbers(c.a, c.r, c.g, c.b, falling, speed);
}
void StartLerpWithColorObjectFlag(const ARGBColor& c, bool falling, float speed) {
  StartLerpWithColorNumbers(c.a, c.r, c.g, c.b, falling ? 1u : 0u, speed);
}
bool CheckLerpEnd() { return CheckLerpWithColorEnd(); }

void SetSepiaEntry(float desaturation, float toning, float alpha, const ARGBColor& light, const ARGBColor& dark) {
  // Channels count from 0 to 255 and go out as fractions in r, g, b, a order, so 51 becomes 0.2.
  const float l[4] = {light.r / 255.0f, light.g / 255.0f, light.b / 255.0f, light.a / 255.0f};
  const float k[4] = {dark.r / 255.0f, dark.g / 255.0f, dark.b / 255.0f, dark.a / 255.0f};
  SetSepia(desaturation, toning, alpha, l, k);
}

// The motion blur as a setting rather than a switch: the value is kept
// whole (no cap at 255); 0 switches the blur off and clears the value.
void SetMotionBlur(uint32_t value) {
  // A larger value would not fit the signed factor, so it stops at 2147483647.
  const int32_t kept = value > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(value);
  // Held to the end, so a reader taking the same lock sees the switch, the factor and both
  // parameter entries change together.
  std::lock_guard<std::mutex> lock(PostProcessLock);
  MotionBlurOn = value != 0 ? 1 : 0;
  MotionBlurFactor = kept;
  PostEffectParams["MotionBlur"] = MotionBlurOn;
  PostEffectParams["MotionBlurfactor"] = static_cast<float>(kept);
}

// Each switch takes its flag as a boolean or as a number.
template <auto F, class... Rest>
void Switch(bool on, Rest... rest) {
  F(on ? 1 : 0, rest...);
}
template <auto F, class... Rest>
void SwitchByte(uint8_t on, Rest... rest) {
  // The number goes on unchanged, so 2 reaches F as 2, while the boolean form can give only 0 or
  // 1.
  F(on, rest...);
}

}  // namespace

void RegisterPostEffectScriptFunctions(lua_State* L) {
  using lb::Def;
  using lb::Sig;
  Def(L, "startLerpWithColor",
      {Sig<&StartLerpWithColorNumbers>(), Sig<&StartLerpWithColorObject>(), Sig<&StartLerpWithColorObjectFlag>()});
  Def<&ResetLerpWithColor>(L, "resetLerpWithColor");
  Def<&CheckLerpEnd>(L, "checkLerpWithColorEnd");
  Def<&StartWhiteToNormal>(L, "startFromWhite2Normal");
  Def<&StartNormalToWhite>(L, "startFromNormal2White");
  Def<&StartBlackToNormal>(L, "startFromBlack2Normal");
  Def<&StartNormalToBlack>(L, "startFromNormal2Black");

  Def(L, "enableMotionBlurFx",
      {Sig<&Switch<&EnableMotionBlurFx, uint32_t>>(), Sig<&SwitchByte<&EnableMotionBlurFx, uint32_t>>()});
  Def(L, "enableInverseFx", {Sig<&Switch<&EnableInverseFx>>(), Sig<&SwitchByte<&EnableInverseFx>>()});
  Def(L, "enableColorDecrementFx",
      {Sig<&Switch<&EnableColorDecrementFx, uint32_t>>(), Sig<&SwitchByte<&EnableColorDecrementFx, uint32_t>>()});
  Def(L, "enableRadialBlurFx",
      {Sig<&Switch<&EnableRadialBlurFx, float>>(), Sig<&SwitchByte<&EnableRadialBlurFx, float>>()});
  Def(L, "enableGaussBlurFx",
      {Sig<&Switch<&EnableGaussBlurFx, uint32_t>>(), Sig<&SwitchByte<&EnableGaussBlurFx, uint32_t>>()});
  Def(L, "enableEdgeDetectFx", {Sig<&Switch<&EnableEdgeDetectFx>>(), Sig<&SwitchByte<&EnableEdgeDetectFx>>()});
  Def(L, "enableMonochromeFx",
      {Sig<&Switch<&EnableMonochromeFx, float, float, float>>(),
       Sig<&SwitchByte<&EnableMonochromeFx, float, float, float>>()});
  Def(L, "enableColorFilterFx",
      {Sig<&Switch<&EnableColorFilterFx, float, float, float>>(),
       Sig<&SwitchByte<&EnableColorFilterFx, float, float, float>>()});
  Def(L, "enableMonochrome2Fx",
      {Sig<&Switch<&EnableMonochrome2Fx, float>>(), Sig<&SwitchByte<&EnableMonochrome2Fx, float>>()});
  Def<&SetSepiaEntry>(L, "setSepia");
  Def<&SetMotionBlur>(L, "setMotionBlur");
}
