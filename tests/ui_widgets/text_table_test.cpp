// Numbered UTF-16 text tables and whole UTF-16 text files.
#include <gtest/gtest.h>

#include <string>

#include "UiTestSupport.h"
#include "core/TextTables.h"

namespace {

std::u16string Entry(const char* table, int entry, size_t size = 8192) {
  std::u16string buffer(size, u'?');
  GetTextLine(table, entry, &buffer[0], size);
  return buffer.c_str();
}

TEST(TextTables, EntriesByNumber) {
  uitest::GameFolder game;
  ASSERT_TRUE(game.Write("txt/t.txt", uitest::Utf16(u"12 Good day\r\n"
                                                     u"not a line\r\n"
                                                     u"7\r\n"
                                                     u"8  two spaces\n"
                                                     u"005 five\n"
                                                     u"3 first\n"
                                                     u"3 second\n"
                                                     u"-2 minus\n"
                                                     u"4 \u00ABquoted\u00BB \u2013 dash\u2026\n"
                                                     u"9 no line end")));
  const struct {
    int entry;
    std::u16string text;
  } cases[] = {{12, u"Good day"}, {1, u""},        {7, u""},           {8, u" two spaces"},
               {5, u"five"},      {3, u"first"},   {-2, u"minus"},     {4, u"\"quoted\" - dash."},
               {9, u"no line end"}, {100, u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(Entry("txt/t.txt", c.entry), c.text);
  }
  // Names in another case and with backslashes find the same file.
  EXPECT_EQ(Entry("TXT\\T.txt", 12), u"Good day");
  // The text is cut to the buffer.
  EXPECT_EQ(Entry("txt/t.txt", 12, 5), u"Good");
  EXPECT_EQ(Entry("txt/t.txt", 12, 1), u"");
  EXPECT_EQ(GetTextLineString("txt/t.txt", 3), u"first");
}

TEST(TextTables, LongLinesAndOddFiles) {
  uitest::GameFolder game;
  // An entry of 5000 characters comes back cut to 4095 (1023 through the string form).
  const std::u16string longText(5000, u'x');
  ASSERT_TRUE(game.Write("txt/long.txt", uitest::Utf16(u"1 " + longText + u"\n2 after\n")));
  EXPECT_EQ(Entry("txt/long.txt", 1).size(), 4095u);
  EXPECT_EQ(GetTextLineString("txt/long.txt", 1).size(), 1023u);
  EXPECT_EQ(Entry("txt/long.txt", 2), u"after");
  // A line longer than the 10000-unit line buffer goes on as a further line
  // after its 10000th unit; "6 tail" there is an entry of its own.
  const std::u16string filler = u"1 " + std::u16string(9997, u'y');
  ASSERT_TRUE(game.Write("txt/split.txt", uitest::Utf16(filler + u"Z6 tail\n")));
  EXPECT_EQ(Entry("txt/split.txt", 6), u"tail");

  EXPECT_EQ(Entry("txt/missing.txt", 0), u"");
  ASSERT_TRUE(game.Write("txt/empty.txt", ""));
  EXPECT_EQ(Entry("txt/empty.txt", 0), u"");
  // The first two bytes are the byte-order mark's place, whatever they hold.
  ASSERT_TRUE(game.Write("txt/nobom.txt", uitest::Utf16(u"4 four\n5 five\n", false) + "\x35"));
  EXPECT_EQ(Entry("txt/nobom.txt", 4), u"");
  EXPECT_EQ(Entry("txt/nobom.txt", 5), u"five");
  // A huge number does not wrap around onto a small entry.
  ASSERT_TRUE(game.Write("txt/big.txt", uitest::Utf16(u"4294967297 wrapped\n")));
  EXPECT_EQ(Entry("txt/big.txt", 1), u"");
}

TEST(TextTables, WholeFiles) {
  uitest::GameFolder game;
  ASSERT_TRUE(game.Write("txt/whole.txt", uitest::Utf16(u"line one\r\nline two\n")));
  std::u16string text = u">";
  EXPECT_TRUE(ReadUnicodeTextFile("txt/whole.txt", text));
  EXPECT_EQ(text, u">line one\nline two\n");
  ASSERT_TRUE(game.Write("txt/tiny.txt", uitest::Utf16(u"")));
  EXPECT_FALSE(ReadUnicodeTextFile("txt/tiny.txt", text));
  ASSERT_TRUE(game.Write("txt/huge.txt", uitest::Utf16(std::u16string(131071, u'a'))));
  EXPECT_FALSE(ReadUnicodeTextFile("txt/huge.txt", text));
  ASSERT_TRUE(game.Write("txt/max.txt", uitest::Utf16(std::u16string(131070, u'a'))));
  std::u16string max;
  EXPECT_TRUE(ReadUnicodeTextFile("txt/max.txt", max));
  EXPECT_EQ(max.size(), 131070u);
  EXPECT_FALSE(ReadUnicodeTextFile("txt/none.txt", text));
  EXPECT_EQ(text, u">line one\nline two\n");
}

}  // namespace
