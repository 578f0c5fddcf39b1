// The tool table: registration of the tool files, ids and their limits,
// reading ".tol" files (valid and malformed), reloading per level, loads by
// file name and the person values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "GameDir.h"
#include "base/log/LogMgr.h"
#include "physics/items/ToolFiles.h"
#include "physics/items/ToolTable.h"
#include "app/LevelLoad.h"
#include "../../tools/ToolFileWriter.h"

namespace {

using toolwriter::ToolFile;

// Each test runs inside its own GameDir with fresh "tools" and "txt" folders, but the tool table,
// the id map and g_voices are globals shared by all the tests. A test therefore writes its ".tol"
// files first, calls RegisterToolFiles to give them slots, and then loads by id or by name.
class ToolTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.entered());
    for (const char* d : {"tools", "txt"}) mkdir((dir_ / d).c_str(), 0755);
    g_voices[0] = 77;  // the level's default pick-up voice
  }
  // The log is closed while its folder still exists, and the global voice goes back to -1 so that
  // 77 does not leak into a later test.
  void TearDown() override {
    log_.reset();
    g_voices[0] = -1;
  }

  // The id is padded to four digits, so 12 becomes "tools/tool_0012.tol". A failed ASSERT here
  // leaves this helper but not the test that called it.
  void WriteTool(int id, const std::string& bytes) {
    char name[32];
    std::snprintf(name, sizeof name, "tools/tool_%4.4d.tol", id);
    ASSERT_TRUE(dir_.Write(name, bytes));
  }
  void StartLog() { log_.reset(new LogMgr(dir_ / "log.html")); }
  // Reads the file while LogMgr still has it open, so the checks rely on messages reaching the
  // disk at once. A missing log gives an empty string.
  std::string LogText() {
    std::ifstream in(dir_ / "log.html");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A tool with distinct values in the fields the load converts.
  static ToolFile SampleTool() {
    // Zeros at 312, 320 and 324 ask for defaults, while 7 and 9 must survive the load. The block
    // floats are stored at ten times the expected result: 20 at 396 reads back as 2.
    ToolFile t = toolwriter::DemoPistol("models/tools/none.msh");
    t.F32(256, 180.0f);
    t.F32(264, -90.0f);
    t.I32(312, 0);
    t.I32(316, 7);
    t.I32(320, 0);
    t.I32(324, 0);
    t.I32(440, 9);
    t.I32(728, 3);
    std::fill(t.image.begin() + 744, t.image.begin() + 964, 0);  // no pick-up sound of its own
    ToolFile::BlockF32(t.block1, 396, 20.0f);
    ToolFile::BlockF32(t.block1, 468, -10.0f);
    // A uniform 0xab pattern shows whether the second block is copied unchanged.
    t.block2 = std::vector<uint8_t>(toolwriter::kBlockSize, 0xab);
    return t;
  }

  testfiles::GameDir dir_;
  std::unique_ptr<LogMgr> log_;
};

// The files are written as 12, 3, 9998 but get slots 1, 2, 3 by ascending id. Slot 0 is the spare
// one, which is why three files make a count of 4, and an id without a file maps to it.
TEST_F(ToolTableTest, RegistrationGivesSlotsInIdOrderAndIdsOutsideTheRangeAnswerZero) {
  WriteTool(12, toolwriter::Write(SampleTool()));
  WriteTool(3, toolwriter::Write(SampleTool()));
  WriteTool(9998, toolwriter::Write(SampleTool()));
  RegisterToolFiles();
  EXPECT_EQ(ToolCount, 4);
  EXPECT_EQ(ToolTable.size(), 4u);
  EXPECT_EQ(ToolIdMap[3], 1);
  EXPECT_EQ(ToolIdMap[12], 2);
  EXPECT_EQ(ToolIdMap[9998], 3);
  EXPECT_EQ(ToolIdMap[13], 0);

  // An id outside 1..9998 answers 0, an id in range without a file answers -1, and a loaded tool
  // answers its own id. Id 13 is asked twice to show that a failed load does not change the next
  // answer.
  const struct {
    int id;
    int expected;
  } cases[] = {{0, 0}, {9999, 0}, {-1, 0}, {100000, 0}, {13, -1}, {14, -1}, {13, -1}, {12, 12}, {9998, 9998}, {3, 3}};
  for (const auto& c : cases) EXPECT_EQ(LoadTool(c.id, 0), c.expected) << "id " << c.id;
  // Failed loads never mark the spare slot loaded.
  EXPECT_EQ(ToolTable[0].I32(ToolRecord::kLoaded), 0);
}

TEST_F(ToolTableTest, LoadConvertsAnglesFillsDefaultsAndCompletesTheBlocks) {
  WriteTool(12, toolwriter::Write(SampleTool()));
  ASSERT_TRUE(dir_.Write("txt/tools.txt", toolwriter::ToolsText(toolwriter::DemoToolsText())));
  RegisterToolFiles();
  ResetToolRecords();  // as every level load does
  ASSERT_EQ(LoadTool(12, 0), 12);
  const ToolRecord& r = *GetToolRecord(12);
  EXPECT_NE(r.I32(ToolRecord::kLoaded), 0);
  EXPECT_FLOAT_EQ(r.F32(256), 180.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(r.F32(260), 90.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(r.F32(264), -90.0f * 0.017453292f);
  // A stored 0 takes the default of its position and other values stay: 0, 7, 0, 0 becomes 250, 7,
  // 400, 50. In the second group the 9 written at 440, which is 428 + 12, is the value kept.
  const int32_t group1[4] = {250, 7, 400, 50}, group2[4] = {250, 200, 400, 9};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(r.I32(312 + 4 * k), group1[k]) << k;
    EXPECT_EQ(r.I32(428 + 4 * k), group2[k]) << k;
  }
  EXPECT_EQ(r.I32(ToolRecord::kMaxAmmo), 8);
  EXPECT_EQ(r.U8(ToolRecord::kFirearm), 1);
  EXPECT_EQ(r.I32(ToolRecord::kModelIndex), -1);  // the model file is missing
  EXPECT_EQ(r.I32(ToolRecord::kSound1Voice), 77);  // no sound of its own: the level's pick-up voice
  EXPECT_EQ(r.I32(ToolRecord::kSound2Voice), -1);
  // The texts read before the file stay: the file's image ends before them.
  char16_t text[ToolRecord::kTextUnits];
  EXPECT_EQ(std::u16string(r.Text1(text)), u"Pistol");
  EXPECT_EQ(std::u16string(r.Text2(text)), u"A small gun with eight rounds");
  EXPECT_EQ(r.I32(ToolRecord::kWeaponSoundSet), -1);
  // Block 1: offsets in engine units, effects not made; block 2 as stored.
  EXPECT_EQ(r.U8(ToolRecord::kBlock1 + ToolRecord::kBlockPresent), 1);
  EXPECT_FLOAT_EQ(r.F32(ToolRecord::kBlock1 + 392), 15.0f);
  EXPECT_FLOAT_EQ(r.F32(ToolRecord::kBlock1 + 396), 2.0f);
  EXPECT_FLOAT_EQ(r.F32(ToolRecord::kBlock1 + 468), -1.0f);
  EXPECT_EQ(r.I32(ToolRecord::kBlock1 + ToolRecord::kBlockEffect1), -1);
  EXPECT_EQ(r.I32(ToolRecord::kBlock1 + ToolRecord::kBlockModelIndex), -1);
  EXPECT_EQ(r.U8(ToolRecord::kBlock2 + 600), 0xab);

  float values[2];
  // The first value equals the magazine size of 8. Id 13 has no file, so the call answers false
  // instead of giving the values of the spare slot.
  ASSERT_TRUE(GetToolPersonValues(12, values));
  EXPECT_EQ(values[0], 8.0f);
  EXPECT_EQ(values[1], 3.0f);
  EXPECT_FALSE(GetToolPersonValues(13, values));
}

TEST_F(ToolTableTest, ALoadedToolAnswersAtOnceUntilTheNextLevelReadsItAgain) {
  ToolFile t = SampleTool();
  WriteTool(40, toolwriter::Write(t));
  RegisterToolFiles();
  ASSERT_EQ(LoadTool(40, 0), 40);
  // Offset 288 is the field read back as kMaxAmmo. The changed file must stay unseen until the
  // records are reset, because a loaded slot answers without opening its file.
  t.I32(288, 30);
  t.F32(256, 90.0f);
  WriteTool(40, toolwriter::Write(t));
  ASSERT_EQ(LoadTool(40, 0), 40);
  EXPECT_EQ(GetToolRecord(40)->I32(ToolRecord::kMaxAmmo), 8);  // not read again

  // The reset clears the contents but keeps the registration: id 40 still finds its record, and no
  // second RegisterToolFiles is needed before the reload.
  ResetToolRecords();
  EXPECT_EQ(GetToolRecord(40)->I32(ToolRecord::kLoaded), 0);
  EXPECT_EQ(GetToolRecord(40)->I32(ToolRecord::kSound1Voice), -1);
  ASSERT_EQ(LoadTool(40, 0), 40);
  EXPECT_EQ(GetToolRecord(40)->I32(ToolRecord::kMaxAmmo), 30);
  // The angles come from the file again, converted once.
  EXPECT_FLOAT_EQ(GetToolRecord(40)->F32(256), 90.0f * 0.017453292f);
}

// A file holds a four-byte record size, the image, a four-byte block size and two blocks. The
// cases cut it inside each of these parts or give a size that is too large.
TEST_F(ToolTableTest, MalformedFilesAreRefusedWithALogLineAndLeaveTheSlotUnloaded) {
  const ToolFile t = SampleTool();
  const std::string valid = toolwriter::Write(t);
  const std::vector<uint8_t> block(toolwriter::kBlockSize, 1);
  const std::vector<uint8_t> big(toolwriter::kRecordSize + 4, 1);
  // The huge sizes must be logged as unsigned numbers. Read as signed, 0xffffffff would be -1 and
  // would pass a check against the upper limit alone.
  const struct {
    const char* what;
    std::string bytes;
    const char* logged;
  } cases[] = {
      {"empty", "", " is truncated"},
      {"size cut short", valid.substr(0, 3), " is truncated"},
      {"image cut short", valid.substr(0, 100), " is truncated"},
      {"no block size", valid.substr(0, 4 + t.image.size() + 2), " is truncated"},
      {"second block cut short", valid.substr(0, valid.size() - 1), " is truncated"},
      {"record size over the record", toolwriter::WriteRaw(2941, big, 616, block, block), ": record size 2941"},
      {"huge record size", toolwriter::WriteRaw(0xffffffffu, t.image, 616, block, block), ": record size 4294967295"},
      {"block size over the block", toolwriter::WriteRaw(uint32_t(t.image.size()), t.image, 617, block, block),
       ": block size 617"},
      {"huge block size", toolwriter::WriteRaw(uint32_t(t.image.size()), t.image, 0x80000000u, block, block),
       ": block size 2147483648"},
      {"block size past the end", toolwriter::WriteRaw(uint32_t(t.image.size()), t.image, 600, block, {}),
       " is truncated"},
  };
  int id = 100;
  // Malformed files, even the empty one, still get a slot, since registration goes by file name.
  // Case n has id 100 + n, and the loop below relies on the same order.
  for (const auto& c : cases) WriteTool(id++, c.bytes);
  RegisterToolFiles();
  StartLog();
  id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadTool(id, 0), -1);
    EXPECT_EQ(LoadTool(id, 0), -1);  // refused again, never "loaded"
    const ToolRecord& r = *GetToolRecord(id);
    EXPECT_EQ(r.I32(ToolRecord::kLoaded), 0);
    // Nothing of a refused file may stay behind. With the second block cut short the image itself
    // is complete and holds 8 here, yet the record must still read 0.
    EXPECT_EQ(r.I32(ToolRecord::kMaxAmmo), 0);
    EXPECT_EQ(r.U8(ToolRecord::kBlock1 + 4), 0);
    char name[40];
    // The log grows from case to case, so the search text includes the file name; otherwise a line
    // from an earlier case could satisfy a later one.
    std::snprintf(name, sizeof name, "tool file [tools/tool_%4.4d.tol]", id);
    EXPECT_NE(LogText().find(std::string(name) + c.logged), std::string::npos) << LogText();
    ++id;
  }
}

// Unlike LoadTool, which answers -1 for the unregistered id 13, the load by name answers 0 for
// each kind of failure. "012.tol" and the empty name are shorter than four digits plus the
// extension, so reading the digits back from the end must not run before the start of the string.
TEST_F(ToolTableTest, LoadByFileNameNeedsFourDigitsNamingARegisteredTool) {
  WriteTool(12, toolwriter::Write(SampleTool()));
  WriteTool(1, toolwriter::Write(SampleTool()));
  RegisterToolFiles();
  StartLog();
  const struct {
    const char* name;
    int expected;
  } cases[] = {
      {"tools/tool_0012.tol", 12}, {"tools/tool_0012.tol", 12}, {"tools/tool_0001.tol", 1},
      {"tools/tool_12.tol", 0},    {"tools/tool_00a2.tol", 0},  {"tools/tool_9999.tol", 0},
      {"tools/tool_0000.tol", 0},  {"tools/tool_0013.tol", 0},  {"toolfile", 0},
      {"", 0},                     {"012.tol", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadToolByFileName(c.name, 0, 0), c.expected) << c.name;
  EXPECT_EQ(GetToolRecord(12)->I32(ToolRecord::kOwnId), 12);
  // Names that lead to no tool must not load anything into the spare slot.
  EXPECT_EQ(GetToolRecord(0)->I32(ToolRecord::kLoaded), 0);
  EXPECT_NE(LogText().find("tool file name [tools/tool_9999.tol] names no tool id"), std::string::npos);
}

}  // namespace
