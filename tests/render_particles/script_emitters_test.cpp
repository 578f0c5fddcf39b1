// Named script emitters: creation, binding, automatic unbinding and removal,
// the settings they push into their instance, and the ".pesav" archive
// (written, read back, and refused when damaged).
#include <cmath>
#include <cstring>
#include <sstream>

#include "physics/ParticleEmitter.h"
#include "ParticlesFixture.h"
#include "game/save/SaveBytes.h"
#include "persons/PersonTable.h"

namespace {

// Each test starts with one emitter file on disk and an empty factory of its own. The tests that
// go through the game's shared factory leave this member unused.
class ScriptEmitters : public ParticlesTest {
 protected:
  void SetUp() override {
    ParticlesTest::SetUp();
    // The tests count on these numbers: the direction (0, 3, 4) has length 5, which is the speed
    // pushed directions are scaled to, and the top bytes of the two colours, 0x80 and 0x10, come
    // back as the alphas 128 and 16.
    Write("emitters/smoke.emt", ew::PlainEmitter("", 8)
                                    .Vec3(ew::kDirection, 0, 3, 4)
                                    .U32(ew::kColourStart, 0x80FFFFFFu)
                                    .U32(ew::kColourEnd, 0x10FFFFFFu)
                                    .F32(ew::kSizeBase, 6.0f)
                                    .File());
  }
  ParticleEmittersFactory factory;
};

}  // namespace

// Takes one emitter through its whole life. The steps build on each other, so the binding and the
// active state left by one block are the starting point of the next.
TEST_F(ScriptEmitters, CreateBindAndPushSettings) {
  EXPECT_FALSE(factory.Create("", "emitters/smoke.emt"));
  EXPECT_FALSE(factory.Create("a", "emitters/none.emt"));
  EXPECT_NE(LogText().find("don't create emitter [emitters/none.emt]"), std::string::npos);
  ASSERT_TRUE(factory.Create("a", "emitters/smoke.emt"));
  // Counted after the first success, so an equal count below shows that the name is checked before
  // an instance is made.
  const uint32_t count = EmitterCount;
  EXPECT_FALSE(factory.Create("a", "emitters/smoke.emt")) << "name in use";
  EXPECT_EQ(EmitterCount, count) << "no instance made for a used name";
  ParticleEmitter& e = *factory.Find("a");
  EXPECT_EQ(e.particleSize, 6.0f);
  EXPECT_EQ(e.startAlpha, 128.0f);
  EXPECT_EQ(e.endAlpha, 16.0f);
  // The relative direction starts as (0, 1, 0) and not as the file's (0, 3, 4); of the file's
  // direction only the length matters later.
  EXPECT_EQ(e.relativeDirection, D3DXVECTOR3(0, 1, 0));
  EXPECT_EQ(GetEmitterInstance(e.instance)->isTemporary, 1);

  // Binding: kind 3 below 256, never a negative index.
  EXPECT_EQ(e.Bind(3, 256, false), -1);
  // Bind gives back the bound index, or -1 when it refuses. For kind 3 the indices 0 to 255 are in
  // range, so 256 and -1 are the nearest values outside it.
  EXPECT_EQ(e.Bind(3, -1, false), -1);
  EXPECT_EQ(e.Bind(1, 0, false), -1) << "no level objects";
  EXPECT_EQ(e.Bind(3, 5, false), 5);

  // Inactive: the instance finishes every step.
  factory.Update(0.1f);
  EXPECT_EQ(GetEmitterInstance(e.instance)->isFinished, 1);

  // Active and free: the settings go into the instance; the direction keeps
  // the file's speed (5).
  e.Bind(-1, -1, true);
  // Kind -1 means bound to nothing, which makes globalPosition the place used. Setting both fields
  // directly gives a free, active emitter whatever the Bind call above returned.
  e.bindKind = -1;
  e.isActive = true;
  e.globalPosition = D3DXVECTOR3(10, 20, 30);
  // Length 2 on purpose: the push keeps only the way it points and applies the file's speed, so
  // (0, 0, 2) arrives as (0, 0, 5).
  e.relativeDirection = D3DXVECTOR3(0, 0, 2);
  e.startAlpha = 255.0f;
  e.particleLifetime = 12.7f;
  factory.Update(0.1f);
  const EmitterInstance& instance = *GetEmitterInstance(e.instance);
  EXPECT_EQ(instance.isOn, 1);
  EXPECT_EQ(instance.isFinished, 0);
  EXPECT_EQ(instance.position, D3DXVECTOR3(10, 20, 30));
  EXPECT_EQ(instance.direction, D3DXVECTOR3(0, 0, 5));
  EXPECT_EQ(instance.colourStart >> 24, 255u);
  // Lifetimes become whole ticks by dropping the fraction: 12.7 gives 12, not 13.
  EXPECT_EQ(instance.lifeTicksBase, 12u);

  // Bound to a person: its place and heading.
  ReleasePersonTable();
  PersonRecord* person = AllocatePersonSlot(5);
  person->position[0] = 100;
  // A quarter turn swings the offset (0, 0, 10) round to (10, 0, 0); added to the person's x of
  // 100 this gives 110, with z back at 0. The sine and cosine of a rounded pi are not exact, hence
  // the tolerance below.
  person->heading = 3.14159265f / 2;
  e.Bind(3, 5, true);
  e.relativePosition = D3DXVECTOR3(0, 0, 10);
  factory.Update(0.1f);
  EXPECT_NEAR(instance.position.x, 110.0f, 1e-4f);
  EXPECT_NEAR(instance.position.z, 0.0f, 1e-4f);
  ReleasePersonTable();

  // "unbindPE": gone at once, its instance released.
  const int32_t slot = e.instance;
  // Remove destroys the emitter, so the reference e must not be used from here on; the instance
  // number was copied beforehand for the check on the table.
  EXPECT_TRUE(factory.Remove("a"));
  EXPECT_EQ(factory.Find("a"), nullptr);
  EXPECT_EQ(GetEmitterInstance(slot)->isReleased, 1);
  EXPECT_FALSE(factory.Remove("a"));
}

// Removal has two stages: passing the unbind time only marks the emitter and finishes its
// instance, and a second timer then runs before the emitter is dropped and the instance released.
TEST_F(ScriptEmitters, AutomaticUnbindThenRemovalAfterTenSeconds) {
  ASSERT_TRUE(factory.Create("b", "emitters/smoke.emt"));
  ParticleEmitter& e = *factory.Find("b");
  e.isActive = true;
  e.autoUnbindTime = 2.0f;
  const int32_t slot = e.instance;
  for (int i = 0; i < 3; ++i) factory.Update(1.0f);  // elapsed 3 > 2
  // Still safe to read through e, because a marked emitter stays in the factory until its remove
  // timer has run out.
  EXPECT_TRUE(e.isRemoving);
  EXPECT_EQ(GetEmitterInstance(slot)->isFinished, 1);
  for (int i = 0; i < 11; ++i) factory.Update(1.0f);  // timer reaches 11 > 10
  ASSERT_NE(factory.Find("b"), nullptr);
  // The timer is compared before it grows: the eleventh step still sees 10, which is not above 10,
  // and raises it to 11. Only this twelfth step sees 11 and removes the emitter.
  factory.Update(1.0f);
  EXPECT_EQ(factory.Find("b"), nullptr);
  EXPECT_EQ(GetEmitterInstance(slot)->isReleased, 1);
}

TEST_F(ScriptEmitters, SavedEmittersLoadBackWithNewInstances) {
  // Created in the order b, a, the reverse of the name order, so that the instance numbers after
  // loading show which order the loader follows.
  ASSERT_TRUE(factory.Create("b", "emitters/smoke.emt"));
  ASSERT_TRUE(factory.Create("a", "emitters/smoke.emt"));
  factory.Find("a")->globalPosition = D3DXVECTOR3(1, 2, 3);
  factory.Find("a")->autoUnbindTime = 7.5f;
  factory.Find("b")->Bind(3, 9, true);
  std::ostringstream out;
  ASSERT_TRUE(factory.Save(out));
  const std::string bytes = out.str();

  // Emptying the table makes new instances count from 0 again. The first factory's emitters now
  // hold stale numbers, so only the loaded factory is looked at below.
  ClearEmitterInstanceTable();
  ParticleEmittersFactory other;
  std::istringstream in(bytes);
  ASSERT_TRUE(other.Load(in));
  ASSERT_EQ(other.emitters().size(), 2u);
  const ParticleEmitter& a = *other.emitters().at("a");
  EXPECT_EQ(a.fileName, "emitters/smoke.emt");
  EXPECT_EQ(a.globalPosition, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(a.autoUnbindTime, 7.5f);
  EXPECT_EQ(other.emitters().at("b")->bindIndex, 9);
  EXPECT_TRUE(other.emitters().at("b")->isActive);
  EXPECT_EQ(a.instance, 0) << "a new instance, in name order";
  EXPECT_EQ(other.emitters().at("b")->instance, 1);

  // Damaged archives are refused and leave the factory empty.
  const std::string damaged[] = {
      bytes.substr(0, bytes.size() / 2),
      std::string("not an archive at all"),
      bytes.substr(0, 60) + std::string(8, '\xFF') + bytes.substr(68),
  };
  // On the first pass the factory still holds the two emitters loaded above, so a refused load
  // must also drop what was there before.
  for (const std::string& d : damaged) {
    std::istringstream bad(d);
    EXPECT_FALSE(other.Load(bad));
    EXPECT_TRUE(other.emitters().empty());
  }
}

// A text as the binary archive writes it: an 8-byte length and the bytes.
std::string ArchiveText(const std::string& s) {
  std::string out(8, '\0');
  // Fixed at 64 bits because eight bytes are copied from it; a 32-bit size_t would be too short
  // for that.
  const uint64_t n = s.size();
  std::memcpy(&out[0], &n, 8);
  return out + s;
}

// The emitter record: file name, instance, bind kind and index, the active
// byte, 11 floats (relative position and direction, size, volume, life),
// two bytes (position-only update, removing), 12 floats (remove timer, start
// and end alpha, global position, spare value, file direction, unbind time,
// elapsed time).
TEST_F(ScriptEmitters, SavedFileHoldsTheMapAndTheEmitterRecordsInOrder) {
  // The float fields get the values 1 to 23 in the order they are saved, so two swapped fields
  // would show up. No Update may run before Save: it would move the elapsed time, and 23 is
  // already past the unbind time of 22.
  ASSERT_TRUE(factory.Create("a", "emitters/smoke.emt"));
  ParticleEmitter& e = *factory.Find("a");
  e.Bind(3, 9, true);
  e.relativePosition = D3DXVECTOR3(1, 2, 3);
  e.relativeDirection = D3DXVECTOR3(4, 5, 6);
  e.particleSize = 7;
  e.volumeSize = D3DXVECTOR3(8, 9, 10);
  e.particleLifetime = 11;
  e.onlyPositionUpdate = true;
  e.removeTimer = 12;
  e.startAlpha = 13;
  e.endAlpha = 14;
  e.globalPosition = D3DXVECTOR3(15, 16, 17);
  e.spareValue = 18;
  e.fileDirection = D3DXVECTOR3(19, 20, 21);
  e.autoUnbindTime = 22;
  e.elapsed = 23;
  std::ostringstream out;
  ASSERT_TRUE(factory.Save(out));
  const std::string file = out.str();

  // Searching with the length in front keeps the lone letter from matching inside a longer text
  // such as the file name.
  const size_t key = file.find(ArchiveText("a"));
  const size_t name = file.find(ArchiveText("emitters/smoke.emt"));
  ASSERT_NE(key, std::string::npos);
  ASSERT_NE(name, std::string::npos) << "the file name as a text of the archive";
  EXPECT_LT(key, name);
  EXPECT_LE(name - key, 9u + 16u) << "the entry's name, then the pointer to its emitter";
  // Skips the file name itself: 8 bytes of length and the 18 characters of "emitters/smoke.emt".
  const size_t record = name + 8 + 18;
  // Three 4-byte integers, the active byte, 11 floats, two bytes and 12 floats make 107 bytes,
  // with no padding between them.
  ASSERT_EQ(file.size() - record, 12u + 1u + 44u + 2u + 48u) << "the record ends the file";
  SaveReader r(reinterpret_cast<const uint8_t*>(file.data()) + record, file.size() - record);
  int32_t instance = 0, kind = 0, index = 0;
  // removing starts at 1 because 0 is expected, so the check passes only if the byte was really
  // read.
  uint8_t active = 0, positionOnly = 0, removing = 1;
  ASSERT_TRUE(r.I32(instance) && r.I32(kind) && r.I32(index) && r.U8(active));
  EXPECT_EQ(instance, e.instance);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(index, 9);
  EXPECT_EQ(active, 1);
  // Small whole numbers are exact in a float, so counting up by 1 reaches the last value. A failed
  // ASSERT leaves only this lambda, not the test.
  const auto floats = [&r](float from, float to) {
    for (float want = from; want <= to; ++want) {
      float v = 0;
      ASSERT_TRUE(r.F32(v));
      EXPECT_EQ(v, want);
    }
  };
  floats(1, 11);
  ASSERT_TRUE(r.U8(positionOnly) && r.U8(removing));
  EXPECT_EQ(positionOnly, 1);
  EXPECT_EQ(removing, 0);
  floats(12, 23);
}

// Damaged ".pesav" files, each refused with the factory left empty: no
// crash, no huge allocation, no emitter owned twice.
TEST_F(ScriptEmitters, DamagedSaveFilesAreRefused) {
  ASSERT_TRUE(factory.Create("a", "emitters/smoke.emt"));
  ASSERT_TRUE(factory.Create("b", "emitters/smoke.emt"));
  std::ostringstream out;
  ASSERT_TRUE(factory.Save(out));
  const std::string good = out.str();
  // Entry "b" refers to its emitter by a class number (2 bytes) and an
  // object number (4 bytes) after its name.
  const size_t b = good.find(ArchiveText("b")) + 9;
  // The six reference bytes must lie inside the file, so that the patches overwrite bytes and do
  // not lengthen it.
  ASSERT_LT(b + 6, good.size());
  // The first match is the record of "a", since entries are written in name order.
  const size_t record = good.find(ArchiveText("emitters/smoke.emt")) + 8 + 18;
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Works on a fresh copy and keeps the length, so each case has a single fault and the offsets
  // found in the good file stay valid.
  auto patched = [&good](size_t at, const std::string& with) { return std::string(good).replace(at, with.size(), with); };
  std::string emptyName = good;
  // The 9 bytes of length and letter become 8 zero bytes, a well-formed text of length 0. What
  // follows still lines up, so the name is all that is wrong.
  emptyName.replace(good.find(ArchiveText("a")), 9, std::string(8, '\0'));
  float nan = std::nanf("");
  // Offset b + 2 skips the class number, so zeroing the object number points "b" at the emitter of
  // "a". Offset record + 13 skips three integers and the active byte and hits the x of the
  // relative position. Strings holding zero bytes need an explicit length, or they would end at
  // the first one.
  const Case cases[] = {
      {"an empty name", emptyName},
      {"a signature length of 3 GiB", patched(0, std::string("\0\0\0\xC0\0\0\0\0", 8))},
      {"a name length of 3 GiB", patched(good.find(ArchiveText("a")), std::string("\0\0\0\xC0\0\0\0\0", 8))},
      {"cut in the first record", good.substr(0, record + 20)},
      {"a null emitter", patched(b, std::string("\xFF\xFF", 2))},
      {"two names for one emitter", patched(b + 2, std::string(4, '\0'))},
      {"a position that is not a number", patched(record + 13, std::string(reinterpret_cast<char*>(&nan), 4))},
      {"foreign bytes", "not an archive at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParticleEmittersFactory other;
    std::istringstream in(c.bytes);
    EXPECT_FALSE(other.Load(in));
    EXPECT_TRUE(other.emitters().empty());
  }
  // The counterpart: the same bytes unpatched must load, which shows that the refusals come from
  // the damage.
  ParticleEmittersFactory whole;
  std::istringstream in(good);
  ASSERT_TRUE(whole.Load(in));
  EXPECT_EQ(whole.emitters().size(), 2u);
}

TEST_F(ScriptEmitters, SaveFileRoundTripAndMissingFile) {
  CreateParticleEmittersFactory();
  ParticleEmittersFactory* game = GetParticleEmittersFactory();
  ASSERT_NE(game, nullptr);
  ASSERT_TRUE(game->Create("torch", "emitters/smoke.emt"));
  game->Find("torch")->particleSize = 9.0f;
  const std::string path = m_dir / "slot.pesav";
  ASSERT_TRUE(SaveParticleEmittersFile(path));
  // Emptied first, so that "torch" and its size of 9 can only come from the file.
  game->Clear();
  ASSERT_TRUE(LoadParticleEmittersFile(path));
  ASSERT_NE(game->Find("torch"), nullptr);
  EXPECT_EQ(game->Find("torch")->particleSize, 9.0f);
  EXPECT_FALSE(LoadParticleEmittersFile(m_dir / "none.pesav"));
  // A file that cannot be opened still empties the factory: the "torch" loaded just before is
  // gone.
  EXPECT_TRUE(game->emitters().empty());
  EXPECT_NE(LogText().find("none.pesav] cannot be opened"), std::string::npos);
  DestroyParticleEmittersFactory();
  EXPECT_FALSE(SaveParticleEmittersFile(path)) << "no factory";
}

TEST_F(ScriptEmitters, ScriptFunctionsClampAndFailForUnknownNames) {
  CreateParticleEmittersFactory();
  ASSERT_TRUE(pescript::Create("fx", "emitters/smoke.emt"));
  EXPECT_FALSE(pescript::Create("fx", "emitters/smoke.emt"));
  struct Case {
    // in goes to all five setters; start is the result expected for both alphas, size the one for
    // size, lifetime and unbind time.
    float in, start, size;
  };
  // Alphas are held within 0 to 255, the other three only at 0 from below: 300 gives 255 and 300,
  // -5 gives 0 for all, and 128.5 passes with its fraction.
  const Case cases[] = {{300.0f, 255.0f, 300.0f}, {-5.0f, 0.0f, 0.0f}, {128.5f, 128.5f, 128.5f}};
  for (const Case& c : cases) {
    EXPECT_TRUE(pescript::SetStartAlpha("fx", c.in));
    EXPECT_TRUE(pescript::SetEndAlpha("fx", c.in));
    EXPECT_TRUE(pescript::SetSize("fx", c.in));
    EXPECT_TRUE(pescript::SetLifeTime("fx", c.in));
    EXPECT_TRUE(pescript::SetAutoUnbindTime("fx", c.in));
    EXPECT_EQ(pescript::GetStartAlpha("fx"), c.start) << c.in;
    EXPECT_EQ(pescript::GetEndAlpha("fx"), c.start) << c.in;
    EXPECT_EQ(pescript::GetSize("fx"), c.size) << c.in;
    EXPECT_EQ(pescript::GetLifeTime("fx"), c.size) << c.in;
    EXPECT_EQ(pescript::GetAutoUnbindTime("fx"), c.size) << c.in;
  }
  // Filled with nines so that the getter has to write all three parts for the comparison to hold.
  D3DXVECTOR3 v(9, 9, 9);
  EXPECT_TRUE(pescript::SetGlobalPosition("fx", D3DXVECTOR3(1, 2, 3)));
  EXPECT_TRUE(pescript::GetGlobalPosition("fx", v));
  EXPECT_EQ(v, D3DXVECTOR3(1, 2, 3));
  EXPECT_FALSE(pescript::BindToObject("fx", 3, 256));
  EXPECT_TRUE(pescript::BindToObject("fx", 3, 4));
  EXPECT_FALSE(pescript::IsActive("fx")) << "bound inactive";
  EXPECT_TRUE(pescript::Activate("fx", true));
  EXPECT_TRUE(pescript::IsActive("fx"));
  // Unknown and empty names: no effect, zero results.
  for (const char* name : {"", "other"}) {
    EXPECT_FALSE(pescript::SetStartAlpha(name, 10.0f));
    EXPECT_FALSE(pescript::Activate(name, true));
    EXPECT_FALSE(pescript::GetDirection(name, v));
    EXPECT_EQ(pescript::GetSize(name), 0.0f);
    EXPECT_EQ(pescript::GetVolumeSize(name), D3DXVECTOR3(0, 0, 0));
    EXPECT_FALSE(pescript::Unbind(name));
  }
  EXPECT_TRUE(pescript::Unbind("fx"));
  // The emitter was active until Unbind, so false here means that the name is no longer known.
  EXPECT_FALSE(pescript::IsActive("fx"));
  DestroyParticleEmittersFactory();
  EXPECT_FALSE(pescript::Create("fx", "emitters/smoke.emt")) << "no factory";
}
