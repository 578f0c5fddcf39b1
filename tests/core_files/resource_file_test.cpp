// Reading an in-memory file: element reads, seeks, end tests and line reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files/ResourceManager.h"

namespace {

// The destructor closes f, so a holder must stay the single owner: a copy would close the same
// file twice. The tests therefore build each holder in place and never pass it by value.
struct FileHolder {
  explicit FileHolder(const std::string& bytes)
      : f(ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "mem")) {}
  // CreateFromMemory takes a size in bytes, so the unit count is doubled: five char16_t units are
  // passed as 10 bytes.
  explicit FileHolder(const std::u16string& units)
      : f(ResourceFile::CreateFromMemory(units.data(), uint32_t(units.size() * 2), "mem")) {}
  ~FileHolder() { ResourceManager::Close(f); }
  ResourceFile* operator->() { return f; }
  ResourceFile* f;
};

}  // namespace

TEST(ResourceFile, ReadCopiesWholeElementsOnly) {
  struct Case {
    uint32_t size, start;
    size_t elementSize, count;
    size_t expectCount;
    uint32_t expectPosition;
  } cases[] = {
      {12, 4, 4, 3, 2, 12},  // 8 bytes left: 2 of 3 elements
      {12, 0, 4, 3, 3, 12},
      {12, 5, 4, 3, 1, 9},   // 7 bytes left: one element, 3 bytes stay
      {12, 12, 1, 5, 0, 12}, // at the end
      {12, 0, 0, 5, 0, 0},   // zero-sized elements
      {12, 0, 13, 1, 0, 0},  // element larger than the file
      {12, 0, 1, SIZE_MAX, 12, 12},
      {0, 0, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    std::string bytes;
    for (uint32_t i = 0; i < c.size; ++i) bytes.push_back(char('a' + i));
    FileHolder f(bytes);
    ASSERT_EQ(f->Seek(c.start, 0), 0);
    // The filler '#' is not among the file's letters 'a' to 'l', so the byte after the copied
    // range shows whether Read wrote too far. 64 bytes exceed the largest file, so the SIZE_MAX
    // count has to be cut to what the file holds.
    std::vector<char> dest(64, '#');
    EXPECT_EQ(f->Read(dest.data(), c.elementSize, c.count), c.expectCount) << c.size << "/" << c.start;
    EXPECT_EQ(f->GetPosition(), c.expectPosition);
    // The distance the position moved is the number of bytes that must have arrived. Starting at 5
    // and ending at 9, dest must begin with the four bytes "fghi".
    EXPECT_EQ(std::string(dest.data(), c.expectPosition - c.start), bytes.substr(c.start, c.expectPosition - c.start));
    EXPECT_EQ(dest[c.expectPosition - c.start], '#');
  }
}

// Origin 2 subtracts the offset from the end, the opposite sign to fseek: in a 10-byte file an
// offset of 4 lands on 6, and -1 would pass the end. A refused seek returns -1 and leaves the
// position at 5.
TEST(ResourceFile, SeekStaysInsideTheFile) {
  struct Case {
    uint32_t start;
    int64_t offset;
    int origin;
    int expectResult;
    uint32_t expectPosition;
  } cases[] = {
      {5, 0, 0, 0, 0},
      {5, 10, 0, 0, 10},
      {5, 11, 0, -1, 5},
      {5, -1, 0, -1, 5},
      {5, 3, 1, 0, 8},
      {5, -5, 1, 0, 0},
      {5, -6, 1, -1, 5},   // before the start
      {5, 6, 1, -1, 5},    // past the end
      {5, 0, 2, 0, 10},    // the end
      {5, 4, 2, 0, 6},     // counts back from the end
      {5, 10, 2, 0, 0},
      {5, 11, 2, -1, 5},
      {5, -1, 2, -1, 5},   // past the end
      {5, 1, 3, -1, 5},    // unknown origin
      {5, -1, -1, -1, 5},
      {5, INT64_MAX, 1, -1, 5},
      {5, INT64_MIN, 1, -1, 5},
      {5, INT64_MIN, 2, -1, 5},
      {5, int64_t(1) << 32, 1, -1, 5},
  };
  for (const Case& c : cases) {
    FileHolder f(std::string("0123456789"));
    ASSERT_EQ(f->Seek(c.start, 0), 0);
    EXPECT_EQ(f->Seek(c.offset, c.origin), c.expectResult) << c.offset << " origin " << c.origin;
    EXPECT_EQ(f->GetPosition(), c.expectPosition) << c.offset << " origin " << c.origin;
  }
}

TEST(ResourceFile, EndTests) {
  FileHolder f(std::string("abcd"));
  EXPECT_FALSE(f->IsEof());
  // Ending exactly at the end is allowed: from position 0 of four bytes, 4 fits and 5 does not.
  // For the same reason a request for 0 bytes at the end does not pass it.
  EXPECT_FALSE(f->WouldPassEnd(4));
  EXPECT_TRUE(f->WouldPassEnd(5));
  EXPECT_TRUE(f->WouldPassEnd(UINT64_MAX));
  ASSERT_EQ(f->Seek(0, 2), 0);
  EXPECT_TRUE(f->IsEof());
  EXPECT_FALSE(f->WouldPassEnd(0));
  EXPECT_TRUE(f->WouldPassEnd(1));
  FileHolder empty(std::string(""));
  EXPECT_TRUE(empty->IsEof());
  // Even an empty file's buffer has two zero bytes after its data, enough to end both a char
  // string and a char16_t string.
  EXPECT_EQ(empty->GetBuffer()[0], 0);
  EXPECT_EQ(empty->GetBuffer()[1], 0);
}

// The maximum includes the terminating zero, so 4 gives lines of at most three characters:
// "abcdefg" comes back as "abc", "def" and "g". When the cut falls right before a newline, that
// newline is consumed as well, so "abc\nd" gives no empty line in between.
TEST(ResourceFile, ReadLineKeepsEveryCharacter) {
  struct Case {
    const char* what;
    std::string bytes;
    int max;
    std::vector<std::string> lines;
  } cases[] = {
      {"carriage return stays", std::string("ab\r\ncd"), 100, {"ab\r", "cd"}},
      {"empty lines", std::string("a\n\n\nb\n"), 100, {"a", "", "", "b"}},
      {"leading empty line", std::string("\nx"), 100, {"", "x"}},
      {"long line cut", std::string("abcdefg\nhi"), 4, {"abc", "def", "g", "hi"}},
      {"cut right before the newline", std::string("abc\nd"), 4, {"abc", "d"}},
      {"zero ends a line", std::string("ab\0cd\n", 6), 100, {"ab", "cd"}},
      {"no final newline", std::string("last"), 100, {"last"}},
      {"max 2", std::string("xy\n"), 2, {"x", "y"}},
  };
  for (const Case& c : cases) {
    FileHolder f(c.bytes);
    std::vector<std::string> got;
    char buf[128];
    while (got.size() < 20 && f->ReadLine(buf, c.max)) got.push_back(buf);
    EXPECT_EQ(got, c.lines) << c.what;
    EXPECT_TRUE(f->IsEof()) << c.what;
  }
  FileHolder f(std::string("abc"));
  char one[1] = {'#'};
  EXPECT_FALSE(f->ReadLine(one, 1));  // no room for a character: no progress, no loop
  EXPECT_EQ(one[0], 0);
  EXPECT_FALSE(f->ReadLine(one, 0));
}

// The maximum counts 16-bit units, terminator included: with 3, "abcde" is returned as "ab", "cd"
// and "e". Line feeds are compared as whole units, so neither half of U+010A or U+0A00 ends a
// line.
TEST(ResourceFile, ReadWideLineWorksInSixteenBitUnits) {
  struct Case {
    const char* what;
    std::u16string units;
    int max;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"cyrillic text", u"\u041f\u0440\u0438\r\n\u0432\u0435\u0442", 100, {u"\u041f\u0440\u0438\r", u"\u0432\u0435\u0442"}},
      {"empty lines", u"a\n\nb", 100, {u"a", u"", u"b"}},
      {"long line cut", u"abcde\nf", 3, {u"ab", u"cd", u"e", u"f"}},
      {"zero ends a line", std::u16string(u"ab\0c", 4), 100, {u"ab", u"c"}},
      // A unit whose low byte is '\n' is not a line feed.
      {"not a line feed", u"\u010a\u0a00x", 100, {u"\u010a\u0a00x"}},
  };
  for (const Case& c : cases) {
    FileHolder f(c.units);
    std::vector<std::u16string> got;
    char16_t buf[128];
    while (got.size() < 20 && f->ReadWideLine(buf, c.max)) got.push_back(buf);
    EXPECT_EQ(got, c.lines) << c.what;
    EXPECT_TRUE(f->IsEof()) << c.what;
  }
}

TEST(ResourceFile, WideLineOfOddSizedFileEnds) {
  // The explicit length keeps the embedded zeros, which would otherwise end the string after "a".
  std::string bytes("a\0b\0c", 5);  // "ab" and a stray half unit
  FileHolder f(bytes);
  char16_t buf[16];
  ASSERT_TRUE(f->ReadWideLine(buf, 16));
  EXPECT_EQ(std::u16string(buf), u"ab");
  // The fifth byte cannot form a unit, so no line is returned, yet the position still moves to the
  // end. A caller looping until IsEof would otherwise never finish.
  EXPECT_FALSE(f->ReadWideLine(buf, 16));
  EXPECT_TRUE(f->IsEof());
}
