// The hero's active tool list: tools enter the first free of 100 slots with
// values copied from their records, once each; a new game frees the slots;
// the saved game's slot header keeps the list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/items/ToolTable.h"
#include "game/save/SlotHeader.h"
#include "persons/PersonControl.h"

namespace {

class ActiveToolsTest : public testing::Test {
 protected:
  void SetUp() override {
    ToolTable.assign(1, ToolRecord{});  // the spare slot of ids without a file
    std::fill(std::begin(ToolIdMap), std::end(ToolIdMap), 0);
    std::memset(ActiveToolList, 0, sizeof ActiveToolList);
  }
  void TearDown() override {
    ToolTable.clear();
    std::fill(std::begin(ToolIdMap), std::end(ToolIdMap), 0);
    std::memset(ActiveToolList, 0, sizeof ActiveToolList);
  }
  // A tool record of its own for the id, with the active-list flag as given.
  ToolRecord& Tool(int id, bool listed) {
    ToolIdMap[id] = int32_t(ToolTable.size());
    ToolTable.push_back(ToolRecord{});
    ToolRecord& r = ToolTable.back();
    r.bytes[ToolRecord::kActiveListFlag] = listed ? 1 : 0;
    return r;
  }
  int UsedSlots() const {
    int n = 0;
    for (const ActiveToolSlot& s : ActiveToolList) n += s.Used ? 1 : 0;
    return n;
  }
};

TEST_F(ActiveToolsTest, AToolEntersWithTheValuesOfItsRecord) {
  ToolRecord& r = Tool(818, true);
  r.SetI32(948, -1);  // read as unsigned: 4294967295
  r.SetI32(940, -7);
  r.SetI32(960, 30);
  r.SetI32(956, 45);
  const size_t flagAt[4] = {938, 944, 952, 937};
  for (int k = 0; k < 4; ++k) r.bytes[flagAt[k]] = uint8_t(10 + k);
  ActiveToolList[0].Spare = 99;
  AddToolToActiveList(818);
  const ActiveToolSlot& s = ActiveToolList[0];
  EXPECT_EQ(s.Used, 1);
  EXPECT_EQ(s.ToolId, 818);
  EXPECT_EQ(s.Spare, 99) << "the field after the id is left as it was";
  EXPECT_FLOAT_EQ(s.Value0, 4294967295.0f);
  EXPECT_EQ(s.Value1, -7);
  EXPECT_EQ(s.Elapsed, 0);
  EXPECT_FLOAT_EQ(s.Meter, 100.0f);
  EXPECT_FLOAT_EQ(s.Value2, 30.0f);
  EXPECT_FLOAT_EQ(s.Value3, 45.0f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(s.Flags[k], 10 + k);
}

TEST_F(ActiveToolsTest, WhatIsNotListed) {
  Tool(5, false);
  Tool(6, true);
  const struct {
    const char* name;
    int id;
  } refused[] = {{"active-list flag clear", 5}, {"id without a file", 7}, {"id out of range", -3},
                 {"id past the table", 10000}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    AddToolToActiveList(c.id);
    EXPECT_EQ(UsedSlots(), 0);
  }
  AddToolToActiveList(6);
  AddToolToActiveList(6);
  EXPECT_EQ(UsedSlots(), 1) << "a listed tool is not listed again";
}

TEST_F(ActiveToolsTest, AllSlotsTakenAndAFreedSlotReused) {
  for (int id = 1; id <= 101; ++id) Tool(id, true);
  for (int id = 1; id <= 101; ++id) AddToolToActiveList(id);
  EXPECT_EQ(UsedSlots(), 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ActiveToolList[i].ToolId, i + 1);
  // The first free slot takes the next tool.
  ActiveToolList[40].Used = 0;
  AddToolToActiveList(101);
  EXPECT_EQ(ActiveToolList[40].ToolId, 101);
  ClearActiveToolList();
  EXPECT_EQ(UsedSlots(), 0);
}

TEST_F(ActiveToolsTest, TheSlotHeaderKeepsTheList) {
  Tool(3, true).SetI32(940, 12);
  Tool(4, true);
  AddToolToActiveList(3);
  AddToolToActiveList(4);
  ActiveToolList[1].Meter = 42.0f;
  std::vector<uint8_t> saved(sizeof ActiveToolList);
  std::memcpy(saved.data(), ActiveToolList, saved.size());
  CaptureSlotHeader();
  const std::vector<uint8_t> header = WriteSlotHeader(CurrentSlotHeader);
  ClearActiveToolList();
  ActiveToolList[0].Meter = 0.0f;
  ASSERT_TRUE(ReadSlotHeaderRest(header, CurrentSlotHeader));
  ApplySlotHeaderRest();
  EXPECT_EQ(std::memcmp(saved.data(), ActiveToolList, saved.size()), 0);
  EXPECT_EQ(ActiveToolList[1].ToolId, 4);
  EXPECT_FLOAT_EQ(ActiveToolList[1].Meter, 42.0f);
}

}  // namespace
