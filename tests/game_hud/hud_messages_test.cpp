// The message line and the voiced dialog line: durations by text length, the
// cut at the line's buffer, the dialog's end by voice, skip key and time, a
// voice without a text, drawing switched off and the menu holding time.
#include "HudFixture.h"

using namespace hudtest;

namespace {

// A message gets a tenth of a second a character and a help text a twentieth, in whole seconds and
// at least 4. So 80 characters of message last 8 seconds, while 99 characters of help last 4
// rather than 4.95.
TEST_F(HudTest, MessageAndHelpDurationsFollowTheTextLength) {
  const struct {
    bool help;
    int length;
    float seconds;
  } cases[] = {{false, 30, 4}, {false, 49, 4}, {false, 50, 5}, {false, 80, 8}, {true, 99, 4}, {true, 100, 5}};
  std::u16string help;
  // Each help entry is numbered by its own length, so ShowLevelHelp(c.length) fetches the text of
  // that length.
  for (const auto& c : cases)
    if (c.help) help += Entry(c.length, Chars(c.length, u'h'));
  Tables(u"", help);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    SceneClock = 100.0;
    if (c.help)
      ShowLevelHelp(c.length);
    else
      ShowHudMessage(Chars(c.length).c_str());
    ASSERT_TRUE(HudMessageLine.active);
    EXPECT_EQ(HudMessageLine.length, c.length);
    EXPECT_FLOAT_EQ(HudMessageLine.duration, c.seconds);
    // The clock stops 0.05 s to either side of the end, which keeps float rounding at the exact
    // boundary out of the result.
    SceneClock = 100.0 + c.seconds - 0.05;
    UpdateHudMessages();
    EXPECT_TRUE(HudMessageLine.active) << "still shown just before its time";
    SceneClock = 100.0 + c.seconds + 0.05;
    UpdateHudMessages();
    EXPECT_FALSE(HudMessageLine.active) << "gone once its time has passed";
  }
  EXPECT_EQ(HudMessageLine.helpEntry, 100);
  ShowLevelHelp(7);  // no such entry: nothing shown
  EXPECT_FALSE(HudMessageLine.active);
  ShowHudMessage(u"");
  EXPECT_FALSE(HudMessageLine.active);
}

// Texts longer than a line's buffer are cut to 1023 characters and the
// terminator, whichever way they come in.
TEST_F(HudTest, LongTextsAreCutAtTheBuffer) {
  std::u16string longText = Chars(3000, u'x');
  // The y is the last character that fits and the z the first that is lost, so a cut one place off
  // in either direction shows up.
  longText[1022] = u'y';
  longText[1023] = u'z';
  Tables(Entry(5, longText), Entry(6, longText));
  // Without sound the dialog gets no voice, and its duration comes from the text alone.
  SoundOn = 0;
  struct Case {
    const char* what;
    std::function<void()> show;
    const char16_t* text;
    const int32_t* length;
  } cases[] = {{"message", [&] { ShowHudMessage(longText.c_str()); }, HudMessageLine.text, &HudMessageLine.length},
               {"help", [] { ShowLevelHelp(6); }, HudMessageLine.text, &HudMessageLine.length},
               {"dialog", [] { StartDialogTrig(5, -1); }, DialogLine.text, &DialogLine.length}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.show();
    EXPECT_EQ(*c.length, 1023);
    EXPECT_EQ(c.text[1022], u'y');
    EXPECT_EQ(c.text[1023], 0);
  }
  EXPECT_EQ(HudMessageLine.helpEntry, 6) << "the field after the text is intact";
  EXPECT_EQ(DialogLine.entry, 5);
  // The dialog's time is counted from the cut length, not the 3000 characters given: 1023 * 0.05 =
  // 51.15 seconds, with no rounding to whole seconds.
  EXPECT_FLOAT_EQ(DialogLine.duration, 1023 * 0.05f);
}

TEST_F(HudTest, DialogWithoutVoiceEndsOnTimeOrSkipKey) {
  Tables(Entry(3, Chars(120)));  // 6 seconds
  SoundOn = 0;
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "skip key" : "time");
    SceneClock = 100.0;
    // Stands for a trigger that holds the dialog; the end of the line has to give it back as -1.
    DialogOwner = 2;
    FireKeyBlocked = false;
    StartDialogTrig(3, -1);
    ASSERT_EQ(GetDialogTriggerMode(), 1);
    EXPECT_EQ(DialogLine.voice, -1);
    EXPECT_EQ(MusicFade.FadeDirection, 1) << "the music fades out";
    SceneClock = 105.9;
    UpdateHudMessages();
    EXPECT_EQ(GetDialogTriggerMode(), 1);
    EXPECT_EQ(DialogOwner, 2);
    // In the skip round the clock stays at 105.9, before the 6 seconds are over, so only the key
    // can end the line.
    if (skip)
      Press(true);
    else
      SceneClock = 106.1;
    UpdateHudMessages();
    // The edge flag is cleared by hand, or it would still be set when the next dialog is updated.
    Press(false);
    EXPECT_EQ(GetDialogTriggerMode(), 0);
    EXPECT_EQ(DialogOwner, -1);
    EXPECT_TRUE(FireKeyBlocked);
    EXPECT_EQ(MusicFade.FadeDirection, 2) << "the music fades back in";
  }
}

TEST_F(HudTest, VoicedDialogEndsWithItsVoiceOrTheSkipKey) {
  Tables(Entry(1, u"Short."));  // 4 seconds of text, a longer voice
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "skip key" : "voice end");
    Voice(1, soundtest::kRate / 4);
    FireKeyBlocked = false;
    SceneClock = 100.0;
    StartDialogTrig(1, -1);
    ASSERT_NE(DialogLine.voice, -1);
    EXPECT_TRUE(IsVoicePlaying(DialogLine.voice));
    SceneClock = 200.0;  // far past the text's time: a voiced line waits for its voice
    Frame();
    EXPECT_EQ(GetDialogTriggerMode(), 1);
    // The skip round renders no sound, so the voice is still playing and the skip itself has to
    // stop it. The other round renders half a second, enough to run out a voice of a quarter
    // second.
    if (skip)
      Press(true);
    else
      soundtest::Render(soundtest::kRate / 2);
    // Kept because ending the line sets DialogLine.voice to -1, and the voice itself is checked
    // afterwards.
    const int32_t voice = DialogLine.voice;
    Frame();
    Press(false);
    EXPECT_EQ(GetDialogTriggerMode(), 0);
    EXPECT_TRUE(FireKeyBlocked);
    EXPECT_FALSE(IsVoicePlaying(voice));
    EXPECT_EQ(DialogLine.voice, -1);
  }
}

// A dialog entry without a text but with a voice is never shown; it ends,
// and frees the dialog owner, when its voice stops.
TEST_F(HudTest, VoiceWithoutTextEndsWhenTheVoiceStops) {
  // The table holds only entry 1, so entry 9 has a voice file but no text.
  Tables(Entry(1, u"Other."));
  Voice(9, soundtest::kRate / 4);
  StartDialogTrig(9, -1);
  EXPECT_EQ(GetDialogTriggerMode(), 0);
  ASSERT_NE(DialogLine.voice, -1);
  DialogOwner = 4;  // taken by the trigger that started it
  Frame();
  EXPECT_EQ(DialogOwner, 4) << "the voice still plays";
  soundtest::Render(soundtest::kRate / 2);
  Frame();
  EXPECT_EQ(DialogOwner, -1);
  EXPECT_EQ(DialogLine.voice, -1);
}

TEST_F(HudTest, SubtitleDrawnOnlyWhenSwitchedOn) {
  OpenDevice();
  Tables(Entry(1, u"Find the guard and stop it."));
  for (const uint8_t on : {1, 0}) {
    SCOPED_TRACE(int(on));
    DrawDialogText = on;
    Voice(1, soundtest::kRate / 4);
    StartDialogTrig(1, -1);
    // Cleared after the set-up, so that Draws() counts this frame alone.
    d3d9::ClearDeviceRecord(null.device);
    Frame();
    EXPECT_EQ(Draws() > 0, on == 1);
    if (on) EXPECT_EQ(DialogLine.lineCount, 1);
    soundtest::Render(soundtest::kRate / 2);
    Frame();
    EXPECT_EQ(GetDialogTriggerMode(), 0) << "the dialog ends as usual";
  }
}

TEST_F(HudTest, NothingIsTimedWhileAMenuIsUp) {
  // With a device and a font ready, the zero draw count below comes from the menu and not from a
  // missing font.
  OpenDevice();
  Tables(Entry(2, Chars(10)));
  SoundOn = 0;
  ShowHudMessage(u"Game saved");
  StartDialogTrig(2, -1);
  MenuState = 1;
  SceneClock = 200.0;
  d3d9::ClearDeviceRecord(null.device);
  UpdateHudMessages();
  EXPECT_EQ(Draws(), 0);
  EXPECT_TRUE(HudMessageLine.active);
  EXPECT_EQ(GetDialogTriggerMode(), 1);
  MenuState = 0;
  // The clock was moved 100 seconds on under the menu, so both lines are long overdue and the
  // first update without the menu ends them.
  UpdateHudMessages();
  EXPECT_FALSE(HudMessageLine.active);
  EXPECT_EQ(GetDialogTriggerMode(), 0);
}

TEST_F(HudTest, DialogPlaysAtASpeakingPersonOrAtTheCamera) {
  Tables(Entry(1, u"Hello."));
  PersonRecord* p = AllocatePersonSlot(0);
  ASSERT_TRUE(p);
  // A count of 1 makes person 0 valid and person 5 out of range.
  PersonCount = 1;
  p->active = p->sceneByte128 = p->sceneByte164 = 1;
  // A speaking person's voice is expected at x 300, from position[0], and at height 170, from
  // Box[4]. The camera is put at the origin, so the two places cannot be confused.
  p->position[0] = 300;
  p->Box[4] = 170;
  CameraState.eye[0] = CameraState.eye[1] = CameraState.eye[2] = 0;
  // A taken owner or an unknown person still starts the line, but without a speaker and at the
  // camera. A known person who is dead stops it from starting at all.
  const struct {
    const char* what;
    int32_t owner, person;
    uint8_t dead;
    bool starts;
    int32_t speaker;
  } cases[] = {{"speaker", -1, 0, 0, true, 0},
               {"owner taken", 3, 0, 0, true, -1},
               {"no such person", -1, 5, 0, true, -1},
               {"speaker cannot speak", -1, 0, 1, false, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetHudMessages();
    // 99 is no speaker in these cases. A line that starts overwrites it with the person or -1, so
    // its survival shows that the call returned without touching the line.
    DialogLine.person = 99;
    Voice(1, soundtest::kRate);
    DialogOwner = c.owner;
    p->dead = c.dead;
    StartDialogTrig(1, c.person);
    EXPECT_EQ(GetDialogTriggerMode(), c.starts ? 1 : 0);
    if (!c.starts) {
      EXPECT_EQ(DialogLine.person, 99) << "nothing happens at all";
      continue;
    }
    EXPECT_EQ(DialogLine.person, c.speaker);
    const SoundVoice* v = GetSoundVoice(DialogLine.voice);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Is3D, c.speaker != -1);
    EXPECT_FLOAT_EQ(v->Position[0], c.speaker != -1 ? 300.0f : 0.0f);
    EXPECT_FLOAT_EQ(v->Position[1], c.speaker != -1 ? 170.0f : 0.0f);
  }
}

TEST_F(HudTest, LevelLoadClearsBothLines) {
  Tables(Entry(1, u"Hello."));
  SoundOn = 0;
  ShowHudMessage(u"Hello");
  StartDialogTrig(1, -1);
  // The clock has not moved and no update has run, so only this call can have cleared the two
  // lines.
  ResetHudMessages();
  EXPECT_FALSE(HudMessageLine.active);
  EXPECT_EQ(GetDialogTriggerMode(), 0);
}

}  // namespace
