// Person sound sets: voice file names inside the path bound, and the random
// choice that never repeats an entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "persons/PersonSounds.h"

namespace {

TEST(PersonSounds, VoiceFileNamesStayInsideThePath) {
  EXPECT_EQ(PersonVoiceFileName("sounds\\persons\\guard\\voice.txt", "attack_%2.2d.wav", 3),
            "sounds/persons/guard/attack_03.wav");
  EXPECT_EQ(PersonVoiceFileName("voice.txt", "pain_%2.2d.wav", 1), "pain_01.wav");
  EXPECT_EQ(PersonVoiceFileName("sounds/persons/guard", "pain_%2.2d.wav", 1), "") << "no dot";
  EXPECT_EQ(PersonVoiceFileName(nullptr, "pain_%2.2d.wav", 1), "");
  // A folder that leaves no room for the file name: nothing, not an overflow.
  char folder[256];
  std::memset(folder, 'a', sizeof folder);
  folder[240] = '/';
  folder[250] = '.';
  folder[255] = 0;
  EXPECT_EQ(PersonVoiceFileName(folder, "spot_player_%2.2d.wav", 0), "");
  std::memset(folder, 'b', sizeof folder);  // no terminator within 256 bytes
  EXPECT_EQ(PersonVoiceFileName(folder, "x_%2.2d.wav", 0), "");
}

TEST(PersonSounds, ARandomEntryNeverTwiceInARow) {
  PersonRecord p;
  VoiceList two;
  two.Voices[0] = -5;  // not a voice: nothing plays, the choice still counts
  two.Voices[1] = -6;
  two.Count = 2;
  int last = -1;
  for (int i = 0; i < 20; ++i) {
    PlayPersonSound(two, p, false, false);
    EXPECT_NE(int(two.LastIndex), last);
    last = two.LastIndex;
  }
  VoiceList one;
  one.Count = 1;
  for (int i = 0; i < 3; ++i) {
    PlayPersonSound(one, p, false, false);
    EXPECT_EQ(one.LastIndex, 0);
  }
  p.Dying = 1;
  one.LastIndex = 9;
  PlayPersonSound(one, p, false, true);
  EXPECT_EQ(one.LastIndex, 9) << "a dying person plays nothing";
  EXPECT_EQ(p.SpeechActive, 0);
}

}  // namespace
