// The model and animation import tools: merging a folder of numbered models
// into one animation file, the file's one layout in both tools, compaction
// of frames and keys, and damaged files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../tools/MeshWriter.h"
#include "editor/AnimationFile.h"
#include "editor/ImportTools.h"

namespace {

namespace fs = std::filesystem;

// A rigid box model with the named bones, `frames` frames, and per bone one
// rotation and one position key per frame (key numbers bone * frames + f).
std::vector<uint8_t> Model(const std::vector<std::string>& bones, uint32_t frames) {
  meshwriter::Mesh m = meshwriter::RigidBox(10);
  m.frames = frames;
  // The box's own keys must go, or the key numbers given out below, which start at 0, would point
  // at them.
  m.rotationKeys.clear();
  m.positionKeys.clear();
  std::vector<meshwriter::Bone> list;
  for (size_t b = 0; b < bones.size(); ++b) {
    meshwriter::Bone bone(bones[b], b == 0 ? "Scene Root" : bones[0]);
    // The first bone takes over all of the box's rigid vertices; further bones carry keys alone.
    // This reads the box's original bone, so m.bones may be replaced only after the loop.
    if (b == 0) bone.rigidVertices = m.bones[0].rigidVertices;
    for (uint32_t f = 0; f < frames; ++f) {
      // The numbers match the order in which the keys are appended below: with two frames, bone 1
      // at frame 1 gets 1 * 2 + 1 = 3, the fourth key.
      bone.rotationKeys.push_back(int32_t(b * frames + f));
      bone.positionKeys.push_back(int32_t(b * frames + f));
      // Unnormalised quaternions: the tool normalises them.
      m.rotationKeys.insert(m.rotationKeys.end(), {0, 0, 0, 2});
      // The position spells out its bone and frame, so a misplaced key can be recognised by its
      // value.
      m.positionKeys.insert(m.positionKeys.end(), {float(b), float(f), 0});
    }
    list.push_back(bone);
  }
  m.bones = list;
  return meshwriter::Write(m);
}

// Gives each test an empty folder of its own, named after the process and the test, and collects
// the tools' log lines in `lines` so that tests can count them and look for file names.
class ImportFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::temp_directory_path() / ("import_" + std::to_string(getpid()) + "_" + info->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a file that cannot be deleted does not
    // fail the test.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (folder / name).string();
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a tool opens it. An existing file is replaced.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  // A missing file comes back as an empty vector, the same as an empty file.
  std::vector<uint8_t> Get(const std::string& name) {
    std::ifstream in(folder / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // No test creates this file: the merge takes the folder from the path and finds the numbered
  // models there itself.
  std::string Chosen() const { return (folder / "any.msh").string(); }
  fs::path folder;
  std::vector<std::string> lines;
  anim::LogLine log = [this](const std::string& l) { lines.push_back(l); };
};

}  // namespace

// Records n and n + 128 below 256 are partners: a file fills its partner too unless the partner
// has a file of its own. So 005 also fills 133 and 131 alone fills 3, while 3 and 131 together
// each keep their own frame count. Number 600 is beyond this range and leaves 472 unused.
TEST_F(ImportFolder, NumberedFilesAreFoundInEveryFormAndRecordsPaired) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, uint32_t>> files;  // name, frames
    std::vector<std::pair<int, uint32_t>> records;        // used record, its frame count
    std::vector<int> unused;
  } rows[] = {
      {"three digits win over two", {{"005.msh", 3}, {"05.msh", 7}}, {{5, 3}, {133, 3}}, {}},
      {"one digit alone is found", {{"7.msh", 2}}, {{7, 2}, {135, 2}}, {}},
      {"numbers 3 and 131 each their own", {{"003.msh", 2}, {"131.msh", 4}}, {{3, 2}, {131, 4}}, {}},
      {"131 alone fills 3", {{"131.msh", 4}}, {{3, 4}, {131, 4}}, {4, 130}},
      {"above 255 no pairing", {{"600.msh", 2}}, {{600, 2}}, {472, 0}},
  };
  for (const Row& r : rows) {
    // Models left from the row before would be merged into this one.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& f : r.files) Put(f.first, Model({"Bip01"}, f.second));
    anim::File out;
    EXPECT_GT(anim::MergeNumberedModels(Chosen(), out, log), 0) << r.what;
    for (const auto& rec : r.records) {
      const anim::Record& a = out.records[size_t(rec.first)];
      EXPECT_TRUE(a.used) << r.what << " record " << rec.first;
      // `last` is the final frame itself, not one past it, hence the + 1.
      EXPECT_EQ(a.last - a.first + 1, float(rec.second)) << r.what << " record " << rec.first;
      // `next` is a frame number, and -1 stands for none.
      EXPECT_EQ(a.next, -1.0f);
      EXPECT_EQ(a.speed, 1.0f);
    }
    for (int n : r.unused) EXPECT_FALSE(out.records[size_t(n)].used) << r.what << " record " << n;
  }
}

TEST_F(ImportFolder, KeysAreAppendedAndBonesMissingFromLaterFilesKeepNoKey) {
  Put("000.msh", Model({"Bip01", "Bip01 Head"}, 2));
  Put("001.msh", Model({"Bip01", "Bip01 Tail"}, 3));
  anim::File out;
  ASSERT_EQ(anim::MergeNumberedModels(Chosen(), out, log), 2);
  ASSERT_EQ(out.bones.size(), 2u);  // the first file's skeleton; the tail is ignored
  EXPECT_EQ(out.frameCount, 5u);
  // Two bones with two frames give 4 keys, two bones with three frames give 6. The ignored tail's
  // keys are appended as well, though no bone refers to them.
  EXPECT_EQ(out.RotationKeyCount(), 4u + 6u);
  EXPECT_EQ(out.records[1].first, 2.0f);
  EXPECT_EQ(out.records[1].last, 4.0f);
  const anim::Bone& root = out.bones[0];
  const anim::Bone& head = out.bones[1];
  // The second file's key numbers 0, 1, 2 move up by the 4 keys already there. The head is absent
  // from that file and gets -1 for its three frames.
  EXPECT_EQ(root.rotationKeys, (std::vector<int32_t>{0, 1, 4, 5, 6}));
  EXPECT_EQ(head.positionKeys, (std::vector<int32_t>{2, 3, -1, -1, -1}));
  EXPECT_STREQ(head.secondName, "Bip01 Head");
  // Element 3 is the w of the first quaternion, written as 2 by Model.
  EXPECT_FLOAT_EQ(out.rotationKeys[3], 1.0f);  // normalised
}

TEST_F(ImportFolder, BothToolsShareOneLayoutAndCompactionKeepsRecordsAndNames) {
  // Frames 0..1 for number 0, 2..4 for number 600 (the last block of records).
  Put("000.msh", Model({"Bip01", "Bip01 Head"}, 2));
  Put("600.msh", Model({"Bip01", "Bip01 Head"}, 3));
  // The merge writes full.anm into the folder of the chosen path.
  ASSERT_TRUE(anim::WriteMergedAnimation(Chosen(), log));
  anim::File merged, compacted;
  std::string error;
  ASSERT_TRUE(anim::Read(Get("full.anm"), merged, error)) << error;
  EXPECT_TRUE(merged.records[600].used);
  EXPECT_EQ(merged.records[600].first, 2.0f);
  // Give the bones second names of their own: the animation tool keeps them.
  std::strcpy(merged.bones[0].secondName, "root second");
  std::strcpy(merged.bones[1].secondName, "head second");
  Put("full.anm", anim::Write(merged));
  ASSERT_TRUE(anim::CompactAnimationFile((folder / "full.anm").string(), log));
  ASSERT_TRUE(anim::Read(Get("full.anm"), compacted, error)) << error;
  EXPECT_TRUE(compacted.records[600].used);
  EXPECT_EQ(compacted.records[600].first, 2.0f);
  EXPECT_EQ(compacted.records[600].last, 4.0f);
  EXPECT_STREQ(compacted.bones[0].secondName, "root second");
  EXPECT_STREQ(compacted.bones[1].secondName, "head second");
  // The records cover all five frames and the bones use all ten keys, so the two files must be
  // equal byte for byte.
  EXPECT_EQ(anim::Write(compacted), anim::Write(merged));  // nothing to remove
}

TEST(AnimationCompaction, UncoveredFramesAndUnusedKeysGo) {
  anim::File f;
  f.frameCount = 30;
  f.bones.resize(1);
  // Sizes the per-frame tables from the frame and bone counts, so it comes after both are set and
  // before table2 is filled.
  f.SizeFrames();
  // Each frame is marked with its old number, which shows later which frames were kept.
  for (uint32_t i = 0; i < 30; ++i) f.table2[i] = i;
  f.records[0].used = 1, f.records[0].first = 0, f.records[0].last = 9, f.records[0].next = -1;
  // Frames 10 to 19 belong to no used record and are removed, so this record moves down by ten:
  // 20..29 becomes 10..19 and `next` goes from 25 to 15.
  f.records[1].used = 1, f.records[1].first = 20, f.records[1].last = 29, f.records[1].next = 25;
  f.records[2].used = 0, f.records[2].first = 22, f.records[2].last = 23;  // unused: not moved
  // Keys 0..3; the bone refers to 1 and 3 only.
  f.positionKeys = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  f.rotationKeys = {0, 0, 0, 1, 0, 0, 0, 2};
  f.bones[0].positionKeys.assign(30, -1);
  f.bones[0].positionKeys[0] = 1;
  // Frame 25 becomes frame 15. Dropping keys 0 and 2 renumbers key 1 to 0 and key 3 to 1.
  f.bones[0].positionKeys[25] = 3;
  f.bones[0].rotationKeys.assign(30, 1);
  anim::Compact(f);
  EXPECT_EQ(f.frameCount, 20u);
  EXPECT_EQ(f.records[1].first, 10.0f);
  EXPECT_EQ(f.records[1].last, 19.0f);
  EXPECT_EQ(f.records[1].next, 15.0f);
  // The -1 is a marker and must not be shifted like a frame number.
  EXPECT_EQ(f.records[0].next, -1.0f);
  EXPECT_EQ(f.records[2].first, 22.0f);
  // New frame 10 is old frame 20, so the gap was cut out and not the end.
  EXPECT_EQ(f.table2[10], 20u);
  EXPECT_EQ(f.PositionKeyCount(), 2u);
  EXPECT_EQ(f.bones[0].positionKeys[0], 0);
  EXPECT_EQ(f.bones[0].positionKeys[15], 1);
  EXPECT_EQ(f.positionKeys[3], 3.0f);
  EXPECT_EQ(f.RotationKeyCount(), 1u);
  EXPECT_EQ(f.bones[0].rotationKeys[0], 0);
  // The surviving quaternion is the one with w = 2; compaction moves keys without normalising
  // them.
  EXPECT_EQ(f.rotationKeys[3], 2.0f);
  // A removal of nothing, and ranges past the end, change nothing.
  const std::vector<uint8_t> before = anim::Write(f);
  // Frame 5 exists, yet the range 5, 5 is empty: the second number is not itself removed.
  anim::RemoveFrames(f, 5, 5);
  anim::RemovePositionKeys(f, 7, 9);
  anim::RemoveRotationKeys(f, 1, 1);
  EXPECT_EQ(anim::Write(f), before);
}

TEST_F(ImportFolder, DamagedFilesGiveALogLineNamingThemAndAreLeftAlone) {
  anim::File f;
  f.frameCount = 2;
  f.bones.resize(1);
  f.positionKeys = {1, 2, 3};
  f.SizeFrames();
  f.bones[0].positionKeys = {0, 0};
  std::vector<uint8_t> good = anim::Write(f);
  std::vector<uint8_t> badKey = good;
  // The bone's first position-key number (after counts, keys, 44 and 256
  // records, the two names) points past the one key.
  const size_t keyAt = 16 + 12 + 4 + 256 * 44 + 128;
  // The file has one position key, so 0 is the highest valid number.
  const int32_t beyond = 7;
  std::memcpy(&badKey[keyAt], &beyond, 4);
  std::vector<uint8_t> hugeCount = good;
  // At four bytes a frame this count no longer fits 32 bits: 0x40000000 * 4 wraps to 0, so a size
  // worked out in 32 bits would seem to fit the file.
  const uint32_t huge = 0x40000000;
  std::memcpy(&hugeCount[4], &huge, 4);
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {"cut in the records", std::vector<uint8_t>(good.begin(), good.begin() + 2000)},
      {"cut in the gap", std::vector<uint8_t>(good.begin(), good.end() - 1536 * 44 - 10)},
      {"key number beyond the keys", badKey},
      {"frame count beyond the file", hugeCount},
      {"empty", {}},
  };
  // Every damaged file must give exactly one line with its full path and keep its bytes, so the
  // tool has to check the whole file before it writes anything back.
  for (const Row& r : rows) {
    lines.clear();
    const std::string path = Put("bad.anm", r.bytes);
    EXPECT_FALSE(anim::CompactAnimationFile(path, log)) << r.what;
    ASSERT_EQ(lines.size(), 1u) << r.what;
    EXPECT_NE(lines[0].find(path), std::string::npos) << r.what;
    EXPECT_EQ(Get("bad.anm"), r.bytes) << r.what;
  }
  lines.clear();
  EXPECT_FALSE(anim::CompactAnimationFile((folder / "missing.anm").string(), log));
  EXPECT_EQ(lines.size(), 1u);

  // A damaged model is left out of the merge with a line naming it.
  lines.clear();
  std::vector<uint8_t> model = Model({"Bip01"}, 2);
  // Half a model under a valid number: the merge finds it by name and has to reject it by content.
  model.resize(model.size() / 2);
  Put("000.msh", Model({"Bip01"}, 2));
  const std::string cut = Put("001.msh", model);
  anim::File out;
  // The result counts the models merged, not the files found. The intact one goes in without a log
  // line, so the single line belongs to the cut file.
  EXPECT_EQ(anim::MergeNumberedModels(Chosen(), out, log), 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(cut), std::string::npos);
  EXPECT_FALSE(out.records[1].used);
}
