// Temporary formatter, case folding, code page 1251 conversions and substrings.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/StringUtil.h"

// Each result is compared with the earlier ones, so sixteen texts can be held at once. The
// seventeenth call writes over the first, and a pointer kept longer than that shows the newer
// text.
TEST(FormatTemp, SeventeenthCallReusesTheFirstBuffer) {
  char* first = FormatTemp("value %d", 0);
  char* results[16] = {first};
  for (int i = 1; i < 16; ++i) results[i] = FormatTemp("value %d", i);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(std::string(results[i]), "value " + std::to_string(i));
    for (int j = 0; j < i; ++j) EXPECT_NE(results[i], results[j]);
  }
  char* seventeenth = FormatTemp("%s", "again");
  EXPECT_EQ(seventeenth, first);
  EXPECT_STREQ(first, "again");
}

TEST(FormatTemp, LongOutputIsCutTo4095Characters) {
  std::string big(5000, 'x');
  char* out = FormatTemp("%s", big.c_str());
  // 5000 characters come back as 4095, which with the closing zero fill 4096 bytes.
  EXPECT_EQ(std::strlen(out), 4095u);
  // The next buffer is untouched by the overflow.
  char* next = FormatTemp("ok");
  EXPECT_STREQ(next, "ok");
}

TEST(FormatTemp, OtherThreadsNeverOverwriteThisThreadsResults) {
  char* mine = FormatTemp("main %d", 42);
  std::thread other([] {
    // Forty calls go round sixteen buffers more than twice, so a ring shared between threads would
    // overwrite `mine`.
    for (int i = 0; i < 40; ++i) FormatTemp("other thread %d", i);
  });
  other.join();
  EXPECT_STREQ(mine, "main 42");
}

TEST(StringCase, ToLowerInPlaceFoldsOnlyAsciiLetters) {
  // C0 and DF are capital Cyrillic letters in code page 1251; folding must leave them as they are.
  char text[] = "Levels\\MAP01.Txt \xC0\xDF";
  ToLowerInPlace(text);
  EXPECT_STREQ(text, "levels\\map01.txt \xC0\xDF");
  std::string s = "ABC-xyz";
  EXPECT_EQ(ToLowerInPlace(s), "abc-xyz");
  EXPECT_EQ(ToLowerInPlace(static_cast<char*>(nullptr)), nullptr);
}

TEST(StringConversion, Cp1251TableAgreesWithTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-16LE", "CP1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP1251 converter on this system";
  for (int c = 0x01; c < 0x100; ++c) {
    // iconv would fail on this byte and stop the test at the assertion below.
    if (c == 0x98) continue;  // no character in the code page
    char in[1] = {char(c)};
    unsigned char out[4] = {};
    // iconv moves these pointers and lowers the counts as it converts, so each byte starts with
    // new ones.
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof(out);
    ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), size_t(-1)) << c;
    // The low byte comes first: C0 converts to the bytes 10 04, which make 0x0410.
    char16_t expected = char16_t(out[0] | (out[1] << 8));
    EXPECT_EQ(Cp1251ToUtf16(static_cast<unsigned char>(c)), expected) << std::hex << c;
  }
  iconv_close(cd);
}

TEST(StringConversion, EveryByteSurvivesARoundTrip) {
  std::string all;
  // Unlike the table comparison, this includes 0x98, so that byte also needs a wide unit that
  // leads back to it.
  for (int c = 1; c < 0x100; ++c) all.push_back(char(c));
  std::u16string wide = StringToWide(all);
  ASSERT_EQ(wide.size(), all.size());
  EXPECT_EQ(WideToString(wide), all);
}

TEST(StringConversion, AllocatedConversionsAndUnmappableUnits) {
  // "Привет" in code page 1251.
  const char* cp = "\xCF\xF0\xE8\xE2\xE5\xF2";
  char16_t* wide = MbToWideAlloc(cp);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide), u"Привет");
  char* back = WideToMbAlloc(wide);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back, cp);
  // Both allocated results belong to the caller and are released with free.
  std::free(wide);
  std::free(back);

  // é is not in the code page and becomes a question mark. The literal is split after \x88 because
  // the 5 would otherwise be read as another hex digit.
  EXPECT_EQ(WideToString(u"café €5 Ёё №"), std::string("caf? \x88" "5 \xA8\xB8 \xB9"));
  EXPECT_EQ(WideToString(u"\U0001F600"), "??");  // a surrogate pair: two units, two bytes
  EXPECT_EQ(MbToWideAlloc(nullptr), nullptr);
  EXPECT_EQ(WideToMbAlloc(nullptr), nullptr);
  EXPECT_EQ(StringToWide(""), u"");
}

TEST(Substring, LeftAndMidStringRanges) {
  const std::string text = "abcdef";
  struct LeftCase {
    int n;
    const char* expected;
  };
  // A count past the end gives an empty text, not a shortened one: 6 returns everything, 7
  // nothing.
  const LeftCase lefts[] = {{0, ""}, {3, "abc"}, {6, "abcdef"}, {7, ""}, {-1, ""}};
  for (const LeftCase& c : lefts) EXPECT_EQ(LeftString(text, c.n), c.expected) << c.n;

  struct MidCase {
    int a, b;
    const char* expected;
  };
  // The range runs from a up to but not including b, so 1 to 4 gives "bcd". Reversed or outside
  // ranges give an empty text.
  const MidCase mids[] = {
      {1, 4, "bcd"}, {0, 6, "abcdef"}, {2, 2, ""}, {6, 6, ""}, {-1, 3, ""}, {4, 3, ""}, {2, 7, ""}, {7, 8, ""},
  };
  for (const MidCase& c : mids) EXPECT_EQ(MidString(text, c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(Substring, ResultIsSharedPerThreadAndMayBeItsOwnInput) {
  const std::string& first = LeftString("hello world", 5);
  const std::string& second = MidString("hello world", 6, 11);
  EXPECT_EQ(&first, &second);  // one shared result text
  EXPECT_EQ(first, "world");
  // The inner call returns the shared text itself, so the outer call reads its input from the
  // place it writes to.
  EXPECT_EQ(LeftString(LeftString("abcdef", 4), 2), "ab");
  EXPECT_EQ(MidString(LeftString("abcdef", 5), 1, 3), "bc");

  const std::string& mine = LeftString("main thread", 4);
  std::thread other([] { MidString("other thread text", 0, 5); });
  other.join();
  EXPECT_EQ(mine, "main");
}
