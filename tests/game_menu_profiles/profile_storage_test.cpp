// The files of a player's profile: the level result files (20 bytes, kept
// per level path, replaced only by a better rating, never lost to a failed
// write), "curUser.info" and the "GameEnded" marker.
#include "ProfilesFixture.h"

namespace mptest {
namespace {

using Storage = ProfilesTest;

// The arguments are time, rating, required, done and award, in file order. The bytes come from the
// program's own encoder, so the comparisons below rely on the next test, which checks the layout
// byte by byte.
std::string ResultBytes(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  const int32_t v[5] = {a, b, c, d, e};
  return EncodeLevelResult(v);
}

TEST(LevelResultFile, EncodesFiveLittleEndianValuesAndReadsThemBack) {
  const std::string bytes = ResultBytes(75, -1, 0x01020304, 3, 2);
  ASSERT_EQ(bytes.size(), kLevelResultSize);
  // The length is given because the bytes contain zeros, at which a plain string constant would
  // end. 75 is 0x4B and comes first, the low byte leading.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x4B\0\0\0", 4));
  EXPECT_EQ(bytes.substr(4, 4), std::string("\xFF\xFF\xFF\xFF", 4));
  EXPECT_EQ(bytes.substr(8, 4), std::string("\x04\x03\x02\x01", 4));
  int32_t v[5] = {};
  ASSERT_TRUE(ParseLevelResult(bytes.data(), bytes.size(), v));
  EXPECT_EQ(v[0], 75);
  EXPECT_EQ(v[1], -1);
  EXPECT_EQ(v[2], 0x01020304);
  EXPECT_EQ(v[4], 2);
  // One byte short is refused, and so is a null pointer even with the right length.
  EXPECT_FALSE(ParseLevelResult(bytes.data(), 19, v));
  EXPECT_FALSE(ParseLevelResult(nullptr, 20, v));
}

// A leading "levels/" is dropped, either kind of slash becomes "_" and capitals become small, so
// the spellings of one level share one file. Paths with "..", absolute paths and paths with
// nothing left after the folder give an empty name, which means there is no file to use.
TEST(LevelResultFile, IsNamedByTheLevelPathInsideTheLevelsFolder) {
  const struct {
    const char* level;
    const char* file;
  } cases[] = {
      {"levels/demo.txt", "demo.txt"},
      {"demo.txt", "demo.txt"},
      {"levels/episod_1/droom.txt", "episod_1_droom.txt"},
      {"episod_1/droom.txt", "episod_1_droom.txt"},  // as the running level's name holds it
      {"levels/episod_2/droom.txt", "episod_2_droom.txt"},
      {"Levels\\Episod_1\\DRoom.txt", "episod_1_droom.txt"},
      {"levels/../../config.cfg", ""},
      {"../x.txt", ""},
      {"/etc/passwd", ""},
      {"levels/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LevelResultFileName(c.level), c.file) << c.level;
}

TEST_F(Storage, AResultIsReplacedOnlyByABetterRating) {
  menu->SetCurrentPlayer(u"Ann");
  ASSERT_EQ(menu->profileFolder, root + "Ann/");
  // Filled with 5 first, to show that a failed load still sets all five values: -1 for four of
  // them and 0 for the award.
  int32_t t = 5, r = 5, req = 5, done = 5, award = 5;
  EXPECT_FALSE(menu->LoadLevelResult("levels/demo.txt", t, r, req, done, award));
  EXPECT_EQ(t, -1);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(req, -1);
  EXPECT_EQ(done, -1);
  EXPECT_EQ(award, 0);

  const std::string file = root + "Ann/demo.txt";
  menu->SaveLevelResult("levels/demo.txt", 75, 0, 3, 2, 0);  // 0 beats "no result" (-1)
  EXPECT_EQ(testfiles::ReadFile(file), ResultBytes(75, 0, 3, 2, 0));
  menu->SaveLevelResult("demo.txt", 10, 0, 3, 3, 2);  // equal rating, better time: kept
  EXPECT_EQ(testfiles::ReadFile(file), ResultBytes(75, 0, 3, 2, 0));
  // A better rating replaces the whole record, so the time gets worse, from 75 to 90. The best
  // values of different runs are not mixed.
  menu->SaveLevelResult("demo.txt", 90, 50, 3, 3, 1);
  EXPECT_EQ(testfiles::ReadFile(file), ResultBytes(90, 50, 3, 3, 1));
  // Rating 40 is below the stored 50, so the run is dropped although its time and award are
  // better.
  menu->SaveLevelResult("levels/demo.txt", 20, 40, 3, 3, 2);
  EXPECT_EQ(testfiles::ReadFile(file), ResultBytes(90, 50, 3, 3, 1));
  ASSERT_TRUE(menu->LoadLevelResult("levels/demo.txt", t, r, req, done, award));
  EXPECT_EQ(t, 90);
  EXPECT_EQ(r, 50);
  EXPECT_EQ(req, 3);
  EXPECT_EQ(done, 3);
  EXPECT_EQ(award, 1);
  // New results are first written under this name; a finished save must not leave it behind.
  EXPECT_FALSE(Exists(file + ".tmp"));
}

// Both levels have the file name "droom.txt"; the folder in the result's name keeps the second
// save from being weighed against the first. A rating of 30 would otherwise lose to 70 and not be
// stored.
TEST_F(Storage, LevelsOfTheSameFileNameInTwoFoldersKeepTwoResults) {
  menu->SetCurrentPlayer(u"Ann");
  menu->SaveLevelResult("levels/episod_1/droom.txt", 60, 70, 4, 4, 2);
  menu->SaveLevelResult("episod_2/droom.txt", 80, 30, 5, 2, 0);
  EXPECT_EQ(testfiles::ReadFile(root + "Ann/episod_1_droom.txt"), ResultBytes(60, 70, 4, 4, 2));
  EXPECT_EQ(testfiles::ReadFile(root + "Ann/episod_2_droom.txt"), ResultBytes(80, 30, 5, 2, 0));
  EXPECT_FALSE(Exists(root + "Ann/droom.txt"));
  int32_t t, r, req, done, award;
  ASSERT_TRUE(menu->LoadLevelResult("levels/episod_2/droom.txt", t, r, req, done, award));
  EXPECT_EQ(r, 30);
}

TEST_F(Storage, AShortResultFileCountsAsNoResult) {
  menu->SetCurrentPlayer(u"Ann");
  // One byte is cut from a valid record. The rating in it would be readable, but a partial record
  // is not used at all.
  ASSERT_TRUE(testfiles::WriteFile(root + "Ann/demo.txt", ResultBytes(75, 60, 3, 3, 0).substr(0, 19)));
  int32_t t, r, req, done, award;
  EXPECT_FALSE(menu->LoadLevelResult("levels/demo.txt", t, r, req, done, award));
  EXPECT_EQ(r, -1);
  EXPECT_TRUE(LoggedAbout(root + "Ann/demo.txt"));
  // The next completed run replaces it.
  menu->SaveLevelResult("levels/demo.txt", 75, 0, 3, 3, 0);
  EXPECT_EQ(testfiles::ReadFile(root + "Ann/demo.txt"), ResultBytes(75, 0, 3, 3, 0));
}

TEST_F(Storage, AFailedWriteKeepsTheStoredResult) {
  menu->SetCurrentPlayer(u"Ann");
  menu->SaveLevelResult("levels/demo.txt", 75, 20, 3, 3, 0);
  // The temporary file cannot be made where a folder of its name stands.
  MakeProfileFolder("Ann/demo.txt.tmp");
  LogRows().clear();
  // Rating 90 beats the stored 20, so a write is really attempted and it is the failure, not the
  // rating rule, that keeps the old bytes.
  menu->SaveLevelResult("levels/demo.txt", 60, 90, 3, 3, 2);
  EXPECT_EQ(testfiles::ReadFile(root + "Ann/demo.txt"), ResultBytes(75, 20, 3, 3, 0));
  EXPECT_TRUE(LoggedAbout(root + "Ann/demo.txt"));
}

TEST_F(Storage, WithoutACurrentPlayerNoResultIsWritten) {
  // The fixture leaves the profile folder of the menu empty. A result saved now has no owner, so
  // it is dropped with a log row naming the level.
  menu->SaveLevelResult("levels/demo.txt", 75, 20, 3, 3, 0);
  EXPECT_TRUE(TreeOf(root).empty());
  EXPECT_TRUE(LoggedAbout("levels/demo.txt"));
}

TEST_F(Storage, CurrentPlayerFileHoldsTheNameUnchanged) {
  // The percent signs would be replaced or misread if the name were used as a format string; it
  // must reach the file byte for byte.
  menu->SetCurrentPlayer(u"50%d%s");
  EXPECT_EQ(testfiles::ReadFile(root + "curUser.info"), "50%d%s");
  menu->SetCurrentPlayer(u"Ann");
  EXPECT_EQ(testfiles::ReadFile(root + "curUser.info"), "Ann");
}

TEST_F(Storage, AnUnwritableCurrentPlayerFileIsReportedAndNothingElseIsLost) {
  menu->SetCurrentPlayer(u"Ann");
  // Blocks the temporary file of "curUser.info" in the same way as for the results.
  MakeProfileFolder("curUser.info.tmp");
  LogRows().clear();
  menu->SetCurrentPlayer(u"Bob");
  EXPECT_EQ(menu->playerName, "Bob");
  // The change of player holds for this run, but the file still names Ann, who would be chosen at
  // the next start.
  EXPECT_EQ(testfiles::ReadFile(root + "curUser.info"), "Ann");
  EXPECT_TRUE(LoggedAbout(root + "curUser.info"));
  EXPECT_TRUE(Exists(root + "Bob"));
}

TEST_F(Storage, GameEndedFollowsTheMarkerOfTheSelectedPlayer) {
  menu->SetCurrentPlayer(u"Ann");
  EXPECT_EQ(GameEnded.load(), 0);
  GameEnded = 1;
  // This call writes the marker into Ann's folder; setting GameEnded alone touches no file.
  menu->SaveCurrentPlayer();
  EXPECT_TRUE(Exists(root + "Ann/GameEnded"));
  menu->SetCurrentPlayer(u"Bob");
  EXPECT_EQ(GameEnded.load(), 0);
  // GameEnded was still 1 from Ann when Bob was chosen. It must be read anew from Bob's folder and
  // not be carried over into a marker of his.
  EXPECT_FALSE(Exists(root + "Bob/GameEnded"));
  menu->SetCurrentPlayer(u"Ann");
  EXPECT_EQ(GameEnded.load(), 1);
  // The marker deleted by hand: Ann has not finished at the next selection.
  fs::remove(root + "Ann/GameEnded");
  // Leaving Ann while GameEnded is still 1 must not write her marker back, or the last check would
  // see 1.
  menu->SetCurrentPlayer(u"Bob");
  menu->SetCurrentPlayer(u"Ann");
  EXPECT_EQ(GameEnded.load(), 0);
}

TEST(CurrentPlayerFile, TakesTheFirstLineWithoutItsLineEnd) {
  const struct {
    // A std::string and not a char pointer, so that the case with a zero byte inside keeps its
    // full length of 3.
    std::string bytes;
    bool valid;
    std::u16string name;
  } cases[] = {
      {"Ann", true, u"Ann"},
      {"Ann\r\n", true, u"Ann"},
      {"Ann\nBob", true, u"Ann"},
      {std::string("\xC8\xE2\xE0\xED"), true, u"\u0418\u0432\u0430\u043D"},  // the narrow form of a Cyrillic name
      {"", false, u""},
      {"\n", false, u""},
      {"..", false, u".."},
      {"../../etc", false, u"../../etc"},
      {"a/b", false, u"a/b"},
      {"Elevenchars", false, u"Elevenchars"},
      {std::string("A\0B", 3), false, std::u16string(u"A\0B", 3)},
  };
  for (const auto& c : cases) {
    std::u16string name;
    EXPECT_EQ(ParseCurrentPlayerFile(c.bytes, name), c.valid) << c.bytes;
    // The name is compared for valid input alone; what the function leaves in it after a refusal
    // is not fixed by this test.
    if (c.valid) EXPECT_EQ(name, c.name) << c.bytes;
  }
}

}  // namespace
}  // namespace mptest
