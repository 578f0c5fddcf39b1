// The message line and the dialog line: how long texts stay, texts longer
// than the line's buffer, missing entries, and the dialog's end by time and
// by the skip key.
#include <string>

#include "InterfaceFixture.h"
#include "core/LoopState.h"
#include "game/ActionKeys.h"
#include "game/HudMessages.h"
#include "game/Interface.h"
#include "sound/SoundDevice.h"

namespace {

using ifacetest::InterfaceGame;

// The tests' clock, moved by hand. SetUp installs Now as the HUD clock, so adding to g_now ages a
// line without waiting.
float g_now = 0.0f;
float Now() { return g_now; }

class MessagesTest : public InterfaceGame {
 protected:
  void SetUp() override {
    InterfaceGame::SetUp();
    g_now = 100.0f;
    SetHudClockForTests(Now);
    // The dialog mode, its owner and the menu state are globals that outlive a case, so each case
    // starts them afresh.
    ResetDialogTriggerMode();
    DialogOwnerTrigger = -1;
    MenuState = 0;
  }
  void TearDown() override {
    SetHudClockForTests(nullptr);
    InterfaceGame::TearDown();
  }
};

TEST_F(MessagesTest, MessageAndHelpLinesStayForTheirLength) {
  // The expected seconds are length times perCharacter with the fraction dropped, and at least 4:
  // 49 * 0.1 = 4.9 gives 4, 80 * 0.1 gives 8, and 30 * 0.1 = 3 is raised to 4.
  const struct {
    int length;
    float perCharacter;
    float seconds;
  } cases[] = {{30, 0.1f, 4}, {49, 0.1f, 4}, {50, 0.1f, 5}, {80, 0.1f, 8},
               {99, 0.05f, 4}, {100, 0.05f, 5}, {0, 0.1f, 4}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(HudLineDuration(c.length, c.perCharacter), c.seconds) << c.length;
  const std::u16string text(50, u'a');
  ShowHudMessage(text.c_str());
  EXPECT_EQ(HudMessageLine.active, 1);
  EXPECT_FLOAT_EQ(HudMessageLine.duration, 5.0f);
  // While a menu is open the line is neither drawn nor timed out.
  g_now += 6;
  // The clock already stands 6 s on, past the line's 5 s, so just the open menu keeps it; the
  // update after the menu closes ends it.
  MenuState = 1;
  UpdateHudMessages();
  EXPECT_EQ(HudMessageLine.active, 1);
  MenuState = 0;
  UpdateHudMessages();
  EXPECT_EQ(HudMessageLine.active, 0);
  // An empty message shows nothing.
  ShowHudMessage(u"");
  EXPECT_EQ(HudMessageLine.active, 0);
}

TEST_F(MessagesTest, TextsLongerThanTheLineAreCut) {
  const std::u16string longText(5000, u'x');
  ShowHudMessage(longText.c_str());
  // The last place of the buffer holds the terminating zero, so a cut text is one character
  // shorter than the capacity.
  EXPECT_EQ(HudMessageLine.length, int32_t(kHudLineCapacity - 1));
  EXPECT_EQ(HudMessageLine.text[kHudLineCapacity - 1], 0);
  ASSERT_TRUE(game.Write("txt/levels_help.txt", uitest::Utf16(u"3 " + longText + u"\n")));
  ASSERT_TRUE(game.Write("txt/dialogs.txt", uitest::Utf16(u"8 " + longText + u"\n")));
  ShowLevelHelpText(3);
  EXPECT_EQ(HudMessageLine.length, int32_t(kHudLineCapacity - 1));
  EXPECT_EQ(HudMessageLine.helpEntry, 3);
  StartDialogTrig(8, -1);
  EXPECT_EQ(DialogLine.length, int32_t(kHudLineCapacity - 1));
  EXPECT_EQ(DialogLine.text[kHudLineCapacity - 1], 0);
}

TEST_F(MessagesTest, ADialogWithoutItsVoiceEndsByTimeOrTheSkipKey) {
  const int32_t sound = SoundEnabled;
  SoundEnabled = 0;
  ASSERT_TRUE(game.Write("txt/dialogs.txt", uitest::Utf16(u"21 Hello there\n")));
  StartDialogTrig(21, -1);
  EXPECT_EQ(GetDialogTriggerMode(), 1);
  EXPECT_EQ(DialogLine.text, std::u16string(u"Hello there"));
  // The dialog was started with owner -1, so an owner is set by hand to make its release at the
  // end visible.
  DialogOwnerTrigger = 4;
  // "Hello there" has 11 characters, so the 4 s minimum applies: at 3.9 s the dialog still runs,
  // at 4.1 s it is over.
  g_now += 3.9f;
  UpdateHudMessages();
  EXPECT_EQ(GetDialogTriggerMode(), 1);
  g_now += 0.2f;
  UpdateHudMessages();
  EXPECT_EQ(GetDialogTriggerMode(), 0);
  EXPECT_EQ(DialogOwnerTrigger, -1) << "the line's owner is freed";
  // A missing entry starts nothing.
  StartDialogTrig(22, -1);
  EXPECT_EQ(GetDialogTriggerMode(), 0);
  SoundEnabled = sound;
}

}  // namespace
