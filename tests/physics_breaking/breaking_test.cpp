// Cracks files, breaking level objects into crack pieces and the debris
// queue that turns the pieces into bodies a few at a time.
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <thread>

#include "../physics_tools/WorldItemsFixture.h"
#include "CrackPiecesFixture.h"
#include "LuaRecorder.h"
#include "physics/level/LevelObjectBreaking.h"
#include "world/NakModel.h"
#include "PollUntil.h"
#include "SoundFixtures.h"
#include "core/LoopState.h"
#include "sound/SoundDevice.h"
#include "sound/SoundSources.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"

namespace {

namespace fs = std::filesystem;

// Sets the position (cm) and yaw (degrees) of an attachment record.
void PlaceAttachment(ModelAttachment& a, float x, float y, float z, float yaw) {
  const float pos[3] = {x, y, z};
  // The record is a raw byte array, so the values go in with memcpy. The three position floats
  // fill bytes 136 to 147 and the yaw bytes 152 to 155; bytes 148 to 151 keep what they held.
  std::memcpy(a.record.data() + 136, pos, sizeof pos);
  std::memcpy(a.record.data() + 152, &yaw, sizeof yaw);
}

// Makes an attachment without a placement of its own, which leaves the piece at the object's
// position; PlaceAttachment moves it. A model of -1 makes a piece that is not loaded.
ModelAttachment Attachment(int slot, int model) {
  ModelAttachment a;
  a.record[0] = 1;
  a.slot = slot;
  a.model = model;
  return a;
}

class BreakingTest : public CrackPiecesTest {
 protected:
  void TearDown() override {
    // With an error code remove_all does not throw, so a folder that cannot be removed does not
    // keep the base TearDown from running. Most cases never create the folder, and that is no
    // error either.
    std::error_code ignored;
    fs::remove_all(Dir(), ignored);
    CrackPiecesTest::TearDown();
  }
  // The process id keeps test programs running side by side out of each other's files. Tests
  // within one process share the folder, which is why TearDown removes it.
  static fs::path Dir() { return fs::temp_directory_path() / ("cracks_" + std::to_string(::getpid())); }
  // A cracks file with the given text in a temporary folder.
  std::string WriteFile(const std::string& name, const std::string& text) {
    fs::create_directories(Dir());
    const fs::path path = Dir() / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the caller gets its path. Writing the same name again replaces the old
    // text.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
};

}  // namespace

// The cut is made at the first dot of the whole path, not of the file name: "models.v2/crate.msh"
// keeps only "models" and loses its folder. A name without a dot gets the ending appended, and
// null counts as an empty name.
TEST(CracksFileName, IsCutAtTheFirstDot) {
  EXPECT_EQ(CracksFileName("models/crate.msh"), "models/crate.xml");
  EXPECT_EQ(CracksFileName("models.v2/crate.msh"), "models.xml");
  EXPECT_EQ(CracksFileName("crate"), "crate.xml");
  EXPECT_EQ(CracksFileName(nullptr), ".xml");
}

TEST_F(BreakingTest, CracksFileSetsOnlyTheAttributesItHas) {
  struct Case {
    const char* name;
    const char* text;  // null: no file
    std::string sound, script;
    bool collide;
  };
  // The values a body starts with are an empty sound, an empty script and collision on; a case
  // that expects these shows that the file changed nothing. Collision is read as a number: "0 1"
  // gives 0 and "yes" gives false, while an empty value leaves it on. A malformed file sets
  // nothing, not even the attribute that stands before the error.
  const Case cases[] = {
      {"all three", "<cracks crack_sound=\"sounds/wood.wav\" crack_script=\"n = 1\" cracks_collision=\"0\"/>",
       "sounds/wood.wav", "n = 1", false},
      {"no file", nullptr, "", "", true},
      {"no attributes", "<cracks/>", "", "", true},
      {"collision only, first value counts", "<cracks cracks_collision=\"0 1\"/>", "", "", false},
      {"collision true", "<cracks cracks_collision=\"1\"/>", "", "", true},
      {"empty collision value changes nothing", "<cracks cracks_collision=\"\"/>", "", "", true},
      {"non-number collision is false", "<cracks cracks_collision=\"yes\"/>", "", "", false},
      {"attribute names are case-sensitive", "<cracks Crack_Sound=\"a.wav\"/>", "", "", true},
      {"malformed file", "<cracks crack_sound=\"a.wav\"", "", "", true},
  };
  for (const Case& c : cases) {
    // A new body for each case, so that no attribute carries over from the file before.
    GameDynamicBody body;
    const std::string path = c.text ? WriteFile("crate.xml", c.text) : std::string("/nonexistent/crate.xml");
    body.LoadCracksXml(path.c_str());
    EXPECT_EQ(body.m_crackSound, c.sound) << c.name;
    EXPECT_EQ(body.m_crackScript, c.script) << c.name;
    EXPECT_EQ(body.m_cracksCollide, c.collide) << c.name;
  }
}

TEST_F(BreakingTest, BreakingQueuesThePiecesAndTheyBecomeCrackPieceBodies) {
  ModelRecord* crate = GetModel(crateModel);
  crate->Attachments = {Attachment(0, pieceModel), Attachment(1, pieceModel), Attachment(2, -1)};
  PlaceAttachment(crate->Attachments[1], 40.0f, 0.0f, 0.0f, 90.0f);
  GameDynamicBody* body = LevelBody(0);
  ASSERT_NE(body, nullptr);
  body->m_cracksCollide = false;
  // The spin of 0.5 about y reaches the pieces four times as large, with its sign set by the slot:
  // 2.0 for slot 0 and -2.0 for slot 1. The linear velocity is handed on unchanged.
  body->m_actor->setAngularVelocity(NxVec3(0.0f, 0.5f, 0.0f));
  body->m_actor->setLinearVelocity(NxVec3(1.0f, 0.0f, 0.0f));
  // Taken before the break, because afterwards the row has no body to ask. The physics scene works
  // in metres and the debris records in centimetres, hence the factor 100.
  const NxVec3 at = body->m_actor->getGlobalPosition() * 100.0f;

  ASSERT_TRUE(BreakLevelObject(0));
  EXPECT_EQ(world->FindBodyOfRow(0), nullptr);
  ASSERT_NE(GetNakModelBreak(0), nullptr);
  EXPECT_EQ(GetNakModelBreak(0)->code, 10);
  ASSERT_EQ(world->m_pendingDebris.size(), 1u);
  // This refers to the queued set itself, and Spawn takes entries out of it, so the checks on the
  // parts have to come before that call.
  const std::vector<DebrisPartRecord>& parts = world->m_pendingDebris[0].parts;
  ASSERT_EQ(parts.size(), 2u);  // the unloaded piece is skipped
  // Adjacent slots spin in opposite directions.
  EXPECT_NEAR(parts[0].angularVelocity[1], 2.0f, 1e-4f);
  EXPECT_NEAR(parts[1].angularVelocity[1], -2.0f, 1e-4f);
  EXPECT_NEAR(parts[1].linearVelocity[0], 1.0f, 1e-4f);
  EXPECT_EQ(parts[1].collidesWithPersons, 0);
  // The second piece sits 40 cm along the object's x axis, turned by 90 degrees.
  EXPECT_NEAR(parts[1].matrix[12], at.x + 40.0f, 0.01f);
  EXPECT_NEAR(parts[1].matrix[13], at.y, 0.01f);
  EXPECT_NEAR(parts[0].matrix[12], at.x, 0.01f);
  // Elements 0 to 2 are the piece's x axis. After a quarter turn about y it is (0, 0, 1) or (0, 0,
  // -1); fabs accepts either direction of turning.
  EXPECT_NEAR(std::fabs(parts[1].matrix[2]), 1.0f, 1e-4f);  // x axis turned onto z

  EXPECT_EQ(world->m_pendingDebris[0].Spawn(), 2);
  ASSERT_EQ(world->m_levelDynBodies.size(), 2u);
  for (GameDynamicBody* piece : world->m_levelDynBodies) {
    ASSERT_NE(piece->m_actor, nullptr);
    EXPECT_EQ(piece->m_gameObject->kind, kBodyCrackPiece);
    EXPECT_EQ(piece->m_gameObject->objIndex, -1);
    EXPECT_EQ(piece->m_gameObject->modelIndex, pieceModel);
    EXPECT_STREQ(piece->m_actor->getName(), "CracksType");
    EXPECT_EQ(piece->m_actor->getShapes()[0]->getGroup(), 18);
    EXPECT_FALSE(piece->m_keep);
    EXPECT_FLOAT_EQ(piece->m_life, 10.0f);
    EXPECT_NEAR(piece->m_actor->getMass(), 2.0f, 1e-3f);
  }
  // The pieces fall as real bodies of the scene.
  const float y0 = world->m_levelDynBodies[0]->m_actor->getGlobalPosition().y;
  Step(30);
  EXPECT_LT(world->m_levelDynBodies[0]->m_actor->getGlobalPosition().y, y0);
}

// Each case sets up row 1 from nothing, breaks it and compares four things: the return value,
// whether the row still has its body, the break code, and that no debris set was queued, not even
// an empty one.
TEST_F(BreakingTest, BreakOutcomesForObjectsWithoutUsablePieces) {
  struct Case {
    const char* name;
    std::vector<ModelAttachment> attachments;
    // This is an index into the attachment list and not a slot number: the piece in slot 31 is
    // entry 1 when another piece comes before it and entry 0 when it is alone.
    int32_t whole;     // list position of the whole piece
    bool blocked;      // the object's break-blocked switch
    bool withBody;
    bool result;
    bool bodyLeft;
    uint8_t state;
  };
  const Case cases[] = {
      {"no crack pieces: body stays, object broken", {}, -1, false, true, true, true, 10},
      {"pieces not loaded: body deleted, no debris", {Attachment(0, -1), Attachment(1, -1)}, -1, false, true, true,
       false, 10},
      {"no body: nothing happens", {Attachment(0, 0)}, -1, false, false, false, false, 0},
      {"blocked whole piece keeps the object", {Attachment(0, 0), Attachment(31, 0)}, 1, true, true, false, true, 0},
      {"unblocked whole piece is not a debris piece", {Attachment(31, 0)}, 0, false, true, true, false, 10},
  };
  for (const Case& c : cases) {
    NakModelBreaks.clear();
    world->m_pendingDebris.clear();
    ModelRecord* crate = GetModel(crateModel);
    crate->Attachments = c.attachments;
    // In the table a model of 0 means a loaded piece and gets the real model number here; -1 stays
    // as it is, a piece that is not loaded.
    for (ModelAttachment& a : crate->Attachments)
      if (a.model == 0) a.model = pieceModel;
    crate->SelectedAttachment = c.whole;
    // Two entries are needed to reach the one of row 1. Its code stays 0, which is what the
    // blocked case expects after the refused break.
    if (c.blocked) NakModelBreaks.resize(2), NakModelBreaks[1].blocked = 1;
    GameDynamicBody* body = c.withBody ? LevelBody(1) : nullptr;
    EXPECT_EQ(BreakLevelObject(1), c.result) << c.name;
    EXPECT_EQ(world->FindBodyOfRow(1) != nullptr, c.bodyLeft) << c.name;
    const NakModelBreakState* s = GetNakModelBreak(1);
    // A row without a break entry counts as code 0, the same as an entry that was never broken.
    EXPECT_EQ(s ? s->code : 0, c.state) << c.name;
    EXPECT_TRUE(world->m_pendingDebris.empty()) << c.name;
    // Deleted here only while the row still owns it, so that the next case starts without a body.
    // Once a break has taken the body from the row, the game deletes it itself, and a delete here
    // would be a second one.
    if (world->FindBodyOfRow(1)) delete body;
  }
  // Rows beyond the table and rows without a model never break.
  EXPECT_FALSE(BreakLevelObject(kRows));
  NakModels.rows[2].model = -1;
  EXPECT_FALSE(BreakLevelObject(2));
}

// With a quota of 4 and six entries, the first Spawn takes entries 5, 4, 3 and 2 from the end.
// Entry 5 has no model, so three bodies appear, at 4, 3 and 2 metres. Entries 0 and 1 wait for the
// second call, which brings the bodies to five.
TEST_F(BreakingTest, DebrisBudgetMakesTheNewestEntriesFirstAndKeepsTheRest) {
  PendingDebrisSet set;
  set.quota = 4;
  for (int i = 0; i < 6; ++i) {
    DebrisPartRecord e;
    e.model = pieceModel;
    D3DXMATRIX m;
    // The x position marks the entry: entry i lies at 100 * i centimetres, so its body is found at
    // i metres.
    D3DXMatrixTranslation(&m, 100.0f * float(i), 200.0f, 0.0f);
    std::memcpy(e.matrix, static_cast<const float*>(m), sizeof e.matrix);
    set.parts.push_back(e);
  }
  set.parts[5].model = -1;  // a piece that cannot be made still uses the budget
  // The result counts the entries used up, not the bodies made: four here, against three bodies
  // below.
  EXPECT_EQ(set.Spawn(), 4);
  ASSERT_EQ(set.parts.size(), 2u);
  EXPECT_NEAR(set.parts[1].matrix[12], 100.0f, 1e-4f);  // the oldest two wait
  ASSERT_EQ(world->m_levelDynBodies.size(), 3u);
  float xs[3];
  for (int i = 0; i < 3; ++i) xs[i] = world->m_levelDynBodies[size_t(i)]->m_actor->getGlobalPosition().x;
  EXPECT_NEAR(xs[0], 4.0f, 1e-3f);
  EXPECT_NEAR(xs[1], 3.0f, 1e-3f);
  EXPECT_NEAR(xs[2], 2.0f, 1e-3f);
  // The quota holds for each call anew; with two entries left the call returns 2 and empties the
  // list.
  EXPECT_EQ(set.Spawn(), 2);
  EXPECT_TRUE(set.parts.empty());
  EXPECT_EQ(world->m_levelDynBodies.size(), 5u);
}

TEST_F(BreakingTest, DynamicObjectsReadTheCracksFileBesideTheirModelAndBreakWithItsSound) {
  const std::string xml = WriteFile("barrel.xml", "<cracks crack_sound=\"Sounds/Wood.wav\" cracks_collision=\"0\"/>");
  // The second dot is deliberate: cut at the first one, the name leads to barrel.xml in the same
  // folder. The folders above must have no dot in their names, or the cut would fall there.
  const std::string modelName = (Dir() / "barrel.v1.msh").string();
  const int barrel = BodyModel(modelName.c_str(), {BoxCollider(20.0f)}, 5.0f);
  ASSERT_GE(barrel, 0);
  GetModel(barrel)->Attachments = {Attachment(0, pieceModel)};
  // The row needs its model before LevelBody makes the body, since the cracks file is read while
  // the body is being made.
  NakModels.rows[3].model = barrel;
  GameDynamicBody* body = LevelBody(3);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->m_crackSound, "Sounds/Wood.wav");
  EXPECT_FALSE(body->m_cracksCollide);
  const NxVec3 at = body->m_actor->getGlobalPosition() * 100.0f;
  (void)TakePositionedSoundRequests();
  ASSERT_TRUE(BreakLevelObject(3));
  const std::vector<PositionedSoundRequest> sounds = TakePositionedSoundRequests();
  ASSERT_EQ(sounds.size(), 1u);
  // The body keeps the name as the file spells it; the request carries it in lower case.
  EXPECT_EQ(sounds[0].file, "sounds/wood.wav");
  EXPECT_NEAR(sounds[0].position[0], at.x, 0.01f);
  EXPECT_NEAR(sounds[0].position[1], at.y, 0.01f);
  EXPECT_FLOAT_EQ(sounds[0].maxDistance, 20000.0f);
  ASSERT_EQ(world->m_pendingDebris.size(), 1u);
  EXPECT_EQ(world->m_pendingDebris[0].parts[0].collidesWithPersons, 0);
}

// Breaking with the tools of the drop list, the crack script and the broken
// body's deferred deletion.
namespace {

class BreakingDropsTest : public WorldItemsTest {
 protected:
  void SetUp() override {
    WorldItemsTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be asked
    // for here before its world is used.
    if (HasFatalFailure()) return;
    NakModelBreaks.clear();
    (void)TakeRecordedLuaRuns();
    // A count left in the Lua state by an earlier test would be added to, so it is cleared first.
    luaL_dostring(LuaState, "breakCount = nil");
    InstallTools({12});
    pieceModel = BodyModel("models/test/crate_piece.msh", {BoxCollider(10.0f)}, 2.0f, 0);
    ASSERT_GE(pieceModel, 0);
  }
  void TearDown() override {
    NakModelBreaks.clear();
    WorldItemsTest::TearDown();
  }
  // The crate model's crack pieces: two loaded ones.
  void GivePieces() { GetModel(crateModel)->Attachments = {Attachment(0, pieceModel), Attachment(1, pieceModel)}; }
  void GiveDrop(int row, int32_t id, int32_t count) {
    NakModels.rows[size_t(row)].dropTools[0][0] = id;
    NakModels.rows[size_t(row)].dropTools[0][1] = count;
  }
  // n game steps: the step, the draw pass over the bodies, the world's update.
  void Play(int n) {
    // The draw pass runs before the world's update. A body broken in the update is therefore still
    // there, retired, when Play returns, and goes in the next draw pass.
    for (int i = 0; i < n; ++i) {
      Step(1);
      UpdateGameDynamicBodies(1.0f / 60.0f);
      world->update(1.0f / 60.0f);
    }
  }
  int pieceModel = -1;
};

}  // namespace

TEST_F(BreakingDropsTest, ACrateHitHardEnoughBreaksOnceAndDropsItsToolOnce) {
  GivePieces();
  GiveDrop(0, 12, 1);
  NakModel& o = NakModels.rows[0];
  o.hitPoints = 30.0f;
  ASSERT_NE(KinematicBox(0.0f, -1.0f, 0.0f, 1.0f), nullptr);
  GameDynamicBody* crate = LevelBody(0);
  ASSERT_NE(crate, nullptr);
  crate->m_actor->setLinearVelocity(NxVec3(0, -25.0f, 0));
  // Kept as a key for findGameDynBody. After the deletion the pointer must not be followed, only
  // looked up.
  const NxActor* crateActor = crate->m_actor;
  // Stops at the first frame with a break entry, so the checks below see the state right after the
  // update that broke the crate. The limit of 120 frames ends the loop if the crate never breaks.
  for (int i = 0; i < 120 && GetNakModelBreak(0) == nullptr; ++i) Play(1);
  ASSERT_NE(GetNakModelBreak(0), nullptr) << "the landing never broke the crate";
  // The break of the same update: pieces queued and made, the tool thrown out.
  EXPECT_EQ(GetNakModelBreak(0)->code, 10);
  EXPECT_EQ(o.destroyed, 1);
  EXPECT_EQ(world->m_levelDynBodies.size(), 2u);
  ASSERT_EQ(WorldItemRecords.size(), 1u);
  ASSERT_NE(ItemBody(0), nullptr);
  EXPECT_EQ(WorldItemRecords[0].I32(WorldItemRecord::kToolId), 12);
  // The count is used up by the drop, so the object has nothing left to throw out later.
  EXPECT_EQ(o.dropTools[0][1], 0);
  // The broken body is no longer the row's and collides with nothing; the
  // next draw pass deletes it.
  EXPECT_EQ(world->FindBodyOfRow(0), nullptr);
  EXPECT_EQ(GameBodies[0].actor, nullptr);
  EXPECT_EQ(o.active, 0) << "the broken object is neither updated nor drawn";
  GameDynamicBody* retired = world->findGameDynBody(crateActor);
  ASSERT_NE(retired, nullptr);
  EXPECT_TRUE(retired->m_actor->readActorFlag(NX_AF_DISABLE_COLLISION));
  UpdateGameDynamicBodies(1.0f / 60.0f);
  EXPECT_EQ(world->findGameDynBody(crateActor), nullptr);

  // A second hit and a second pending break change nothing.
  DamageNakModel(0, 100.0f, true, 0.0f);
  // Asks for another break through the pending state; the 30 frames that follow give the world's
  // update the chance to act on it.
  SetNakModelBreak(0, 1, nullptr);
  Play(30);
  EXPECT_EQ(WorldItemRecords.size(), 1u);
  EXPECT_EQ(world->m_levelDynBodies.size(), 2u);
  EXPECT_NE(ItemBody(0), nullptr);
}

TEST_F(BreakingDropsTest, ToolsDropOnlyWhenTheBreakSucceedsAndOnlyOnce) {
  const struct {
    const char* name;
    bool pieces, blocked, withBody;
    bool result;
    size_t items;
  } cases[] = {
      {"blocked whole piece: nothing dropped", true, true, true, false, 0},
      {"no body: nothing dropped", true, false, false, false, 0},
      {"pieces: dropped", true, false, true, true, 2},
      {"no pieces, body stays: dropped", false, false, true, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NakModelBreaks.clear();
    WorldItemRecords.clear();
    NakModels.rows[1].active = 1;  // an earlier case broke it
    ModelRecord* crate = GetModel(crateModel);
    crate->Attachments.clear();
    crate->SelectedAttachment = -1;
    if (c.pieces) GivePieces();
    if (c.blocked) {
      crate->Attachments.push_back(Attachment(31, pieceModel));
      // The whole piece was added behind the two crack pieces, so its list position is 2.
      crate->SelectedAttachment = 2;
      NakModelBreaks.resize(2);
      NakModelBreaks[1].blocked = 1;
    }
    GiveDrop(1, 12, 2);
    if (c.withBody) ASSERT_NE(LevelBody(1), nullptr);
    EXPECT_EQ(BreakLevelObject(1), c.result);
    EXPECT_EQ(WorldItemRecords.size(), c.items);
    // A successful break sets the count to 0, while a refused one leaves both tools with the
    // object for a later break.
    EXPECT_EQ(NakModels.rows[1].dropTools[0][1], c.result ? 0 : 2);
    // Breaking again never drops again.
    (void)BreakLevelObject(1);
    EXPECT_EQ(WorldItemRecords.size(), c.items);
    // Deletes the body that a break has retired. What the row still has afterwards, as in the case
    // without pieces, is deleted by hand so that the next case can make its own.
    UpdateGameDynamicBodies(1.0f / 60.0f);
    if (GameDynamicBody* left = world->FindBodyOfRow(1)) delete left;
    // The item bodies are released through their record numbers, so this has to happen before the
    // next case clears the records.
    for (size_t i = 0; i < WorldItemRecords.size(); ++i) ReleaseToolItemBody(int32_t(i));
  }
}

TEST_F(BreakingDropsTest, TheCrackScriptRunsOnceWhenTheObjectBreaksAndAMissingSoundDoesNotStopIt) {
  GivePieces();
  GameDynamicBody* body = LevelBody(0);
  ASSERT_NE(body, nullptr);
  // An unset count is taken as 0, so the value afterwards is the number of runs: 1 after one
  // break.
  body->m_crackScript = "breakCount = (breakCount or 0) + 1";
  body->m_crackSound = "sounds/none/missing.wav";
  // Blocked: no script.
  GetModel(crateModel)->Attachments.push_back(Attachment(31, pieceModel));
  GetModel(crateModel)->SelectedAttachment = 2;
  NakModelBreaks.resize(1);
  NakModelBreaks[0].blocked = 1;
  EXPECT_FALSE(BreakLevelObject(0));
  lua_getglobal(LuaState, "breakCount");
  EXPECT_TRUE(lua_isnil(LuaState, -1)) << "a blocked break runs no script";
  lua_pop(LuaState, 1);
  EXPECT_TRUE(TakePositionedSoundRequests().empty());
  NakModelBreaks[0].blocked = 0;
  EXPECT_TRUE(BreakLevelObject(0));
  lua_getglobal(LuaState, "breakCount");
  EXPECT_EQ(lua_tonumber(LuaState, -1), 1.0) << "the crack script ran once";
  lua_pop(LuaState, 1);
  // The request is made although the file does not exist; the missing sound stops neither the
  // script nor the break.
  EXPECT_EQ(TakePositionedSoundRequests().size(), 1u);
  EXPECT_EQ(GetNakModelBreak(0)->code, 10);
}

namespace {

// The crack is heard: the sound device on OpenAL Soft's loopback output, the
// loader thread running, the object broken, the mix read back.
TEST_F(BreakingTest, CrackSoundIsHeardWhenTheObjectBreaks) {
  fs::create_directories(Dir() / "sounds");
  std::vector<int16_t> noise(11025);
  uint32_t state = 7;
  // The shift leaves the top 15 bits, 0 to 32767, and the subtraction centres them to -16384 to
  // 16383. The fixed start value gives the same noise in every run; 11025 samples at 22050 Hz last
  // half a second.
  for (int16_t& v : noise) v = int16_t((state = state * 1664525u + 1013904223u) >> 17) - 16384;
  {
    const std::string wav = soundtest::Wav(noise.data(), uint32_t(noise.size() * 2), 1, 22050, 16);
    std::ofstream(Dir() / "sounds" / "crack.wav", std::ios::binary) << wav;
  }
  // The sound is named relative to the working folder, so the test moves into its own folder and
  // keeps the old one to return to.
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(Dir().c_str()), 0);
  soundtest::Loopback loop;
  ASSERT_TRUE(loop.ok);
  SoundOn = 1;
  MenuState = 0;
  InitSoundDevice();
  std::thread loader(SoundLoaderThread);
  GetModel(crateModel)->Attachments = {Attachment(0, pieceModel)};
  GameDynamicBody* body = LevelBody(0);
  ASSERT_NE(body, nullptr);
  body->m_crackSound = "sounds/crack.wav";
  // The level before the break, to show that what is heard later comes from the crack.
  const float quiet = float(soundtest::Render(4096).Rms());
  EXPECT_TRUE(BreakLevelObject(0));
  // Frames run until the crack is heard (its load is queued on the loader).
  double heard = 0;
  testwait::PollUntil([&] { return heard >= 300; },
                      [&] {
                        UpdateSoundListener();
                        heard = soundtest::Render(256).Rms();
                      });
  // The loader is stopped and joined before the sounds are freed, so that no load is still running
  // on them; the device goes last.
  StopSoundLoaderThread();
  loader.join();
  FreeAllSounds();
  ReleaseSoundDevice();
  CloseAudioDevice();
  // The working folder belongs to the whole process, so it is put back for the tests that follow
  // and before TearDown removes this one.
  EXPECT_EQ(chdir(cwd), 0);
  EXPECT_EQ(TakePositionedSoundRequests().size(), 1u);
  EXPECT_LT(quiet, 10.0f);
  EXPECT_GT(heard, 300.0) << "the crack starts once its queued load is done";
}

}  // namespace
