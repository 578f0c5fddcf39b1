// Person sound sets on the loopback output: the weapon sounds of a sound
// set, and PlayPersonSound's stop of the list's last voice, its skip while
// that voice plays, its placement and the list-numbered form.
#include <string>

#include "../sound_system/SoundSystemFixture.h"
#include "persons/PersonControl.h"
#include "persons/PersonSounds.h"
#include "persons/PersonTable.h"

namespace {

// Loads and plays person sounds on a loopback output and reads back the results: list counts,
// voice numbers, the person's speech fields, and a voice's position and status. Tones written into
// the game folder are loaded as a numbered weapon set or registered one by one into a voice list,
// then played through both forms of PlayPersonSound. The person table is released before the base
// teardown, so no allocated person reaches the next test.
class PersonSoundSetsTest : public soundtest::SoundSystemTest {
 protected:
  void TearDown() override {
    ReleasePersonTable();
    SoundSystemTest::TearDown();
  }
  // A half-second tone in the game folder.
  void Sound(const std::string& name) { Wav(name, 441, soundtest::kRate / 2); }
  static bool Playing(int32_t voice) { return (GetVoiceStatus(voice) & dsound::kStatusPlaying) != 0; }
};

TEST_F(PersonSoundSetsTest, WeaponSoundsOfASoundSet) {
  const std::string folder = "sounds/persons/weapon/0007/";
  // fire_02 is left out although fire_03 exists, so the fire list must stop at two entries: 00 and
  // 01 load, 02 is missing, 03 is not reached.
  for (const char* name : {"fire_00", "fire_01", "fire_03", "afire_00", "reld1_00", "stop2_00", "fire_loop_00"})
    Sound(folder + name + ".wav");
  PersonRecord p;
  p.WeaponVoices[kWeaponDost1] = 55;  // an earlier set's voice
  LoadPersonWeaponSounds(p, 7);
  EXPECT_EQ(p.WeaponFire.Count, 2) << "the list ends at the first missing entry";
  EXPECT_GE(p.WeaponFire.Voices[1], 0);
  EXPECT_EQ(p.WeaponFire.Voices[2], -1);
  EXPECT_EQ(p.WeaponFire.Voices[3], -1);
  EXPECT_EQ(p.WeaponAltFire.Count, 1);
  const struct {
    PersonWeaponVoiceIndex voice;
    bool loaded;
  } singles[] = {{kWeaponReload1, true}, {kWeaponReload2, false}, {kWeaponStop1, false},
                 {kWeaponStop2, true},   {kWeaponDost1, false},   {kWeaponFireLoop, true},
                 {kWeaponAltFireEnd, false}};
  // The single sounds do not depend on one another: stop2 loads without a stop1. The 55 put into
  // kWeaponDost1 must turn negative, since the set has no file for it.
  for (const auto& c : singles) {
    SCOPED_TRACE(c.voice);
    EXPECT_EQ(p.WeaponVoices[c.voice] >= 0, c.loaded);
  }
  const SoundVoice* fire = GetSoundVoice(p.WeaponFire.Voices[0]);
  ASSERT_NE(fire, nullptr);
  EXPECT_STREQ(fire->Name, "sounds/persons/weapon/0007/fire_00.wav");
  EXPECT_TRUE(fire->Is3D);
  EXPECT_FLOAT_EQ(fire->MinDistance, 2500.0f);
  EXPECT_FLOAT_EQ(fire->MaxDistance, 7000.0f);

  // A set without files empties every list; with sound off nothing changes.
  LoadPersonWeaponSounds(p, 8);
  EXPECT_EQ(p.WeaponFire.Count, 0);
  EXPECT_EQ(p.WeaponFire.Voices[0], -1);
  EXPECT_EQ(p.WeaponVoices[kWeaponReload1], -1);
  SoundOn = 0;
  // Set 7 has files, so a count that stays 0 shows that the call loaded nothing.
  LoadPersonWeaponSounds(p, 7);
  SoundOn = 1;
  EXPECT_EQ(p.WeaponFire.Count, 0);
}

TEST_F(PersonSoundSetsTest, APlayingVoiceIsSkippedOrStoppedForTheNext) {
  Sound("a.wav");
  Sound("b.wav");
  const D3DXVECTOR3 at(0, 0, 0);
  VoiceList list;
  // Both voices are registered at the origin, so the 300 and 150 read later can only come from the
  // placement done by the play call.
  list.Voices[0] = RegisterSound("a.wav", 1000, 5000, 0, 1, &at, 0, 1, 1, 0, 0);
  list.Voices[1] = RegisterSound("b.wav", 1000, 5000, 0, 1, &at, 0, 1, 1, 0, 0);
  ASSERT_GE(list.Voices[0], 0);
  ASSERT_GE(list.Voices[1], 0);
  list.Count = 2;
  PersonRecord p;
  p.position[0] = 300.0f;
  p.VisibilityBox[4] = 150.0f;
  PlayPersonSound(list, p, true, true);
  const int32_t first = list.CurrentVoice;
  ASSERT_GE(first, 0);
  EXPECT_TRUE(Playing(first));
  EXPECT_EQ(p.PersonVoice, first);
  EXPECT_EQ(p.SpeechActive, 1);
  EXPECT_EQ(p.SpeechVoice, first);
  const SoundVoice* v = GetSoundVoice(first);
  EXPECT_FLOAT_EQ(v->Position[0], 300.0f);
  EXPECT_FLOAT_EQ(v->Position[1], 150.0f) << "at the top of the person";

  // Busy: the list's voice still plays, nothing changes.
  const uint8_t last = list.LastIndex;
  PlayPersonSound(list, p, true, false);
  EXPECT_EQ(list.CurrentVoice, first);
  EXPECT_EQ(list.LastIndex, last);

  // Not skipping: the other entry starts, the first is marked to stop.
  PlayPersonSound(list, p, false, false);
  // The choice is random but does not repeat the last entry, so with two entries the next voice is
  // certain to be the other one.
  const int32_t second = list.CurrentVoice;
  EXPECT_NE(second, first);
  EXPECT_TRUE(Playing(second));
  EXPECT_EQ(GetSoundVoice(first)->CutPending, 1);
  EXPECT_EQ(GetSoundVoice(second)->CutPending, 0);
}

TEST_F(PersonSoundSetsTest, ListNumberedPlayAddressesThePersonsLists) {
  Sound("alarm.wav");
  PersonRecord* p = AllocatePersonSlot(0);
  PersonCount = 1;
  const D3DXVECTOR3 at(0, 0, 0);
  VoiceList& alarm = p->VoiceLists[kVoiceAlarm];
  // A single entry makes the random choice predictable.
  alarm.Voices[0] = RegisterSound("alarm.wav", 1000, 5000, 0, 1, &at, 0, 1, 1, 0, 0);
  alarm.Count = 1;
  // These are the numbers just outside the list range at either end; the person is valid, so the
  // list number alone must stop the call.
  for (int32_t list : {-1, int32_t(kVoiceListCount)}) {
    PlayPersonSound(list, 0, 0, 1);
    EXPECT_EQ(p->PersonVoice, -1) << list;
  }
  PlayPersonSound(kVoiceAlarm, 1, 0, 1);  // no such person
  EXPECT_EQ(p->PersonVoice, -1);
  PlayPersonSound(kVoiceAlarm, 0, 1, 1);
  EXPECT_EQ(p->PersonVoice, alarm.Voices[0]);
  EXPECT_EQ(p->SpeechVoice, alarm.Voices[0]);
  EXPECT_TRUE(Playing(alarm.Voices[0]));
}

}  // namespace
