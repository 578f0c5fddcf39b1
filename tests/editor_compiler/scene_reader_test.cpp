// Reading of the scene export: material slots and name prefixes, lights,
// object classes, validity marks and the coordinate change; damaged scenes.
#include <cmath>

#include "compiler_util.h"

using namespace mapc;
using asewriter::Scene;

namespace {

// Turns the described scene into export text and reads that text back, so a test covers the
// reader's parsing and not just its tables. Nothing is baked or written here; MemoryCompile is the
// helper for the later stages.
bool Read(const Scene& s, AseScene& scene, SummaryLog& log, std::string& error, CompileSettings settings = {}) {
  return ReadAseScene(asewriter::Write(s), settings, scene, log, error);
}

}  // namespace

// Flags of several words in one name add up: "hi2_phong_wall" has 0x40000 from "hi2" and 0x8000
// from "phong", giving 0x48000. In a scroll name the first digit is the sign of U (1 plus, 0
// minus) and the three-digit groups are thousandths: "scroll_00_050_100" gives U = -0.050.
// "scroll_1" lacks the number groups and leaves the scroll at zero.
TEST(MaterialNames, PrefixesGiveFlagsScrollAndBlend) {
  struct Row {
    const char* name;
    uint32_t flags;
    uint8_t blend;
    float scrollU, scrollV;
  } rows[] = {
      {"hi2_wall", 0x40000, 0, 0, 0},           {"low8_wall", 0x40000, 0, 0, 0},
      {"hi2_phong_wall", 0x48000, 0, 0, 0},     {"low8_phong_wall", 0x48000, 0, 0, 0},
      {"low2_phong_x", 0x8002, 0, 0, 0},        {"phong_x", 0x8000, 0, 0, 0},
      {"scroll_10_050_100", 0, 0, 0.05f, -0.1f}, {"scroll_00_050_100", 0, 0, -0.05f, -0.1f},
      {"water_sin_10_020_030", 0x40, 5, 0.02f, -0.03f}, {"water_11_005_007", 0, 5, 0.005f, 0.007f},
      {"no_shade_scroll_01_002_003", 0x80, 0, -0.002f, 0.003f}, {"ambient_x", 0x2080, 0, 0, 0},
      {"glass_pane", 0x300000, 0, 0, 0},         {"scroll_1", 0, 0, 0, -0.0f},
  };
  for (const Row& r : rows) {
    // A new slot for each row, because the expected zeros rest on the slot's defaults and flags of
    // an earlier name must not carry over.
    MaterialSlot slot;
    ApplyMaterialNamePrefixes(r.name, slot);
    EXPECT_EQ(slot.flags, r.flags) << r.name;
    EXPECT_EQ(slot.blend, r.blend) << r.name;
    EXPECT_FLOAT_EQ(slot.scrollU, r.scrollU) << r.name;
    EXPECT_FLOAT_EQ(std::fabs(slot.scrollV), std::fabs(r.scrollV)) << r.name;
  }
}

// Words count inside a name as well as at its start: "terrain_low_1" has the 0x2 that "low" gives
// in the first row. "verylow" does not count as "low", since 0x810000 has no 0x2 bit.
TEST(ObjectNames, PrefixesGiveFlags) {
  struct Row {
    const char* name;
    uint32_t flags;
  } rows[] = {{"low_phong_no_shadow_wall", 0x8082}, {"hi_wall", 0x8004}, {"terrain_low_1", 0x9002},
              {"no_cast_no_shadow_x", 0x90},        {"plain", 0},         {"verylow_no_collide_x", 0x810000}};
  for (const Row& r : rows) EXPECT_EQ(ObjectNameFlags(r.name), r.flags) << r.name;
}

TEST(SceneReader, TinySceneTables) {
  AseScene scene;
  SummaryLog log;
  std::string error;
  // A failed read stops the test here with the reader's message, before the tables below are
  // indexed.
  ASSERT_TRUE(Read(asewriter::TinyScene(), scene, log, error)) << error;
  // Four materials with diffuse maps; the submaterials take columns 0 and 1.
  ASSERT_EQ(scene.slots.size(), 4u);
  EXPECT_STREQ(scene.slots[0].path, "textures\\wall.bmp");
  // Material 2 is the one with submaterials: its column 1 leads to slot 3, and a column without a
  // submaterial gives -1 instead of a slot number.
  EXPECT_EQ(scene.MapEntry(2, 1), 3);
  EXPECT_EQ(scene.MapEntry(2, 2), -1);
  EXPECT_EQ(scene.slots[3].flags, 0x8000u);
  EXPECT_EQ(scene.slots[0].cull, 0x80);
  // The unused light takes no place; the spot points from its target to it.
  ASSERT_EQ(scene.lights.size(), 5u);
  // This count is separate from the table's size: six light objects, but five entries in the
  // table.
  EXPECT_EQ(scene.lightObjectCount, 6u);
  const LevelLight& spot = scene.lights[1];
  EXPECT_EQ(spot.type, 2);
  EXPECT_NEAR(spot.direction[1], 1.0f, 1e-5f);
  EXPECT_NEAR(spot.targetDistance, 200.0f, 1e-3f);
  // The cone angle is kept as a cosine, so the 20 degrees become about 0.94; 0.017453292 turns
  // degrees into radians.
  EXPECT_NEAR(spot.hotspot, std::cos(20.0f * 0.017453292f), 1e-6f);
  EXPECT_NEAR(spot.plane[3], -200.0f, 1e-3f);
  EXPECT_EQ(spot.attenuation, 0);
  // Engine coordinates of the omni light: the writer's engine position comes back.
  EXPECT_NEAR(scene.lights[0].position[1], 150.0f, 1e-3f);
  EXPECT_EQ(PackLightColour(scene.lights[0].colour), 0x00FF7F00u);
  EXPECT_EQ(scene.lights[4].dynamicNumber, 3);
  EXPECT_FLOAT_EQ(scene.lights[4].speed, 0.25f);
  // One light is counted although its number is 3, so this is a count of lights and not the
  // highest number in use.
  EXPECT_EQ(scene.dynamicLightsUsed, 1u);
  ASSERT_EQ(scene.fires.size(), 1u);
  // The fire's number sits in the top byte of the packed value; the lower 24 bits are not checked
  // here.
  EXPECT_EQ(scene.fires[0].value >> 24, 5u);
  EXPECT_EQ(scene.smokeSources, 1u);
  // Objects: portal, static mesh and dynamic object are tabled, not triangles.
  ASSERT_EQ(scene.portals.size(), 1u);
  EXPECT_EQ(scene.portals[0].kind, 0);
  ASSERT_EQ(scene.staticMeshes.size(), 1u);
  EXPECT_EQ(scene.staticMeshes[0].path, "models\\static_crate.msh");
  // Elements 12 to 14 of the matrix are the translation, so the mesh stands at x = -100, z = 50.
  EXPECT_NEAR(scene.staticMeshes[0].world[12], -100.0f, 1e-3f);
  EXPECT_NEAR(scene.staticMeshes[0].world[14], 50.0f, 1e-3f);
  ASSERT_EQ(scene.dynamicObjects.size(), 1u);
  // A placed model turned by the upright rotation gets a plain translation.
  Scene upright = asewriter::TinyScene();
  // Index 6 relies on the order of objects in TinyScene: it has to stay the dynamic model, whose
  // matrix is compared below.
  upright.objects[6].rotation = asewriter::kUpright;
  AseScene turned;
  ASSERT_TRUE(Read(upright, turned, log, error)) << error;
  // Identity rotation with the translation (100, 0, 100) in the last row. A rotation left over
  // from the change of axes would show in the first three rows.
  const float expect[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 100, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(turned.dynamicObjects[0].world[i], expect[i], 1e-5f) << i;
  // Floor 2 + wall 2 + doubled 2 + degenerate 1.
  ASSERT_EQ(scene.triangles.size(), 7u);
  // Triangles follow the order of the objects: floor 0 and 1, wall 2 and 3, doubled 4 and 5,
  // degenerate 6. A rejected triangle keeps its place with valid 0, so the numbers of the others
  // do not shift.
  EXPECT_EQ(scene.triangles[4].valid, 0);  // the first of the doubled pair
  EXPECT_EQ(scene.triangles[5].valid, 1);
  EXPECT_EQ(scene.triangles[6].valid, 0);  // degenerate
  EXPECT_EQ(scene.ambient, 0x00191919u);
  EXPECT_NEAR(scene.boxMin[0], -300.0f, 1e-3f);
  EXPECT_NEAR(scene.boxMax[1], 200.0f, 1e-3f);
  // The two Russian messages say "doubled polygon" and "line polygon", each followed by the
  // object's name. They are compared byte for byte, so this file's encoding has to match that of
  // the log.
  EXPECT_NE(log.Text().find("Сдвоенный полигон \"doubled\""), std::string::npos);
  EXPECT_NE(log.Text().find("Полигон линия \"degenerate\""), std::string::npos);
  EXPECT_NE(log.Text().find("nutverts 0"), std::string::npos);
}

TEST(SceneReader, LightPortalsAndMissingAmbient) {
  Scene s = asewriter::TinyScene();
  s.ambientLine = false;
  // Added last, so it becomes portals[1] behind the scene's own portal. The name prefix is what
  // makes it kind 1.
  s.objects.push_back(asewriter::Quad("light_portal_01", {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, -1));
  AseScene scene;
  SummaryLog log;
  std::string error;
  ASSERT_TRUE(Read(s, scene, log, error)) << error;
  ASSERT_EQ(scene.portals.size(), 2u);
  EXPECT_EQ(scene.portals[1].kind, 1);
  // The fallback for a scene without an ambient line fills all four bytes, unlike the value read
  // from a file, whose top byte is zero.
  EXPECT_EQ(scene.ambient, 0x20202020u);
}

TEST(SceneReader, SpotWithoutTargetStops) {
  Scene s = asewriter::TinyScene();
  // Light 1 is the spot checked in TinySceneTables. Without its target it has no direction, and
  // the whole read fails instead of skipping the light.
  s.lights[1].writeTarget = false;
  AseScene scene;
  SummaryLog log;
  std::string error;
  EXPECT_FALSE(Read(s, scene, log, error));
  EXPECT_NE(error.find("Error, light without target"), std::string::npos);
}

// Damaged scenes: each is read without a crash or an overread (the suite
// runs under AddressSanitizer in the checking build); a compile either stops
// with a message or writes a map that the reader loads; each leaves its
// warning row.
class DamagedScenes : public CompilerFolder {};

TEST_F(DamagedScenes, AreReportedAndSkipped) {
  const std::string good = asewriter::Write(asewriter::TinyScene());
  // Damages a copy of the good text at the first match. A pattern that is not found fails the
  // test, so a change in the writer's format cannot quietly leave a row testing undamaged text.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  struct Row {
    const char* what;
    std::string text;
    int result;           // 0 compiled, 1 stopped
    const char* message;  // in the log (warning or error)
  };
  // A face row holds the face number, three corner numbers and then the material number, which is
  // why 99 and 70000 go into different fields. The texture face pattern ends in a line break to
  // tell it from the longer mesh face row. The binary row gives its length, 3 + 11 = 14, because
  // its leading zero byte would otherwise end the string. A null message means that the log text
  // is not checked.
  const std::vector<Row> rows = {
      {"empty", "", 1, nullptr},
      {"binary", std::string("\x00\x01\xff*GEOMOBJECT", 14), 1, "no objects"},
      {"truncated in the materials", good.substr(0, good.size() / 10), 1, nullptr},
      {"truncated in the objects", good.substr(0, good.find("*NODE_NAME \"wall\"") + 200), 0, "ends inside"},
      {"long line", replace("*MATERIAL_LIST {", std::string(3000, 'x') + "\n*MATERIAL_LIST {"), 0,
       "longer than 1023"},
      {"more vertices than rows", replace("*MESH_NUMVERTEX 4", "*MESH_NUMVERTEX 7"), 0, "unreadable"},
      {"vertex index out of range", replace("0\t0\t1\t2\t2\t0", "0\t0\t1\t99\t2\t0"), 0,
       "vertex indices outside"},
      {"negative vertex index", replace("0\t0\t1\t2\t2\t0", "0\t0\t-5\t2\t2\t0"), 0, "vertex indices outside"},
      {"NaN coordinate", replace("0\t200.0000\t200.0000\t0.0000", "0\tnan\t200.0000\t0.0000"), 0,
       "out of range"},
      {"huge coordinate", replace("0\t200.0000\t200.0000\t0.0000", "0\t1e30\t200.0000\t0.0000"), 0,
       "out of range"},
      {"huge vertex count", replace("*MESH_NUMVERTEX 4", "*MESH_NUMVERTEX 2000000000"), 0, "out of range"},
      {"material number too big", replace("0\t0\t1\t2\t2\t0", "0\t0\t1\t2\t70000\t0"), 0, "Material number"},
      {"unknown section", replace("*MATERIAL_LIST {", "*FOO_SECTION {\n\t*FOO 1 2 3\n}\n*MATERIAL_LIST {"), 0,
       nullptr},
      {"texture without extension", replace("textures\\wall.bmp", "textures\\wall"), 0, "Wrong texture name"},
      {"too many materials", replace("*MATERIAL_COUNT 3", "*MATERIAL_COUNT 300"), 1, "MATERIAL > 256"},
      {"more materials than listed", replace("*MATERIAL_COUNT 3", "*MATERIAL_COUNT 5"), 0, "lists 5 materials"},
      {"texture face out of range", replace("0\t0\t1\t2\n", "0\t0\t1\t77\n"), 0, "texture faces"},
      {"long name", replace("\"wall\"", "\"" + std::string(1500, 'w') + "\""), 0, "longer than"},
      {"face normal index out of range", replace("*MESH_FACENORMAL 1", "*MESH_FACENORMAL 999"), 0, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = Write("damaged.ase", r.text);
    // All rows share one file name, so the map of the row before has to go; otherwise it could
    // pass for this row's output or break the check that a stopped compile leaves none.
    std::filesystem::remove(folder / "damaged.map");
    const int result = CompileSceneFile(path, CompileSettings());
    EXPECT_EQ(result, r.result);
    // The compiler's log lies beside the scene under the same name with .txt, and holds both the
    // warnings and the message that stopped a compile.
    const std::string log = ReadText((folder / "damaged.txt").string());
    if (r.message) {
      EXPECT_NE(log.find(r.message), std::string::npos) << log;
    }
    if (result == 0) {
      // The reader fills the global LevelMaps[0]; the fixture's TearDown frees it.
      EXPECT_TRUE(ReaderLoads(ReadAll((folder / "damaged.map").string())));
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder / "damaged.map"));
    }
  }
}

TEST(SceneReader, VolumetricSourcesNeedAnAttenuatedOmni) {
  Scene s = asewriter::TinyScene();
  asewriter::Light fog;
  // The quotes belong to the string. The name carries the numbers: 12 is the parameter and 345
  // thousandths, 0.345, the speed.
  fog.name = "\"volumetric_fog_12_345\"";
  fog.position = {10, 20, 30};
  fog.farDist = 200;
  fog.intensity = 2;
  s.lights.push_back(fog);
  asewriter::Light light = fog;
  light.name = "\"volumetric_light_07_100\"";
  light.attenuation = false;  // no source without a radius
  s.lights.push_back(light);
  AseScene scene;
  SummaryLog log;
  std::string error;
  ASSERT_TRUE(Read(s, scene, log, error)) << error;
  // Two lights went in and one entry comes out: the light without attenuation is passed over
  // without failing the read.
  ASSERT_EQ(scene.volumetrics.size(), 1u);
  const VolumetricEntry& v = scene.volumetrics[0];
  EXPECT_EQ(v.kind, 1);
  EXPECT_EQ(v.parameter, 12);
  EXPECT_FLOAT_EQ(v.speed, 0.345f);
  EXPECT_FLOAT_EQ(v.radius, 200.0f);
  // Intensity 2 over 400, twice the radius of 200, scaled to 255: about 1.275.
  EXPECT_FLOAT_EQ(v.density, 2.0f / 400.0f * 255.0f);
  EXPECT_NEAR(v.position[2], 30.0f, 1e-3f);
}
