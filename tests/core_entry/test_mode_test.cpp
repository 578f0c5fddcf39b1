// The end-to-end test mode's capture requests: what the scenarios write in
// ENGINE_TEST_CAPTURE and what the engine makes of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TestMode.h"

namespace {

using Trigger = TestCaptureRequest::Trigger;

TEST(TestModeCaptures, EachTriggerKindParses) {
  struct Case {
    const char* spec;
    const char* name;
    Trigger trigger;
    int64_t at;
    const char* text;
  };
  const Case cases[] = {
      {"level=turn:120", "level", Trigger::Turn, 120, ""},
      {"menu_1=frame:3", "menu_1", Trigger::Frame, 3, ""},
      {"loading=row:LoadLevelOld ok", "loading", Trigger::Row, 0, "LoadLevelOld ok"},
      // The row's text may hold '=' and ':' of its own; K frames after it.
      {"moved=row+25:level script: crate moved (1)", "moved", Trigger::Row, 25,
       "level script: crate moved (1)"},
      {"  spaced=turn:7  ", "spaced", Trigger::Turn, 7, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> errors;
    const std::vector<TestCaptureRequest> r = ParseTestCaptures(c.spec, &errors);
    ASSERT_EQ(r.size(), 1u) << c.spec;
    EXPECT_TRUE(errors.empty()) << c.spec;
    EXPECT_EQ(r[0].name, c.name) << c.spec;
    EXPECT_EQ(r[0].trigger, c.trigger) << c.spec;
    EXPECT_EQ(r[0].at, c.at) << c.spec;
    EXPECT_EQ(r[0].text, c.text) << c.spec;
  }
}

TEST(TestModeCaptures, ListsKeepTheirOrderAcrossSeparators) {
  const std::vector<TestCaptureRequest> r = ParseTestCaptures("a=turn:1;b=frame:2\nc=row:x;;", nullptr);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].name, "a");
  EXPECT_EQ(r[1].name, "b");
  EXPECT_EQ(r[2].name, "c");
}

// A name becomes a file name in the output folder: nothing that could leave
// it (slashes, dots) is taken, and a bad entry does not spoil the others.
TEST(TestModeCaptures, BadEntriesAreNamedAndLeftOut) {
  const char* bad[] = {"noequals",        "x=turn:",      "x=turn:12a",     "x=later:5",   "../up=turn:1",
                       "a/b=frame:1",     "=turn:1",      "x=row:",         "x=row+k:text", "x.bmp=turn:1",
                       "x=turn:-3",       "x=frame:99999999999999"};
  for (const char* spec : bad) {
    std::vector<std::string> errors;
    const std::string list = std::string("good=turn:5;") + spec;
    const std::vector<TestCaptureRequest> r = ParseTestCaptures(list, &errors);
    ASSERT_EQ(r.size(), 1u) << spec;
    EXPECT_EQ(r[0].name, "good") << spec;
    ASSERT_EQ(errors.size(), 1u) << spec;
    EXPECT_NE(errors[0].find(spec), std::string::npos) << errors[0];
  }
}

}  // namespace
