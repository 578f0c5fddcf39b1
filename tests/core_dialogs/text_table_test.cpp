// Numbered UTF-16 text tables read by GetTextLine.
#include <gtest/gtest.h>

#include <string>

#include "DialogTestSupport.h"
#include "game/SettingsDialogText.h"

namespace {

// The size argument goes to GetTextLine apart from the real array length, so a caller must not
// pass more than 256. Smaller values exercise the truncation while the array itself stays large.
std::u16string Entry(const char* table, int entry, size_t size = 256) {
  char16_t buffer[256];
  // The marker tells an empty answer from no answer: if GetTextLine wrote nothing, the result
  // would start with '?' and not match u"".
  buffer[0] = u'?';
  GetTextLine(table, entry, buffer, size);
  return buffer;
}

TEST(TextTable, EntriesByNumber) {
  dialogtest::GameFolder game;
  ASSERT_TRUE(testfiles::WriteFile(game / "txt/init.txt",
                                   dialogtest::Utf16File(u"0 Start tester\r\n"
                                                         u"1 Konfiguracja grafiki\r\n"
                                                         u"not a line\r\n"
                                                         u"  3\tOkno\r\n"
                                                         u"5 Первый\r\n"
                                                         u"5 Второй\r\n"
                                                         u"\r\n"
                                                         u"7\r\n"
                                                         u"100 Wysoka jakość\n"
                                                         u"-2 minus\n"
                                                         u"101 no line end")));
  // Entry 5 occurs twice in the file and the first line wins. Entry 7 has a number without text
  // and reads as empty, just like 2 and 102, which are absent. Entry 3 shows that leading blanks
  // and a tab separator are accepted.
  const struct {
    int entry;
    std::u16string text;
  } cases[] = {{0, u"Start tester"}, {1, u"Konfiguracja grafiki"}, {3, u"Okno"}, {5, u"Первый"},
               {7, u""},           {100, u"Wysoka jakość"},       {-2, u"minus"}, {101, u"no line end"},
               {2, u""},           {102, u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(Entry("txt/init.txt", c.entry), c.text);
  }
  // Upper-case, backslashed names find the same file.
  EXPECT_EQ(Entry("TXT\\Init.txt", 1), u"Konfiguracja grafiki");
  // The text is cut to the buffer.
  EXPECT_EQ(Entry("txt/init.txt", 1, 6), u"Konfi");
  // The size counts the terminator: 6 leaves room for the five characters of "Konfi", and 1 leaves
  // room for the terminator alone.
  EXPECT_EQ(Entry("txt/init.txt", 1, 1), u"");
}

TEST(TextTable, MissingOrOddFilesGiveEmptyTexts) {
  dialogtest::GameFolder game;
  EXPECT_EQ(Entry("txt/missing.txt", 0), u"");
  // No byte-order mark, and an odd trailing byte.
  ASSERT_TRUE(testfiles::WriteFile(game / "txt/a.txt", dialogtest::Utf16File(u"4 four\n", false) + "\x35"));
  EXPECT_EQ(Entry("txt/a.txt", 4), u"four");
  ASSERT_TRUE(testfiles::WriteFile(game / "txt/empty.txt", ""));
  EXPECT_EQ(Entry("txt/empty.txt", 0), u"");
  // A huge number does not wrap around onto a small entry.
  ASSERT_TRUE(testfiles::WriteFile(game / "txt/big.txt", dialogtest::Utf16File(u"4294967297 wrapped\n")));
  // 4294967297 is 2^32 + 1, so a parser that kept just the low 32 bits would take this line for
  // entry 1.
  EXPECT_EQ(Entry("txt/big.txt", 1), u"");
}

}  // namespace
