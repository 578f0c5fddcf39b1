/*
 * Checks the save-slot header's byte layout and its tolerance of damaged input by writing a
 * SlotHeader to bytes and reading it back. The write tests pin fields to fixed offsets. The read
 * tests go through ReadSlotHeaderFirst and ReadSlotHeaderRest, which fill separate parts of one
 * SlotHeader, so a complete header needs both calls.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/save/SaveBytes.h"
#include "game/save/SlotHeader.h"

namespace {

// Decodes through SaveReader, so the byte order is the loader's own. The caller must keep at + 4
// within b, because the pointer is formed without a check.
uint32_t WordAt(const std::vector<uint8_t>& b, size_t at) {
  SaveReader r(b.data() + at, 4);
  uint32_t v = 0;
  r.U32(v);
  return v;
}

TEST(SlotHeader, FieldsSitAtTheirOffsets) {
  SlotHeader h;
  std::strcpy(h.levelPath, "l02/l2_00.txt");
  h.difficulty = 2;
  h.menuEscapeDisabled = 1;
  h.heightFog = 1;
  h.noteCount = 3;
  const std::vector<uint8_t> b = WriteSlotHeader(h);
  ASSERT_EQ(b.size(), kSlotHeaderSize);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[32])), "l02/l2_00.txt");
  EXPECT_EQ(WordAt(b, 580), 2u);
  EXPECT_EQ(WordAt(b, 676), 40u);   // active-tool record size
  EXPECT_EQ(WordAt(b, 4815), 12u);  // note record size
  EXPECT_EQ(b[4692], 1);
  EXPECT_EQ(b[4697], 1);
  EXPECT_EQ(WordAt(b, 7915), 3u);
  EXPECT_EQ(b[7989], 1);
}

TEST(SlotHeader, ReadsBackInTwoParts) {
  SlotHeader h;
  std::strcpy(h.levelPath, "a/b.txt");
  h.gameTime = 12.5f;
  h.fieldOfView = 55.0f;
  // The last byte of the last tool record: a wrong record size or count would shift it.
  h.activeTools[99][39] = 7;
  h.notes[255][0] = 9;
  const std::vector<uint8_t> b = WriteSlotHeader(h);
  SlotHeader back;
  ASSERT_TRUE(ReadSlotHeaderFirst(b, back));
  EXPECT_STREQ(back.levelPath, "a/b.txt");
  EXPECT_FLOAT_EQ(back.gameTime, 12.5f);
  EXPECT_FLOAT_EQ(back.fieldOfView, 70.0f);  // not read yet
  ASSERT_TRUE(ReadSlotHeaderRest(b, back));
  EXPECT_FLOAT_EQ(back.fieldOfView, 55.0f);
  EXPECT_EQ(back.activeTools[99][39], 7);
  EXPECT_EQ(back.notes[255][0], 9);
}

TEST(SlotHeader, SecondMenuEscapeCopyWins) {
  std::vector<uint8_t> b = WriteSlotHeader(SlotHeader());
  // The writer stores the flag in both bytes, so they are made to differ here to show which one
  // decides.
  b[4692] = 0;
  b[4697] = 1;
  SlotHeader back;
  ASSERT_TRUE(ReadSlotHeaderRest(b, back));
  EXPECT_EQ(back.menuEscapeDisabled, 1);
}

TEST(SlotHeader, DamagedHeadersAreRefusedOrReadWithinBounds) {
  SlotHeader h;
  std::strcpy(h.levelPath, "x.txt");
  const std::vector<uint8_t> whole = WriteSlotHeader(h);
  {
    SCOPED_TRACE("shorter than the first part");
    std::vector<uint8_t> b(whole.begin(), whole.begin() + 579);
    SlotHeader back;
    EXPECT_FALSE(ReadSlotHeaderFirst(b, back));
  }
  {
    SCOPED_TRACE("level path without terminator");
    std::vector<uint8_t> b = whole;
    std::memset(&b[32], 'a', kHeaderLevelPathSize);
    SlotHeader back;
    EXPECT_FALSE(ReadSlotHeaderFirst(b, back));
  }
  {
    SCOPED_TRACE("truncated in the tool list: cleared fields cleared, the rest kept");
    std::vector<uint8_t> b(whole.begin(), whole.begin() + 1000);
    SlotHeader back;
    // Non-default values tell a cleared field from an untouched one after the failed read.
    back.itemModeType = 801;
    back.fieldOfView = 33.0f;
    EXPECT_FALSE(ReadSlotHeaderRest(b, back));
    EXPECT_EQ(back.itemModeType, 0);
    EXPECT_FLOAT_EQ(back.fieldOfView, 33.0f);
  }
  {
    SCOPED_TRACE("record sizes past the entries");
    std::vector<uint8_t> b = whole;
    // Little-endian 0x7FFFFFFF, the largest signed 32-bit value, replaces the record size of 40.
    b[676] = 0xFF;
    b[677] = 0xFF;
    b[678] = 0xFF;
    b[679] = 0x7F;
    SlotHeader back;
    EXPECT_FALSE(ReadSlotHeaderRest(b, back));
  }
  {
    SCOPED_TRACE("note count out of range");
    std::vector<uint8_t> b = whole;
    // The low bytes 00 10 give 0x1000 = 4096, far beyond the 256 notes.
    b[7915] = 0x00;
    b[7916] = 0x10;
    SlotHeader back;
    ReadSlotHeaderRest(b, back);
    EXPECT_EQ(back.noteCount, 0);
  }
}

}  // namespace
