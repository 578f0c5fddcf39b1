// A game folder with the interface's text tables, a widget manager on a
// null device, a log file, and a recording hero world: what the in-game
// interface and the hero's orders need, without a level.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LUA/LogMgr.h"
#include "LUA/SIManager.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "TextureFiles.h"
#include "../ui_widgets/UiTestSupport.h"
#include "core/StepTime.h"
#include "game/GameInterface.h"
#include "game/PlayerController.h"
#include "render/LevelScoring.h"
#include "render/RenderDevice.h"
#include "world/TriggerActions.h"

namespace ifacetest {

// A hero world whose answers the test sets and whose orders it records.
class FakeWorld : public HeroWorld {
 public:
  PickHit Pick(const D3DXVECTOR3&, const D3DXVECTOR3&, float) override { return hit; }
  int32_t NearestNode(const D3DXVECTOR3&, float, D3DXVECTOR3& position, uint8_t& group) override {
    if (node < 0) return -1;
    position = nodePosition;
    group = nodeGroup;
    return node;
  }
  bool NodeReachesHero(int32_t) override { return reaches; }
  bool HasHero() override { return true; }
  bool HeroFree() override { return free; }
  bool HeroStays() override { return stays; }
  InteractiveInfo Interactive(int32_t) override { return info; }
  bool HasActionAnimation(int32_t, const std::string& action) override {
    for (const std::string& a : actions)
      if (a == action) return true;
    return false;
  }
  bool AskWalkPoint(int32_t, D3DXVECTOR3& point) override {
    if (!walkAnswer) return false;
    point = walkPoint;
    return true;
  }
  void MoveHero(const D3DXVECTOR3& point, const std::string& style) override {
    orders.push_back("move " + std::to_string(int(point.x)) + " " + std::to_string(int(point.y)) + " " +
                     std::to_string(int(point.z)) + (style.empty() ? "" : " " + style));
  }
  void ActHero(int32_t target, const std::string& action, const std::string& style) override {
    orders.push_back("act " + std::to_string(target) + " " + action + (style.empty() ? "" : " " + style));
  }
  void FireAt(int32_t target) override { orders.push_back("fire " + std::to_string(target)); }
  void PlayHeroAnimation(const std::string& name) override { orders.push_back("play " + name); }
  void HeroStay() override { orders.push_back("stay"); }

  PickHit hit;
  int32_t node = -1;
  D3DXVECTOR3 nodePosition{0, 0, 0};
  uint8_t nodeGroup = 0;
  bool reaches = true;
  bool free = true;
  bool stays = false;
  InteractiveInfo info;
  std::vector<std::string> actions;
  bool walkAnswer = false;
  D3DXVECTOR3 walkPoint{0, 0, 0};
  std::vector<std::string> orders;
};

// The pictures of the interface and its cursors (any size will do).
constexpr const char* kTextures[] = {
    "textures/interface/hud.dds",          "textures/interface/help_panel.dds",
    "textures/interface/defeat.dds",       "textures/interface/stat_screen.dds",
    "textures/interface/player.dds",       "textures/interface/items/border.dds",
    "textures/interface/items/key.dds",    "textures/interface/items/lamp.dds",
    "textures/interface/items/rope.dds",   "textures/interface/cursors/cursor_base.dds",
    "textures/interface/cursors/cursor_move.dds", "textures/interface/cursors/cursor_interactive.dds",
    "textures/interface/cursors/transition.dds",  "textures/interface/cursors/walk.dds",
};

inline std::string Texture() {
  return texfiles::DdsHeader(texfiles::Argb(16, 16)) + texfiles::ArgbBytes(std::vector<uint32_t>(256, 0xFF808080u));
}

class InterfaceGame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.entered());
    log = std::make_unique<LogMgr>(game.path() + "/engine.html");
    ASSERT_TRUE(game.Write("txt/dialogs.txt",
                           uitest::Utf16(u"5 Key\n1005 A small brass key\n7 Lamp\n1007 An oil lamp\n2950 Use \n"
                                         u"2951  on\n1012 the door\n")));
    for (const char* t : kTextures) ASSERT_TRUE(game.Write(t, Texture()));
    null.Open(NullTestDevice::Params(1024, 768));
    RenderDevice.device = null.device;
    manager = new ScripInterfaceManager();
    DestroyGameInterface();
    SetHeroWorld(&world);
    PlayerController::Get().Reset();
    HeroControlBlocked = 0;
    SetTrapsCount(3);
    SetPassLevelTrapsCount(2);
    SetLevelGoldTime(100.0f);
    SetLevelSilverTime(200.0f);
    MouseState = MouseEvent();
    PrevMouseState = MouseEvent();
    GetStepTime()->step = 0.1f;
  }
  void TearDown() override {
    DestroyGameInterface();
    SetHeroWorld(nullptr);
    SetGameInterfaceHooks(GameInterfaceHooks());
    delete manager;
    RenderDevice.device = nullptr;
  }

  std::string Log() const { return testfiles::ReadFile(game.path() + "/engine.html"); }
  GameInterface& Ui() { return *GetGameInterface(); }

  uitest::ScreenSize screen{1024, 768};
  uitest::GameFolder game;
  std::unique_ptr<LogMgr> log;
  NullTestDevice null;
  ScripInterfaceManager* manager = nullptr;
  FakeWorld world;
};

}  // namespace ifacetest
