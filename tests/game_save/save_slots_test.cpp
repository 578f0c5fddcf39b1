#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SaveFixture.h"
#include "TestFiles.h"
#include "base/log/LogMgr.h"
#include "scripts/interface/SIElementPanel.h"
#include "app/ServiceBindings.h"
#include "base/log/StartupLog.h"
#include "game/save/RleFile.h"
#include "game/save/SaveBytes.h"
#include "game/save/SlotHeader.h"
#include "entity/save/SubsystemFiles.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class SaveSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savetest::ClearSlots();
    savetest::MakeLevel();
  }
  void TearDown() override {
    SavedGameLoading = 0;
    CurrentLevelName[0] = 0;
    savetest::ClearSlots();
  }
  bool LoadSlot(int slot) { return savetest::QuickLoad(slot); }
  std::string DumpOf(int slot) { return SaveSlotFolder(slot) + "l02/l2_00.sav"; }
};

TEST_F(SaveSlotsTest, SlotFoldersAndNames) {
  EXPECT_EQ(SaveSlotFolder(7), ProfileFolder() + "save007/");
  EXPECT_EQ(SaveSlotHeaderPath(999), ProfileFolder() + "save999/last.sav");
  EXPECT_EQ(SaveSlotFolder(-1), "");
  EXPECT_EQ(SaveSlotFolder(1000), "");
  EXPECT_EQ(LevelDumpPath("s/", "l02/l2_00.txt"), "s/l02/l2_00.sav");
  EXPECT_EQ(LevelDumpPath("s/", "levels/l02/l2_00.txt"), "s/l02/l2_00.sav");
  EXPECT_EQ(LevelDumpPath("s/", "../x.txt"), "");
  EXPECT_EQ(LevelDumpPath("s/", "/etc/x.txt"), "");
  EXPECT_EQ(SubsystemFilePath("a.sav/b/l.sav", ".emsav"), "a.sav/b/l.emsav");
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "x\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(SetProfileName(bad));
  }
  EXPECT_EQ(ProfileFolder().find(".."), std::string::npos);
}

TEST_F(SaveSlotsTest, SaveAndLoadGiveBackTheLevel) {
  ASSERT_TRUE(SaveNewGame(3, kWorkingSlot));
  EXPECT_TRUE(SaveSlotHasHeader(3));
  EXPECT_EQ(ReadAll(SaveSlotHeaderPath(3)).size(), kSlotHeaderSize);
  ASSERT_TRUE(fs::exists(DumpOf(3)));
  savetest::Disturb();
  ASSERT_TRUE(LoadSlot(3));
  savetest::ExpectLevel();
}

// The start-up log of a save: the per-subsystem files, then the packing of
// the dump, each step framed by its rows.
TEST_F(SaveSlotsTest, SaveLogsItsStepsInOrder) {
  const std::vector<uint8_t> before = ReadAll(StartupLogPath());
  ASSERT_TRUE(SaveNewGame(3, kWorkingSlot));
  const std::vector<uint8_t> after = ReadAll(StartupLogPath());
  ASSERT_GE(after.size(), before.size());
  const std::string rows(after.begin() + long(before.size()), after.end());
  size_t at = 0;
  for (const char* row : {"SaveGame Start", "SaveSerializedEntities Start", "SaveSerializedEntities Ok",
                          "RleFilePack Start", "RleFilePack Ok", "SaveGame Ok"}) {
    SCOPED_TRACE(row);
    const size_t found = rows.find(std::string(row) + "\n", at);
    ASSERT_NE(found, std::string::npos) << rows;
    at = found + 1;
  }
}

// Saving into a slot keeps the other levels' dumps that the working slot holds.
TEST_F(SaveSlotsTest, SaveKeepsOtherLevelDumpsOfTheWorkingSlot) {
  fs::create_directories(SaveSlotFolder(kWorkingSlot) + "l01");
  WriteAll(SaveSlotFolder(kWorkingSlot) + "l01/l1.sav", {1, 2, 3});
  ASSERT_TRUE(SaveNewGame(4, kWorkingSlot));
  EXPECT_EQ(ReadAll(SaveSlotFolder(4) + "l01/l1.sav"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(fs::exists(DumpOf(4)));
}

TEST_F(SaveSlotsTest, NoLevelNoSaveAndThePreviousSaveStays) {
  ASSERT_TRUE(SaveNewGame(2, kWorkingSlot));
  const auto before = ReadAll(SaveSlotHeaderPath(2));
  CurrentLevelName[0] = 0;
  EXPECT_FALSE(SaveNewGame(2, kWorkingSlot));
  EXPECT_EQ(ReadAll(SaveSlotHeaderPath(2)), before);
}

TEST_F(SaveSlotsTest, HeaderLoadRefusesBadLevelPaths) {
  struct Case {
    const char* name;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"leaves the levels folder", "../../etc/passwd"},
      {"absolute", "/etc/passwd"},
      {"empty", ""},
      {"names no level file", "nowhere/none.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlotHeader h;
    std::snprintf(h.levelPath, sizeof h.levelPath, "%s", c.path.c_str());
    fs::create_directories(SaveSlotFolder(6));
    WriteAll(SaveSlotHeaderPath(6), WriteSlotHeader(h));
    LevelStartPending = 0;
    EXPECT_FALSE(LoadGameHeader(6));
    EXPECT_EQ(LevelStartPending.load(), 0);
    EXPECT_FALSE(GameHeaderRestPending());
  }
  EXPECT_FALSE(LoadGameHeader(12));  // no header at all
  EXPECT_FALSE(LoadGameHeaderRest());
  EXPECT_FALSE(FireKeyBlocked);  // a refused load leaves the fire key free
}

// Damaged slots: each refused with a log row, the level keeps its state (the
// whole dump is checked before anything changes), nothing crashes (the suite
// also runs under AddressSanitizer).
TEST_F(SaveSlotsTest, DamagedDumpsAreRefused) {
  ASSERT_TRUE(SaveNewGame(5, kWorkingSlot));
  const std::vector<uint8_t> packed = ReadAll(DumpOf(5));
  std::vector<uint8_t> plain;
  ASSERT_TRUE(RleUnpack(packed, plain));
  auto packedOf = [](std::vector<uint8_t> b) { return RlePack(b.data(), b.size()); };
  const size_t persons = (2048 + 1024) * 4;  // the person count's offset
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* field = nullptr;  // what the start-up log row says disagrees, when checked
  };
  std::vector<Case> cases;
  cases.push_back({"truncated packed file", std::vector<uint8_t>(packed.begin(), packed.begin() + packed.size() / 2)});
  {
    std::vector<uint8_t> b = packed;
    b[0] ^= 0x40;  // length word no longer matches the runs
    cases.push_back({"flipped length", b});
  }
  cases.push_back({"foreign file", {'h', 'e', 'l', 'l', 'o', '\n'}});
  cases.push_back({"empty file", {}});
  cases.push_back({"dump cut in the persons", packedOf(std::vector<uint8_t>(plain.begin(), plain.begin() + persons + 20))});
  {
    std::vector<uint8_t> b = plain;
    b[persons + 1] = 0x10;  // 4096 persons, more than the table
    cases.push_back({"person count past the table", packedOf(b)});
  }
  {
    std::vector<uint8_t> b = plain;
    b[persons + 6] = 0x7F;  // a person record of 8 MB
    cases.push_back({"record size past the end", packedOf(b)});
  }
  {
    std::vector<uint8_t> b = plain;
    b[persons + 9] = 0x7F;  // item pair size
    cases.push_back({"item pair size out of range", packedOf(b)});
  }
  {
    std::vector<uint8_t> b(plain.begin(), plain.end() - 3);
    cases.push_back({"dump cut in the last item", packedOf(b)});
  }
  {
    // Whole person rows, one more and one fewer than the level's two: each
    // row is 268 item pairs and the state record.
    uint32_t count = 0, record = 0, pair = 0;
    std::memcpy(&count, &plain[persons], 4);
    std::memcpy(&record, &plain[persons + 4], 4);
    std::memcpy(&pair, &plain[persons + 8], 4);
    ASSERT_EQ(count, 2u);
    const size_t row = size_t(268) * pair + record;
    const size_t end = persons + 12 + count * row;
    std::vector<uint8_t> more = plain;
    more.insert(more.begin() + long(end), plain.begin() + long(end - row), plain.begin() + long(end));
    more[persons] = 3;
    cases.push_back({"a person row more than the level has", packedOf(more), "persons: 3 rows, the level has 2"});
    std::vector<uint8_t> fewer = plain;
    fewer.erase(fewer.begin() + long(end - row), fewer.begin() + long(end));
    fewer[persons] = 1;
    cases.push_back({"a person row fewer than the level has", packedOf(fewer), "persons: 1 rows, the level has 2"});
  }
  savetest::Disturb();
  const PersonRecord* third = PersonTable[2];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(DumpOf(5), c.file);
    CreateStartupLog();
    EXPECT_FALSE(LoadSlot(5));
    savetest::ExpectDisturbed();
    EXPECT_EQ(PersonCount, 2);
    EXPECT_EQ(PersonTable[2], third);  // no record made for a row the level does not have
    if (c.field) {
      // The row names the slot's dump and what disagrees.
      const std::string log = ReadFile(StartupLogPath());
      EXPECT_NE(log.find("LoadSavedGame: " + SavedFileName(SaveSlotFolder(kWorkingSlot) + "l02/l2_00.sav") +
                         " damaged (" + c.field + ")"),
                std::string::npos)
          << log;
    }
  }
  // A whole dump again loads.
  WriteAll(DumpOf(5), packed);
  savetest::Disturb();
  EXPECT_TRUE(LoadSlot(5));
  savetest::ExpectLevel();
}

TEST_F(SaveSlotsTest, RandomlyFlippedDumpsNeverCrash) {
  ASSERT_TRUE(SaveNewGame(5, kWorkingSlot));
  std::vector<uint8_t> plain;
  ASSERT_TRUE(RleUnpack(ReadAll(DumpOf(5)), plain));
  std::mt19937 random(29);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> b = plain;
    for (int k = 0; k < 4; ++k) b[random() % b.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    if (round % 3 == 0) b.resize(random() % b.size());
    ReadLevelDumpBytes(b, "flipped");
  }
}

// A child process saves again and again and is killed at random moments;
// afterwards the slot always holds a whole save: the previous or the new one.
TEST_F(SaveSlotsTest, KilledSavesLeaveAWholeSlot) {
  SetGlobalFlag(1, 0);
  ASSERT_TRUE(SaveNewGame(8, kWorkingSlot));
  std::mt19937 random(1234);
  int32_t lastSeen = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int32_t generation = lastSeen + 1;; ++generation) {
        SetGlobalFlag(1, generation);
        SaveNewGame(8, kWorkingSlot);
      }
    }
    usleep(static_cast<useconds_t>(random() % 15000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    RecoverSaveSlots();
    ASSERT_TRUE(SaveSlotHasHeader(8));
    ASSERT_EQ(ReadAll(SaveSlotHeaderPath(8)).size(), kSlotHeaderSize);
    std::vector<uint8_t> plain;
    ASSERT_TRUE(RleUnpack(ReadAll(DumpOf(8)), plain));
    SetGlobalFlag(1, -5);
    SavedGameLoading = 1;
    ASSERT_TRUE(ReadLevelDumpBytes(plain, "killed"));
    SavedGameLoading = 0;
    const int32_t seen = GetGlobalFlag(1);
    EXPECT_GE(seen, lastSeen);
    lastSeen = seen;
  }
  EXPECT_FALSE(fs::exists(SaveSlotFolder(8).substr(0, SaveSlotFolder(8).size() - 1) + ".new"));
}

// Saves into `folder`: the save fails and the start-up log says the
// per-subsystem files failed, never that they were written.
void ExpectFailedSaveLoggedSo(const std::string& folder) {
  CreateStartupLog();
  EXPECT_FALSE(SaveGame(folder));
  const std::string log = ReadFile(StartupLogPath());
  const size_t start = log.find("SaveSerializedEntities Start\n");
  ASSERT_NE(start, std::string::npos) << log;
  EXPECT_EQ(log.find("SaveSerializedEntities Ok", start), std::string::npos) << log;
  EXPECT_NE(log.find("SaveSerializedEntities failed\n", start), std::string::npos) << log;
}

// A full disk under the per-subsystem files: the save fails and the start-up
// log says so; it never says the files were written.
TEST_F(SaveSlotsTest, AFullDiskIsNeverLoggedAsASave) {
  const std::string folder = SaveSlotFolder(9);
  fs::create_directories(folder + "l02");
  // The entity archive's temporary file is the full device.
  ASSERT_EQ(symlink("/dev/full", (folder + "l02/l2_00.emsav.tmp").c_str()), 0);
  ExpectFailedSaveLoggedSo(folder);
}

// The per-subsystem files are written by the entities above the level dump
// through the steps bound at start-up: without them a save is a failure,
// never logged as written.
TEST_F(SaveSlotsTest, WithoutTheEntitiesFileStepsASaveFails) {
  struct Rebind {
    ~Rebind() { BindSubsystemHooks(); }
  } rebind;
  SetSerializedEntitySteps(SerializedEntitySteps());
  ExpectFailedSaveLoggedSo(SaveSlotFolder(9));
}

// A slot of garbage loaded as F9 loads it (copied into the working slot 999,
// read from there): each refusal names the slot the player loaded.
TEST_F(SaveSlotsTest, RefusalsNameTheLoadedSlotNotItsWorkingCopy) {
  testfiles::TempDir logDir;
  LogMgr* previous = g_LogMgr;
  auto log = std::make_unique<LogMgr>(logDir / "scripts.html");
  auto rowsAfter = [&log](size_t at) { return ReadFile(log->Path()).substr(at); };
  std::mt19937 random(14);
  std::vector<uint8_t> garbage(kSlotHeaderSize);
  for (uint8_t& b : garbage) b = static_cast<uint8_t>(random() | 1);  // no terminator anywhere
  const std::string loaded = SaveSlotFolder(kQuickSaveSlot), working = SaveSlotFolder(kWorkingSlot);

  fs::create_directories(loaded);
  WriteAll(SaveSlotHeaderPath(kQuickSaveSlot), garbage);
  size_t at = ReadFile(log->Path()).size();
  CurrentSaveSlot = kWorkingSlot;
  DeleteSavedGame();
  ASSERT_TRUE(CopySaveSlot(kWorkingSlot, kQuickSaveSlot));
  EXPECT_FALSE(LoadGameHeader(kWorkingSlot));
  std::string rows = rowsAfter(at);
  EXPECT_NE(rows.find("saved game header [" + loaded + "last.sav (read from its working copy in save999)] refused"),
            std::string::npos)
      << rows;
  EXPECT_EQ(rows.find(working), std::string::npos) << rows;

  // A level dump of garbage in a slot with a good header.
  ASSERT_TRUE(SaveNewGame(kQuickSaveSlot, kWorkingSlot));
  std::vector<uint8_t> plain;
  ASSERT_TRUE(RleUnpack(ReadAll(DumpOf(kQuickSaveSlot)), plain));
  plain.resize(plain.size() / 2);
  WriteAll(DumpOf(kQuickSaveSlot), RlePack(plain.data(), plain.size()));
  at = ReadFile(log->Path()).size();
  EXPECT_FALSE(LoadSlot(kQuickSaveSlot));
  rows = rowsAfter(at);
  EXPECT_NE(rows.find("saved level [" + DumpOf(kQuickSaveSlot) + " (read from its working copy in save999)] refused"),
            std::string::npos)
      << rows;
  EXPECT_EQ(rows.find(working), std::string::npos) << rows;
  log.reset();
  g_LogMgr = previous;
}

}  // namespace
