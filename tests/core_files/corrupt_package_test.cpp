// Truncated and corrupt index, not-exist and volume files: bad entries are
// dropped with a log row and their files come from disk, never a crash or a
// read out of bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "GameFolder.h"

using pkgtest::NameListBytes;
using pkgtest::PackageWriter;
using pkgtest::Put;
using pkgtest::PutI32;
using pkgtest::PutU32;

using CorruptPackage = GameFolder;

namespace {

// An index record written field by field, with a name length of our choice.
std::string Record(int32_t nameLength, const std::string& name, uint32_t size, uint32_t packed, uint32_t offset) {
  // The length is written as given and not compared with the name, so a case can promise more
  // bytes than follow. A true record with a 9-byte name takes 4 + 9 + 12 = 25 bytes.
  std::string out;
  PutI32(out, nameLength);
  out += name;
  PutU32(out, size);
  PutU32(out, packed);
  PutU32(out, offset);
  return out;
}

// Name lengths have the same four-byte form as counts, so the not-exist cases also use this to
// write a length of -1 or 600.
std::string Count(int32_t n) {
  std::string out;
  PutI32(out, n);
  return out;
}

}  // namespace

// Both names are in the package and on disk, so FromPackage() shows whether an index entry
// survived. Only the index changes between cases; the volume is written once and its streams stay
// valid.
TEST_F(CorruptPackage, BadIndexFilesDropEntriesNotTheProgram) {
  // A good package of two files; each case rewrites the index around them.
  PackageWriter w;
  w.Add("good1.txt", "one");
  w.Add("good2.txt", "two");
  w.Write();
  const pkgtest::Entry a = w.entries[0], b = w.entries[1];
  const std::string recA = Record(9, a.name, a.size, a.packedSize, a.offset);
  const std::string recB = Record(9, b.name, b.size, b.packedSize, b.offset);
  const std::string longName(512, 'q');

  // Two records take 50 bytes and a record with no name 16, so a count of 3 would still fit by
  // size (48) and a count of 5 would not (80); the expected rows differ accordingly. Of recB,
  // substr(0, 20) stops inside the packed size, size() - 3 leaves one byte of the offset, and
  // substr(0, 8) leaves four of the nine name bytes.
  struct Case {
    const char* what;
    std::string index;
    // A length of -5 gives no place where the next record could start, so good2.txt is lost with
    // it. A length of 512 can be stepped over, and both entries behind it stay.
    std::vector<std::string> packed;  // names served from the package
    const char* logged;               // a part of the expected log row, or ""
  } cases[] = {
      {"intact", Count(2) + recA + recB, {"good1.txt", "good2.txt"}, ""},
      {"empty file", "", {}, "too short"},
      {"three bytes", std::string("\x02\x00\x00", 3), {}, "too short"},
      {"negative count", Count(-1) + recA + recB, {}, "entry count -1"},
      {"absurd count", Count(0x7fffffff) + recA + recB, {"good1.txt", "good2.txt"}, "entry count 2147483647"},
      {"count above the records", Count(3) + recA + recB, {"good1.txt", "good2.txt"}, "ends at entry 2"},
      {"count far above the records", Count(5) + recA + recB, {"good1.txt", "good2.txt"}, "entries present"},
      {"count above a cut record", Count(4) + recA + recB.substr(0, 20), {"good1.txt"}, "entries present"},
      {"negative name length", Count(2) + Record(-5, "", 1, 1, 0) + recB, {}, "name length of -5"},
      {"name length past the end", Count(2) + recA + Record(100000, "x", 1, 1, 0), {"good1.txt"}, "name length of 100000"},
      {"name of 512 bytes skipped", Count(3) + Record(512, longName, 1, 1, 0) + recA + recB,
       {"good1.txt", "good2.txt"}, "512 bytes"},
      {"truncated record", Count(2) + recA + recB.substr(0, recB.size() - 3), {"good1.txt"}, "inside entry 1"},
      {"truncated name", Count(2) + recA + recB.substr(0, 8), {"good1.txt"}, "name length of 9"},
  };
  for (const Case& c : cases) {
    Put("Resourses/Resourse.info", c.index);
    Put("good1.txt", "disk1");
    Put("good2.txt", "disk2");
    // One log serves the whole test. Cutting off the text it held before this manager was made
    // keeps a row of an earlier case from satisfying this one.
    std::string logBefore = LogText();
    auto rm = Manager();
    EXPECT_EQ(rm->IndexEntryCount(), c.packed.size()) << c.what;
    for (const char* name : {"good1.txt", "good2.txt"}) {
      bool expectPacked = std::find(c.packed.begin(), c.packed.end(), name) != c.packed.end();
      ResourceFile* f = rm->Open(name);
      ASSERT_NE(f, nullptr) << c.what << " " << name;
      EXPECT_EQ(f->FromPackage(), expectPacked) << c.what << " " << name;
      ResourceManager::Close(f);
    }
    std::string logged = LogText().substr(logBefore.size());
    if (*c.logged) {
      EXPECT_NE(logged.find(c.logged), std::string::npos) << c.what << ": " << logged;
    }
    else EXPECT_EQ(logged.find("<tr"), std::string::npos) << c.what << ": " << logged;
  }
}

TEST_F(CorruptPackage, BadNotExistFilesDropNames) {
  const std::string longName(600, 'z');
  // substr(4) strips the true count so that a false one can go in front. Two five-letter names
  // make 4 + 2 * 9 = 22 bytes, so substr(0, 20) leaves three letters of b.wav and only a.wav is
  // listed.
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> listed;
  } cases[] = {
      {"intact", NameListBytes({"a.wav", "b.wav"}), {"a.wav", "b.wav"}},
      {"negative count", Count(-3) + NameListBytes({"a.wav"}).substr(4), {}},
      {"absurd count", Count(1 << 30) + NameListBytes({"a.wav"}).substr(4), {"a.wav"}},
      {"count far above the names", Count(9) + NameListBytes({"a.wav", "b.wav"}).substr(4), {"a.wav", "b.wav"}},
      {"count above the names", Count(3) + NameListBytes({"a.wav", "b.wav"}).substr(4), {"a.wav", "b.wav"}},
      {"negative length", Count(2) + Count(-1) + NameListBytes({"b.wav"}).substr(4), {}},
      {"long name skipped", Count(2) + Count(600) + longName + NameListBytes({"b.wav"}).substr(4), {"b.wav"}},
      {"truncated name", NameListBytes({"a.wav", "b.wav"}).substr(0, 20), {"a.wav"}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    Put("user/NotExist.info", c.bytes);
    auto rm = Manager();
    EXPECT_EQ(rm->NotExistCount(), c.listed.size()) << c.what;
    // The size check above matters as much as this one: together they show that no damaged name
    // was listed besides the expected ones.
    for (const std::string& n : c.listed) EXPECT_TRUE(rm->IsInNotExistList(n)) << c.what << " " << n;
  }
}

TEST_F(CorruptPackage, BadEntriesFallBackToDisk) {
  // Each case writes one good entry "ok.txt" and one damaged entry "bad.txt";
  // the damaged one behaves as not packed.
  struct Case {
    const char* what;
    // Runs after both Add calls, since it uses entries[1], and before Write. Changing an entry
    // alters only the index, as the stream is already stored: offset 4000000000 names volume 8
    // while only volume 0 is written. PutRaw adds a later piece that overwrites the stream behind
    // its two-byte zlib header. Cutting 6 bytes takes the four-byte checksum and the last two
    // bytes of compressed data.
    std::function<void(PackageWriter&)> damage;
  } cases[] = {
      {"stream runs past the volume end", [](PackageWriter& w) { w.entries[1].packedSize += 100; }},
      {"offset past the volume end", [](PackageWriter& w) { w.entries[1].offset = 400000000u; }},
      {"offset in a volume that does not exist", [](PackageWriter& w) { w.entries[1].offset = 4000000000u; }},
      {"zero packed size", [](PackageWriter& w) { w.entries[1].packedSize = 0; }},
      {"stored size too small for the stream", [](PackageWriter& w) { w.entries[1].size = 10; }},
      {"size no stream can give", [](PackageWriter& w) { w.entries[1].size = 0xFFFFFFF0u; }},
      {"garbage stream", [](PackageWriter& w) { w.PutRaw(0, w.entries[1].offset + 2, "garbage!"); }},
      {"cut stream", [](PackageWriter& w) { w.entries[1].packedSize -= 6; }},
  };
  const std::string badData(4000, 'b');
  for (const Case& c : cases) {
    PackageWriter w;
    w.Add("ok.txt", "fine");
    w.Add("bad.txt", badData);
    c.damage(w);
    std::remove("Resourses/Resourse.pak0");
    w.Write();
    // The preceding case left its disk copy here, and with it the first open of bad.txt would
    // succeed instead of giving null.
    std::remove("bad.txt");
    auto rm = Manager();

    ResourceFile* ok = rm->Open("ok.txt");
    EXPECT_EQ(Contents(ok), "fine") << c.what;
    ResourceManager::Close(ok);
    EXPECT_EQ(rm->Open("bad.txt"), nullptr) << c.what;
    // The same manager is asked again, so the failed open before must not make it treat the name
    // as missing for good.
    Put("bad.txt", "from disk");
    ResourceFile* bad = rm->Open("bad.txt");
    EXPECT_EQ(Contents(bad), "from disk") << c.what;
    EXPECT_FALSE(bad && bad->FromPackage()) << c.what;
    ResourceManager::Close(bad);
  }
}
