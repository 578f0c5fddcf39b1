// Bad map files: every truncation and every broken limit is rejected with a
// log row, leaving the slot empty and not loaded; inputs found by fuzzing.
#include <cstdio>
#include <functional>

#include "base/log/LogMgr.h"
#include "TestFiles.h"
#include "map_test_util.h"

using namespace mapwriter;

namespace {

// A map that has a record in every section.
Map FullMap() {
  Map map = MinimalMap();
  // The copy refers to the same four vertices as the first polygon, so adding it needs no vertex
  // data.
  Polygon layered = map.nodes[0].polygons[0];
  Layer l;
  l.page = 0;
  l.group = 1;
  layered.layers = {l};
  layered.flags |= 0x8000;
  map.nodes[0].polygons.push_back(layered);
  // A fire record of 568 bytes loads, while LimitsOfTheFormat has 569 refused, so this one sits
  // exactly on the limit.
  map.fires = {Record(568)};
  std::array<std::array<float, 3>, 4> corners = {{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}};
  map.portals = {PortalRecord(corners)};
  map.mirrors = {PortalRecord(corners)};
  map.volumetrics = {VolumetricRecord(1, {0, 0, 0}, 10, 1)};
  Model m;
  m.record = ModelRecord("models\\a.msh", 2);
  m.colours = {1, 2};
  m.streams = {{3, 4}};
  map.models = {m};
  return map;
}

}  // namespace

// Adds a log file in a temporary folder to the map fixture, so a test can check the reason of a
// rejection as well as the rejection itself. One log collects the rows of all cases of a test.
class MapRejectTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    log = std::make_unique<LogMgr>(dir / "scripts.html");
  }
  // The log goes first, while its folder still exists; dir is destroyed only with the fixture
  // object, after TearDown.
  void TearDown() override {
    log.reset();
    MapTest::TearDown();
  }
  std::string LogText() { return testfiles::ReadFile(dir / "scripts.html"); }
  // Checks the return value, the emptied slot, the portal count kept outside the slot, and the
  // log. The search covers the whole log of the test, so within a loop each case needs a reason
  // text that no earlier case has logged.
  void ExpectRejected(const std::vector<uint8_t>& bytes, const char* reason) {
    EXPECT_FALSE(ReadMapBytes(Main(), bytes)) << reason;
    EXPECT_EQ(Main().loaded, 0);
    EXPECT_TRUE(Main().nodes.empty());
    EXPECT_TRUE(Main().materials.empty());
    EXPECT_EQ(MapPortalCount, 0u);
    EXPECT_NE(LogText().find(reason), std::string::npos) << "log lacks: " << reason;
  }
  testfiles::TempDir dir;
  std::unique_ptr<LogMgr> log;
};

// The cuts are taken from the section offsets that WriteMap reports, so they follow a change of
// the map. A cut exactly at a section's start leaves its first field missing, which is why many
// reasons name a count.
TEST_F(MapRejectTest, TruncationAtEverySectionBoundary) {
  SectionOffsets o;
  const std::vector<uint8_t> full = WriteMap(FullMap(), &o);
  // The uncut file must load first; otherwise a cut could fail for some other fault of the map and
  // prove nothing.
  ASSERT_TRUE(ReadMapBytes(Main(), full));
  FreeLevelMapContents(Main());
  struct Cut {
    const char* name;
    size_t at;
    const char* reason;
  };
  // The last two cuts count back from the end of the file, so they depend on the colours and the
  // stream of FullMap's one model. The single material is logged as material 1, not 0.
  const Cut cuts[] = {
      {"header", o.header + 10, "inside the header"},
      {"nodes", o.nodes, "node count"},
      {"polygons", o.nodes + 40, "polygon count"},
      {"light maps", o.lightMaps, "light-map page count"},
      {"light-map texels", o.lightMaps + 10, "light-map texels"},
      {"materials", o.materials, "material count"},
      {"material record", o.materials + 100, "material 1 does not fit"},
      {"fires", o.fires, "fire count"},
      {"ambient", o.ambient, "ambient colour"},
      {"lights", o.lights, "light count"},
      {"reflection", o.reflection, "reflection texture name"},
      {"portals", o.portals, "portal count"},
      {"mirrors", o.mirrors, "mirror count"},
      {"volumetrics", o.volumetrics, "volumetric count"},
      {"models", o.models, "placed-model count"},
      {"model colours", o.end - 16, "placed-model colours"},
      {"last byte", o.end - 1, "light colour stream"},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    ExpectRejected(std::vector<uint8_t>(full.begin(), full.begin() + c.at), c.reason);
  }
}

// Checks only the refusal and the loaded flag, since the reason changes with the section a cut
// falls in. The loop stops one byte short of the full size because the whole file is valid.
TEST_F(MapRejectTest, EveryPrefixOfTheFileIsRejectedCleanly) {
  const std::vector<uint8_t> full = WriteMap(FullMap());
  for (size_t n = 0; n < full.size(); ++n) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + n);
    ASSERT_FALSE(ReadMapBytes(Main(), cut)) << "prefix of " << n << " bytes";
    ASSERT_EQ(Main().loaded, 0);
  }
}

// Each case changes a fresh minimal map to break one limit, so the logged reason points at that
// limit. The override fields write a count that the data does not back up; the size fields set the
// record length the file announces.
TEST_F(MapRejectTest, LimitsOfTheFormat) {
  struct Case {
    const char* name;
    std::function<void(Map&)> change;
    const char* reason;
  };
  const Case cases[] = {
      {"nine light layers",
       [](Map& m) {
         m.nodes[0].polygons[0].layers.resize(9);
         for (auto& l : m.nodes[0].polygons[0].layers) l.group = 1;
       },
       "9 light layers"},
      {"quad past the vertices", [](Map& m) { m.nodes[0].polygons[0].firstVertex = 1; },
       "outside the node's 4 vertices"},
      {"vertex count beyond the file", [](Map& m) { m.nodes[0].vertexCountOverride = 0x10000000; },
       "vertex count"},
      {"node count beyond the file", [](Map& m) { m.nodeCountOverride = 0x7FFFFFFF; }, "node count"},
      {"material index outside the table", [](Map& m) { m.nodes[0].polygons[0].material = 3; },
       "polygon material 3 outside the 1 materials"},
      {"material record too long", [](Map& m) { m.materialSize = 853; }, "material records of 853"},
      {"fire record too long",
       [](Map& m) {
         m.fires = {Record(569)};
         m.fireSize = 569;
       },
       "fire records of 569"},
      {"too many fires", [](Map& m) {
         // Records of 4 bytes keep the length legal and the file small, leaving the count of 1025
         // as the broken limit.
         m.fires.assign(1025, Record(4));
         m.fireSize = 4;
       }, "1025 fires"},
      {"light record too long", [](Map& m) { m.lightSize = 549; }, "light records of 549"},
      {"portal record too long",
       [](Map& m) {
         m.portals = {Record(93)};
         m.portalSize = 93;
       },
       "portal records of 93"},
      {"mirror record too long",
       [](Map& m) {
         m.mirrors = {Record(93)};
         m.mirrorSize = 93;
       },
       "mirror records of 93"},
      {"too many volumetric sources",
       [](Map& m) {
         m.volumetrics.assign(257, Record(4));
         m.volumetricSize = 4;
       },
       "257 volumetric sources"},
      {"volumetric record too long",
       [](Map& m) {
         m.volumetrics = {Record(45)};
         m.volumetricSize = 45;
       },
       "volumetric source records of 45"},
      {"model record too long", [](Map& m) { m.modelSize = 769; }, "placed-model records of 769"},
      {"nine light colour streams",
       [](Map& m) {
         Model md;
         md.record = ModelRecord("models\\a.msh", 0);
         // The nine streams are empty and the record asks for 0 colours, so only the number of
         // streams is wrong.
         md.streams.assign(9, {});
         m.models = {md};
       },
       "more than 8 light colour streams"},
      {"empty light records", [](Map& m) { m.lightSize = 0; }, "light records of 0 bytes"},
      {"empty portal records",
       [](Map& m) {
         // Records of 0 bytes would fit into a file of any length whatever their count, so the
         // length itself has to be refused.
         m.portals.assign(3, Record(0));
         m.portalSize = 0;
       },
       "portal records of 0 bytes"},
      {"colour count beyond the file",
       [](Map& m) {
         Model md;
         // At four bytes a colour this count needs 0x40000000 x 4 = 0x100000000 bytes, which is 0
         // in 32 bits; a size test in 32-bit arithmetic would let it through.
         md.record = ModelRecord("models\\a.msh", 0x40000000);
         m.models = {md};
       },
       "placed-model colours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map map = MinimalMap();
    c.change(map);
    ExpectRejected(WriteMap(map), c.reason);
  }
}

// Polygons that differ only in their light-map page each make a pair of their own. Pages 0 to 1024
// give 1025 pairs, one too many; without the last polygon the same map has 1024 and loads.
TEST_F(MapRejectTest, MoreThan1024MaterialPairsAreRejected) {
  Map map = MinimalMap();
  Node& n = map.nodes[0];
  n.polygons.clear();
  n.positions.assign(3, {0, 0, 0});
  n.uvs.assign(3, {0, 0, 0, 0});
  for (uint16_t page = 0; page <= 1024; ++page) {
    Polygon p;
    p.lightMapPage = page;
    n.polygons.push_back(p);
  }
  ExpectRejected(WriteMap(map), "more than 1024 (material, light-map page) pairs");
  n.polygons.pop_back();
  EXPECT_TRUE(ReadMapBytes(Main(), WriteMap(map)));
  EXPECT_EQ(Main().usedMaterialCount, 1024u);
}

// A full map is loaded first, so the slot and the global counts hold something that the failed
// second read has to clear.
TEST_F(MapRejectTest, RejectedFileAfterAGoodOneLeavesTheSlotEmpty) {
  MapSlotKind = 0;
  std::vector<uint8_t> bad = WriteMap(FullMap());
  bad.resize(bad.size() / 2);
  ASSERT_TRUE(ReadMapBytes(Main(), WriteMap(FullMap())));
  ASSERT_FALSE(ReadMapBytes(Main(), bad));
  EXPECT_EQ(Main().loaded, 0);
  EXPECT_TRUE(Main().lights.empty());
  EXPECT_TRUE(Main().mapModels.empty());
  EXPECT_EQ(MapMirrorCount, 0u);
  EXPECT_EQ(VolumetricSourceCount, 0u);
}

// Inputs that once crashed the reader under the fuzzer.
TEST_F(MapRejectTest, FuzzRegressions) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      // Version 2, no nodes, no pages, no materials or fires, then 0x3F8000
      // lights of 0 bytes each: the count alone asked for gigabytes.
      {
          0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2f, 0x73, 0x72,
          0x63, 0x2f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
          0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2f, 0x73, 0x72, 0x63,
          0x2f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f,
      },
  };
  // A refusal is all that is asked here, with no reason checked. The first input has no bytes, so
  // its data() may be a null pointer with size 0.
  for (const auto& in : inputs) EXPECT_FALSE(ReadMapBytes(Main(), in));
}
