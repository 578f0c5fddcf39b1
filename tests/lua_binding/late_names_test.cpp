// The whole script API as a new state gets it: no name bound twice, and the
// names whose engine side lives in the weapons, the interface, the
// post-processing and the music (one snippet table per family: valid calls,
// wrong types, out-of-range indices, non-finite numbers).
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <mutex>
#include <string>

#include "ApiSnippets.h"
#include "LUA/scripts.h"
#include "PhysX/ToolTable.h"
#include "game/Interface.h"
#include "game/save/SlotHeader.h"
#include "persons/PersonTable.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "render/FrameVisibility.h"
#include "render/PostProcess.h"
#include "render/SceneSetup.h"
#include "render/WorldDraw.h"
#include "sound/SoundDevice.h"
#include "sound/SoundStreams.h"

namespace {

// A state with every module of the script API.
class LateNames : public ScriptApiTest {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    RegisterScriptApi(L);
  }
  void TearDown() override { CloseState(); }
};

// Every global assignment of the registration goes through __newindex (the
// names are kept in a side table, so _G never holds them): a second
// assignment of a name is a name bound twice, the first binding lost.
TEST(ScriptApiRegistration, NoNameIsBoundTwice) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  ASSERT_EQ(RunLuaSnippet(L, "bound, twice = {}, {} "
                             "setmetatable(_G, {__index = bound, __newindex = function(_, k, v) "
                             "  if bound[k] ~= nil then twice[#twice + 1] = k end bound[k] = v end})"),
            "");
  RegisterScriptApi(L);
  EXPECT_EQ(RunLuaSnippet(L, "return table.concat(twice, ' ')"), "");
  // the registration did reach the modules: names of each of them are bound
  EXPECT_EQ(RunLuaSnippet(L, "return type(bound.getNakPosition), type(bound.AddItem), type(bound.setSepia), "
                             "type(bound.setMotionBlur), type(bound.startPlayMusic)"),
            "function function function function function");
  lua_close(L);
}

// Person 0 holds firearm 41 (maximum 30, 12 rounds), person 1 nothing,
// person 2 tool 42, which is no firearm; tool 43 has no file.
class PersonWeapons : public LateNames {
 protected:
  void SetUp() override {
    for (int32_t& slot : ToolIdMap) slot = 0;
    ToolTable.assign(3, ToolRecord{});
    ToolIdMap[41] = 1, ToolIdMap[42] = 2;
    ToolTable[1].SetI32(ToolRecord::kMaxAmmo, 30);
    ToolTable[1].bytes[ToolRecord::kFirearm] = 1;
    ToolTable[2].SetI32(ToolRecord::kMaxAmmo, 8);
    for (int i = 0; i < 4; ++i) ASSERT_NE(AllocatePersonSlot(i), nullptr);
    PersonTable[0]->AttachedItems[2][0] = 41, PersonTable[0]->AttachedItems[2][1] = 1;
    PersonTable[0]->WeaponAmmo = 12;
    PersonTable[1]->WeaponAmmo = 4;  // left over: no weapon in the hand slot
    PersonTable[2]->AttachedItems[2][0] = 42, PersonTable[2]->AttachedItems[2][1] = 1;
    PersonTable[3]->AttachedItems[2][0] = 43, PersonTable[3]->AttachedItems[2][1] = 1;
    PersonCount = 4;
    LateNames::SetUp();
  }
  void TearDown() override {
    LateNames::TearDown();
    ReleasePersonTable();
    PersonCount = 0;
    for (int32_t& slot : ToolIdMap) slot = 0;
    ToolTable.clear();
  }
};

TEST_F(PersonWeapons, AmmunitionOfTheWeaponInHand) {
  RunCases({
      {"return getPersonWeaponAmmo(0), getPersonWeaponAmmo(1), getPersonWeaponAmmo(4), getPersonWeaponAmmo(-1)",
       "12 -1 -1 -1"},
      {"return setPersonWeaponAmmo(0, 5), getPersonWeaponAmmo(0)", "1 5"},
      {"return setPersonWeaponAmmo(1, 9), setPersonWeaponAmmo(4, 9), setPersonWeaponAmmo(-1, 9)", "-1 -1 -1"},
      // the maximum only for a firearm with a tool record
      {"return getPersonWeaponAmmoMax(0), getPersonWeaponAmmoMax(2), getPersonWeaponAmmoMax(3), "
       "getPersonWeaponAmmoMax(1), getPersonWeaponAmmoMax(4)",
       "30 -1 -1 -1 -1"},
      {"return setPersonWeaponAmmo(0, 0/0), getPersonWeaponAmmo(1/0), getPersonWeaponAmmoMax(-1/0)", "-1 -1 -1"},
      {"return getPersonWeaponAmmo('0')", "error: "},
      {"return setPersonWeaponAmmo(0)", "error: "},
      {"return getPersonWeaponAmmoMax(Vec3())", "error: "},
  });
  EXPECT_EQ(PersonTable[0]->WeaponAmmo, 5);
  EXPECT_EQ(PersonTable[1]->WeaponAmmo, 4) << "an unarmed person's value stays";
}

class Interface : public LateNames {
 protected:
  void TearDown() override {
    LateNames::TearDown();
    MenuCursorOffset[0] = MenuCursorOffset[1] = 0.0f;
    CurrentSlotHeader = SlotHeader{};
    SelectAimColour = 0xFFFF0000u;
  }
};

TEST_F(Interface, CursorOffsetsKnockAndSelectAimColour) {
  RunCases({
      {"setCursorOffsets(-3, 7)", ""},
      {"setCursorOffsets(0/0, 1) setCursorOffsets(1, 1/0)", ""},
      {"return setCursorOffsets(1)", "error: "},
      {"return setCursorOffsets('1', 2)", "error: "},
  });
  EXPECT_FLOAT_EQ(MenuCursorOffset[0], -3.0f);
  EXPECT_FLOAT_EQ(MenuCursorOffset[1], 7.0f);

  RunCases({
      {"return applyMainHeroKnock(Vec3(1, 0, -2), 10), applyMainHeroKnock(Vec3(0, 1, 0), 0.5)", "1 1"},
      {"return applyMainHeroKnock(Vec3(0/0, 0, 0), 1), applyMainHeroKnock(Vec3(1, 0, 0), 1/0)", "-1 -1"},
      // a sum that overflows is refused whole
      {"return applyMainHeroKnock(Vec3(1, 1e30, 0), 1e30)", "-1"},
      {"return applyMainHeroKnock(1, 2)", "error: "},
      {"return applyMainHeroKnock(Vec3())", "error: "},
  });
  EXPECT_FLOAT_EQ(CurrentSlotHeader.knockVelocity[0], 10.0f);
  EXPECT_FLOAT_EQ(CurrentSlotHeader.knockVelocity[1], 0.5f);
  EXPECT_FLOAT_EQ(CurrentSlotHeader.knockVelocity[2], -20.0f);

  RunCases({
      {"setSelectAimColor(ARGBColor(255, 0, 255, 0))", ""},
      {"setSelectAimColor(ARGBColor(0/0, 0, 0, 0))", ""},
      {"return setSelectAimColor(1)", "error: "},
  });
  EXPECT_EQ(SelectAimColour, 0xFF00FF00u);
  EXPECT_EQ(AimColour, 0xFFFFFFFFu) << "the aim colour is another value";
}

class MotionBlur : public LateNames {
 protected:
  void TearDown() override {
    LateNames::TearDown();
    std::lock_guard<std::mutex> lock(PostProcessLock);
    PostEffectParams.clear();
    MotionBlurOn = 0;
    MotionBlurFactor = 0;
  }
};

// Unlike the switch, the setting keeps a value above 255 and lasts into
// the frame that reads it; 0 clears the switch and the value.
TEST_F(MotionBlur, SettingKeepsItsValueAndZeroClearsIt) {
  RunCases({{"setMotionBlur(300)", ""}});
  ReadPostEffectParams();
  EXPECT_EQ(MotionBlurOn, 1);
  EXPECT_EQ(MotionBlurFactor, 300);

  RunCases({
      {"setMotionBlur(0/0) setMotionBlur(-1/0)", ""},
      {"return setMotionBlur('300')", "error: "},
      {"return setMotionBlur()", "error: "},
  });
  EXPECT_EQ(MotionBlurFactor, 300) << "refused calls change nothing";

  RunCases({{"setMotionBlur(0)", ""}});
  ReadPostEffectParams();
  EXPECT_EQ(MotionBlurOn, 0);
  EXPECT_EQ(MotionBlurFactor, 0);
}

class Music : public LateNames {
 protected:
  void TearDown() override {
    LateNames::TearDown();
    MusicEnabled = saved;
    AudioLibraryMissing = savedMissing;
    MusicChangedByHand = 0;
  }
  int32_t saved = MusicEnabled, savedMissing = AudioLibraryMissing;
};

// The script form runs the music step: a stop by hand is taken up by it.
TEST_F(Music, StartPlayMusicRunsTheMusicStep) {
  MusicEnabled = 1;
  AudioLibraryMissing = 0;
  MusicChangedByHand = 1;
  RunCases({
      {"return startPlayMusic(0/0, 0)", "-1"},
      {"return startPlayMusic('a', 0)", "error: "},
      {"return startPlayMusic(0)", "error: "},
  });
  EXPECT_EQ(MusicChangedByHand, 1) << "refused and wrong calls do not run the step";
  RunCases({{"return startPlayMusic(0, 0)", "1"}});
  EXPECT_EQ(MusicChangedByHand, 0);
}

// The world pass's camera at the origin looking along +z, 90 degrees of
// field of view on an 800 x 600 screen.
class ScreenPoints : public LateNames {
 protected:
  void SetUp() override {
    D3DXMatrixIdentity(&FrameViewMatrix);
    cv::fov = 90.0f, cv::aspect = 800.0f / 600.0f, cv::znear = 10.0f, cv::zfar = 1000.0f;
    ZoomFov = 0.0f;
    CaptureCameraActive = 0;
    ScreenWidth = 800.0f, ScreenHeight = 600.0f;
    LateNames::SetUp();
  }
  void TearDown() override {
    LateNames::TearDown();
    cv::fov = fov, cv::aspect = aspect, cv::znear = znear, cv::zfar = zfar;
    ScreenWidth = width, ScreenHeight = height;
  }
  float fov = cv::fov, aspect = cv::aspect, znear = cv::znear, zfar = cv::zfar;
  float width = ScreenWidth, height = ScreenHeight;
};

TEST_F(ScreenPoints, WorldPointsInPixelsAndShares) {
  RunCases({
      {"function R(v) return math.floor(v.x * 1000 + 0.5) / 1000, math.floor(v.y * 1000 + 0.5) / 1000 end", ""},
      {"return R(vec3TransformToScreen(Vec3(0, 0, 100)))", "400 300"},
      {"return R(vec3TransformToScreen(Vec3(100, 100, 100)))", "700 0"},
      {"local p = vec3TransformToScreen(Vec3(0, 0, 1000)) return math.floor(p.z * 1000 + 0.5) / 1000", "1"},
      {"local p = vec3TransformToScreenRel(Vec3(100, -100, 100)) return p.x, p.y, p.z", "0.875 1 0"},
      {"local p = vec3TransformToScreen(Vec3(0/0, 0, 1)) return p.x, p.y, p.z", "0 0 0"},
      {"return vec3TransformToScreen(1, 2, 3)", "error: "},
      {"return vec3TransformToScreenRel()", "error: "},
  });
  ScreenWidth = 0.0f;
  RunCases({{"local p = vec3TransformToScreenRel(Vec3(0, 0, 100)) return p.x, p.y, p.z", "0 0 0"}});
}

// Fonts by file, size and style; sizes out of range and names outside the
// game folder make none.
TEST_F(LateNames, AddGameFontRefusals) {
  RunCases({
      {"return addGameFont('font.ttf', 0, false, false, false), addGameFont('font.ttf', 513, false, false, false)",
       "-1 -1"},
      {"return addGameFont('font.ttf', 1/0, false, false, false), addGameFont('font.ttf', -1, true, true, true)",
       "-1 -1"},
      {"return addGameFont('../font.ttf', 10, false, false, false), addGameFont('/tmp/font.ttf', 10, false, false, "
       "false)",
       "-1 -1"},
      {"return addGameFont('fonts/missing.ttf', 10, false, false, false)", "-1"},
      {"return addGameFont('font.ttf', 10, 0, false, false)", "error: "},
      {"return addGameFont(10, 'font.ttf', false, false, false)", "error: "},
  });
}

}  // namespace
