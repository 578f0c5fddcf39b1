/*
 * Checks RlePack and RleUnpack against hand-written bytes, a long round trip and damaged input.
 * Packed data is a four-byte length, then runs: a header below 0x80 precedes header + 1 literal
 * bytes, and one from 0x80 up repeats the next byte (header & 0x7F) + 1 times.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/save/RleFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, so 300 becomes 2C 01 00 00. The length is passed apart from the runs so that
// damaged cases can make them disagree.
Bytes WithLength(uint32_t n, Bytes runs) {
  Bytes out{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
            static_cast<uint8_t>(n >> 24)};
  out.insert(out.end(), runs.begin(), runs.end());
  return out;
}

struct PackCase {
  const char* name;
  Bytes input;
  Bytes runs;  // the packed runs after the length word
};

TEST(RlePacking, WorkedExamplesPackAndUnpack) {
  // A run holds at most 128 bytes, so 300 splits into 128 + 128 + 44, and the last header is 0x80
  // | 43 = 0xAB.
  const std::vector<PackCase> cases = {
      {"repeat then literal", {0x41, 0x41, 0x42}, {0x81, 0x41, 0x00, 0x42}},
      {"literal then repeat", {0x41, 0x42, 0x42}, {0x00, 0x41, 0x81, 0x42}},
      {"two literals", {0x41, 0x42}, {0x01, 0x41, 0x42}},
      {"300 equal bytes", Bytes(300, 0x7E), {0xFF, 0x7E, 0xFF, 0x7E, 0xAB, 0x7E}},
      {"empty", {}, {}},
      {"single byte", {0x55}, {0x00, 0x55}},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes packed = RlePack(c.input.data(), c.input.size());
    EXPECT_EQ(packed, WithLength(static_cast<uint32_t>(c.input.size()), c.runs));
    Bytes back;
    EXPECT_TRUE(RleUnpack(packed, back));
    EXPECT_EQ(back, c.input);
  }
}

TEST(RlePacking, LongLiteralRunsSplitAt128AndRoundTrip) {
  Bytes input;
  // No two neighbours are equal here, so no repeat run can cut the literals short.
  for (int i = 0; i < 1000; ++i) input.push_back(static_cast<uint8_t>(i * 7 + (i % 13 == 0 ? 0 : i / 3)));
  // One more than a repeat run can hold.
  input.insert(input.end(), 129, 0);
  const Bytes packed = RlePack(input.data(), input.size());
  EXPECT_EQ(packed[4], 0x7F);  // the first literal run is 128 bytes long
  Bytes back;
  ASSERT_TRUE(RleUnpack(packed, back));
  EXPECT_EQ(back, input);
}

TEST(RlePacking, OneCopyRepeatHeaderIsValid) {
  Bytes back;
  EXPECT_TRUE(RleUnpack(WithLength(2, {0x80, 0x11, 0x80, 0x22}), back));
  EXPECT_EQ(back, (Bytes{0x11, 0x22}));
}

struct DamagedCase {
  const char* name;
  Bytes packed;
};

TEST(RlePacking, DamagedDataIsRefusedWithinBounds) {
  const std::vector<DamagedCase> cases = {
      {"shorter than the length word", {0x01, 0x00}},
      {"runs describe more than the length", WithLength(2, {0xFF, 0x00})},
      {"literal run past the end of the data", WithLength(10, {0x09, 0x01, 0x02})},
      {"repeat header without its value", WithLength(3, {0x82})},
      {"runs stop short of the length", WithLength(5, {0x81, 0x01})},
      {"length above the limit", WithLength(0xFFFFFFFFu, {0x81, 0x01})},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    EXPECT_FALSE(RleUnpack(c.packed, out));
    // Even a refused unpack, whose length word may claim 4 GB, must not grow the output past 64
    // MiB.
    EXPECT_LE(out.size(), 64u << 20);
  }
}

}  // namespace
