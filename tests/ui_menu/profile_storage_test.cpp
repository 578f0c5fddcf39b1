// Player profiles on disk: names that would leave the profile folder, the
// current player's file, the profile scan and deletion, and the level
// result files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "game/PlayerProfiles.h"

namespace fs = std::filesystem;

namespace {

// A user folder with its "Profile/" root and a file beside the root that a
// name leading out of the root would reach.
class ProfileRootFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root ends in a slash because paths are made by appending the name directly to it.
    root = dir.path() + "/Profile/";
    fs::create_directories(root);
    ASSERT_TRUE(testfiles::WriteFile(dir.path() + "/config.cfg", "settings"));
  }
  // The deletion test asks this after trying names that lead out of the root.
  bool ConfigSurvives() const { return fs::exists(dir.path() + "/config.cfg"); }

  testfiles::TempDir dir;
  std::string root;
};

// Builds the expected content of a result file, four bytes per value with the lowest first: 75
// becomes 4B 00 00 00. The cast to unsigned keeps the shift well defined for negative values.
std::string Bytes(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values)
    for (int b = 0; b < 4; ++b) out += static_cast<char>(static_cast<uint32_t>(v) >> (8 * b));
  return out;
}

}  // namespace

TEST(ProfileNames, NamesThatWouldLeaveTheProfileFolderAreRefused) {
  struct Case {
    const char* name;
    bool valid;
  } const cases[] = {
      {"anna", true},       {"Player 2", true},  {"a.b", true},     {"", false},
      {".", false},         {"..", false},       {"../..", false},  {"a/b", false},
      {"/etc", false},      {"a\\b", false},     {"c:x", false},    {"anna\n", false},
      {"anna\r", false},    {"an\tna", false},   {"x\x7f", false},  {"0123456789012345678901234567890123456789"
                                                                     "012345678901234567890123456789", false},
  };
  // The brackets make an empty name or a line end visible in a failure message. The cases allow
  // dots and spaces inside a name but refuse separators, drive colons, control characters and a
  // name of 70 characters.
  for (const Case& c : cases) EXPECT_EQ(IsValidProfileName(c.name), c.valid) << "[" << c.name << "]";
  EXPECT_EQ(ProfileFolderIn("/u/Profile/", "anna"), "/u/Profile/anna/");
  // A refused name or an empty root gives an empty path, so a caller has to test for that before
  // appending anything to it.
  EXPECT_EQ(ProfileFolderIn("/u/Profile/", ".."), "");
  EXPECT_EQ(ProfileFolderIn("", "anna"), "");
}

TEST_F(ProfileRootFixture, CurrentPlayerFileRoundTripsAndDropsLineEnds) {
  // The percent sign would be altered if the name were ever used as a format string.
  ASSERT_TRUE(WriteCurrentPlayerFile(root, "50%"));
  EXPECT_EQ(testfiles::ReadFile(root + "curUser.info"), "50%");  // written unchanged, no line end
  EXPECT_EQ(ReadCurrentPlayerFile(root), "50%");
  struct Case {
    const char* text;
    const char* name;
  } const cases[] = {
      {"anna\r\n", "anna"}, {"anna\nberta", "anna"}, {"..", ""},      {"../../x", ""},
      {"/etc\n", ""},       {"\n", ""},              {"a/b\n", ""},  {"", ""},
  };
  for (const Case& c : cases) {
    // The file is written directly, past the checks of WriteCurrentPlayerFile, because the reader
    // must refuse bad names by itself. The first line is cut out before the check, so
    // "anna\nberta" gives anna and "/etc\n" is still refused.
    ASSERT_TRUE(testfiles::WriteFile(root + "curUser.info", c.text));
    EXPECT_EQ(ReadCurrentPlayerFile(root), c.name) << "[" << c.text << "]";
  }
  EXPECT_FALSE(WriteCurrentPlayerFile(root, "../x"));
  fs::remove(root + "curUser.info");
  EXPECT_EQ(ReadCurrentPlayerFile(root), "");
}

TEST_F(ProfileRootFixture, ScanListsPlainWritableFoldersSortedByCodeUnits) {
  for (const char* name : {"Beta", "alpha", "Zeta", "ro"}) fs::create_directories(root + name);
  ASSERT_TRUE(testfiles::WriteFile(root + "curUser.info", "Beta"));
  ASSERT_TRUE(testfiles::WriteFile(root + "loose", "a file is no player"));
  // The link leads to a real folder, so listing it would show that links are followed.
  fs::create_directory_symlink(dir.path(), root + "link");
  chmod((root + "ro").c_str(), 0555);
  const std::set<std::u16string> names = ScanProfileFolders(root);
  // Write permission is given back before the first expectation, so the folder can be removed
  // however the test ends.
  chmod((root + "ro").c_str(), 0755);
  const bool rootIgnoresPermissions = geteuid() == 0;
  std::set<std::u16string> expected = {u"Beta", u"Zeta", u"alpha"};
  // Permissions do not stop the superuser, for whom the folder is writable and therefore listed.
  if (rootIgnoresPermissions) expected.insert(u"ro");
  EXPECT_EQ(names, expected);
  EXPECT_EQ(*names.begin(), u"Beta");
  // A missing root lists nothing (and nothing of the current directory).
  EXPECT_TRUE(ScanProfileFolders(dir.path() + "/none/").empty());
  EXPECT_TRUE(ScanProfileFolders("").empty());
}

TEST_F(ProfileRootFixture, DeleteRemovesOnlyThePlayersOwnFolder) {
  // Nested folders with a file at the bottom make sure that the deletion goes all the way down.
  fs::create_directories(root + "anna/save001/deep");
  ASSERT_TRUE(testfiles::WriteFile(root + "anna/save001/deep/last.sav", "x"));
  fs::create_directories(root + "berta");
  fs::create_directory_symlink(dir.path(), root + "link");
  // "../Profile" and "anna/.." lead back to the root itself. "link" is a well-formed name, but
  // following it would reach the folder that holds the root and the config file.
  for (const char* name : {"..", ".", "", "/", "../Profile", "anna/..", "link", "missing"})
    EXPECT_FALSE(DeleteProfileFolder(root, name)) << "[" << name << "]";
  EXPECT_TRUE(ConfigSurvives());
  EXPECT_TRUE(fs::exists(root + "berta"));
  EXPECT_TRUE(fs::exists(dir.path()));
  EXPECT_TRUE(DeleteProfileFolder(root, "anna"));
  EXPECT_FALSE(fs::exists(root + "anna"));
  EXPECT_TRUE(fs::exists(root + "berta"));
  EXPECT_TRUE(ConfigSurvives());
}

TEST(LevelResults, FileNamesKeepTheLevelsFolderPath) {
  struct Case {
    const char* level;
    const char* file;
  } const cases[] = {
      {"levels/demo.txt", "demo.txt"},
      {"levels/episod_1/droom.txt", "episod_1%2Fdroom.txt"},
      {"levels/episod_2/droom.txt", "episod_2%2Fdroom.txt"},
      {"levels\\a\\b.txt", "a%2Fb.txt"},
      {"levels/100%.txt", "100%25.txt"},
      {"levels/../../config.cfg", ""},
      {"/etc/passwd", ""},
      {"", ""},
      {"levels/a\nb", ""},
  };
  // The leading "levels/" is dropped and both kinds of slash become %2F, so droom.txt in two
  // folders gives two files. A percent sign becomes %25, which keeps a name containing "%2F" apart
  // from a real separator. Paths that are absolute, climb upwards or hold a line end give an empty
  // name.
  for (const Case& c : cases) EXPECT_EQ(LevelResultFileName(c.level), c.file) << c.level;
}

TEST_F(ProfileRootFixture, LevelResultsRoundTripAndOnlyABetterRatingIsKept) {
  const std::string player = root + "anna/";
  fs::create_directories(player);
  LevelResult read;
  EXPECT_FALSE(LoadLevelResult(player, "levels/demo.txt", read));
  // A failed load leaves -1 as the rating, which lies below every real rating, so a first result
  // of 0 can still be saved.
  EXPECT_EQ(read.rating, -1);
  EXPECT_EQ(read.award, 0);

  // A first result with rating 0 beats the missing one (-1); a second 0 does not.
  EXPECT_TRUE(SaveLevelResult(player, "levels/demo.txt", LevelResult{75, 0, 3, 3, 0}));
  // Fixes the file format: five values of four bytes in the order of the struct, 20 bytes with no
  // header.
  EXPECT_EQ(testfiles::ReadFile(player + "demo.txt"), Bytes({75, 0, 3, 3, 0}));
  // Only the rating decides. The shorter time and the higher award do not help a result whose
  // rating is equal.
  EXPECT_FALSE(SaveLevelResult(player, "levels/demo.txt", LevelResult{10, 0, 3, 3, 2}));
  EXPECT_TRUE(SaveLevelResult(player, "levels/demo.txt", LevelResult{61, 100, 3, 3, 2}));
  ASSERT_TRUE(LoadLevelResult(player, "levels/demo.txt", read));
  EXPECT_EQ(read.time, 61);
  EXPECT_EQ(read.rating, 100);
  EXPECT_EQ(read.award, 2);

  // Levels of the same file name in other folders keep their own results.
  EXPECT_TRUE(SaveLevelResult(player, "levels/episod_2/demo.txt", LevelResult{5, 10, 1, 1, 0}));
  ASSERT_TRUE(LoadLevelResult(player, "levels/demo.txt", read));
  EXPECT_EQ(read.rating, 100);
  ASSERT_TRUE(LoadLevelResult(player, "levels/episod_2/demo.txt", read));
  EXPECT_EQ(read.rating, 10);
}

TEST_F(ProfileRootFixture, DamagedResultFilesCountAsNotPassed) {
  const std::string player = root + "anna/";
  fs::create_directories(player);
  // The sizes are 0, 5 and 21 bytes. The last is a complete result with one byte too many, so the
  // length has to be exactly 20.
  for (const std::string& bytes : {std::string(), std::string("short"), Bytes({1, 2, 3, 4, 5}) + "x"}) {
    ASSERT_TRUE(testfiles::WriteFile(player + "demo.txt", bytes));
    LevelResult read;
    EXPECT_FALSE(LoadLevelResult(player, "levels/demo.txt", read)) << bytes.size() << " bytes";
    EXPECT_EQ(read.rating, -1);
    EXPECT_EQ(read.time, -1);
  }
  // A damaged file is replaced by the next result.
  EXPECT_TRUE(SaveLevelResult(player, "levels/demo.txt", LevelResult{1, 1, 1, 1, 0}));
  LevelResult read;
  EXPECT_TRUE(LoadLevelResult(player, "levels/demo.txt", read));
}

TEST_F(ProfileRootFixture, AReadOnlyPlayerFolderKeepsTheOldResult) {
  // Without this the write below would succeed for the superuser and the test would fail for no
  // fault of the code.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
  const std::string player = root + "anna/";
  fs::create_directories(player);
  ASSERT_TRUE(SaveLevelResult(player, "levels/demo.txt", LevelResult{9, 50, 2, 2, 0}));
  chmod(player.c_str(), 0555);
  // 90 beats the stored 50, so the folder's permissions are the one reason for the refusal.
  EXPECT_FALSE(SaveLevelResult(player, "levels/demo.txt", LevelResult{8, 90, 2, 2, 1}));
  chmod(player.c_str(), 0755);
  LevelResult read;
  ASSERT_TRUE(LoadLevelResult(player, "levels/demo.txt", read));
  // The failed save must leave the old file whole, neither emptied nor half written.
  EXPECT_EQ(read.rating, 50);
}
