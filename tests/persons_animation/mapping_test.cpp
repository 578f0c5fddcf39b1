// The animation mapping XML: every entry attribute absent, well written and
// badly written (one table), groups that nest, markers with their defaults
// and windows, the commands element, and the clip cache shared by the
// entities of one type.
#include <functional>

#include "AnimationFixture.h"
#include "persons/animation/AnimCmd.h"

namespace {

using Field = std::function<double(const AnimationMappingEntry&)>;

// One row of the table: the attribute text written into an entry and the value its field must hold
// afterwards. Every field is read as a double, so integers, floats and flags share one table and
// one comparison.
struct AttributeCase {
  const char* attribute;
  const char* text;  // null: the attribute is absent
  Field field;
  double expected;
};

// The helpers keep a pointer to a member, not to an object, so a row can be built before any entry
// exists and reads its field from whichever entry the loop passes in.
Field F(float AnimationMappingEntry::*m) {
  return [m](const AnimationMappingEntry& e) { return double(e.*m); };
}
Field I(int AnimationMappingEntry::*m) {
  return [m](const AnimationMappingEntry& e) { return double(e.*m); };
}
// Flags become exactly 1.0 or 0.0, so the table can write them as 1 and 0.
Field B(bool AnimationMappingEntry::*m) {
  return [m](const AnimationMappingEntry& e) { return e.*m ? 1.0 : 0.0; };
}

}  // namespace

TEST_F(AnimationTest, EntryAttributesAbsentGoodAndBad) {
  using E = AnimationMappingEntry;
  // The rows fix how bad text is treated, by kind of field. Integers must be whole: "25x" for end
  // and "2.5" for prob fall back to the defaults -1 and 1. Floats take a leading number, so "2x"
  // gives 2, but text without one gives 0 and not the default: "slow" makes blend_time 0, not 0.2.
  // spinelookat, headlookat and blend_enable are on for any tested text but "0", while exit,
  // door_active, ignore_action and the not_ flags are on only for "1".
  const AttributeCase cases[] = {
      {"prob", nullptr, I(&E::probability), 1},         {"prob", "3", I(&E::probability), 3},
      {"prob", "x", I(&E::probability), 1},             {"prob", "2.5", I(&E::probability), 1},
      {"loop", nullptr, I(&E::loopTo), -1},             {"loop", "end", I(&E::loopTo), -2},
      {"loop", "7", I(&E::loopTo), 7},                  {"loop", "begin", I(&E::loopTo), -1},
      {"start", nullptr, I(&E::start), -1},             {"start", "4", I(&E::start), 4},
      {"start", "a4", I(&E::start), -1},                {"end", nullptr, I(&E::end), -1},
      {"end", "25", I(&E::end), 25},                    {"end", "25x", I(&E::end), -1},
      {"speed", nullptr, F(&E::speed), 1.0},            {"speed", "1.5", F(&E::speed), 1.5},
      {"speed", "fast", F(&E::speed), 0.0},             {"speed", "2x", F(&E::speed), 2.0},
      {"lookat", nullptr, F(&E::lookAt), 0.0},          {"lookat", "0.25", F(&E::lookAt), 0.25},
      {"lookat", "far", F(&E::lookAt), 0.0},            {"spinelookat", nullptr, B(&E::spineLookAt), 0},
      {"spinelookat", "1", B(&E::spineLookAt), 1},      {"spinelookat", "0", B(&E::spineLookAt), 0},
      {"spinelookat", "yes", B(&E::spineLookAt), 1},    {"spinelookat", "false", B(&E::spineLookAt), 1},
      {"headlookat", nullptr, B(&E::headLookAt), 1},    {"headlookat", "0", B(&E::headLookAt), 0},
      {"headlookat", "never", B(&E::headLookAt), 1},    {"exit", nullptr, B(&E::exit), 0},
      {"exit", "1", B(&E::exit), 1},                    {"exit", "true", B(&E::exit), 0},
      {"cool_down", nullptr, F(&E::coolDownTime), 0.0}, {"cool_down", "2.5", F(&E::coolDownTime), 2.5},
      {"cool_down", "soon", F(&E::coolDownTime), 0.0},  {"blend_time", nullptr, F(&E::blendTime), 0.2},
      {"blend_time", "0.5", F(&E::blendTime), 0.5},     {"blend_time", "slow", F(&E::blendTime), 0.0},
      {"blend_enable", nullptr, B(&E::blendEnable), 1}, {"blend_enable", "0", B(&E::blendEnable), 0},
      {"blend_enable", "no", B(&E::blendEnable), 1},    {"ignore_action", nullptr, B(&E::ignoreAction), 0},
      {"ignore_action", "1", B(&E::ignoreAction), 1},   {"ignore_action", "on", B(&E::ignoreAction), 0},
      {"not_visible", nullptr, B(&E::notVisible), 0},   {"not_visible", "1", B(&E::notVisible), 1},
      {"not_visible", "2", B(&E::notVisible), 0},       {"not_stop_sounds", nullptr, B(&E::notStopSounds), 0},
      {"not_stop_sounds", "1", B(&E::notStopSounds), 1}, {"not_stop_sounds", "x", B(&E::notStopSounds), 0},
      {"not_start_action", nullptr, B(&E::notStartAction), 0},
      {"not_start_action", "1", B(&E::notStartAction), 1},
      {"not_start_action", "x", B(&E::notStartAction), 0},
      {"door_active", nullptr, B(&E::doorActive), 0},   {"door_active", "1", B(&E::doorActive), 1},
      {"door_active", "x", B(&E::doorActive), 0},
  };
  // Each row loads a mapping of its own with a single entry, so no value is left over from the row
  // before. The entry must be looked up again after each load.
  for (const AttributeCase& c : cases) {
    std::string xml = "<mapping path=\"anims/guard\"><a name=\"walk\"";
    // A null text leaves the attribute out altogether, which is not the same as writing it empty;
    // only then does the row test the default.
    if (c.text) xml += std::string(" ") + c.attribute + "=\"" + c.text + "\"";
    xml += "/></mapping>";
    ASSERT_NE(LoadMapping(xml), nullptr);
    const AnimationMappingEntry* e = m_mapping->FindByName("walk");
    ASSERT_NE(e, nullptr);
    // The tolerance is needed because a float widened to double is not the decimal in the table:
    // 0.2f differs from 0.2 by about 3e-9.
    EXPECT_NEAR(c.field(*e), c.expected, 1e-6) << c.attribute << "=" << (c.text ? c.text : "(absent)");
  }
  EXPECT_NE(LogText().find("speed"), std::string::npos) << "a speed that is no number is reported";
}

TEST_F(AnimationTest, GroupsNestAndLaterNamesWin) {
  // Entries are found by their name attribute, not by their tag: the element "again" counts as a
  // second "walk". The wrappers "group" and "inner" carry no name and only hold entries.
  ASSERT_NE(LoadMapping("<mapping path=\"anims/guard\">"
                        "  <group><inner><walk name=\"walk\" prob=\"2\"/></inner><idle name=\"idle\"/></group>"
                        "  <again name=\"walk\" prob=\"5\"/>"
                        "  <empty/>"
                        "</mapping>"),
            nullptr);
  EXPECT_EQ(m_mapping->Path(), "anims/guard");
  ASSERT_NE(m_mapping->FindByName("idle"), nullptr);
  EXPECT_EQ(m_mapping->FindByName("walk")->probability, 5) << "a later entry of the same name replaces";
  EXPECT_EQ(m_mapping->FindByName("run"), nullptr);
  // Three steps down from the mapping element: group, inner, then the walk with prob 2. Despite
  // its name, the variable holds that walk element.
  const XmlNode* inner = m_mapping->Element()->GetChild(0)->GetChild(0)->GetChild(0);
  ASSERT_NE(m_mapping->FindEntry(inner), nullptr);
  EXPECT_EQ(m_mapping->FindEntry(inner)->probability, 2) << "the first entry stays reachable by its element";
  // The mapping element itself is no entry, so looking it up gives null.
  EXPECT_EQ(m_mapping->FindEntry(m_mapping->Element()), nullptr);
}

TEST_F(AnimationTest, MarkersAndCommandsOfAnEntry) {
  ASSERT_NE(LoadMapping("<mapping path=\"p\"><walk name=\"walk\">"
                        "<marker><hit bone=\"Bip01 R Hand\" start=\"10\" end=\"20\"/>"
                        "<kick start=\"5\"/>"
                        "<push start=\"1\" end=\"3\" tool_start=\"-10\" tool_end=\"90\" push_multiplier=\"2.5\"/>"
                        "</marker>"
                        "<AnimCmd playsound=\"12 Sounds/Step.wav 200 0.5\"/><AnimCmd script=\"3 x()\"/>"
                        "</walk><idle name=\"idle\"/></mapping>"),
            nullptr);
  const AnimationMappingEntry* walk = m_mapping->FindByName("walk");
  ASSERT_TRUE(walk->markers);
  // Of the three markers written, kick has no end, so push moves up to index 1. The size is
  // asserted because the lines below index the vector.
  ASSERT_EQ(walk->markers->markers.size(), 2u) << "a marker without an end is skipped";
  const AnimationMarker& hit = walk->markers->markers[0];
  EXPECT_EQ(hit.name, "hit");
  EXPECT_EQ(hit.bone, "Bip01 R Hand");
  // hit gives no tool window or push multiplier, so these three are the defaults; push overrides
  // the multiplier with 2.5.
  EXPECT_EQ(hit.toolStart, -30.0f);
  EXPECT_EQ(hit.toolEnd, 180.0f);
  EXPECT_EQ(hit.pushMultiplier, 1.0f);
  EXPECT_EQ(walk->markers->markers[1].pushMultiplier, 2.5f);
  // The window includes its start and excludes its end: from 10 to 20, frames 10.0 and 19.9 are
  // inside and 20.0 is not. Comparing addresses shows that the stored marker is returned, not a
  // copy.
  EXPECT_EQ(walk->markers->FindActive("hit", 10.0f), &hit);
  EXPECT_EQ(walk->markers->FindActive("hit", 19.9f), &hit);
  EXPECT_EQ(walk->markers->FindActive("hit", 20.0f), nullptr);
  EXPECT_EQ(walk->markers->FindActive("Hit", 15.0f), nullptr) << "names match exactly";
  ASSERT_TRUE(walk->commands);
  ASSERT_EQ(walk->commands->keys.size(), 1u) << "only the first AnimCmd element is read";
  EXPECT_EQ(walk->commands->keys[0].frame, 12);
  // The path was written "Sounds/Step.wav"; command words are stored in lower case.
  EXPECT_EQ(walk->commands->keys[0].commands[0].words[1], "sounds/step.wav");
  const AnimationMappingEntry* idle = m_mapping->FindByName("idle");
  // An entry without these elements holds no object for them, so users must test both members
  // before reading through them.
  EXPECT_FALSE(idle->commands);
  EXPECT_FALSE(idle->markers);
}

TEST_F(AnimationTest, OneClipPerTypeAndNameFirstPathWins) {
  for (const auto& file : demoanims::Files()) WriteGameFile(file.first, file.second);
  owner.typeName = "guard";
  owner.descriptionFile = "models/guard.xml";
  // The copies are made after the type is set, so "other" is a different owner of the same type,
  // while "stranger" differs only in its type name. Sharing between the first two therefore can't
  // depend on the owner's address.
  AnimationOwner other = owner;
  AnimationOwner stranger = owner;
  stranger.typeName = "dog";
  AnimationHolder* holder = GetAnimationHolder();
  holder->Register(&owner, "walk", "anims/guard/walk.anim");
  holder->Register(&other, "walk", "anims/guard/idle.anim");
  // With false the call only looks the slot up; with true it also loads the clip if needed.
  AnimationHolder::Slot* a = holder->GetClip(&owner, "walk", false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->path, "anims/guard/walk.anim") << "the first registration decides the path";
  EXPECT_FALSE(a->clip) << "registering does not load";
  // Loading through the second owner also fills the slot for the first, as the clip pointers
  // compared below show.
  AnimationHolder::Slot* loaded = holder->GetClip(&other, "walk", true);
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(loaded->clip);
  EXPECT_EQ(holder->GetClip(&owner, "walk", true)->clip.get(), loaded->clip.get()) << "one clip for the type";
  EXPECT_EQ(holder->GetClip(&stranger, "walk", true), nullptr) << "another type has its own names";
  EXPECT_EQ(holder->GetClip(&owner, "run", true), nullptr);

  // Registering a path without a file succeeds; the failure comes with the first loading call,
  // which logs the path and the owner's description file. That call must come before the last
  // lookup, since it is what removes the slot.
  holder->Register(&owner, "gone", "anims/guard/gone.anim");
  EXPECT_EQ(holder->GetClip(&owner, "gone", true), nullptr);
  EXPECT_NE(LogText().find("missing animation ( anims/guard/gone.anim | models/guard.xml )"), std::string::npos);
  EXPECT_EQ(holder->GetClip(&owner, "gone", false), nullptr) << "a failed slot is removed";
}

TEST_F(AnimationTest, TheGuardDescriptionCarriesItsMapping) {
  // The type is set before loading because clips are kept per type, and the lookup at the end uses
  // this one.
  owner.typeName = "guard";
  ASSERT_NE(LoadGuardMapping(), nullptr);
  const AnimationMappingEntry* idle = m_mapping->FindByName("idle");
  const AnimationMappingEntry* walk = m_mapping->FindByName("walk");
  ASSERT_TRUE(idle && walk);
  // Both values differ from the defaults, -1 for the loop and 0.2 for the blend time, so they must
  // come from the description.
  EXPECT_EQ(idle->loopTo, 0);
  EXPECT_EQ(walk->blendTime, 0.3f);
  ASSERT_TRUE(walk->commands);
  EXPECT_EQ(walk->commands->keys.size(), 2u);
  // The test never registers a clip itself, so finding the slot shows that loading the mapping
  // did.
  EXPECT_EQ(GetAnimationHolder()->GetClip(&owner, "walk", false)->path, "anims/guard/walk.anim");
}
