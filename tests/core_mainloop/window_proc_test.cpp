/*
 * Calls WindowProc directly, with a null window handle, and checks the globals that activation,
 * key and character messages change. The state under test is shared by the whole process, so
 * nearly every test first calls ResetLoopState, then sets the few flags its case needs, sends a
 * message through Key or Char and reads the globals back. Most cases sit in tables, so a new rule
 * usually means a new row. The Escape tests cover the chain from skip requests through open pages
 * to the menu, and the character tests cover who receives typed text: the console or the text
 * edit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "scripts/ScriptInterfaceEdit.h"
#include "core/LevelRequest.h"
#include "app/MainLoop.h"
#include "core/LoopState.h"
#include "core/Config.h"
#include "device/RenderDevice.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "game/Menu.h"
#include "platform/win32/window.h"
#include "device/FrameClock.h"
#include "device/video/Video.h"
#include "sound/SoundStreams.h"
#include "app/LevelLoad.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

namespace {

// Puts the flags that the Escape cases depend on back to plain play, where Escape opens the menu.
// A case's setup then switches on just the condition it is about, and nothing leaks in from the
// case before.
void ResetLoopState() {
  MenuEscapeDisabled = 0;
  MenuEscapeDelay = 0.0f;
  MenuEscapeBlocked = 0;
  LevelStartPending = 0;
  LevelLoadControl.skipRequested = 0;
  CutsceneSkip = CutsceneSkipState();
  CameraPathActive = 0;
  VolumeCameraActive = 0;
  LevelTriggers.clear();
  OverlayPageOpen = 0;
  BenchmarkState = 0;
  VideoPlaying = 0;
  PageScreen = 0;
  QuitRequested = 0;
  MenuState = 0;
  TriggersEnabled = 0;
  ResumeBlocked = 0;
  ConsoleOpen = 0;
  // A fresh menu with a player, so that its main page can show (the
  // player's folder makes it one at every menu build).
  DestroyMenuManagerForTests();
  std::filesystem::create_directories(ProfileRootFolder() + "Ann");
  // A name other than the menu's track, so the play-to-menu case can see that opening the menu
  // replaced it.
  std::strcpy(MenuMusicName, "music//level.ogg");
  // Differs from the 30 that going back to play must leave, so that check cannot pass on an old
  // value.
  SmoothedFps = 60.0f;
  cv::slowmo = 0;
  cv::slowmomult = 1.0f;
  cv::noclip = 0;
  TextEditFocus = 0;
  TextEditBuffer[0] = 0;
}

LRESULT Key(int vk) { return WindowProc(nullptr, WM_KEYDOWN, static_cast<WPARAM>(vk), 0); }
// The unsigned parameter keeps codes from 0x80 up positive; a signed char would be sign-extended
// into a huge WPARAM.
LRESULT Char(unsigned char c) { return WindowProc(nullptr, WM_CHAR, c, 0); }

}  // namespace

// The whole wParam counts, not only its low word: 0x10001 is WA_ACTIVE with the minimized flag in
// the high word, and it must give 0.
TEST(WindowProc, ActivationFollowsActiveAndClickActiveOnly) {
  struct Case {
    WPARAM wParam;
    uint8_t active;
  } cases[] = {{WA_ACTIVE, 1}, {WA_CLICKACTIVE, 1}, {WA_INACTIVE, 0}, {3, 0}, {0x10001, 0}};
  for (const Case& c : cases) {
    // Neither 0 nor 1, so a message that left the flag alone would fail in every row.
    AppActive = 7;
    EXPECT_EQ(WindowProc(nullptr, WM_ACTIVATE, c.wParam, 0), 0);
    EXPECT_EQ(AppActive.load(), c.active) << c.wParam;
  }
}

// Each row runs as setup, Escape, check. Rows that expect MenuState 0 prove that the key was used
// up, or ignored, before it could open the menu.
TEST(WindowProc, EscapeRulesInOrder) {
  struct Case {
    const char* name;
    void (*setup)();
    void (*check)();
  } cases[] = {
      {"disabled: nothing", [] { MenuEscapeDisabled = 1; }, [] { EXPECT_EQ(MenuState.load(), 0); }},
      {"delay after re-enable: nothing", [] { MenuEscapeDelay = 1.5f; },
       [] { EXPECT_EQ(MenuState.load(), 0); }},
      {"loading screen: skip request only",
       [] { LevelStartPending = 1; },
       [] {
         EXPECT_EQ(LevelLoadControl.skipRequested.load(), 1);
         EXPECT_EQ(MenuState.load(), 0);
       }},
      {"armed cut-scene skip restarts the target trigger",
       [] {
         // All three triggers start alike, so the check can tell the target from the rest:
         // afterwards only trigger 2 runs, and its cursor stands at slot 5.
         LevelTriggers.assign(3, LevelTrigger{1, 0});
         CutsceneSkip.armed = 1;
         CutsceneSkip.targetTrigger = 2;
         CutsceneSkip.targetSlot = 5;
         // The skip needs a camera mode besides the armed flag. The next row leaves this out, and
         // Escape then opens the menu with the skip still armed.
         CameraPathActive = 1;
       },
       [] {
         EXPECT_EQ(CutsceneSkip.armed, 0);
         EXPECT_EQ(LevelTriggers[0].running, 0);
         EXPECT_EQ(LevelTriggers[1].running, 0);
         EXPECT_EQ(LevelTriggers[2].running, 1);
         EXPECT_EQ(LevelTriggers[2].cursor, 5);
         EXPECT_EQ(MenuState.load(), 0);
       }},
      {"armed skip without a camera mode goes on to the menu",
       [] { CutsceneSkip.armed = 1; },
       [] {
         EXPECT_EQ(CutsceneSkip.armed, 1);
         EXPECT_EQ(MenuState.load(), 1);
       }},
      {"overlay page closes", [] { OverlayPageOpen = 1; },
       [] {
         EXPECT_EQ(OverlayPageOpen, 0);
         EXPECT_EQ(MenuState.load(), 0);
       }},
      {"benchmark quits", [] { BenchmarkState = 1; }, [] { EXPECT_EQ(QuitRequested.load(), 1); }},
      {"video stops", [] { VideoPlaying = 1; },
       [] {
         EXPECT_EQ(VideoPlaying.load(), 0);
         EXPECT_EQ(MenuState.load(), 0);
       }},
      {"page screen closes", [] { PageScreen = 2; },
       [] {
         EXPECT_EQ(PageScreen, 0);
         EXPECT_EQ(MenuState.load(), 0);
       }},
      {"play to menu",
       [] {},
       [] {
         EXPECT_EQ(MenuState.load(), 1);
         EXPECT_STREQ(MenuMusicName, "music//menu.ogg");
         EXPECT_TRUE(GetMenuManager()->menuActive);
         EXPECT_TRUE(GetMenuManager()->mainPageUp);
       }},
      {"sub-page returns to the main page",
       [] {
         MenuState = 1;
         // Stands for a sub-page being open: Escape ends it and shows the main page, but stays in
         // the menu.
         GetMenuManager()->creditsRunning = true;
       },
       [] {
         EXPECT_FALSE(GetMenuManager()->creditsRunning);
         EXPECT_TRUE(GetMenuManager()->mainPageUp);
         EXPECT_EQ(MenuState.load(), 1);
       }},
      {"menu back to play when triggers run and resuming is allowed",
       [] {
         MenuState = 1;
         TriggersEnabled = 1;
         GetMenuManager()->menuActive = true;
         GetMenuManager()->mainPageUp = true;
       },
       [] {
         EXPECT_EQ(MenuState.load(), 0);
         EXPECT_EQ(SmoothedFps.load(), 30.0f);
       }},
      {"menu stays without a running level",
       [] {
         // TriggersEnabled keeps the 0 from the reset, which is the only difference from the row
         // that returns to play.
         MenuState = 1;
         GetMenuManager()->menuActive = true;
         GetMenuManager()->mainPageUp = true;
       },
       [] { EXPECT_EQ(MenuState.load(), 1); }},
      {"menu stays while resuming is blocked",
       [] {
         MenuState = 1;
         TriggersEnabled = 1;
         ResumeBlocked = 1;
         GetMenuManager()->menuActive = true;
         GetMenuManager()->mainPageUp = true;
       },
       [] { EXPECT_EQ(MenuState.load(), 1); }},
      {"escape-blocked menu does not open from play",
       [] { MenuEscapeBlocked = 1; }, [] { EXPECT_EQ(MenuState.load(), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the setup, because it destroys the menu manager that some setups then fetch
    // and change.
    ResetLoopState();
    c.setup();
    Key(VK_ESCAPE);
    c.check();
  }
}

TEST(WindowProc, EscapeLeavesMenuSubStatesForTheMainMenu) {
  struct Case {
    // Sub-states 2 to 7 all lead to 1; the rows 8 and -1 pin both sides of that range, where
    // Escape changes nothing.
    int32_t from, to;
  } cases[] = {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 8}, {-1, -1}};
  for (const Case& c : cases) {
    ResetLoopState();
    MenuState = c.from;
    Key(VK_ESCAPE);
    EXPECT_EQ(MenuState.load(), c.to) << c.from;
  }
}

TEST(WindowProc, SlowMotionAndDebugKeys) {
  ResetLoopState();
  cv::slowmo = 1;
  // Half of the 0.01 that VK_ADD adds below, so taking off a step of that size would give -0.005
  // and has to stop at 0.
  cv::slowmomult = 0.005f;
  Key(VK_SUBTRACT);
  EXPECT_EQ(cv::slowmomult, 0.0f);  // never negative
  Key(VK_ADD);
  EXPECT_FLOAT_EQ(cv::slowmomult, 0.01f);
  Key(VK_RETURN);
  EXPECT_EQ(cv::slowmomult, 0.0f);

  ResetLoopState();  // slow motion off: the keys change nothing
  // Without the slowmo check these two keys would move the multiplier off the 1.0 set by the
  // reset.
  Key(VK_ADD);
  Key(VK_RETURN);
  EXPECT_EQ(cv::slowmomult, 1.0f);

  Key(VK_F4);
  EXPECT_EQ(cv::noclip, 1);
  Key(VK_F4);
  EXPECT_EQ(cv::noclip, 0);

  Key('W');
  EXPECT_EQ(LastKeyDown.load(), 'W');
}

TEST(WindowProc, TextEditTakesOnlyTheAcceptedCharacters) {
  ResetLoopState();
  TextEditFocus = 1;
  const std::string typed = "Ab1 !9:[_z~\x80\x81";
  for (unsigned char c : typed) Char(c);
  // ':' (58), '[' (91) and 0x81 are outside the accepted set; '~' (126) and 0x80 are in.
  EXPECT_EQ(std::string(TextEditBuffer), "Ab1 !9_z~\x80");
  // Backspace arrives as a character too and removes the last one, here the 0x80.
  Char(8);
  EXPECT_EQ(std::string(TextEditBuffer), "Ab1 !9_z~");
  Char(13);
  EXPECT_EQ(TextEditFocus, 0);
}

// While the console is open it alone takes the typed characters, Enter and
// Backspace included, even with a text edit holding the keyboard; once it
// is closed the edit takes them again.
TEST(WindowProc, OpenConsoleKeepsTypedCharactersFromTheTextEdit) {
  ResetLoopState();
  // ResetLoopState does not touch the console lines, so text left by an earlier test has to be
  // cleared here.
  std::memset(ConsoleLines, 0, sizeof ConsoleLines);
  TextEditFocus = 1;
  // Starts at 0 so that the check further down shows the console's Backspace never reached the
  // edit.
  TextEditBackspace = 0;
  std::strcpy(TextEditBuffer, "ab");
  ConsoleOpen = 1;
  for (unsigned char c : std::string("pdebug 1")) Char(c);
  EXPECT_EQ(std::string(ConsoleLines[0]), "pdebug 1");
  Char(8);
  EXPECT_EQ(std::string(ConsoleLines[0]), "pdebug ");
  Char(13);
  EXPECT_EQ(std::string(ConsoleLines[0]), "") << "Enter ran the console's line";
  EXPECT_EQ(std::string(TextEditBuffer), "ab");
  EXPECT_EQ(TextEditFocus, 1) << "the console's Enter does not end the edit's input";
  EXPECT_EQ(TextEditBackspace, 0);
  ConsoleOpen = 0;
  Char('c');
  EXPECT_EQ(std::string(TextEditBuffer), "abc");
  EXPECT_EQ(std::string(ConsoleLines[0]), "");
  // The console text and the edit state are global, so they are emptied again for whatever runs
  // next.
  std::memset(ConsoleLines, 0, sizeof ConsoleLines);
  TextEditFocus = 0;
  TextEditBuffer[0] = 0;
}
