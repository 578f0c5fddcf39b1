// The tools' effect blocks: what a tool load completes in the blocks in use
// (and leaves alone in the others), fresh emitters at a level start, and the
// stop of a held tool's emitters.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EmtWriter.h"
#include "GameDir.h"
#include "base/log/LogMgr.h"
#include "effects/particles/EmitterInstances.h"
#include "game/weapons/ToolEffects.h"
#include "persons/PersonTable.h"
#include "persons/models/ModelTable.h"
#include "physics/items/ToolTable.h"

namespace {

// Both ids go through ToolIdMap: the fixture maps 12 to table row 1, while 13 keeps the cleared
// map's 0, the row that stands for no file.
constexpr int kTool = 12;         // a tool with a file (slot 1)
constexpr int kToolWithout = 13;  // an id without a tool file (the spare slot)
// Byte offsets of the two blocks inside a record. Adding a kBlock... field offset to one of them
// addresses that field in that block.
constexpr size_t kBlocks[2] = {ToolRecord::kBlock1, ToolRecord::kBlock2};

// Runs each test on a two-row tool table in a directory of its own. SetUp saves the global table,
// id map, count and log pointer before replacing them, and TearDown puts them back. The emitter,
// model and person tables are emptied at both ends, so nothing made by one test is counted in the
// next.
class ToolEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The emitter paths and the mkdir below are relative, so they depend on this directory having
    // been entered.
    ASSERT_TRUE(dir_.entered());
    previousLog_ = g_LogMgr;
    log_.reset(new LogMgr(dir_ / "log.html"));
    savedTable_ = ToolTable;
    std::memcpy(savedMap_, ToolIdMap, sizeof savedMap_);
    savedCount_ = ToolCount;
    ToolTable.assign(2, ToolRecord{});
    // With the map cleared, every id leads to row 0; only kTool is then pointed at row 1.
    std::memset(ToolIdMap, 0, sizeof ToolIdMap);
    ToolIdMap[kTool] = 1;
    ToolCount = 2;
    ClearEmitterInstanceTable();
    ClearSceneModels();
    ReleasePersonTable();
    // The model is a registered record with no file written for it, whereas the two emitters are
    // real files because the load reads them by path.
    RegisterSceneModel("models/w.msh", ModelRecord());
    ASSERT_EQ(system("mkdir -p emitters"), 0);
    ASSERT_TRUE(dir_.Write("emitters/smoke.emt", emtwriter::Record().U32(emtwriter::kMaxParticles, 4).File()));
    ASSERT_TRUE(dir_.Write("emitters/flash.emt", emtwriter::Record().U32(emtwriter::kMaxParticles, 2).File()));
  }
  void TearDown() override {
    ClearEmitterInstanceTable();
    ClearSceneModels();
    ReleasePersonTable();
    ToolTable = savedTable_;
    std::memcpy(ToolIdMap, savedMap_, sizeof savedMap_);
    ToolCount = savedCount_;
    // The log's file lies in dir_, so the log is destroyed before the directory is left.
    log_.reset();
    g_LogMgr = previousLog_;
    ASSERT_TRUE(dir_.Leave());
  }

  static ToolRecord& Tool() { return *GetToolRecord(kTool); }
  // Clears the whole name field first, so a shorter name keeps no tail of a longer one. The text
  // must be shorter than kNameBytes to stay terminated.
  static void Text(ToolRecord& r, size_t at, const std::string& s) {
    std::memset(r.bytes + at, 0, ToolRecord::kNameBytes);
    std::memcpy(r.bytes + at, s.data(), s.size());
  }
  // Offset component k of scaled field `field` of a block as the file holds it.
  static float StoredOffset(size_t field, size_t k) { return float(10 * (field + 1) + k); }
  // The tool as read from its file: both blocks named, their offsets in
  // tenths of a unit, the model flags as given.
  static void ReadTool(bool block1InUse, bool block2InUse, const char* effect1 = "emitters/smoke.emt") {
    ToolRecord& r = Tool();
    // Starts from a fresh record, because an earlier load has already scaled the offsets and
    // filled in the indices.
    r = ToolRecord{};
    const bool inUse[2] = {block1InUse, block2InUse};
    for (int b = 0; b < 2; ++b) {
      const size_t block = kBlocks[b];
      // Only this flag differs between a used and an unused block. Names and offsets are written
      // either way, so a load that ignored the flag would show.
      r.bytes[block + ToolRecord::kBlockPresent] = inUse[b] ? 1 : 0;
      Text(r, block + ToolRecord::kBlockModelName, "models/w.msh");
      Text(r, block + ToolRecord::kBlockEffect1Name, effect1);
      Text(r, block + ToolRecord::kBlockEffect2Name, "emitters/flash.emt");
      // Each component gets a different value: field 0 holds 10, 11, 12 and field 4 holds 50, 51,
      // 52. A skipped or swapped field therefore fails the comparison.
      for (size_t f = 0; f < 5; ++f)
        for (size_t k = 0; k < 3; ++k) r.SetF32(block + ToolRecord::kBlockScaledOffsets[f] + 4 * k, StoredOffset(f, k));
    }
  }
  static int32_t Effect(size_t block, int n) {
    return Tool().I32(block + (n == 0 ? ToolRecord::kBlockEffect1 : ToolRecord::kBlockEffect2));
  }
  // Released instances may still occupy an entry, so both a null entry and a released one are left
  // out.
  static int LiveInstances() {
    int n = 0;
    for (const auto& e : EmitterInstanceTable) n += e && !e->isReleased;
    return n;
  }

  testfiles::GameDir dir_;
  std::unique_ptr<LogMgr> log_;
  LogMgr* previousLog_ = nullptr;
  std::vector<ToolRecord> savedTable_;
  int32_t savedMap_[kToolIdMapSize];
  int32_t savedCount_ = 1;
};

TEST_F(ToolEffectsTest, LoadCompletesTheBlocksInUseAndLeavesTheOthersUnscaled) {
  // Loaded up front to learn the index that the tool load has to store for the same name.
  const int model = GetOrLoadModel("models/w.msh", 0);
  ASSERT_GE(model, 0);
  const struct {
    bool inUse[2];
  } cases[] = {{{true, true}}, {{true, false}}, {{false, true}}, {{false, false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "blocks in use " << c.inUse[0] << c.inUse[1]);
    // Drops the previous case's emitters, so the live count at the end of the loop belongs to this
    // case alone.
    ClearEmitterInstanceTable();
    ReadTool(c.inUse[0], c.inUse[1]);
    InitToolWeaponEffects(kTool, 0);
    int made = 0;
    for (int b = 0; b < 2; ++b) {
      const size_t block = kBlocks[b];
      EXPECT_EQ(Tool().I32(block + ToolRecord::kBlockModelIndex), c.inUse[b] ? model : -1) << b;
      // Field 1, component 2 is stored as 22: a used block must hold 2.2 after the load, an unused
      // one still 22.
      for (size_t f = 0; f < 5; ++f)
        for (size_t k = 0; k < 3; ++k)
          EXPECT_FLOAT_EQ(Tool().F32(block + ToolRecord::kBlockScaledOffsets[f] + 4 * k),
                          StoredOffset(f, k) * (c.inUse[b] ? 0.1f : 1.0f))
              << b << " " << f << " " << k;
      for (int n = 0; n < 2; ++n) {
        const int32_t instance = Effect(block, n);
        if (!c.inUse[b]) {
          EXPECT_EQ(instance, -1) << b << " " << n;
          continue;
        }
        const EmitterInstance* e = GetEmitterInstance(instance);
        ASSERT_NE(e, nullptr) << b << " " << n;
        EXPECT_EQ(e->isFinished, 1) << "made stopped";
        EXPECT_EQ(e->sourceFile, n == 0 ? "emitters/smoke.emt" : "emitters/flash.emt");
        ++made;
      }
    }
    // Two emitters per used block: 4, 2, 2 and 0 over the four cases.
    EXPECT_EQ(LiveInstances(), made) << "no emitter for a block not in use";
  }
}

// Each file fails by itself: the missing model and first effect give -1, yet the second effect of
// the same block is still made. Block 2 is unused, so one live emitter remains.
TEST_F(ToolEffectsTest, FilesThatDoNotLoadLeaveMinusOne) {
  ReadTool(true, false, "emitters/missing.emt");
  Text(Tool(), ToolRecord::kBlock1 + ToolRecord::kBlockModelName, "models/missing.msh");
  InitToolWeaponEffects(kTool, 0);
  EXPECT_EQ(Tool().I32(ToolRecord::kBlock1 + ToolRecord::kBlockModelIndex), -1);
  EXPECT_EQ(Effect(ToolRecord::kBlock1, 0), -1);
  EXPECT_GE(Effect(ToolRecord::kBlock1, 1), 0);
  EXPECT_EQ(LiveInstances(), 1);
}

TEST_F(ToolEffectsTest, LevelStartMakesFreshStoppedEmittersWithoutScalingAgain) {
  ReadTool(true, true);
  InitToolWeaponEffects(kTool, 0);
  // Taken after the load, when the offsets are already scaled once. A second scaling would turn a
  // stored 1.0 into 0.1 and show up in the byte comparison.
  const std::vector<uint8_t> loaded(Tool().bytes, Tool().bytes + kToolRecordSize);
  std::vector<int32_t> before;
  for (size_t block : kBlocks)
    for (int n = 0; n < 2; ++n) before.push_back(Effect(block, n));
  CreateToolEmitters(kTool);
  int i = 0;
  for (size_t block : kBlocks)
    for (int n = 0; n < 2; ++n, ++i) {
      const int32_t instance = Effect(block, n);
      EXPECT_NE(instance, before[size_t(i)]) << i;
      ASSERT_NE(GetEmitterInstance(instance), nullptr) << i;
      EXPECT_EQ(GetEmitterInstance(instance)->isFinished, 1) << i;
    }
  // The four emitters of the load are not released here, so they count along with the four new
  // ones.
  EXPECT_EQ(LiveInstances(), 8);
  // Compares the whole record except the four effect indices, four bytes each, which are the only
  // fields allowed to change.
  for (size_t at = 0; at < kToolRecordSize; ++at) {
    const bool effectField = [at] {
      for (size_t block : kBlocks)
        for (size_t field : {size_t(ToolRecord::kBlockEffect1), size_t(ToolRecord::kBlockEffect2)})
          if (at >= block + field && at < block + field + 4) return true;
      return false;
    }();
    if (!effectField) {
      ASSERT_EQ(Tool().bytes[at], loaded[at]) << "byte " << at << " changed";
    }
  }
  // Ids without a tool file, or outside the range, make nothing.
  ToolTable[0].bytes[ToolRecord::kBlock1 + ToolRecord::kBlockPresent] = 1;
  // kToolWithout and 0 both map to row 0, whose first block was just marked present, so the flag
  // alone must not be enough to make emitters.
  for (int id : {kToolWithout, 0, -1, kMaxToolId + 1}) CreateToolEmitters(id);
  EXPECT_EQ(LiveInstances(), 8);
}

TEST_F(ToolEffectsTest, StoppingAHandSlotStopsTheHeldToolsEmittersOnly) {
  ReadTool(true, true);
  InitToolWeaponEffects(kTool, 0);
  // Only slot 5 is filled; slot 6 stays empty for the case that names it.
  PersonRecord* person = AllocatePersonSlot(5);
  ASSERT_NE(person, nullptr);
  const struct {
    const char* name;
    int32_t person;
    int32_t slot;  // the slot stopped; the tool is held in slot 2
    int32_t tool;
    int32_t count;
    bool stopped;
  } cases[] = {
      {"the tool in hand", 5, 2, kTool, 1, true},
      {"count 0", 5, 2, kTool, 0, false},
      {"no tool", 5, 2, 0, 1, false},
      {"the other hand", 5, 4, kTool, 1, false},
      {"person -1", -1, 2, kTool, 1, false},
      {"an empty person slot", 6, 2, kTool, 1, false},
      {"a tool without file", 5, 2, kToolWithout, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets all four emitters running again, since an earlier case may have stopped them and would
    // hide a missing stop.
    for (size_t block : kBlocks)
      for (int n = 0; n < 2; ++n) GetEmitterInstance(Effect(block, n))->isFinished = 0;
    // The tool always goes into slot 2, as id and count; c.slot only selects which slot is asked
    // to stop.
    person->AttachedItems[2][0] = c.tool;
    person->AttachedItems[2][1] = c.count;
    StopPersonWeaponEmitters(c.person, c.slot);
    for (size_t block : kBlocks)
      for (int n = 0; n < 2; ++n) EXPECT_EQ(GetEmitterInstance(Effect(block, n))->isFinished, c.stopped ? 1 : 0);
  }
}

}  // namespace
