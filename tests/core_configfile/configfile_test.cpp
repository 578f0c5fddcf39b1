// INI-like configuration files and the value helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/files/ConfigFile.h"
#include "base/math/MathUtil.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies one section into a plain list, so a whole section, order included, is checked by a single
// comparison. A missing section and an empty one both give an empty list; tests that care about
// the difference ask FindSection directly.
Pairs SectionPairs(const ConfigFile& cfg, const std::string& section) {
  Pairs out;
  if (const ConfigFile::Section* s = cfg.FindSection(section))
    for (const auto& kv : *s) out.push_back(kv);
  return out;
}

// One row of the parse table. The text, separator and trim flag go to LoadFromText, and the pairs
// of the named section must equal the expected ones. Pairs that land in other sections are not
// looked at.
struct ParseCase {
  const char* name;
  const char* text;
  const char* separator;
  bool trim;
  const char* section;
  Pairs expected;
};

class ConfigParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConfigParse, GivesTheExpectedPairs) {
  const ParseCase& c = GetParam();
  ConfigFile cfg;
  cfg.LoadFromText(c.text, c.separator, c.trim);
  EXPECT_EQ(SectionPairs(cfg, c.section), c.expected);
}

// Comment marks count in the first column, before trimming: "#a=1" is dropped, but " #a=1" yields
// the key "#a". With trimming off, the spaces around the separator stay with key and value, yet
// the CR of a CRLF line end is still removed. The first value of a key also wins across a reopened
// section, so "a=9" under the second [s] loses to "a=1".
const ParseCase kParseCases[] = {
    {"TrimmedKeyAndValue", "  speed =  2.5  \n", "=", true, "", {{"speed", "2.5"}}},
    {"UntrimmedKeepsSpacesButSkipsSeparatorRun", "  speed =  2.5  \n", "=", false, "",
     {{"  speed ", "  2.5  "}}},
    {"RunOfSeparatorsIsSkipped", "a==b\n", "=", false, "", {{"a", "b"}}},
    {"SplitAtFirstSeparatorOnly", "a=b=c\n", "=", false, "", {{"a", "b=c"}}},
    {"SeparatorAtEndGivesEmptyValue", "key=\n", "=", true, "", {{"key", ""}}},
    {"EmptyKey", "=value\n", "=", true, "", {{"", "value"}}},
    {"LineWithoutSeparatorIsSkipped", "novalue\nk=v\n", "=", true, "", {{"k", "v"}}},
    {"HashAndAtAreComments", "#a=1\n@b=2\nc=3\n", "=", true, "", {{"c", "3"}}},
    {"IndentedCommentMarksAreKeys", " #a=1\n @b=2\n", "=", true, "", {{"#a", "1"}, {"@b", "2"}}},
    {"FirstValueOfAKeyWins", "k=1\nk=2\n", "=", true, "", {{"k", "1"}}},
    {"CrLfLinesParseLikeLf", "[s]\r\nk = v\r\nx=1\r\n", "=", false, "s", {{"k ", " v"}, {"x", "1"}}},
    {"LastLineWithoutNewline", "a=1\nb=2", "=", true, "", {{"a", "1"}, {"b", "2"}}},
    {"TabsAndCrAreTrimmed", "\tkey\t=\tv\r\r\n", "=", true, "", {{"key", "v"}}},
    {"MultiCharacterSeparator", "name :: value\n", "::", true, "", {{"name", "value"}}},
    {"SpaceSeparator", "model   box.x\n", " ", true, "", {{"model", "box.x"}}},
    {"LinesBeforeFirstHeaderInEmptySection", "a=1\n[s]\nb=2\n", "=", true, "", {{"a", "1"}}},
    {"HeaderNameKeepsInnerSpaces", "[ my section ]\nk=v\n", "=", true, " my section ", {{"k", "v"}}},
    {"ReopenedSectionCollectsMoreKeys", "[s]\na=1\n[t]\nb=2\n[s]\nc=3\na=9\n", "=", true, "s",
     {{"a", "1"}, {"c", "3"}}},
    {"UnclosedBracketIsAKeyLine", "[s\nk=v\n", "=", true, "", {{"k", "v"}}},
    {"BracketedValueLineIsNotAHeader", "k=[v]\n", "=", true, "", {{"k", "[v]"}}},
};

// The row's name becomes part of the test name, so one row can be run by filter. GoogleTest needs
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, ConfigParse, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& i) { return i.param.name; });

// Section and key are both matched by exact case. A failed lookup is a null pointer, hence the
// ASSERT_NE before the value is dereferenced.
TEST(ConfigFileTest, SectionsAreCaseSensitiveAndLookupsOfMissingOnesAreNull) {
  ConfigFile cfg;
  cfg.LoadFromText("[Phys]\nGravity=-9.8\n", "=", true);
  ASSERT_NE(cfg.FindValue("Phys", "Gravity"), nullptr);
  EXPECT_EQ(*cfg.FindValue("Phys", "Gravity"), "-9.8");
  EXPECT_EQ(cfg.FindSection("phys"), nullptr);
  EXPECT_EQ(cfg.FindValue("Phys", "gravity"), nullptr);
  EXPECT_EQ(cfg.FindValue("none", "Gravity"), nullptr);
}

// The second file has no header, so its key lands in the section with the empty name. One
// remaining section shows that "one" was removed, not just emptied.
TEST(ConfigFileTest, LoadReplacesEarlierContents) {
  testfiles::TempDir dir;
  ASSERT_TRUE(testfiles::WriteFile(dir / "a.txt", "[one]\nx=1\n"));
  ASSERT_TRUE(testfiles::WriteFile(dir / "b.txt", "y=2\n"));
  ConfigFile cfg;
  cfg.Load(dir / "a.txt", "=", true);
  ASSERT_NE(cfg.FindValue("one", "x"), nullptr);
  cfg.Load(dir / "b.txt", "=", true);
  EXPECT_EQ(cfg.FindSection("one"), nullptr);
  ASSERT_NE(cfg.FindValue("", "y"), nullptr);
  EXPECT_EQ(cfg.GetSections().size(), 1u);
}

// A load that finds no file still discards the old contents, and the empty-named section exists
// afterwards without pairs.
TEST(ConfigFileTest, MissingFileLeavesOnlyTheEmptySection) {
  testfiles::TempDir dir;
  ConfigFile cfg;
  cfg.LoadFromText("[old]\nk=v\n", "=", true);
  cfg.Load(dir / "missing.txt", "=", true);
  ASSERT_EQ(cfg.GetSections().size(), 1u);
  ASSERT_NE(cfg.FindSection(""), nullptr);
  EXPECT_TRUE(cfg.FindSection("")->empty());
}

// With mode 0444 an ordinary user cannot open the file for writing, so the load succeeds only if
// the file is opened for reading alone.
TEST(ConfigFileTest, ReadOnlyFileStillReads) {
  testfiles::TempDir dir;
  const std::string path = dir / "readonly.txt";
  ASSERT_TRUE(testfiles::WriteFile(path, "[s]\nk=v\n"));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // Gives a bool instead of using test macros because it also runs in the forked child, where a
  // recorded failure would stay in the child's memory and never reach the parent.
  auto loads = [&path] {
    ConfigFile cfg;
    cfg.Load(path, "=", true);
    const std::string* v = cfg.FindValue("s", "k");
    return v && *v == "v";
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(loads());
    return;
  }
  // Root may write any file, so the read runs in a child without privileges.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // The chmod above lets other users pass through the temporary directory; the child needs that to
  // reach the file once it has changed its identity.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer change it. Exit code 2
    // means the identity could not be changed, 1 that the read failed. _exit ends the child
    // without running destructors or exit handlers inherited from the parent.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(loads() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code has a meaning only if the child ended normally and was not killed by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// On disk the file is Txt/Physics.TXT, but it is asked for as \txt\physics.txt, so folder and file
// parts both have to match without regard to case. ListFolder has to find the same folder as TXT.
TEST(ConfigFileTest, FileNamesResolveCaseInsensitivelyWithBackslashes) {
  testfiles::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "Txt").c_str(), 0755), 0);
  ASSERT_TRUE(testfiles::WriteFile(dir / "Txt/Physics.TXT", "g=1\n"));
  ConfigFile cfg;
  cfg.Load(dir.path() + "\\txt\\physics.txt", "=", true);
  ASSERT_NE(cfg.FindValue("", "g"), nullptr);
  std::vector<std::string> paths, names;
  EXPECT_EQ(ListFolder(dir.path() + "/TXT", paths, names), 1);
}

// ---------------------------------------------------------------------------

struct TrimCase {
  const char* in;
  bool left, right;
  const char* out;
};

// Space, tab and CR are stripped, but a newline is not: "\n x \n" stays whole because the newline
// at either end stops the trimming.
TEST(ConfigValues, TrimString) {
  const TrimCase cases[] = {
      {" \tab c\r ", true, true, "ab c"}, {" \tab c\r ", true, false, "ab c\r "},
      {" \tab c\r ", false, true, " \tab c"}, {" \t\r", true, true, ""},
      {" \t\r", true, false, ""},           {"\n x \n", true, true, "\n x \n"},
      {"", true, true, ""},
  };
  for (const TrimCase& c : cases) {
    std::string s = c.in;
    TrimString(s, c.left, c.right);
    EXPECT_EQ(s, c.out) << "in [" << c.in << "] left " << c.left << " right " << c.right;
  }
}

// A loose test of form, not a promise that the text converts: "1.5m" passes here, while
// ParseFloatOr falls back on it. A leading space is accepted and a leading tab is not.
TEST(ConfigValues, IsNumberString) {
  const std::pair<const char*, bool> cases[] = {
      {"-.5", true},   {" 7", true},     {"0x10", false}, {"abc", false}, {"", false},
      {"12", true},    {"+,3", true},    {"-", false},    {" ", false},   {"1.5m", true},
      {"10x", false},  {"10y", true},   {"a1", false},    {"-0x1", false}, {"\t7", false}, {"e5", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNumberString(c.first), c.second) << "[" << c.first << "]";
}

// The whole text has to convert, otherwise the fallback 3.0 comes back. Spaces on either side, a
// trailing letter or a decimal comma are enough for that.
TEST(ConfigValues, ParseFloatOr) {
  const struct {
    const char* text;
    float expected;
  } cases[] = {
      {"1.5m", 3.0f}, {"1.5", 1.5f},  {" 7", 3.0f},    {"7 ", 3.0f},  {"-.5", -0.5f},
      {"abc", 3.0f},  {"0x10", 3.0f}, {"1e2", 100.0f}, {"--1", 3.0f}, {"+2", 2.0f},
      {"1,5", 3.0f},  {"", 3.0f},     {"-0", -0.0f},
  };
  for (const auto& c : cases) {
    float got = ParseFloatOr(c.text, 3.0f);
    EXPECT_EQ(got, c.expected) << "[" << c.text << "]";
    // -0.0 and 0.0 compare equal, so the sign needs its own check.
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << "[" << c.text << "]";
  }
}

// Commas and spaces separate, and a run of them counts as one. Any number of parts other than
// three gives all zeros, whereas an unreadable part among three zeroes just itself: "1 x 3" gives
// 1, 0, 3.
TEST(ConfigValues, ParseFloatVector) {
  const struct {
    const char* text;
    float x, y, z;
  } cases[] = {
      {"1, 2,3", 1, 2, 3},  {"1 2", 0, 0, 0},    {"1 2 3 4", 0, 0, 0},   {" -1.5,,2 ,  4 ", -1.5f, 2, 4},
      {"a b c", 0, 0, 0},   {"", 0, 0, 0},       {"1 x 3", 1, 0, 3},
  };
  for (const auto& c : cases) {
    // The nines would show up if a rejected text left the output untouched instead of writing
    // zeros.
    float v[3] = {9, 9, 9};
    ParseFloatVector(c.text, v);
    EXPECT_EQ(v[0], c.x) << "[" << c.text << "]";
    EXPECT_EQ(v[1], c.y) << "[" << c.text << "]";
    EXPECT_EQ(v[2], c.z) << "[" << c.text << "]";
    Vec3 vec = ParseFloatVector(c.text);
    EXPECT_TRUE(vec.x == c.x && vec.y == c.y && vec.z == c.z) << "[" << c.text << "]";
  }
}

// Old contents are cleared even when the first argument or the text is empty. Empty pieces are
// skipped before trimming: ";;" adds nothing, but "; ;" holds a space, which is kept and trimmed
// to an empty string.
TEST(ConfigValues, SplitList) {
  std::vector<std::string> list{"stale"};
  SplitList("n", "a; b ;;c", list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c"}));
  SplitList("", "a;b", list);
  EXPECT_TRUE(list.empty());
  SplitList("n", "", list);
  EXPECT_TRUE(list.empty());
  SplitList("n", "; ;x;", list);
  EXPECT_EQ(list, (std::vector<std::string>{"", "x"}));
}

TEST(ConfigValues, ListFolderListsFilesOnly) {
  testfiles::TempDir dir;
  ASSERT_TRUE(testfiles::WriteFile(dir / "one.lua", "1"));
  ASSERT_TRUE(testfiles::WriteFile(dir / "Two.txt", "2"));
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_TRUE(testfiles::WriteFile(dir / "sub/deep.txt", "3"));
  std::vector<std::string> paths{"stale"}, names{"stale"};
  ASSERT_EQ(ListFolder(dir.path(), paths, names), 2);
  // Directory order is not fixed, so a copy is sorted. The original must keep its order, because
  // paths and names belong together by index.
  std::vector<std::string> sortedNames = names;
  std::sort(sortedNames.begin(), sortedNames.end());
  EXPECT_EQ(sortedNames, (std::vector<std::string>{"Two.txt", "one.lua"}));
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(paths[i], dir.path() + "/" + names[i]);
}

TEST(ConfigValues, ListFolderOfRelativeMissingAndFilePaths) {
  testfiles::TempDir dir;
  ASSERT_TRUE(testfiles::WriteFile(dir / "f.txt", "x"));
  std::vector<std::string> paths, names;
  EXPECT_EQ(ListFolder(dir / "missing", paths, names), 0);
  EXPECT_EQ(ListFolder(dir / "f.txt", paths, names), 0);
  EXPECT_TRUE(paths.empty());

  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  int count = ListFolder(".", paths, names);
  // Goes back before the count is checked; a failing ASSERT returns at once and would leave later
  // tests in the temporary directory.
  ASSERT_EQ(::chdir(cwd), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(names[0], "f.txt");
  EXPECT_EQ(paths[0].front(), '/');
}

}  // namespace
