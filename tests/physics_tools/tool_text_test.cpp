// The tool text files: the blocks of "txt/tools.txt" (kinds, terminators and
// the pitfall of a block without one) and the name mapping.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include <string>

#include "GameDir.h"
#include "physics/items/ToolFiles.h"
#include "physics/items/ToolTable.h"
#include "../../tools/ToolFileWriter.h"

namespace {

// The text is copied into the returned string while the local buffer still exists, so callers can
// keep the result.
std::u16string Text1(const ToolRecord& r) {
  char16_t t[ToolRecord::kTextUnits];
  return r.Text1(t);
}
std::u16string Text2(const ToolRecord& r) {
  char16_t t[ToolRecord::kTextUnits];
  return r.Text2(t);
}

// Runs the text reader on bytes in memory, without the tool table or a file. The sound set starts
// at 5, so a later 12 can come only from a "snd" line.
ToolRecord Apply(const std::vector<std::u16string>& lines, int id) {
  ToolRecord r{};
  r.SetI32(ToolRecord::kWeaponSoundSet, 5);
  const std::string bytes = toolwriter::ToolsText(lines);
  ApplyToolText(bytes.data(), bytes.size(), id, r);
  return r;
}

// The lines of tool 11 must not reach tool 12. A value is everything after the second space, so
// "Pistol P-12" keeps its inner space. Kind 10 stores one byte: 258 is 256 + 2 and leaves 2.
TEST(ToolText, BlockKindsSetTheirFields) {
  const ToolRecord r = Apply({u"11 knife", u"name 1 Knife", u"end 8", u"12 pistol", u"name 1 Pistol P-12",
                              u"desc 2 A small gun", u"icon 3 whatever", u"snd 7 12", u"v9 9 -4", u"v10 10 258",
                              u"end 8"},
                             12);
  EXPECT_EQ(Text1(r), u"Pistol P-12");
  EXPECT_EQ(Text2(r), u"A small gun");
  EXPECT_EQ(r.I32(ToolRecord::kWeaponSoundSet), 12);
  EXPECT_EQ(r.I32(ToolRecord::kTextKind9), -4);
  EXPECT_EQ(r.U8(ToolRecord::kTextKind10), 2);  // the low byte
}

// A terminator needs just a word and a kind, while a text line needs a second space before its
// value. In "13 rifle" the second word is no number and must not count as kind 0, which would end
// the block. Ids compare as whole numbers, so "120 x" does not open tool 12.
TEST(ToolText, TerminatorsEndTheBlockAndTheirAbsenceLetsTheNextToolOverwrite) {
  const struct {
    const char* what;
    std::vector<std::u16string> lines;
    std::u16string text1;
  } cases[] = {
      {"kind 8 ends", {u"12 pistol", u"name 1 Pistol", u"end 8", u"name 1 Other"}, u"Pistol"},
      {"kind 11 ends", {u"12 pistol", u"name 1 Pistol", u"x 11", u"name 1 Other"}, u"Pistol"},
      {"kind 0 ends", {u"12 pistol", u"name 1 Pistol", u"x 0", u"name 1 Other"}, u"Pistol"},
      {"a negative kind ends", {u"12 pistol", u"name 1 Pistol", u"x -3", u"name 1 Other"}, u"Pistol"},
      // The next tool's header does not read as "<word> <kind>" and is
      // skipped, so its lines land in this tool: every block needs its end line.
      {"no terminator", {u"12 pistol", u"name 1 Pistol", u"13 rifle", u"name 1 Rifle", u"end 8"}, u"Rifle"},
      {"terminated", {u"12 pistol", u"name 1 Pistol", u"end 8", u"13 rifle", u"name 1 Rifle", u"end 8"}, u"Pistol"},
      {"other lines skipped", {u"12 pistol", u"", u"just words", u"name 1 Pistol", u"end 8"}, u"Pistol"},
      {"fewer than two spaces", {u"12 pistol", u"name 1", u"end 8"}, u""},
      {"an id needs its word", {u"12", u"name 1 Wrong", u"end 8", u"12 pistol", u"name 1 Pistol", u"end 8"}, u"Pistol"},
      {"another id", {u"120 x", u"name 1 Wrong", u"end 8"}, u""},
      {"end of file ends", {u"12 pistol", u"name 1 Pistol"}, u"Pistol"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text1(Apply(c.lines, 12)), c.text1) << c.what;
}

TEST(ToolText, LongTextsAndLinesStayInsideTheirFields) {
  // 300 units are cut to 127, leaving room for the terminating zero, and the following "desc" line
  // still lands in its own field.
  const std::u16string longText(300, u'w');
  ToolRecord r = Apply({u"12 pistol", u"name 1 " + longText, u"desc 2 short", u"end 8"}, 12);
  EXPECT_EQ(Text1(r), std::u16string(127, u'w'));
  EXPECT_EQ(Text2(r), u"short");
  // A line over the 5000-unit line length reads in pieces; nothing overflows.
  r = Apply({u"12 pistol", u"name 1 " + std::u16string(6000, u'z'), u"end 8"}, 12);
  EXPECT_EQ(Text1(r), std::u16string(127, u'z'));
  // A file holding only its byte-order mark, or less, changes nothing.
  ToolRecord empty{};
  ApplyToolText("\xff\xfe", 2, 12, empty);
  // One byte is less than the mark itself, so skipping two bytes without a length check would run
  // past the end.
  ApplyToolText("\xff", 1, 12, empty);
  EXPECT_EQ(Text1(empty), u"");
}

TEST(ToolText, ReadToolTextUsesTheGameFolderFile) {
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.entered());
  for (const char* d : {"tools", "txt"}) mkdir((dir / d).c_str(), 0755);
  ASSERT_TRUE(dir.Write("tools/tool_0012.tol", toolwriter::Write(toolwriter::DemoPistol("m.msh"))));
  ASSERT_TRUE(dir.Write("txt/tools.txt", toolwriter::ToolsText(toolwriter::DemoToolsText())));
  // Registration gives id 12 the record that ReadToolText fills. The ".tol" file is never loaded
  // here, so the name can come only from the text file.
  RegisterToolFiles();
  ReadToolText(12);
  EXPECT_EQ(Text1(*GetToolRecord(12)), u"Pistol");
}

// Names are stored in lower case with backslashes turned into a slash, so the two backslashes in
// the file give "weapons/shotgun", whereas a literal "//" is refused. The lookup does not
// normalise: "Pistol" finds nothing, and callers must pass the stored form. An empty "[]" closes
// the section, which leaves "knife" unmapped.
TEST(ToolMapping, OnlySectionEntriesWithNumbersMapTheirNormalisedNames) {
  LoadToolsMappingFromText(
      "Pistol = 12\n"
      "# comment = 1\n"
      "[weapons]\r\n"
      "Pistol = 12 ; the demo pistol\r\n"
      "Rifle:13\n"
      "Weapons\\\\Shotgun\t14\n"
      "bad#key = 15\n"
      "bad//key = 16\n"
      "word = twelve\n"
      " = 17\n"
      "@note = 18\n"
      "mine == 19\n"
      "[]\n"
      "knife = 20\n");
  const struct {
    const char* name;
    int id;
  } cases[] = {{"pistol", 12}, {"Pistol", -1}, {"rifle", 13}, {"weapons/shotgun", 14}, {"bad#key", -1},
               {"bad//key", -1}, {"word", -1}, {"", -1}, {"@note", -1}, {"mine", 19}, {"knife", -1}, {nullptr, -1}};
  for (const auto& c : cases) EXPECT_EQ(FindToolIdByName(c.name), c.id) << (c.name ? c.name : "null");
}

TEST(ToolMapping, TheFileIsReadAtEachLevelAndAMissingFileEmptiesTheMap) {
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.entered());
  for (const char* d : {"tools", "txt"}) mkdir((dir / d).c_str(), 0755);
  ASSERT_TRUE(dir.Write("tools/tools_mapping.txt", toolwriter::DemoToolsMapping()));
  LoadToolsMapping();
  EXPECT_EQ(FindToolIdByName("pistol"), 12);
  ASSERT_EQ(std::remove((dir / "tools/tools_mapping.txt").c_str()), 0);
  // Loading replaces the map instead of adding to it, so names from the previous level do not
  // survive a missing file.
  LoadToolsMapping();
  EXPECT_EQ(FindToolIdByName("pistol"), -1);
}

// Blanks around the number and a sign are accepted, but any other leftover character gives the
// fallback. A number too large is clamped to 2147483647 and does not give the fallback.
TEST(ToolMapping, ParseIntOrTakesWholeNumbersOnly) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {{"12", 12}, {" 12 ", 12}, {"-7", -7}, {"+3", 3}, {"12x", -1}, {"x12", -1},
               {"", -1},   {"1.5", -1},  {"99999999999", 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(ParseIntOr(c.text, -1), c.expected) << c.text;
}

}  // namespace
