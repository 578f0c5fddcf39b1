// The projectile sound bank on the loopback output: flight voices taken per
// copy and given back, hit sounds found by the material's step-sound name and
// shared by every copy, the silent cases (no free copy, no files, no group,
// kinds outside the bank, sound off), a reload that reads no file again, and
// the restart of a playing hit sound by a surface hit but not by a person hit.
#include <cstring>
#include <set>
#include <string>

#include "../../tools/DemoPhysics.h"
#include "../../tools/DemoSounds.h"
#include "../sound_system/SoundSystemFixture.h"
#include "game/weapons/ProjectilePool.h"
#include "game/weapons/ProjectileSounds.h"
#include "world/SurfaceMaterials.h"

namespace {

using namespace soundtest;

// Materials: 1 and 2 share CONCRETE's hit sounds; 3 WOOD has files of kind 1
// only; 4 METAL one kind-0 file; 5 GLASS none; 6 is not defined.
constexpr const char* kMaterials =
    "0 UNKNOWN\n"
    "1 CONCRETE\n"
    "2 TILES\n"
    "STEP_SOUND CONCRETE\n"
    "3 WOOD\n"
    "4 METAL\n"
    "5 GLASS\n";
// These must agree with the numbers in the text above. Number 6 has no row there, which makes it
// the undefined material.
constexpr int kConcrete = 1, kTiles = 2, kWood = 3, kMetal = 4, kGlass = 5, kUndefined = 6;

// Gives each test a sound system, a small material table and an empty pool. A test writes its wave
// files first and loads the bank afterwards, because the bank takes what it finds at load time; it
// then fills slots by hand and calls the sound functions directly.
class ProjectileSoundsTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    SurfaceMaterials::Reset();
    // The table must be in place before a bank is loaded, since the hit sound folders are named by
    // the materials' step-sound names.
    SurfaceMaterials::LoadFromText(kMaterials, std::strlen(kMaterials));
    ResetPool();
  }
  void TearDown() override {
    // An assertion can leave a test early while sound is off, so the switch is restored here as
    // well.
    SoundOn = 1;
    ResetPool();
    // The copies hold voice numbers of this test's sound system, so they are emptied before the
    // base class takes it down.
    for (ProjectileSoundCopy& c : ProjectileSounds.copies) c.Clear();
    SurfaceMaterials::Reset();
    SoundSystemTest::TearDown();
  }
  // Overwrites the slots without stopping their flight sounds, so it gives no voice back to the
  // bank.
  static void ResetPool() {
    for (Projectile& p : Projectiles().slots) p = Projectile();
    Projectiles().highWater = 0;
  }
  // A short tone (half a second).
  void Sound(const std::string& name) { Wav(name, 441, kRate / 2); }
  // Writes files numbered from 00 into the folder of kind 0. The leading zero is fixed text, so
  // the names have two digits only for up to ten variants.
  void Flight(int variants) {
    for (int i = 0; i < variants; ++i) Sound("sounds/predmet/zar_9mm/bfly/bfly_0" + std::to_string(i) + ".wav");
  }
  void Hits(const std::string& kindFolder, const std::string& step, int count) {
    for (int i = 0; i < count; ++i)
      Sound("sounds/predmet/" + kindFolder + "/steps/" + step + "/hit_0" + std::to_string(i) + ".wav");
  }
  // Sets up a flying projectile without launching it. The high-water count and the slot's flight
  // voice stay as they were.
  static Projectile& Fly(int slot, uint8_t kind, float x) {
    Projectile& p = Projectiles().slots[slot];
    p.active = 1;
    p.kind = kind;
    p.position[0] = x;
    p.position[1] = 10.0f;
    p.position[2] = 20.0f;
    return p;
  }
  static const ProjectileSoundCopy& Copy(int c) { return ProjectileSounds.copies[c]; }
  // Asks the output buffer itself, because a voice can be marked active before its buffer has
  // started.
  static bool BufferPlays(int32_t voice) { return (GetVoiceStatus(voice) & dsound::kStatusPlaying) != 0; }
};

TEST_F(ProjectileSoundsTest, FlightVoicesAreTakenPerCopyAndGivenBack) {
  Flight(1);
  LoadProjectileSoundBank();
  std::set<int32_t> voices;
  for (int c = 0; c < kSoundBankCopies; ++c) {
    EXPECT_EQ(Copy(c).flightCount[0], 1u) << "copy " << c;
    const SoundVoice* v = GetSoundVoice(Copy(c).flight[0][0]);
    ASSERT_NE(v, nullptr) << "copy " << c;
    EXPECT_TRUE(v->Looping);
    EXPECT_TRUE(v->Is3D);
    EXPECT_FLOAT_EQ(v->MinDistance, 80.0f);
    EXPECT_FLOAT_EQ(v->MaxDistance, 2500.0f);
    EXPECT_EQ(v->CutPending, 1) << "free";
    // One file serves all copies, yet each copy must register its own voice for it; the set would
    // shrink if two shared one.
    voices.insert(Copy(c).flight[0][0]);
  }
  EXPECT_EQ(voices.size(), size_t(kSoundBankCopies)) << "a voice of its own per copy";

  // Eight fly with the one variant; the ninth is silent.
  for (int slot = 0; slot < 9; ++slot) {
    // Each slot gets its own x, so the position check below tells whether a voice follows the
    // right projectile.
    Fly(slot, 0, 100.0f * float(slot));
    StartFlightSound(slot);
  }
  std::set<int32_t> taken;
  for (int slot = 0; slot < 8; ++slot) {
    const Projectile& p = Projectiles().slots[slot];
    ASSERT_NE(p.flightVoice, -1) << "slot " << slot;
    taken.insert(p.flightVoice);
    const SoundVoice& v = *GetSoundVoice(p.flightVoice);
    EXPECT_EQ(v.CutPending, 0) << "taken";
    EXPECT_EQ(v.CutPendingReset, 0) << "a stop by the sound system leaves it taken";
    EXPECT_EQ(v.Active, 1);
    EXPECT_FLOAT_EQ(v.Position[0], p.position[0]);
    EXPECT_TRUE(BufferPlays(p.flightVoice)) << "slot " << slot;
  }
  // Eight shots hold eight different voices and together use up the whole bank, which is why the
  // ninth finds none.
  EXPECT_EQ(taken, voices);
  EXPECT_EQ(Projectiles().slots[8].flightVoice, -1) << "no free copy: silent";

  // The voice follows its projectile.
  Projectile& moving = Projectiles().slots[2];
  moving.position[0] = 555.0f;
  moving.velocity[2] = 600.0f;
  // The voice takes over the slot's position and velocity in this call; changing the projectile
  // alone does not move its sound.
  UpdateFlightSound(2);
  const SoundVoice& follows = *GetSoundVoice(moving.flightVoice);
  EXPECT_FLOAT_EQ(follows.Position[0], 555.0f);
  EXPECT_FLOAT_EQ(follows.Velocity[2], 600.0f);

  // A stopped flight gives its copy back to the next launch.
  const int32_t freed = Projectiles().slots[3].flightVoice;
  StopFlightSound(3);
  EXPECT_EQ(Projectiles().slots[3].flightVoice, -1);
  const SoundVoice& back = *GetSoundVoice(freed);
  EXPECT_EQ(back.CutPending, 1);
  EXPECT_EQ(back.CutPendingReset, 1);
  EXPECT_EQ(back.Active, 0);
  EXPECT_FALSE(BufferPlays(freed));
  StopFlightSound(3);  // again: nothing
  // Slot 8 still holds the projectile that stayed silent. The only free copy is the one slot 3
  // gave back, so it must receive that very voice.
  StartFlightSound(8);
  EXPECT_EQ(Projectiles().slots[8].flightVoice, freed);
}

TEST_F(ProjectileSoundsTest, FlightKindsWithoutSoundsFlySilently) {
  Flight(2);
  LoadProjectileSoundBank();
  // Files 00 and 01 exist and 02 does not, so the count is 2 and the entry at index 2 stays -1.
  EXPECT_EQ(Copy(0).flightCount[0], 2u) << "the list ends at the first missing file";
  EXPECT_EQ(Copy(0).flight[0][2], -1);
  const struct {
    uint8_t kind;
    const char* why;
  } cases[] = {{1, "a kind without files"}, {7, "the last kind, without files"}, {8, "outside the bank"},
               {255, "far outside"}};
  for (const auto& c : cases) {
    Fly(0, c.kind, 0.0f);
    StartFlightSound(0);
    EXPECT_EQ(Projectiles().slots[0].flightVoice, -1) << c.why;
  }
  // Slots outside the pool must be ignored. There is nothing to compare afterwards; the calls only
  // have to return without touching memory outside the array.
  StartFlightSound(-1);
  StartFlightSound(kProjectileSlots);
  UpdateFlightSound(kProjectileSlots);
  StopFlightSound(-1);
}

TEST_F(ProjectileSoundsTest, HitSoundsComeFromTheStepSoundFolders) {
  Hits("zar_9mm", "CONCRETE", 2);
  Hits("zar_9mm", "METAL", 1);
  Hits("zar_rip", "WOOD", 1);
  Hits("zar_hand", "CONCRETE", 4);
  Sound("sounds/predmet/zar_hand/steps/CONCRETE/hit_04.wav");  // a fifth is never read
  Hits("zar_bita", "GLASS", 2);
  // If this folder were read, TILES would show one variant instead of the two it shares with
  // CONCRETE.
  Sound("sounds/predmet/zar_9mm/steps/TILES/hit_00.wav");  // TILES plays CONCRETE's
  LoadProjectileSoundBank();
  // A group carries the number of the material whose name it bears: CONCRETE is its own group 1,
  // and TILES leads to 1 too.
  const int concrete = MaterialHitSoundGroup(kConcrete);
  EXPECT_EQ(concrete, kConcrete);
  EXPECT_EQ(MaterialHitSoundGroup(kTiles), concrete);
  EXPECT_STREQ(MaterialStepSoundName(kTiles), "CONCRETE");
  // The kind selects the folder: here 0 is zar_9mm, 1 zar_rip, 2 zar_hand and 4 zar_bita. The zero
  // counts pair a material with a kind whose folder has no files for it.
  const struct {
    int material, kind;
    uint32_t count;
  } cases[] = {{kConcrete, 0, 2}, {kTiles, 0, 2}, {kMetal, 0, 1}, {kWood, 0, 0}, {kWood, 1, 1},
               {kConcrete, 2, 4}, {kGlass, 4, 2}, {kGlass, 0, 0}, {kConcrete, 5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(MaterialStepSoundName(c.material)) + " kind " + std::to_string(c.kind));
    const int g = MaterialHitSoundGroup(c.material);
    EXPECT_EQ(Copy(0).hitCount[g][c.kind], c.count);
    for (uint32_t j = 0; j < uint32_t(kHitVariants); ++j) {
      const int32_t voice = Copy(0).hit[g][c.kind][j];
      // Variants fill from the front, so the entries from the count onwards must be -1.
      EXPECT_EQ(voice != -1, j < c.count) << "variant " << j;
      for (int copy = 1; copy < kSoundBankCopies; ++copy)
        EXPECT_EQ(Copy(copy).hit[g][c.kind][j], voice) << "every copy names copy 0's voice";
      if (j >= c.count) continue;
      const SoundVoice& v = *GetSoundVoice(voice);
      EXPECT_FALSE(v.Looping);
      EXPECT_FLOAT_EQ(v.MinDistance, 60.0f);
      EXPECT_EQ(v.CutPending, 1) << "free";
    }
  }
  EXPECT_STREQ(GetSoundVoice(Copy(0).hit[concrete][2][3])->Name, "sounds/predmet/zar_hand/steps/CONCRETE/hit_03.wav");

  // A folder written with backslashes names the same files; a short one reads
  // as the bullets' folder.
  const int32_t wood = Copy(0).hit[kWood][1][0];
  // Loads kind 1 of copy 0 again. Getting the same voice shows that both spellings lead to one
  // name and the file is not registered twice.
  LoadHitSounds(0, 1, "sounds\\predmet\\zar_rip\\steps\\");
  EXPECT_EQ(Copy(0).hit[kWood][1][0], wood);
  // Kind 6 has no files of its own; after this call it holds the two CONCRETE sounds of kind 0,
  // with the same voices.
  LoadHitSounds(0, 6, "x");
  EXPECT_EQ(Copy(0).hitCount[concrete][6], 2u);
  EXPECT_EQ(Copy(0).hit[concrete][6][1], Copy(0).hit[concrete][0][1]);
}

TEST_F(ProjectileSoundsTest, HitsWithoutSoundsAreSilent) {
  Hits("zar_9mm", "CONCRETE", 1);
  // Material 0 gets a sound of its own, so a bad material number wrongly read as 0 would be heard
  // and fail the test.
  Hits("zar_9mm", "UNKNOWN", 1);
  LoadProjectileSoundBank();
  // A material whose group leaves the bank (set by hand) reads no group.
  SurfaceMaterials::SetParameterNumber(kGlass, 200);
  EXPECT_EQ(MaterialHitSoundGroup(kGlass), -1);
  const float at[3] = {1, 2, 3};
  Fly(0, 0, 50.0f);
  const struct {
    int material, kind;
    const char* why;
  } cases[] = {{kWood, 0, "a group without files"}, {kGlass, 0, "a group outside the bank"},
               {-1, 0, "no material"},          {GAME_MATERIAL_NUM, 0, "a material outside the table"},
               {kUndefined, 0, "an undefined material"}, {kConcrete, 1, "a kind without files"},
               {kConcrete, 8, "a kind outside the bank"}, {kConcrete, -1, "a negative kind"}};
  for (const auto& c : cases) {
    PlayPersonHitSound(c.kind, c.material, at);
    // A surface hit takes its kind from the projectile, and slot 0 is of kind 0, so only the cases
    // of that kind fit this call.
    if (c.kind == 0) PlayProjectileHitSound(0, c.material);
    // Looks at every voice, since a wrong lookup could start a different sound from the one
    // expected.
    for (int32_t i = 0; i < VoiceCount(); ++i) EXPECT_EQ(GetSoundVoice(i)->Active, 0) << c.why;
  }
  // An invalid slot and a null position are both ignored.
  PlayProjectileHitSound(-1, kConcrete);
  PlayPersonHitSound(0, kConcrete, nullptr);
  for (int32_t i = 0; i < VoiceCount(); ++i) EXPECT_EQ(GetSoundVoice(i)->Active, 0);
}

TEST_F(ProjectileSoundsTest, ASecondLoadReadsNoFileAgain) {
  Flight(2);
  Hits("zar_9mm", "CONCRETE", 2);
  Hits("zar_truba", "WOOD", 3);
  LoadProjectileSoundBank();
  // Kept by value, because the second load writes into the same copies.
  const ProjectileSoundCopy first = Copy(0);
  const int samples = dsound::SoundBuffer::LiveSampleCount();
  LoadProjectileSoundBank();
  EXPECT_EQ(dsound::SoundBuffer::LiveSampleCount(), samples) << "every file found by name";
  EXPECT_EQ(Copy(0).flightCount[0], 2u);
  // Crossing both kinds with both groups also covers the empty pairs, such as WOOD for kind 0,
  // which must stay empty.
  for (int kind : {0, 3})
    for (int g : {kConcrete, kWood}) {
      EXPECT_EQ(Copy(0).hitCount[g][kind], first.hitCount[g][kind]);
      for (int j = 0; j < kHitVariants; ++j) EXPECT_EQ(Copy(0).hit[g][kind][j], first.hit[g][kind][j]);
    }
}

TEST_F(ProjectileSoundsTest, APlayingHitSoundRestartsForASurfaceHitOnly) {
  Hits("zar_9mm", "METAL", 1);
  LoadProjectileSoundBank();
  const int32_t voice = Copy(0).hit[kMetal][0][0];
  ASSERT_NE(voice, -1);
  SoundVoice& v = *GetSoundVoice(voice);
  Fly(0, 0, 100.0f);
  PlayProjectileHitSound(0, kMetal);
  EXPECT_EQ(v.Active, 1);
  EXPECT_EQ(v.CutPending, 0);
  EXPECT_EQ(v.CutPendingReset, 1) << "freed when it ends";
  EXPECT_FLOAT_EQ(v.Position[0], 100.0f);
  ASSERT_TRUE(BufferPlays(voice));
  // Plays a tenth of a second of a half-second tone, so the buffer is past its start but far from
  // its end at the next hit.
  Render(kRate / 10);
  const uint32_t into = v.Buffer->GetCurrentPosition();
  ASSERT_GT(into, 0u);

  // A second surface hit elsewhere starts it again from the beginning there.
  Fly(1, 0, 300.0f);
  PlayProjectileHitSound(1, kMetal);
  // A position before the earlier one proves the restart, as without it the buffer could only have
  // stayed or moved on.
  EXPECT_LT(v.Buffer->GetCurrentPosition(), into);
  EXPECT_FLOAT_EQ(v.Position[0], 300.0f);
  EXPECT_TRUE(BufferPlays(voice));

  // A person hit while it plays is silent.
  const float elsewhere[3] = {900, 0, 0};
  PlayPersonHitSound(0, kMetal, elsewhere);
  // The position of the surface hit is kept, so the refused person hit did not even move the
  // voice.
  EXPECT_FLOAT_EQ(v.Position[0], 300.0f);

  // Once it has ended, the person hit takes it; the sound update starts it.
  StopVoice(voice);
  // Unlike a surface hit, this only marks the voice active and due for a rewind. The buffer stays
  // still until UpdateVoices runs, so the two checks of BufferPlays stand on either side of that
  // call.
  PlayPersonHitSound(0, kMetal, elsewhere);
  EXPECT_EQ(v.Active, 1);
  EXPECT_EQ(v.RewindOnStart, 1);
  EXPECT_EQ(v.CutPending, 0);
  EXPECT_FLOAT_EQ(v.Position[0], 900.0f);
  EXPECT_FALSE(BufferPlays(voice));
  UpdateVoices(false);
  EXPECT_TRUE(BufferPlays(voice));
}

TEST_F(ProjectileSoundsTest, SoundOffDoesNothing) {
  Flight(1);
  Hits("zar_9mm", "CONCRETE", 1);
  LoadProjectileSoundBank();
  const int32_t hit = Copy(0).hit[kConcrete][0][0];
  ASSERT_NE(hit, -1);
  // Switched off only after loading, so the silence below comes from the switch and not from an
  // empty bank.
  SoundOn = 0;
  Fly(0, 0, 10.0f);
  StartFlightSound(0);
  EXPECT_EQ(Projectiles().slots[0].flightVoice, -1);
  PlayProjectileHitSound(0, kConcrete);
  const float at[3] = {0, 0, 0};
  PlayPersonHitSound(0, kConcrete, at);
  for (int32_t i = 0; i < VoiceCount(); ++i) EXPECT_EQ(GetSoundVoice(i)->Active, 0);
  // A load with sound off still empties the old entries: the flight count falls from 1 to 0 and
  // the hit voice becomes -1.
  LoadProjectileSoundBank();
  EXPECT_EQ(Copy(0).flightCount[0], 0u) << "nothing registers";
  EXPECT_EQ(Copy(0).hit[kConcrete][0][0], -1);
  SoundOn = 1;
}

// The demo's content: the flight loop, and hit sounds for every material of
// the demo's table.
TEST_F(ProjectileSoundsTest, DemoContentFillsTheBank) {
  ASSERT_TRUE(demosounds::WriteAll(dir.path()));
  for (const auto& [name, text] : demophysics::Files())
    if (name == "txt/materialnum.txt") {
      // The fixture's own materials must go first, or those the demo does not define would remain
      // and spoil the count of four.
      SurfaceMaterials::Reset();
      SurfaceMaterials::LoadFromText(text.data(), text.size());
    }
  LoadProjectileSoundBank();
  EXPECT_EQ(Copy(0).flightCount[0], 2u);
  int defined = 0;
  for (int m = 0; m < GAME_MATERIAL_NUM; ++m) {
    if (!GameMaterials[m].defined) continue;
    ++defined;
    EXPECT_EQ(Copy(0).hitCount[MaterialHitSoundGroup(m)][0], 2u) << GameMaterialNames[m].name;
  }
  // Guards the loop above, which would pass without checking a single group if the table had
  // failed to load.
  EXPECT_EQ(defined, 4);
  const SoundVoice* flight = GetSoundVoice(Copy(0).flight[0][0]);
  ASSERT_NE(flight, nullptr);
  ASSERT_NE(flight->Buffer, nullptr);
  EXPECT_GT(flight->Buffer->Bytes(), 0u);
}

}  // namespace
