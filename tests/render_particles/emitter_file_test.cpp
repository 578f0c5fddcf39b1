// The emitter file: records read field by field over an instance, older
// shorter records keeping the defaults, sizes past the record cut, damaged
// files refused with a log row naming the file; and the instance table's
// creation, loading, pooling and freeing from such files.
#include <cstring>
#include <fstream>

#include "ParticlesFixture.h"
#include "base/log/StartupLog.h"

namespace {

// A record with a value in a field near its start, in the middle, past
// offset 600 and past 636 (atlas, soft distance, tint, pass flags).
ew::Record Marked() {
  ew::Record r;
  r.U8(ew::kKind, 9)
      .Vec3(ew::kDirection, 0, 3, 4)
      .U32(ew::kMaxParticles, 12)
      .Text(ew::kTextureName, "textures/smoke.dds")
      .F32(ew::kDragBase, 0.25f)
      .F32(ew::kSoftDistance, 40.0f)
      .U8(ew::kAtlasAnimation, 1)
      .U32(ew::kAtlasColumns, 4)
      .U8(ew::kTintOn, 1)
      .U8(ew::kHazeStyle, 3)
      .U32(ew::kParticlesPointer, 0xDEADBEEFu);
  return r;
}

EmitterFileResult Parse(const std::string& bytes, EmitterInstance& e) {
  return ParseEmitterFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "emitters/test.emt", e);
}

}  // namespace

TEST_F(ParticlesTest, EmitterRecordsOfEverySize) {
  struct Case {
    const char* what;
    std::string bytes;
    EmitterFileResult result;
    bool read;       // the fields were taken from the file
    bool late;       // the fields past 636 were read
  };
  const std::string full = Marked().File();
  std::string truncated = full.substr(0, 400);
  const Case cases[] = {
      {"full record", full, EmitterFileResult::kRead, true, true},
      {"older record of 600 bytes", Marked().File(600), EmitterFileResult::kRead, true, false},
      {"in-memory size 924", Marked().File(924), EmitterFileResult::kRead, true, true},
      {"past the record: cut", Marked().File(2000), EmitterFileResult::kCut, true, true},
      {"file shorter than its size", truncated, EmitterFileResult::kTruncated, false, false},
      {"no size word", std::string("\x10\x00", 2), EmitterFileResult::kTruncated, false, false},
      {"size word far past the file", std::string("\xFF\xFF\xFF\xFF", 4) + full, EmitterFileResult::kTruncated,
       false, false},
      {"damaged particle count", ew::Record(Marked()).U32(ew::kMaxParticles, 0xFFFFFF00u).File(),
       EmitterFileResult::kBadCounts, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmitterInstance e;
    e.softDistance = kEmitterDefaultSoftDistance;
    e.kind = 77;
    EXPECT_EQ(Parse(c.bytes, e), c.result);
    EXPECT_EQ(e.kind, c.read ? 9 : 77) << "a refused file leaves the instance as it was";
    if (!c.read) continue;
    EXPECT_EQ(e.direction, D3DXVECTOR3(0, 3, 4));
    EXPECT_EQ(e.maxParticles, 12u);
    EXPECT_STREQ(e.textureName, "textures/smoke.dds");
    EXPECT_EQ(e.dragBase, 0.25f);
    EXPECT_EQ(e.softDistance, c.late ? 40.0f : 100.0f) << "the preset stays in a short record";
    EXPECT_EQ(e.atlasAnimation, c.late ? 1 : 0);
    EXPECT_EQ(e.atlasColumns, c.late ? 4u : 0u);
    EXPECT_EQ(e.tintOn, c.late ? 1 : 0);
    EXPECT_EQ(e.hazeStyle, c.late ? 3 : 0);
    EXPECT_FALSE(e.hasParticles) << "the stored particle pointer is never taken";
    EXPECT_TRUE(e.particles.empty());
  }
  const std::string log = LogText();
  EXPECT_NE(log.find("emitter file [emitters/test.emt]: record of 2000 bytes cut to 924"), std::string::npos);
  EXPECT_NE(log.find("emitter file [emitters/test.emt]: record of 884 bytes passes the end of the file (400 bytes)"), std::string::npos);
  EXPECT_NE(log.find("emitter file [emitters/test.emt]: 4294967040 particles"), std::string::npos);
}

TEST_F(ParticlesTest, EmitterNamesStayInsideTheirFields) {
  ew::Record r;
  r.Text(ew::kTextureName, std::string(131, 'a')).Text(ew::kSoundName, std::string(128, 'b'));
  EmitterInstance e;
  ASSERT_EQ(Parse(r.File(), e), EmitterFileResult::kRead);
  EXPECT_EQ(std::strlen(e.textureName), 130u);
  EXPECT_EQ(std::strlen(e.soundName), 127u);
}

TEST_F(ParticlesTest, WrittenRecordReadsBackFieldForField) {
  EmitterInstance a;
  ASSERT_EQ(Parse(Marked().File(), a), EmitterFileResult::kRead);
  const std::vector<uint8_t> file = WriteEmitterFile(a);
  EmitterInstance b;
  ASSERT_EQ(ParseEmitterFile(file.data(), file.size(), "x.emt", b), EmitterFileResult::kRead);
  EXPECT_EQ(WriteEmitterRecord(a), WriteEmitterRecord(b));
  // Every byte but the particle slot is the file's.
  std::vector<uint8_t> expected = Marked().bytes();
  std::memset(expected.data() + ew::kParticlesPointer, 0, 4);
  EXPECT_EQ(WriteEmitterRecord(b), expected);
}

TEST_F(ParticlesTest, CreatingInstancesFromFiles) {
  // Run-time bytes stored in the file (released, pooled) do not count.
  Write("emitters/fire.emt", ew::PlainEmitter("", 8).Vec3(ew::kDirection, 3, 0, 4)
                                 .U8(ew::kIsReleased, 1).U8(ew::kIsPooled, 1)
                                 .Vec3(ew::kBoxMin, -1, -2, -3).Vec3(ew::kBoxMax, 1, 2, 3)
                                 .U8(ew::kKind, 5).U8(ew::kHeatHaze, 1)
                                 .U32(ew::kLiveCount, 5000).U32(ew::kDrawCount, 5000).File());
  Write("emitters/bad.emt", ew::PlainEmitter("", 8).U32(ew::kMaxParticles, 1u << 30).File());
  EXPECT_EQ(CreateEmitterInstance("a.e", false, false), -1) << "three characters";
  EXPECT_EQ(CreateEmitterInstance("emitters/none.emt", false, false), -1);
  EXPECT_EQ(CreateEmitterInstance("emitters/bad.emt", false, false), -1);
  EXPECT_EQ(EmitterCount, 0u) << "nothing entered for a refused file";

  const int32_t a = CreateEmitterInstance("emitters/fire.emt", false, true);
  ASSERT_EQ(a, 0);
  const EmitterInstance& e = *GetEmitterInstance(a);
  EXPECT_EQ(e.isOn, 0);
  EXPECT_EQ(e.isTemporary, 1);
  EXPECT_EQ(e.particles.size(), 8u);
  EXPECT_EQ(e.liveCount, 0u) << "counts stored in the file never index the array";
  EXPECT_EQ(e.drawCount, 0u);
  EXPECT_EQ(e.directionLength, 5.0f);
  EXPECT_EQ(e.soundVoice, -1);
  EXPECT_EQ(e.kindUsesAlpha, 1);
  EXPECT_FLOAT_EQ(e.radius, std::sqrt(4.0f + 16.0f + 36.0f) * 0.5f);
  EXPECT_EQ(e.softDistance, 0.0f) << "the full record's own value";
  EXPECT_EQ(EmitterCount, 1u);

  // Pooled: a released pooled instance of the same file is taken over
  // without a read; another file or a request that is not pooled makes a new one.
  const int32_t pooled = CreateEmitterInstance("emitters/fire.emt", true, false);
  ASSERT_EQ(pooled, 1);
  GetEmitterInstance(pooled)->isReleased = 1;
  Write("emitters/smoke.emt", ew::PlainEmitter("", 2).File());
  EXPECT_EQ(CreateEmitterInstance("emitters/smoke.emt", true, false), 2) << "another file";
  EXPECT_EQ(CreateEmitterInstance("emitters/fire.emt", false, false), 3) << "not pooled";
  EXPECT_EQ(CreateEmitterInstance("EMITTERS/Fire.emt", true, true), pooled);
  EXPECT_EQ(GetEmitterInstance(pooled)->isReleased, 0);
  EXPECT_EQ(GetEmitterInstance(pooled)->isTemporary, 1);

  // Loading takes the first empty or released slot and is pooled.
  GetEmitterInstance(2)->isReleased = 1;
  const int32_t loaded = LoadEmitterInstance("emitters/fire.emt");
  EXPECT_EQ(loaded, 2);
  EXPECT_EQ(GetEmitterInstance(loaded)->isPooled, 1);
  EXPECT_EQ(GetEmitterInstance(loaded)->particles.size(), 8u);

  // Temporary instances go at the level start; the count stays.
  FreeTemporaryEmitterInstances();
  EXPECT_EQ(GetEmitterInstance(a), nullptr);
  EXPECT_EQ(GetEmitterInstance(pooled), nullptr);
  EXPECT_NE(GetEmitterInstance(3), nullptr);
  EXPECT_EQ(EmitterCount, 4u);
}

TEST_F(ParticlesTest, FullTableLogsOnCreateButLoadStillTakesAReleasedSlot) {
  Write("emitters/fire.emt", ew::PlainEmitter("", 1).File());
  for (int i = 0; i < kEmitterTableSize; ++i) Place(i, 0);
  GetEmitterInstance(4000)->isReleased = 1;
  std::remove(StartupLogPath());
  EXPECT_EQ(CreateEmitterInstance("emitters/fire.emt", false, false), -1);
  std::ifstream log(StartupLogPath());
  std::string first, second;
  std::getline(log, first);
  std::getline(log, second);
  EXPECT_EQ(first, "AddBloodParticle NumSmokes>4096");
  EXPECT_EQ(second, "emitters/fire.emt");
  EXPECT_EQ(LoadEmitterInstance("emitters/fire.emt"), 4000);
}

// A pool of instances of one file, made as one-by-one requests would make
// them: a released pooled instance of the file is taken over first, each
// other is a new instance with the file's content; a missing file gives none.
TEST_F(ParticlesTest, PoolsOfOneFileAreMadeAsOneByOne) {
  Write("emitters/fire.emt", ew::PlainEmitter("", 8).Vec3(ew::kBoxMin, -1, -2, -3).Vec3(ew::kBoxMax, 1, 2, 3).File());
  const int32_t first = CreateEmitterInstance("emitters/fire.emt", true, false);
  ASSERT_EQ(first, 0);
  GetEmitterInstance(first)->isReleased = 1;
  int32_t pool[4];
  CreateEmitterInstances("emitters/FIRE.emt", true, false, pool, 4);
  EXPECT_EQ(pool[0], first) << "the released one is taken over";
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(pool[i], i);
    ASSERT_NE(GetEmitterInstance(pool[i]), nullptr);
    EXPECT_EQ(GetEmitterInstance(pool[i])->particles.size(), 8u);
    EXPECT_EQ(GetEmitterInstance(pool[i])->isPooled, 1);
    EXPECT_FLOAT_EQ(GetEmitterInstance(pool[i])->radius, std::sqrt(4.0f + 16.0f + 36.0f) * 0.5f);
  }
  int32_t none[2] = {7, 7};
  CreateEmitterInstances("emitters/none.emt", true, false, none, 2);
  EXPECT_EQ(none[0], -1);
  EXPECT_EQ(none[1], -1);
  EXPECT_EQ(EmitterCount, 4u);
}
