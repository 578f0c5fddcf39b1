// Reading ".rgd" files: the records in file order, and the malformed files
// that are refused with a log line and nothing read.
#include <cstring>

#include "RagdollFixture.h"

namespace {

// The two records differ in bone, motions, limits, material and bone factor, so a reader that
// swaps records or slips by one field gives values the tests can tell apart.
rw::File TwoRecords() {
  const float place[3] = {10.0f, 20.0f, 30.0f};
  rw::File f;
  f.joints.push_back(LimitedJoint(3, 0.1f, 0.2f, 0.3f, place));
  rw::Joint second = LimitedJoint(5, 1.0f, 2.0f, 3.0f, place);
  // Motion slot 0 is read back as xMotion and slot 3 as twistMotion. The slots left alone keep
  // what LimitedJoint sets, which is why the test also checks yMotion and swing1Motion.
  second.motions[0] = rw::kFree;
  second.motions[3] = rw::kLocked;
  second.linear = {0.25f, 0.5f, 7.0f, 8.0f};
  second.axisDegrees[0] = 90.0f;
  second.material = 4;
  second.boneFactor = 2.5f;
  f.joints.push_back(second);
  return f;
}

// Owns the parsed records and deletes them even when a failed ASSERT leaves the test early. Pass
// it by pointer, because a copy would delete the same records twice.
struct Parsed {
  bool ok;
  std::vector<RagdollJointSettings*> list;
  ~Parsed() {
    for (RagdollJointSettings* s : list) delete s;
  }
};

// Parses from a heap block of exactly the file's size, so that a read past
// the end is caught by AddressSanitizer.
void Parse(const std::vector<uint8_t>& bytes, Parsed* out) {
  // An empty file still gets a one-byte block while the size passed on stays 0, so it has to be
  // refused by its length.
  std::unique_ptr<char[]> block(new char[bytes.size() ? bytes.size() : 1]);
  // The data pointer of an empty vector may be null, and memcpy must not be given null even for
  // zero bytes.
  if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
  out->ok = ParseRagdollSettings(block.get(), bytes.size(), "models/doll.rgd", out->list);
}

}  // namespace

TEST_F(RagdollTest, SettingsFileRecordsAreReadInFileOrder) {
  WriteGameFile("models/doll.rgd", rw::Write(TwoRecords()));
  std::vector<RagdollJointSettings*> list;
  ASSERT_TRUE(LoadRagdollSettings(list, "models/doll.rgd"));
  // This has to be an ASSERT, as the lines below index the list.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->bone, 3);
  EXPECT_EQ(list[1]->bone, 5);
  const RagdollJointSettings& s = *list[1];
  EXPECT_EQ(s.joint.xMotion, NX_D6JOINT_MOTION_FREE);
  EXPECT_EQ(s.joint.yMotion, NX_D6JOINT_MOTION_LOCKED);
  EXPECT_EQ(s.joint.twistMotion, NX_D6JOINT_MOTION_LOCKED);
  EXPECT_EQ(s.joint.swing1Motion, NX_D6JOINT_MOTION_LIMITED);
  EXPECT_FLOAT_EQ(s.joint.linearLimit.value, 0.25f);
  EXPECT_FLOAT_EQ(s.joint.linearLimit.restitution, 0.5f);
  EXPECT_FLOAT_EQ(s.joint.linearLimit.spring, 7.0f);
  EXPECT_FLOAT_EQ(s.joint.linearLimit.damping, 8.0f);
  // The twist range is expected to be symmetric about zero, 0.3 above and -0.3 below.
  EXPECT_FLOAT_EQ(s.joint.twistLimit.high.value, 0.3f);
  EXPECT_FLOAT_EQ(s.joint.twistLimit.low.value, -0.3f);
  EXPECT_FLOAT_EQ(s.joint.swing2Limit.value, 0.5f);
  EXPECT_FLOAT_EQ(s.axisAngles.x, 90.0f);
  EXPECT_FLOAT_EQ(s.anchor.z, 3.0f);
  EXPECT_EQ(s.material, 4);
  EXPECT_FLOAT_EQ(s.boneFactor, 2.5f);
  EXPECT_FLOAT_EQ(s.matrix[0], 1.0f);
  EXPECT_FLOAT_EQ(s.matrix[13], 20.0f);
  // The list holds plain pointers that belong to the caller after loading.
  for (RagdollJointSettings* e : list) delete e;
}

TEST_F(RagdollTest, MissingSettingsFileIsReported) {
  std::vector<RagdollJointSettings*> list;
  EXPECT_FALSE(LoadRagdollSettings(list, "models/none.rgd"));
  EXPECT_TRUE(list.empty());
  EXPECT_NE(LogText().find(" not found ragdoll settings models/none.rgd"), std::string::npos);
}

TEST_F(RagdollTest, MalformedSettingsFilesAreRefused) {
  const std::vector<uint8_t> good = rw::Write(TwoRecords());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* logged;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "file too short"});
  // Three bytes are one short of the four-byte record count at the start of the file.
  cases.push_back({"count cut", {good.begin(), good.begin() + 3}, "file too short"});
  cases.push_back({"second record cut", {good.begin(), good.end() - 1}, "wrong record count 2"});
  // The cut keeps the four count bytes and 100 bytes of the first record. The message is about the
  // count, as for a cut in the second record.
  cases.push_back({"first record cut", {good.begin(), good.begin() + 4 + 100}, "wrong record count 2"});
  rw::File huge = TwoRecords();
  // Only the written count changes; two records still follow. Multiplied by the record size in 32
  // bits this count would overflow, so the length check must not depend on such a product.
  huge.countOverride = 0x7fffffff;
  cases.push_back({"oversized count", rw::Write(huge), "wrong record count 2147483647"});
  rw::File wrapped = TwoRecords();
  // Times an even record size, this wraps in 32 bits to the size of a single record, which would
  // seem to fit the file.
  wrapped.countOverride = 0x80000001u;  // negative as a signed count
  cases.push_back({"negative count", rw::Write(wrapped), "wrong record count -2147483647"});
  rw::File motion = TwoRecords();
  // The bad value sits in the second record, numbered 1 from zero. The first record is valid, so
  // the empty list checked below shows that a refused file leaves no partial result.
  motion.joints[1].motions[4] = 7;
  cases.push_back({"unknown motion", rw::Write(motion), "record 1 has a wrong motion 7"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed parsed;
    Parse(c.bytes, &parsed);
    EXPECT_FALSE(parsed.ok);
    EXPECT_TRUE(parsed.list.empty());
    EXPECT_NE(LogText().find(c.logged), std::string::npos);
  }
  // Extra bytes after the last record are not an error.
  std::vector<uint8_t> longer = good;
  // The length has to cover the counted records, not match them exactly; the count of 2 alone
  // decides how many are read.
  longer.resize(good.size() + 10, 0);
  Parsed parsed;
  Parse(longer, &parsed);
  EXPECT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.list.size(), 2u);
}
