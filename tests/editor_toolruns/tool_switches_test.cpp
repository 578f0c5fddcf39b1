// The file tools started from the command line, as a user runs them in a game
// folder: "-cleanmaps" (the map batch cleaner), "-convertextures <file>" (the
// texture converter) and "-importmodel" / "-importanim" on one of the demo's
// models. The cleaner and the converter delete only inside the game folder,
// the converter only once its replacement is written and reads back; what
// the import tools write holds the model's animation as the engine's model
// reader reads it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "../../tools/DemoModels.h"
#include "../support/CompiledDemo.h"
#include "EngineRun.h"
#include "editor/AnimationFile.h"
#include "persons/ModelFile.h"
#include "persons/ModelTable.h"

namespace fs = std::filesystem;
using enginerun::EngineProcess;
using enginerun::GameFolder;
using enginerun::ReadAll;
using enginerun::Result;

namespace {

constexpr int kRunMs = 120000;  // a tool run on the software renderer, with room

// A w x h 24-bit bitmap of one colour.
std::string Bitmap(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  const int row = (w * 3 + 3) & ~3;
  std::string s = "BM";
  auto u32 = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
  u32(uint32_t(54 + row * h)), u16(0), u16(0), u32(54);
  u32(40), u32(uint32_t(w)), u32(uint32_t(h)), u16(1), u16(24), u32(0), u32(uint32_t(row * h)), u32(0), u32(0), u32(0),
      u32(0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) s += char(b), s += char(g), s += char(r);
    s.append(size_t(row - w * 3), '\0');
  }
  return s;
}

// A compiled map of one floor quad whose material uses the texture path.
std::string MapUsing(const char* texture) {
  asewriter::Scene s;
  s.materials.push_back({"m", texture});
  s.objects.push_back(asewriter::Quad("floor", {-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100}));
  const std::vector<uint8_t> bytes = compileddemo::CompileScene(s);
  EXPECT_FALSE(bytes.empty()) << texture;
  return std::string(bytes.begin(), bytes.end());
}

// A compiled map whose one used material stores the texture path `stored`
// (a crafted map: the compiler itself keeps only the part from "textures"
// on, or the whole quoted name).
std::string MapStoring(const std::string& stored) {
  const std::string run(40, 'q');
  std::string bytes = MapUsing(("textures\\" + run + ".bmp").c_str());
  const size_t at = bytes.find(run);
  const size_t length = 9 + run.size() + 4;  // "textures\\", the run, ".bmp"
  if (at == std::string::npos || at < 9 || bytes.compare(at - 9, 8, "textures") != 0 || stored.size() > length) {
    ADD_FAILURE() << "the compiled map does not hold its texture path";
    return bytes;
  }
  std::string field = stored;
  field.resize(length, '\0');
  bytes.replace(at - 9, field.size(), field);
  return bytes;
}

class ToolSwitches : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(game.ok()); }
  std::string In(const std::string& name) const { return game.Path() + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) { ASSERT_TRUE(testfiles::WriteFile(In(name), bytes)); }
  bool There(const std::string& path) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
  }
  // One run of the program in the game folder with the arguments.
  Result Run(const std::vector<std::string>& args) {
    EngineProcess run(game.Path(), user.path());
    run.Env("ENGINE_RENDERER", "null");
    run.Env("ALSOFT_DRIVERS", "null");
    // No display: the window on SDL's offscreen driver, the converter's
    // dialog answered with its default format.
    run.Env("SDL_VIDEODRIVER", "offscreen");
    run.Env("DISPLAY", nullptr);
    run.Env("ENGINE_DIALOGS", "confirm");
    for (const std::string& a : args) run.Arg(a);
    EXPECT_TRUE(run.Start());
    Result r = run.Wait(kRunMs);
    EXPECT_FALSE(r.timedOut) << r.err;
    return r;
  }
  GameFolder game{false};
  testfiles::TempDir user;
  // Beside the game folder: what no tool may delete.
  testfiles::TempDir outside;
};

bool HasLine(const std::string& text, const std::string& a, const std::string& b) {
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);)
    if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
  return false;
}

}  // namespace

// "-cleanmaps": every map below maps/ (a subfolder's too) loses the
// converted and source copies of the textures its polygons use; a texture
// path whose copies lie through a link out of the game folder, or on a
// drive, is refused with a line naming it, and the file outside stays.
TEST_F(ToolSwitches, MapBatchCleanerDeletesOnlyInsideTheGameFolder) {
  Put("maps/a.map", MapUsing("textures\\a.bmp"));
  Put("maps/sub/b.map", MapUsing("textures\\b.bmp"));
  // Its copies would lie through a linked folder, outside.
  Put("maps/sub/away.map", MapStoring("xlink/victim.bmp"));
  // Without "textures" the compiler keeps the quoted name with its drive.
  Put("maps/drive.map", MapUsing("victim.bmp"));
  Put("maps/broken.map", "not a map");
  for (const char* f : {"dextures/a.dds", "dextures/a.ddc", "dextures/a.bmp", "dextures/b.bmp", "dextures/c.dds"})
    Put(f, "x");
  ASSERT_TRUE(testfiles::WriteFile(outside / "victim.dds", "keep"));
  ASSERT_TRUE(testfiles::WriteFile(outside / "victim.bmp", "keep"));
  fs::create_directory_symlink(outside.path(), In("dlink"));
  // A drive is refused, though here "dC:" would be a folder.
  Put("dC:/victim.dds", "keep");

  const Result r = Run({"-cleanmaps"});
  for (const char* gone : {"dextures/a.dds", "dextures/a.ddc", "dextures/a.bmp", "dextures/b.bmp"})
    EXPECT_FALSE(There(In(gone))) << gone;
  for (const char* kept : {"dextures/c.dds", "dC:/victim.dds", "maps/a.map", "maps/sub/b.map"})
    EXPECT_TRUE(There(In(kept))) << kept;
  EXPECT_EQ(ReadAll(outside / "victim.dds"), "keep");
  EXPECT_EQ(ReadAll(outside / "victim.bmp"), "keep");
  EXPECT_TRUE(HasLine(r.err, "refused", "dlink/victim.dds")) << r.err;
  EXPECT_TRUE(HasLine(r.err, "refused", "dC:/victim.dds")) << r.err;
  EXPECT_TRUE(HasLine(r.err, "cannot be read", "maps/broken.map")) << r.err;
  EXPECT_TRUE(HasLine(r.err, "deleted", "dextures/b.bmp")) << r.err;
  EXPECT_NE(r.err.find("the map batch deleted 4 files"), std::string::npos) << r.err;
}

// "-convertextures <file>": every ".bmp" below the file's folder becomes a
// ".ddc" that reads back as a texture, and only then is the bitmap deleted.
// A bitmap beside an older conversion, one that is not a picture, one whose
// conversion cannot be written, and a name whose text after the first "."
// is not "bmp" all stay.
TEST_F(ToolSwitches, TextureConverterDeletesABitmapOnlyOnceItsConversionReadsBack) {
  const std::string red = Bitmap(8, 8, 255, 0, 0);
  Put("textures/a.bmp", red);
  Put("textures/sub/c.BMP", red);
  Put("textures/old.back.bmp", red);
  Put("textures/b.bmp", red);
  Put("textures/b.ddc", "older conversion");
  Put("textures/broken.bmp", "BM not a picture");
  Put("textures/blocked.bmp", red);
  // The conversion's temporary file cannot be made: a folder holds its name.
  fs::create_directories(In("textures/blocked.ddc.part"));

  const Result r = Run({"-convertextures", "textures/a.bmp"});
  struct Row {
    const char* path;
    bool there;
  } rows[] = {
      {"textures/a.bmp", false},       {"textures/a.ddc", true},          {"textures/sub/c.BMP", false},
      {"textures/sub/c.ddc", true},    {"textures/old.back.bmp", true},   {"textures/old.back.ddc", false},
      {"textures/b.bmp", true},        {"textures/broken.bmp", true},     {"textures/broken.ddc", false},
      {"textures/blocked.bmp", true},  {"textures/blocked.ddc", false},
  };
  for (const Row& row : rows) EXPECT_EQ(There(In(row.path)), row.there) << row.path << "\n" << r.err;
  EXPECT_EQ(ReadAll(In("textures/b.ddc")), "older conversion");
  // The conversions are DDS files (the converter's default format, DXT1).
  const std::string ddc = ReadAll(In("textures/a.ddc"));
  ASSERT_GE(ddc.size(), 128u);
  EXPECT_EQ(ddc.substr(0, 4), "DDS ");
  EXPECT_EQ(ddc.substr(84, 4), "DXT1");
  EXPECT_NE(r.err.find("2 converted, 1 kept beside an older conversion, 2 not converted"), std::string::npos)
      << r.err;
  // The file list of the run.
  EXPECT_NE(ReadAll(In("files.txt")).find("CurName: "), std::string::npos);
}

// A chosen file whose folder lies outside the game folder (through "..", an
// absolute path or a linked folder) converts and deletes nothing there.
TEST_F(ToolSwitches, TextureConverterRefusesFoldersOutsideTheGameFolder) {
  const std::string green = Bitmap(4, 4, 0, 255, 0);
  ASSERT_TRUE(testfiles::WriteFile(outside / "art/x.bmp", green));
  fs::create_directory_symlink(outside / "art", In("artlink"));
  const std::string upward = fs::relative(outside / "art", game.Path()).string();
  for (const std::string& chosen : {upward + "/x.bmp", outside / "art/x.bmp", std::string("artlink/x.bmp")}) {
    SCOPED_TRACE(chosen);
    const Result r = Run({"-convertextures", chosen});
    EXPECT_EQ(ReadAll(outside / "art/x.bmp"), green);
    EXPECT_FALSE(There(outside / "art/x.ddc"));
    EXPECT_TRUE(HasLine(r.err, "refused", "outside the game folder")) << r.err;
    EXPECT_NE(r.err.find("0 converted, 0 kept beside an older conversion, 0 not converted"), std::string::npos)
        << r.err;
  }
}

// "-importmodel" on the demo's hero (as the numbered model 000 of a folder,
// with the guard as 001 and a damaged 002) writes full.anm, and
// "-importanim" compacts it; both files hold the models' skeleton, frames
// and keys as the engine's model reader reads the models, and the damaged
// model is named and left out.
TEST_F(ToolSwitches, ImportToolsTurnTheDemoModelsIntoTheirAnimation) {
  std::vector<uint8_t> hero, guard;
  for (const auto& file : demomodels::Files()) {
    if (file.first == demomodels::kHeroModel) hero = file.second;
    if (file.first == demomodels::kGuardModel) guard = file.second;
  }
  ASSERT_FALSE(hero.empty());
  ASSERT_FALSE(guard.empty());
  const std::string folder = "models/animation/hero/";
  Put(folder + "000.msh", std::string(hero.begin(), hero.end()));
  Put(folder + "001.msh", std::string(guard.begin(), guard.end()));
  Put(folder + "002.msh", std::string(hero.begin(), hero.begin() + std::ptrdiff_t(hero.size() / 3)));

  // The models as the engine reads them.
  std::vector<std::unique_ptr<ModelRecord>> models;
  for (const std::vector<uint8_t>* bytes : {&hero, &guard}) {
    models.push_back(std::make_unique<ModelRecord>());
    ReadMeshBytes(models.back().get(), bytes->data(), bytes->size(), "demo model", 1, 0, 0, 0);
    ASSERT_TRUE(models.back()->Loaded);
    ASSERT_GT(models.back()->FrameCount, 1u);
  }
  const ModelRecord& first = *models[0];

  // Checks an animation file against the two models: the first model's
  // skeleton, its frames then the second's, every bone's keys at every
  // frame the model's (normalised) keys.
  auto expectModelsIn = [&](const anim::File& a) {
    ASSERT_EQ(a.bones.size(), first.Bones.size());
    EXPECT_EQ(a.frameCount, first.FrameCount + models[1]->FrameCount);
    EXPECT_TRUE(a.records[0].used && a.records[1].used && a.records[128].used && a.records[129].used);
    EXPECT_FALSE(a.records[2].used);
    EXPECT_EQ(a.records[1].first, float(first.FrameCount));
    EXPECT_EQ(a.records[1].last, float(a.frameCount - 1));
    uint32_t frame0 = 0;
    for (const auto& m : models) {
      for (size_t b = 0; b < m->Bones.size(); ++b) {
        const ModelBone& bone = m->Bones[b];
        EXPECT_STREQ(a.bones[b].name, reinterpret_cast<const char*>(bone.record.data() + 80));
        for (uint32_t f = 0; f < m->FrameCount; ++f) {
          const int32_t rk = a.bones[b].rotationKeys[frame0 + f], pk = a.bones[b].positionKeys[frame0 + f];
          ASSERT_EQ(rk < 0, bone.rotationKeys[f] < 0) << b << " " << f;
          ASSERT_EQ(pk < 0, bone.positionKeys[f] < 0) << b << " " << f;
          if (rk >= 0) {
            const float* q = &m->RotationKeys[size_t(bone.rotationKeys[f]) * 4];
            const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.rotationKeys[size_t(rk) * 4 + size_t(c)], q[c] / len, 1e-6f);
          }
          if (pk >= 0) {
            const float* p = &m->PositionKeys[size_t(bone.positionKeys[f]) * 3];
            for (int c = 0; c < 3; ++c) EXPECT_EQ(a.positionKeys[size_t(pk) * 3 + size_t(c)], p[c]);
          }
        }
      }
      frame0 += m->FrameCount;
    }
  };

  const Result merged = Run({"-importmodel", folder + "000.msh"});
  EXPECT_TRUE(HasLine(merged.err, "cannot be read", folder + "002.msh")) << merged.err;
  EXPECT_NE(merged.err.find("wrote the merged animation"), std::string::npos) << merged.err;
  const std::string written = ReadAll(In(folder + "full.anm"));
  anim::File full;
  std::string error;
  ASSERT_TRUE(anim::Read(std::vector<uint8_t>(written.begin(), written.end()), full, error)) << error;
  expectModelsIn(full);

  const Result compacted = Run({"-importanim", folder + "full.anm"});
  EXPECT_NE(compacted.err.find("compacted"), std::string::npos) << compacted.err;
  const std::string bytes = ReadAll(In(folder + "full.anm"));
  anim::File again;
  ASSERT_TRUE(anim::Read(std::vector<uint8_t>(bytes.begin(), bytes.end()), again, error)) << error;
  expectModelsIn(again);
  EXPECT_FALSE(There(In(folder + "full.anm.part")));
}
