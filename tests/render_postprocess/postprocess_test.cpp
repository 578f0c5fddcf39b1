// The post-processing manager: the fader's states, the script switches and
// the parameter map the frame takes over, the passes' order and the quality
// presets; the map's hand-over between a script thread and the frame.
#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "LUA/EngineFunctions.h"
#include "LUA/PostEffectScripts.h"
#include "LuaSnippet.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "render/DistortionPass.h"
#include "render/PostProcess.h"
#include "world/LevelText.h"

namespace {

// Drives the post-processing manager without a device, partly through Lua snippets and partly
// through direct calls. Switch calls leave named values in a parameter map, ReadPostEffectParams
// takes them over as a frame would, and Passes lists what that frame would draw. The manager, the
// map, the fader and the option switches are globals shared by all tests, so the fixture resets
// the manager before and after each one. Code that touches the shared fader or map directly holds
// PostProcessLock.
class PostProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fresh manager brings back default field values, such as the radial blur width of -0.3
    // that a later test expects; InitPostProcess then applies the level-start state on top.
    PostProcess = PostProcessManager{};
    InitPostProcess();
    L = luaL_newstate();
    luaL_openlibs(L);
    RegisterEngineFunctions(L);
    RegisterPostEffectScriptFunctions(L);
  }
  void TearDown() override {
    lua_close(L);
    // A level start clears the fader and the script switches, so the next test does not inherit
    // them.
    InitPostProcess();
  }
  // Gives the snippet's outcome as text: an empty string when it returns nothing, "true" or
  // "false" for a returned boolean, and a text containing "error" when the call fails.
  std::string Run(const std::string& code) { return RunLuaSnippet(L, code); }
  lua_State* L = nullptr;
};

// --- the fader ---

TEST_F(PostProcessTest, FadeStartsSetKindColourValueAndDirection) {
  struct Case {
    const char* call;
    uint8_t kind;
    uint32_t colour;
    // The value means different things by kind. For white and colour fades it is the strength of
    // the cover, so 1 hides the picture; for black it is the picture's brightness, so 0 is fully
    // black. That is why leaving white falls from 1 while leaving black rises from 0.
    float value;
    uint8_t falling;
  } cases[] = {
      {"startFromWhite2Normal(0.1)", kFadeWhite, 0xFFFFFFFFu, 1.0f, 1},
      {"startFromNormal2White(0.1)", kFadeWhite, 0xFFFFFFFFu, 0.0f, 0},
      {"startFromBlack2Normal(0.1)", kFadeBlack, 0u, 0.0f, 0},
      {"startFromNormal2Black(0.1)", kFadeBlack, 0u, 1.0f, 1},
      // The low byte of red, green and blue counts (300 -> 44); the flag's
      // low byte too (257 -> 1).
      {"startLerpWithColor(255, 300, 2, 3, 257, 0.1)", kFadeColour, 0xFF2C0203u, 1.0f, 1},
      {"startLerpWithColor(ARGBColor(128, 10, 20, 30), 0, 0.1)", kFadeColour, 0x800A141Eu, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_EQ(Run(c.call), "");
    const ScreenFader f = CurrentFader();
    EXPECT_EQ(f.FadeKind, c.kind);
    EXPECT_EQ(f.FadeColour, c.colour);
    EXPECT_FLOAT_EQ(f.FadeValue, c.value);
    EXPECT_EQ(f.FadeFalling, c.falling);
    EXPECT_FLOAT_EQ(f.FadeSpeed, 0.1f);
  }
}

TEST_F(PostProcessTest, FadeAdvancesByFrameTicksAndEndsAtItsBound) {
  // At 60 frames a second (half a tick a frame) 0.02 moves 0.01 a frame.
  StartBlackToNormal(0.02f);
  // A copy, so advancing it leaves the shared fader where it was. Half a tick at speed 0.02 gives
  // 0 + 0.02 * 0.5 = 0.01.
  ScreenFader f = CurrentFader();
  f.Advance(0.5f);
  EXPECT_NEAR(f.FadeValue, 0.01f, 1e-6f);

  struct Case {
    const char* name;
    void (*start)(float);
    // Fades that end on the normal picture drop their kind, as there is nothing left to draw.
    // Fades that end on white or black keep it, otherwise the picture would reappear once the fade
    // was complete.
    uint8_t kindAfter;  // once the value has reached its other bound
    float valueAfter;
  } cases[] = {
      {"black to normal ends", StartBlackToNormal, kFadeNone, 1.0f},
      {"white to normal ends", StartWhiteToNormal, kFadeNone, 0.0f},
      {"normal to white stays white", StartNormalToWhite, kFadeWhite, 1.0f},
      {"normal to black stays black", StartNormalToBlack, kFadeBlack, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.start(0.3f);
    f = CurrentFader();
    // Ten ticks at 0.3 would move the value by 3, far past the range of 0 to 1. The value must
    // therefore stop at its bound and stay there through the surplus ticks.
    for (int i = 0; i < 10; ++i) f.Advance(1.0f);
    EXPECT_EQ(f.FadeKind, c.kindAfter);
    EXPECT_FLOAT_EQ(f.FadeValue, c.valueAfter);
    // Done is true in both outcomes: the fade has gone, or it is still drawn at its final value.
    EXPECT_TRUE(f.Done());
  }
}

TEST_F(PostProcessTest, CheckLerpWithColorEndFollowsDirectionAndReset) {
  // Rising colour fade: not done until full, then done while still drawn.
  ASSERT_EQ(Run("startLerpWithColor(255, 0, 0, 255, 0, 0.5)"), "");
  EXPECT_EQ(Run("return checkLerpWithColorEnd()"), "false");
  {
    // The block frees the lock before the next snippet runs; a std::mutex cannot be taken twice by
    // one thread, so a script call that needs it would hang.
    std::lock_guard<std::mutex> lock(PostProcessLock);
    // Two ticks at speed 0.5 take the value from 0 to exactly 1, the bound of a rising fade.
    PostProcess.Fader.Advance(2.0f);
    EXPECT_EQ(PostProcess.Fader.FadeKind, kFadeColour);
  }
  EXPECT_EQ(Run("return checkLerpWithColorEnd()"), "true");
  // Falling colour fade: from full colour to nothing, then it ends.
  ASSERT_EQ(Run("startLerpWithColor(255, 0, 0, 255, 1, 0.5)"), "");
  EXPECT_EQ(Run("return checkLerpWithColorEnd()"), "false");
  // The reset removes the fade at once, with no tick in between, and having no fade counts as
  // ended.
  ASSERT_EQ(Run("resetLerpWithColor()"), "");
  EXPECT_EQ(CurrentFader().FadeKind, kFadeNone);
  EXPECT_EQ(Run("return checkLerpWithColorEnd()"), "true");
}

TEST_F(PostProcessTest, LevelStartResetsTheFaderAndTheSwitches) {
  StartNormalToWhite(0.2f);
  EnableInverseFx(1);
  InitPostProcess();
  EXPECT_EQ(CurrentFader().FadeKind, kFadeNone);
  // The HDR argument is true so that passes depending on HDR would show up here too if they were
  // left on.
  EXPECT_TRUE(ReadPostEffectParams().Passes(20, true).empty());
}

TEST_F(PostProcessTest, LevelStartTakesTheLevelFilesOverlayAndColourCorrection) {
  cv::overlay = 1;
  cv::overlay_r = 0.25f;
  LevelSettings.colorCorrectSwitch = 1;
  LevelSettings.colorCorrectTexture = 5;
  InitPostProcess();
  // Overlay and colour correction come from the level settings and not from script calls, so
  // taking over an empty map does not switch them off.
  const PostProcessManager m = ReadPostEffectParams();
  EXPECT_FLOAT_EQ(m.OverlayColour[0], 0.25f);
  EXPECT_EQ(m.ColorCorrectionTexture, 5);
  EXPECT_EQ(m.Passes(20, false), (std::vector<PostPass>{PostPass::Overlay, PostPass::ColorCorrection}));
  // These settings outlive the test, and the fixture's own InitPostProcess reads them again, so
  // they are switched off here.
  cv::overlay = 0;
  LevelSettings.colorCorrectSwitch = 0;
  LevelSettings.colorCorrectTexture = -1;
  InitPostProcess();
  EXPECT_TRUE(ReadPostEffectParams().Passes(20, false).empty());
}

// --- switches and the parameter map ---

TEST_F(PostProcessTest, SwitchesReachTheManagerAndTheMap) {
  // The amount is limited to 255, so 300 becomes 255. The fade colours differ: they keep the low
  // byte, which turns 300 into 44.
  ASSERT_EQ(Run("enableColorDecrementFx(true, 300)"), "");
  ASSERT_EQ(Run("enableMonochromeFx(1, 0.25, 0.5, 0.75)"), "");
  ASSERT_EQ(Run("enableGaussBlurFx(true, 3)"), "");
  ASSERT_EQ(Run("enableMotionBlurFx(true, 1000)"), "");
  {
    // The map is inspected before ReadPostEffectParams takes it over.
    std::lock_guard<std::mutex> lock(PostProcessLock);
    EXPECT_EQ(PostEffectParams["ColorDecValue"], 255.0f);
    EXPECT_EQ(PostEffectParams["ColorDec"], 1.0f);
    EXPECT_EQ(PostEffectParams["GreenMask"], 0.5f);
    EXPECT_EQ(PostEffectParams["MotionBlurfactor"], 255.0f);
  }
  const PostProcessManager m = ReadPostEffectParams();
  EXPECT_EQ(m.ColorDecOn, 1);
  EXPECT_EQ(m.ColorDecValue, 255);
  EXPECT_EQ(m.MonochromeOn, 1);
  EXPECT_FLOAT_EQ(m.MonochromeMask[2], 0.75f);
  EXPECT_FLOAT_EQ(m.GaussBlurSize, 3.0f);
  // Motion blur keeps its switch and factor in globals of its own, outside the manager.
  EXPECT_EQ(MotionBlurOn, 1);
  EXPECT_EQ(MotionBlurFactor, 255);
}

TEST_F(PostProcessTest, AFrameWithoutSwitchCallsClearsEverySwitchButKeepsValues) {
  ASSERT_EQ(Run("enableColorFilterFx(true, 0.1, 0.2, 0.3) enableRadialBlurFx(true, -0.5) "
                "enableInverseFx(true) enableEdgeDetectFx(true) enableMotionBlurFx(true, 7)"),
            "");
  PostProcessManager m = ReadPostEffectParams();
  // Five switches were set but four passes are listed, because this motion blur is not one of the
  // manager's passes.
  EXPECT_EQ(m.Passes(20, false).size(), 4u);
  // No switch was called since the last read, so this read finds none and turns them all off,
  // while amounts and masks keep their last values.
  m = ReadPostEffectParams();
  EXPECT_TRUE(m.Passes(20, false).empty());
  EXPECT_EQ(MotionBlurOn, 0);
  EXPECT_EQ(MotionBlurFactor, 7);
  EXPECT_FLOAT_EQ(m.ColorFilterMask[1], 0.2f);
  EXPECT_FLOAT_EQ(m.RadialBlurWidth, -0.5f);
}

// The distortion pass switched off turns the radial blur and the colour
// filter off (and nothing else); switched on it leaves them.
TEST_F(PostProcessTest, DistortionPassOffSwitchesRadialBlurAndColorFilterOff) {
  for (uint8_t distortion : {0, 1}) {
    SCOPED_TRACE(distortion ? "distortion on" : "distortion off");
    ASSERT_EQ(Run("enableColorFilterFx(true, 0.1, 0.2, 0.3) enableRadialBlurFx(true, -0.5) enableInverseFx(true)"), "");
    DistortionEnabled = distortion;
    EXPECT_FALSE(DrawDistortionPass());  // no device: nothing drawn
    DistortionEnabled = 0;
    std::lock_guard<std::mutex> lock(PostProcessLock);
    // The expected switch equals the loop value: 0 with distortion off, 1 with it on. The width
    // below stays at -0.5 either way, so only the switch is cleared.
    EXPECT_EQ(PostProcess.RadialBlurOn, distortion);
    EXPECT_EQ(PostProcess.ColorFilterOn, distortion);
    EXPECT_EQ(PostProcess.InverseOn, 1);
    EXPECT_FLOAT_EQ(PostProcess.RadialBlurWidth, -0.5f);
  }
}

TEST_F(PostProcessTest, MapValuesAreConvertedAsTheirFieldsHoldThem) {
  struct Case {
    const char* name;
    float value;
  } cases[] = {{"MotionBlurfactor", 2.9f}, {"ColorDecValue", -3.7f}, {"InverseFx", 257.0f}, {"NightVis", 1.0f}};
  // Setting the map directly skips the limits of the enable functions. The take-over only
  // converts: fractions are cut towards zero, so 2.9 gives 2 and -3.7 gives -3.
  for (const Case& c : cases) SetPostEffectParam(c.name, c.value);
  const PostProcessManager m = ReadPostEffectParams();
  EXPECT_EQ(MotionBlurFactor, 2);
  EXPECT_EQ(m.ColorDecValue, -3);
  EXPECT_EQ(m.InverseOn, 1);  // the low byte of 257
  EXPECT_EQ(m.NightVisionOn, 1);
  EXPECT_TRUE(NightVisionOn());
  // A read with no new "NightVis" entry switches night vision off again.
  ReadPostEffectParams();
  EXPECT_FALSE(NightVisionOn());
}

TEST_F(PostProcessTest, SepiaValuesAreStoredAndShowInTheNextFrame) {
  ASSERT_EQ(Run("setSepia(0.5, 0.25, 0.75, ARGBColor(255, 255, 0, 0), ARGBColor(0, 0, 51, 102))"), "");
  PostProcessManager m = ReadPostEffectParams();
  EXPECT_EQ(m.SepiaOn, 1);
  EXPECT_FLOAT_EQ(m.SepiaDesaturation, 0.5f);
  EXPECT_FLOAT_EQ(m.SepiaToning, 0.25f);
  EXPECT_FLOAT_EQ(m.SepiaAlpha, 0.75f);
  // ARGBColor takes alpha first, but the stored colours are red, green, blue, alpha, each divided
  // by 255. The dark colour (0, 0, 51, 102) becomes 0, 0.2, 0.4 and alpha 0.
  const float light[4] = {1, 0, 0, 1}, dark[4] = {0, 0.2f, 0.4f, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(m.SepiaLight[i], light[i]);
    EXPECT_FLOAT_EQ(m.SepiaDark[i], dark[i]);
  }
  EXPECT_EQ(m.Passes(20, false), std::vector<PostPass>{PostPass::Sepia});
  m = ReadPostEffectParams();
  EXPECT_EQ(m.SepiaOn, 0);
  EXPECT_FLOAT_EQ(m.SepiaDesaturation, 0.5f);  // the colours stay
}

TEST_F(PostProcessTest, ScriptsCannotSetNonFiniteOrWrongTypedValues) {
  // In Lua 0/0 is not a number and 1/0 is infinity. Such a call raises no error but is dropped
  // whole: neither the switch nor the width changes. Wrong types and wrong argument counts,
  // further down, do raise an error.
  EXPECT_EQ(Run("enableRadialBlurFx(true, 0/0)"), "");
  EXPECT_EQ(Run("startFromBlack2Normal(1/0)"), "");
  EXPECT_EQ(CurrentFader().FadeKind, kFadeNone);
  EXPECT_NE(Run("enableInverseFx('yes')").find("error"), std::string::npos);
  EXPECT_NE(Run("startLerpWithColor(1, 2)").find("error"), std::string::npos);
  EXPECT_TRUE(ReadPostEffectParams().Passes(20, false).empty());
  EXPECT_FLOAT_EQ(PostProcess.RadialBlurWidth, -0.3f);
}

// --- the passes and the presets ---

TEST_F(PostProcessTest, PassesRunInTheirFixedOrder) {
  PostProcessManager m;
  m.InverseOn = m.ColorDecOn = m.MonochromeOn = m.Monochrome2On = m.SharpenOn = m.ColorFilterOn = 1;
  m.EdgeDetectOn = m.DofOn = m.NightVisionOn = m.OverlayOn = m.ColorCorrectionOn = m.GaussBlurOn = 1;
  m.SepiaOn = m.CameraBlurOn = m.RadialBlurOn = 1;
  m.ColorCorrectionTexture = 3;
  m.Fader.FadeKind = kFadeBlack;
  const std::vector<PostPass> all = m.Passes(20, true);
  // Fifteen switches and the fader make sixteen passes.
  ASSERT_EQ(all.size(), 16u);
  // The enum values double as the drawing order, counted from 0 without gaps. A new pass needs its
  // enum entry at the place where it is drawn, and the count above must grow with it.
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(static_cast<size_t>(all[i]), i) << PostPassName(all[i]);
  // Below pixel shader 2.0 only the inversion runs (and no fader).
  EXPECT_EQ(m.Passes(14, true), std::vector<PostPass>{PostPass::Inverse});
  // Depth of field and the camera blur need HDR; colour correction a texture.
  m.ColorCorrectionTexture = -1;
  for (PostPass p : m.Passes(20, false))
    EXPECT_TRUE(p != PostPass::DepthOfField && p != PostPass::CameraMotionBlur && p != PostPass::ColorCorrection)
        << PostPassName(p);
}

TEST_F(PostProcessTest, EachPresetGivesItsPassOrder) {
  // Every script switch on: the preset decides depth of field; the camera
  // blur stays off after any preset (the motion-blur setting is cleared).
  const std::vector<PostPass> script = {PostPass::Inverse,     PostPass::ColorDecrement, PostPass::Monochrome,
                                        PostPass::ColorFilter, PostPass::EdgeDetect};
  std::vector<PostPass> withDof = script;
  withDof.push_back(PostPass::DepthOfField);
  withDof.push_back(PostPass::GaussBlur);
  withDof.push_back(PostPass::RadialBlur);
  std::vector<PostPass> withoutDof = script;
  withoutDof.push_back(PostPass::GaussBlur);
  withoutDof.push_back(PostPass::RadialBlur);
  const std::vector<PostPass>* expected[] = {&withDof, &withDof, &withoutDof, &withoutDof, &withoutDof};
  const uint8_t keptNewRenderer = NewRendererSwitch;
  NewRendererSwitch = 1;
  for (uint32_t level = 0; level < 5; ++level) {
    SCOPED_TRACE(level);
    // Set before each preset, so that a preset which failed to clear it could let the camera blur
    // into the list.
    MotionBlur = 1;
    ApplyGraphicsPreset(level);
    EnableInverseFx(1);
    EnableColorDecrementFx(1, 10);
    EnableMonochromeFx(1, 1, 1, 1);
    EnableColorFilterFx(1, 1, 1, 1);
    EnableEdgeDetectFx(1);
    EnableGaussBlurFx(1, 2);
    EnableRadialBlurFx(1, -0.3f);
    // HDR is passed as true even for level 4, which turns HDR off, so depth of field is missing
    // there because of the preset's own switch.
    EXPECT_EQ(ReadPostEffectParams().Passes(20, true), *expected[level]);
  }
  NewRendererSwitch = keptNewRenderer;
}

TEST_F(PostProcessTest, PresetsSetTheOptionTable) {
  struct Case {
    uint32_t level;
    int32_t mirrors, inking;
    uint8_t fur, ssao, sunrays, dof, bump, hdr;
  } cases[] = {
      {0, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 0, 0, 1, 1, 1, 1}, {2, 0, 1, 0, 0, 0, 0, 1, 1},
      {3, 0, 0, 0, 0, 0, 0, 0, 1},
      // Level 4 leaves "Mirror", "Inking" and "fur" as they were (7, 7, 7).
      {4, 7, 7, 7, 0, 0, 0, 0, 0},
      // Level 5 and above change no option.
      {5, 7, 7, 7, 7, 7, 7, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // No preset writes 7, so an option that still holds 7 was left alone.
    Mirrors = Inking = 7;
    Fur = Ssao = Sunrays = DepthOfField = BumpOption = HdrOption = 7;
    HdrEffects = 1;
    BumpMapping = 1;
    MotionBlur = 1;
    ApplyGraphicsPreset(c.level);
    EXPECT_EQ(Mirrors, c.mirrors);
    EXPECT_EQ(Inking, c.inking);
    EXPECT_EQ(Fur, c.fur);
    EXPECT_EQ(Ssao, c.ssao);
    EXPECT_EQ(Sunrays, c.sunrays);
    EXPECT_EQ(DepthOfField, c.dof);
    EXPECT_EQ(BumpOption, c.bump);
    EXPECT_EQ(HdrOption, c.hdr);
    // The working copies are refreshed from the options at every tested level. Even level 5, which
    // changes no option, carries the 7 through to here, to the sun rays and to depth of field.
    EXPECT_EQ(LevelBumpMapping, c.bump);
    EXPECT_EQ(QualitySwitches.sunRays, c.sunrays);
    EXPECT_EQ(PostProcess.DofOn, c.dof);
    // Always cleared; HDR stays only while the "Hdr" option is on.
    EXPECT_EQ(BumpMapping, 0);
    EXPECT_EQ(MotionBlur, 0);
    // HdrEffects starts at 1, so this shows it being kept or cleared. Any non-zero option keeps
    // it, including the untouched 7 of level 5.
    EXPECT_EQ(HdrEffects, c.hdr ? 1 : 0);
  }
}

// --- threads ---

// A script thread switches effects while the frame takes the map over: each
// frame sees a request whole (the three masks of one call together).
TEST_F(PostProcessTest, TheMapIsHandedOverWholeBetweenScriptAndFrame) {
  std::atomic<bool> stop{false};
  std::thread script([&] {
    // Runs through 1 to 1000 and starts again at 1. A float holds each of these exactly, so the
    // comparisons below can ask for equality.
    for (int i = 1; !stop.load(); i = i % 1000 + 1) {
      const float v = static_cast<float>(i);
      EnableMonochromeFx(1, v, v, v);
      // The same number goes into the colour's low 24 bits and into the speed, so a fade mixed
      // from two calls would show as a mismatch.
      StartLerpWithColor(0xFF000000u | static_cast<uint32_t>(i), 0, v);
    }
  });
  for (int frame = 0; frame < 2000; ++frame) {
    const PostProcessManager m = ReadPostEffectParams();
    EXPECT_EQ(m.MonochromeMask[0], m.MonochromeMask[1]);
    EXPECT_EQ(m.MonochromeMask[1], m.MonochromeMask[2]);
    // The first frames may run before the script thread has started a fade. Masks and fade are not
    // compared with each other, since they come from separate calls and a frame may fall between
    // them.
    if (m.Fader.FadeKind == kFadeColour)
      EXPECT_EQ(static_cast<float>(m.Fader.FadeColour & 0xFFFFFFu), m.Fader.FadeSpeed);
  }
  stop = true;
  // The thread uses stop by reference and writes the shared state, so it must finish before the
  // test returns and the fixture resets the manager. The loop uses EXPECT and not ASSERT because
  // an early return would destroy a running std::thread, which ends the program.
  script.join();
}

}  // namespace
