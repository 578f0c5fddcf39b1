// Key binding on the settings page: a key button waits for the next key or
// mouse button, which moves to its action and leaves any other action that
// had it unbound.
#include <gtest/gtest.h>

#include <string>

#include "MenuFixture.h"
#include "platform/dinput/dik_codes.h"

namespace {

using menutest::MenuTest;

class MenuKeys : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    std::memcpy(saved, ActionKeyTable, sizeof saved);
    ActionKeyTable[0] = DIK_W;
    ActionKeyTable[1] = DIK_S;
    ActionKeyTable[5] = DIK_SPACE;
    ActionKeyTable[8] = DIK_E;
    menu = MenuWithPlayer();
    menu->ShowSettingsPage();
  }
  void TearDown() override {
    std::memcpy(ActionKeyTable, saved, sizeof saved);
    MenuTest::TearDown();
  }
  std::u16string KeyText(const std::string& action) {
    SIStaticText* t = Text("NameButton" + action + "_text");
    return t ? t->GetText() : u"<none>";
  }

  uint8_t saved[ActionKeyCount];
  MenuManager* menu = nullptr;
};

TEST_F(MenuKeys, KeyButtonsShowTheirBoundKeysOnTheButton) {
  // The menu was built before the keys of this case were set: a rebuild
  // shows them.
  menu->Build();
  EXPECT_EQ(KeyText("forward"), u"W");
  EXPECT_EQ(KeyText("jump"), u"Space");
  SIStaticText* t = Text("NameButtonforward_text");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->parent, Element("NameButtonforward"));
  EXPECT_GT(t->rect.x1, 0.0f);
  EXPECT_LT(t->rect.x1, 0.5f + 1e-6f);
  EXPECT_FLOAT_EQ(t->rect.y1, 0.2f);
}

TEST_F(MenuKeys, BindingJumpToForwardsKeyLeavesForwardUnbound) {
  Click("jump");
  EXPECT_EQ(menu->bindingSlot, 5);
  EXPECT_TRUE(Visible("text_click_key"));
  // Nothing pressed: the capture waits.
  menu->Update();
  EXPECT_EQ(menu->bindingSlot, 5);
  KeyboardState[DIK_W] = 0x80;
  std::error_code ec;
  std::filesystem::remove(ConfigPath(), ec);
  menu->Update();
  EXPECT_EQ(menu->bindingSlot, kNoActionSlot);
  EXPECT_EQ(ActionKeyTable[5], DIK_W);
  EXPECT_EQ(ActionKeyTable[0], 0);
  EXPECT_EQ(KeyText("forward"), u"...");
  EXPECT_EQ(KeyText("jump"), u"W");
  EXPECT_FALSE(Visible("text_click_key"));
  EXPECT_TRUE(std::filesystem::exists(ConfigPath()));
}

TEST_F(MenuKeys, ASlotReboundToItsOwnKeyKeepsIt) {
  Click("use");
  KeyboardState[DIK_E] = 0x80;
  menu->Update();
  EXPECT_EQ(ActionKeyTable[8], DIK_E);
  EXPECT_EQ(KeyText("use"), u"E");
  EXPECT_EQ(ActionKeyTable[0], DIK_W);
}

TEST_F(MenuKeys, MouseButtonsBindAsCodes240To242) {
  const struct {
    int button;
    const char16_t* name;
  } cases[] = {{0, u"Mouse 1"}, {1, u"Mouse 2"}, {2, u"Mouse 3"}};
  for (const auto& c : cases) {
    Click("left");
    ASSERT_EQ(menu->bindingSlot, 2);
    MouseClickFlags = MouseClickFlagsRecord{};
    MouseClickFlags.clicked[c.button] = 1;
    menu->Update();
    EXPECT_EQ(ActionKeyTable[2], kKeyMouse0 + c.button);
    EXPECT_EQ(KeyText("left"), c.name);
  }
}

TEST_F(MenuKeys, OnlyTheKeyButtonsStartACapture) {
  // A menu button of the first roles, and a key button's role that is no
  // action, start nothing.
  menu->OnKeyButtonClicked(Button("settings_back"));
  EXPECT_EQ(menu->bindingSlot, kNoActionSlot);
  menu->OnKeyButtonClicked(Button("saves_save"));
  EXPECT_EQ(menu->bindingSlot, kNoActionSlot);
  menu->OnKeyButtonClicked(nullptr);
  EXPECT_EQ(menu->bindingSlot, kNoActionSlot);
  EXPECT_FALSE(Visible("text_click_key"));
  menu->OnKeyButtonClicked(Button("backward"));
  EXPECT_EQ(menu->bindingSlot, 1);
}

}  // namespace
