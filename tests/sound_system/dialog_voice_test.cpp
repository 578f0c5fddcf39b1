// A voiced dialog line with the sound on: the line lasts as long as its
// voice, not its text's time; a voice whose line has no text still runs the
// dialog and frees its owner when the voice ends (a line that never ended
// kept the trigger that started it waiting for good); the skip key stops
// the voice and ends the line.
#include <string>

#include "LUA/LogMgr.h"
#include "SoundSystemFixture.h"
#include "TestFiles.h"
#include "game/ActionKeys.h"
#include "game/HudMessages.h"
#include "game/Interface.h"

namespace soundtest {
namespace {

float g_now = 0.0f;
float Now() { return g_now; }

constexpr int kSkipSlot = 6;       // the skip action
constexpr int kVoiceFrames = 8820;  // a fifth of a second

class DialogVoiceTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    if (HasFatalFailure()) return;
    log = std::make_unique<LogMgr>(dir / "log.html");
    // Line 12 has a text, line 31 only its voice.
    ASSERT_TRUE(dir.Write("txt/dialogs.txt", testfiles::Utf16(u"12 Over here\n")));
    Wav("sounds/persons/dialogs/0012.wav", 330, kVoiceFrames);
    Wav("sounds/persons/dialogs/0031.wav", 550, kVoiceFrames);
    g_now = 10.0f;
    SetHudClockForTests(Now);
    ResetDialogTriggerMode();
    DialogOwnerTrigger = -1;
    DialogSpeakerOverride = -1;
    savedSkipKey_ = ActionKeyTable[kSkipSlot];
    ActionKeyTable[kSkipSlot] = 0x39;  // a keyboard key: its edge is the press
    ActionKeyEdges[kSkipSlot] = 0;
  }
  void TearDown() override {
    ActionKeyTable[kSkipSlot] = savedSkipKey_;
    ActionKeyEdges[kSkipSlot] = 0;
    ResetDialogTriggerMode();
    DialogOwnerTrigger = -1;
    DialogVoice = -1;
    SetHudClockForTests(nullptr);
    log.reset();
    SoundSystemTest::TearDown();
  }
  // A trigger starts the line and waits for it.
  static void Start(int line) {
    StartDialogTrig(line, -1);
    DialogOwnerTrigger = 7;
  }
  static bool VoicePlaying(int32_t voice) {
    return voice >= 0 && (GetVoiceStatus(voice) & dsound::kStatusPlaying) != 0;
  }

  std::unique_ptr<LogMgr> log;

 private:
  uint8_t savedSkipKey_ = 0;
};

TEST_F(DialogVoiceTest, AVoiceWithoutTextRunsTheDialogAndEndsWithIt) {
  Start(31);
  EXPECT_EQ(DialogLine.length, 0) << "no subtitle";
  const int32_t voice = DialogVoice;
  ASSERT_GE(voice, 0);
  EXPECT_TRUE(VoicePlaying(voice));
  EXPECT_EQ(GetDialogTriggerMode(), 1) << "the voice runs the dialog";
  UpdateHudMessages();
  EXPECT_EQ(GetDialogTriggerMode(), 1);
  EXPECT_EQ(DialogOwnerTrigger, 7);
  Render(2 * kVoiceFrames);
  ASSERT_FALSE(VoicePlaying(voice));
  UpdateHudMessages();
  EXPECT_EQ(GetDialogTriggerMode(), 0);
  EXPECT_EQ(DialogOwnerTrigger, -1) << "the trigger that started it is free again";
  EXPECT_EQ(DialogVoice, -1);
}

TEST_F(DialogVoiceTest, AVoicedLineLastsAsLongAsItsVoice) {
  Start(12);
  EXPECT_EQ(std::u16string(DialogLine.text), u"Over here");
  ASSERT_GE(DialogVoice, 0);
  // The text's time (4 s) runs out while the voice still plays: the line stays.
  g_now += 5.0f;
  UpdateHudMessages();
  EXPECT_EQ(GetDialogTriggerMode(), 1);
  Render(2 * kVoiceFrames);
  UpdateHudMessages();
  EXPECT_EQ(GetDialogTriggerMode(), 0);
  EXPECT_EQ(DialogOwnerTrigger, -1);
  // The voice ends well before the text's time would: the line ends with it.
  g_now = 20.0f;
  Start(12);
  ASSERT_GE(DialogVoice, 0);
  Render(2 * kVoiceFrames);
  g_now += 0.5f;
  UpdateHudMessages();
  EXPECT_EQ(GetDialogTriggerMode(), 0);
  EXPECT_EQ(DialogOwnerTrigger, -1);
}

TEST_F(DialogVoiceTest, TheSkipKeyStopsTheVoiceAndEndsTheLine) {
  for (int line : {12, 31}) {
    SCOPED_TRACE(line);
    Start(line);
    const int32_t voice = DialogVoice;
    ASSERT_TRUE(VoicePlaying(voice));
    ActionKeyEdges[kSkipSlot] = 1;
    UpdateHudMessages();
    ActionKeyEdges[kSkipSlot] = 0;
    EXPECT_FALSE(VoicePlaying(voice)) << "the voice is stopped";
    EXPECT_EQ(GetDialogTriggerMode(), 0);
    EXPECT_EQ(DialogOwnerTrigger, -1);
  }
}

}  // namespace
}  // namespace soundtest
