// The demo level saved while it runs and loaded back: the level tables
// (persons, level objects, triggers, variables) and the physics bodies are
// where they were when the save was taken, after both had been changed.
#include "../physics_breaking/DemoCrateWorld.h"
#include "EmtWriter.h"
#include "SaveFixture.h"
#include "physics/ParticleEmitter.h"
#include "entity/brains/AIObjectRegistry.h"
#include "scripts/interface/SIManager.h"
#include "scripts/ScriptInterface.h"
#include "entity/abilities/RpgAb.h"
#include "entity/Entity.h"
#include "entity/helpers/AnimationHelper.h"
#include "entity/helpers/PatrolRoute.h"
#include "core/StepTime.h"
#include "entity/control/EntityList.h"
#include "scripts/ScriptFactory.h"
#include "scripts/heroScriptSystem.h"
#include "scripts/scripts.h"
#include "../support/NullTestDevice.h"
#include "core/DeviceSetup.h"
#include "platform/d3dx/d3dx_tex.h"
#include "world/SceneRecords.h"
#include "physics/bodies/DynamicBody.h"
#include "entity/save/SubsystemFiles.h"
#include "core/LevelRequest.h"
#include "game/save/LevelDump.h"
#include "game/save/SaveSlots.h"
#include "persons/PersonTable.h"
#include "device/FrameClock.h"
#include "world/NakModel.h"
#include "persons/PersonModelInstance.h"
#include "physics/Physics.h"

#include <algorithm>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct BodyState {
  int32_t kind, index;
  NxVec3 position;
};

std::vector<BodyState> Bodies(Physics* world) {
  std::vector<BodyState> out;
  for (GameDynamicBody* b : world->m_gameDynBodies)
    if (b && b->m_actor && b->m_gameObject)
      out.push_back({b->m_gameObject->kind, b->m_gameObject->objIndex, b->m_actor->getGlobalPosition()});
  return out;
}

// The values of the running level that live outside the level tables: an
// entity's saved fields, script variables and the hero state's switched-off
// waypoint groups.
struct GameValues {
  int32_t hostility = 0;
  float hp = 0.0f;
  float globalVar = 0.0f;
  std::vector<int32_t> groups;
};

GameValues ReadValues() {
  GameValues v;
  CEntity* e = game()->m_pEM ? game()->m_pEM->GetActive(0) : nullptr;
  if (e) v.hostility = e->hostilityGroup;
  if (auto* rpg = e ? e->Ability<CRpgAb>(kRpgSlot) : nullptr) v.hp = rpg->Param(kRpgHP).floatValue;
  if (game()->scripts) v.globalVar = game()->scripts->GetGlobalVar("saved");
  if (game()->heroState) v.groups = game()->heroState->DisabledGroups();
  return v;
}

void WriteValues(const GameValues& v) {
  CEntity* e = game()->m_pEM->GetActive(0);
  e->hostilityGroup = v.hostility;
  if (auto* rpg = e->Ability<CRpgAb>(kRpgSlot)) rpg->SetParamFloat(kRpgHP, v.hp);
  game()->scripts->RegGlobalVar("saved", v.globalVar);
  game()->scripts->SetGlobalVar("saved", v.globalVar);
  for (int g = 0; g < 255; ++g) WaypointsEnable(g, true);
  for (int32_t g : v.groups) WaypointsEnable(g, false);
}

void ExpectValues(const GameValues& want) {
  const GameValues got = ReadValues();
  EXPECT_EQ(got.hostility, want.hostility);
  EXPECT_FLOAT_EQ(got.hp, want.hp);
  EXPECT_FLOAT_EQ(got.globalVar, want.globalVar);
  EXPECT_EQ(got.groups, want.groups);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteText(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void ExpectBodies(const std::vector<BodyState>& want) {
  const std::vector<BodyState> got = Bodies(game()->physics);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].index, want[i].index);
    EXPECT_NEAR(got[i].position.x, want[i].position.x, 1e-3f);
    EXPECT_NEAR(got[i].position.y, want[i].position.y, 1e-3f);
    EXPECT_NEAR(got[i].position.z, want[i].position.z, 1e-3f);
  }
}

// The entity archive's slot count changed by `delta`: the text archive holds
// the signature, the library version, the active count, the active IDs and
// then the slot count.
std::string ChangeEntitySlots(const std::string& f, int delta) {
  std::vector<std::pair<size_t, size_t>> tokens;  // start, length
  for (size_t at = 0; at < f.size() && tokens.size() < 300;) {
    const size_t start = f.find_first_not_of(" \n", at);
    if (start == std::string::npos) break;
    const size_t end = std::min(f.find_first_of(" \n", start), f.size());
    tokens.emplace_back(start, end - start);
    at = end;
  }
  if (tokens.size() < 4) return f;
  const size_t slots = 4 + std::stoul(f.substr(tokens[3].first, tokens[3].second));
  if (slots >= tokens.size()) return f;
  const long value = std::stol(f.substr(tokens[slots].first, tokens[slots].second)) + delta;
  return f.substr(0, tokens[slots].first) + std::to_string(value) + f.substr(tokens[slots].first + tokens[slots].second);
}

class DemoLevelSave : public DemoCrateWorldTest {
 protected:
  size_t LogRows(const std::string& text) const {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  bool LoadSlot(int slot) { return savetest::QuickLoad(slot); }

  void TearDown() override {
    SavedGameLoading = 0;
    CurrentSaveSlot = kWorkingSlot;
    std::error_code ec;
    std::filesystem::remove_all(ProfileFolder(), ec);
    CurrentLevelName[0] = 0;
    DemoCrateWorldTest::TearDown();
  }
};

TEST_F(DemoLevelSave, QuickLoadOfTheAutosaveBringsBackTheLevel) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "demo.txt");
  ASSERT_GT(PersonCount, 0);
  ASSERT_GT(NakModels.count, 0u);
  const std::vector<BodyState> bodies = Bodies(game()->physics);
  ASSERT_FALSE(bodies.empty());
  const float personX = PersonTable[0]->position[0];
  const float objectHp = NakModels.rows[0].hitPoints;
  SetGlobalFlag(100, 3);
  ASSERT_NE(game()->m_pEM, nullptr);
  ASSERT_GT(game()->m_pEM->GetActiveCount(), 0u);
  const GameValues saved{6, 55.0f, 4.0f, {9, 2}};
  WriteValues(saved);
  std::vector<std::string> names, descriptions;
  for (unsigned i = 0; i < game()->m_pEM->GetActiveCount(); ++i) {
    names.push_back(game()->m_pEM->GetActive(i)->GetName());
    descriptions.push_back(game()->m_pEM->GetActive(i)->GetDescriptionPath());
  }

  // The autosave, then slot 13 copied into the quick-save slot 14 by hand.
  ASSERT_TRUE(SaveNewGame(kAutoSaveSlot, kWorkingSlot));
  ASSERT_TRUE(CopySaveSlot(kQuickSaveSlot, kAutoSaveSlot));

  PersonTable[0]->position[0] += 500.0f;
  NakModels.rows[0].hitPoints = -1.0f;
  SetGlobalFlag(100, 0);
  WriteValues(GameValues{1, 2.0f, 3.0f, {4}});
  for (GameDynamicBody* b : game()->physics->m_gameDynBodies)
    if (b && b->m_actor && b->m_actor->isDynamic()) b->m_actor->setGlobalPosition(NxVec3(9, 9, 9));

  CurrentSaveSlot = kWorkingSlot;
  DeleteSavedGame();
  ASSERT_TRUE(CopySaveSlot(kWorkingSlot, kQuickSaveSlot));
  SavedGameLoading = 1;
  ASSERT_TRUE(LoadSavedGame());
  SavedGameLoading = 0;

  EXPECT_FLOAT_EQ(PersonTable[0]->position[0], personX);
  EXPECT_FLOAT_EQ(NakModels.rows[0].hitPoints, std::trunc(objectHp));
  EXPECT_EQ(GetGlobalFlag(100), 3);
  ExpectValues(saved);
  // The entities read their own descriptions again.
  ASSERT_EQ(game()->m_pEM->GetActiveCount(), names.size());
  for (unsigned i = 0; i < names.size(); ++i) {
    EXPECT_EQ(game()->m_pEM->GetActive(i)->GetName(), names[i]);
    EXPECT_EQ(game()->m_pEM->GetActive(i)->GetDescriptionPath(), descriptions[i]);
    EXPECT_NE(game()->m_pEM->GetActive(i)->GetDescription(), nullptr);
  }
  ExpectBodies(bodies);
}

// The per-subsystem files of a slot, damaged: each load is refused with a
// log row naming the file, the entities, script variables, hero state,
// widgets and AI markers keep what they had (the script emitters are left
// none), and nothing crashes (the suite also runs under AddressSanitizer).
// A whole slot loads again afterwards.
TEST_F(DemoLevelSave, DamagedSubsystemFilesAreRefused) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "demo.txt");
  ASSERT_NE(game()->m_pEM, nullptr);
  ASSERT_GT(game()->m_pEM->GetActiveCount(), 0u);
  const GameValues saved{6, 55.0f, 4.0f, {9}};
  WriteValues(saved);
  // A script emitter, a widget and an AI marker for their files to hold.
  mkdir("emitters", 0755);
  const std::string emitter = emtwriter::PlainEmitter("", 8).File();
  ASSERT_TRUE(demolevel::WriteBytes("emitters/smoke.emt", emitter.data(), emitter.size()));
  ASSERT_TRUE(pescript::Create("torch", "emitters/smoke.emt"));
  ASSERT_NE(game()->widgets, nullptr);
  ASSERT_EQ(addListBox("saved_list", ""), 1);
  AIObjectRegistry* markers = GetAIObjectRegistry();
  ASSERT_NE(markers, nullptr);
  auto* cover = new AIObjCoverPoint;
  cover->SetName("saved_cover");
  markers->Insert(cover);
  const size_t markerCount = markers->Markers().size();
  ASSERT_TRUE(SaveNewGame(6, kWorkingSlot));
  const std::string dump = SaveSlotFolder(6) + "demo.sav";
  const GameValues running{2, 70.0f, 1.0f, {5}};
  WriteValues(running);

  struct Case {
    const char* suffix;
    const char* what;
    std::string (*damage)(const std::string&);
    const char* field = nullptr;  // what the refusal's log row says disagrees, when checked
  };
  const auto half = [](const std::string& f) { return f.substr(0, f.size() / 2); };
  const auto flipped = [](const std::string& f) {
    std::string b = f;
    b[b.size() / 3] = char(b[b.size() / 3] ^ 0x5a);
    b[b.size() / 2] = char(b[b.size() / 2] ^ 0x5a);
    return b;
  };
  const auto foreign = [](const std::string&) { return std::string("hello\n"); };
  // The library version sits after the signature in both archive forms.
  const auto textVersion = [](const std::string& f) { return std::string("22 serialization::archive 99") + f.substr(28); };
  const auto binaryVersion = [](const std::string& f) {
    std::string b = f;
    b[8 + 22] = char(0x7f);
    return b;
  };
  const auto textCount = [](const std::string& f) {
    return f.substr(0, 29) + "99999999" + f.substr(f.find(' ', 29));
  };
  const auto binaryCount = [](const std::string& f) {
    std::string b = f;
    for (size_t i = 0; i < 4; ++i) b[b.size() / 2 + i] = char(0x7f);
    return b;
  };
  // Cut right after the signature of the second archive of the file.
  const auto nestedSignature = [](const std::string& f) {
    const std::string signature = "serialization::archive";
    const size_t second = f.find(signature, f.find(signature) + 1);
    return second == std::string::npos ? f : f.substr(0, second + signature.size());
  };
  // The first name of a binary map given the length 0.
  const auto emptyName = [](const std::string& f) {
    std::string b = f;
    const size_t at = b.find(std::string("\x05\0\0\0\0\0\0\0torch", 13));
    if (at != std::string::npos) b.replace(at, 13, std::string(8, '\0'));
    return b;
  };
  const auto hugeSignature = [](const std::string& f) { return std::string("\0\0\0\xC0\0\0\0\0", 8) + f.substr(8); };
  const auto textIndex = [](const std::string& f) {
    // The first active ID: past every entity slot.
    const size_t idAt = f.find(' ', 29) + 1;
    return f.substr(0, idAt) + "300" + f.substr(f.find(' ', idAt));
  };
  // The entity slot count, one more or one fewer than the level's persons.
  const auto slotsMore = [](const std::string& f) { return ChangeEntitySlots(f, +1); };
  const auto slotsFewer = [](const std::string& f) { return ChangeEntitySlots(f, -1); };
  // The body count, one past the level objects and world items together.
  const auto bodiesMore = [](const std::string& f) {
    std::string b = f;
    const uint64_t count = NakModels.rows.size() + WorldItemRecords.size() + 1;
    // After the signature, the library version and the native-format bytes.
    std::memcpy(&b[8 + 22 + 2 + 4 + 4], &count, 8);
    return b;
  };
  const std::string slotsField = LogFormat("the level has %d persons", PersonCount);
  const std::string bodiesField =
      LogFormat("bodies: %zu, the level has %zu level objects and %zu world items",
                NakModels.rows.size() + WorldItemRecords.size() + 1, NakModels.rows.size(), WorldItemRecords.size());
  const Case cases[] = {
      {".emsav", "truncated", half},       {".emsav", "flipped", flipped},   {".emsav", "foreign", foreign},
      {".emsav", "wrong version", textVersion}, {".emsav", "count past the end", textCount},
      {".emsav", "index out of range", textIndex}, {".sfsav", "truncated", half}, {".sfsav", "flipped", flipped},
      {".sfsav", "foreign", foreign},      {".sfsav", "wrong version", binaryVersion},
      {".sfsav", "count past the end", binaryCount}, {".mhsav", "truncated", half}, {".mhsav", "flipped", flipped},
      {".mhsav", "foreign", foreign},      {".mhsav", "wrong version", binaryVersion},
      {".mhsav", "count past the end", binaryCount}, {".mhsav", "cut after a nested signature", nestedSignature},
      {".pesav", "truncated", half},       {".pesav", "foreign", foreign},
      {".pesav", "name length 0", emptyName}, {".pesav", "signature length 3 GiB", hugeSignature},
      {".sisav", "truncated", half},       {".sisav", "foreign", foreign},
      {".sisav", "wrong version", binaryVersion}, {".aiobjsav", "truncated", half},
      {".aiobjsav", "foreign", foreign},   {".aiobjsav", "wrong version", textVersion},
      {".emsav", "entity slots one more", slotsMore, slotsField.c_str()},
      {".emsav", "entity slots one fewer", slotsFewer, slotsField.c_str()},
      {".phsave", "more bodies than the level has rows", bodiesMore, bodiesField.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.suffix) + " " + c.what);
    const std::string path = SubsystemFilePath(dump, c.suffix);
    const std::string whole = ReadText(path);
    ASSERT_FALSE(whole.empty());
    WriteText(path, c.damage(whole));
    // The refusal names the file, by its working copy's path or by the slot
    // the player loaded.
    const std::string name = SubsystemFilePath(SaveSlotFolder(kWorkingSlot) + "demo.sav", c.suffix);
    const std::string slotName = SubsystemFilePath(SaveSlotFolder(6) + "demo.sav", c.suffix);
    const size_t rows = LogRows(name) + LogRows(slotName);
    // A body moved since the save: a refused load leaves it where it is now.
    for (GameDynamicBody* b : game()->physics->m_gameDynBodies)
      if (b && b->m_actor && b->m_actor->isDynamic()) {
        b->m_actor->setGlobalPosition(b->m_actor->getGlobalPosition() + NxVec3(0, 3, 0));
        break;
      }
    const std::vector<BodyState> runningBodies = Bodies(game()->physics);
    ASSERT_FALSE(runningBodies.empty());
    const size_t fieldRows = c.field ? LogRows(c.field) : 0;
    std::vector<std::string> widgetsBefore;
    for (const auto& w : game()->widgets->Elements()) widgetsBefore.push_back(w.first);
    EXPECT_FALSE(LoadSlot(6));
    EXPECT_GT(LogRows(name) + LogRows(slotName), rows);
    if (c.field) EXPECT_GT(LogRows(c.field), fieldRows);
    // The damaged file's part of the game is as it was before the load.
    const GameValues now = ReadValues();
    const std::string suffix = c.suffix;
    // The entities and bodies stay when either file is refused.
    if (suffix == ".emsav" || suffix == ".phsave") ExpectBodies(runningBodies);
    if (suffix == ".emsav" || suffix == ".phsave") {
      EXPECT_EQ(now.hostility, running.hostility);
      EXPECT_FLOAT_EQ(now.hp, running.hp);
    } else if (suffix == ".sfsav") {
      EXPECT_FLOAT_EQ(now.globalVar, running.globalVar);
    } else if (suffix == ".mhsav") {
      EXPECT_EQ(now.groups, running.groups);
    } else if (suffix == ".pesav") {
      EXPECT_TRUE(GetParticleEmittersFactory()->emitters().empty());
    } else if (suffix == ".sisav") {
      // Every widget of the running level is still there (the hero state's
      // interface part, read after the widgets, may add the interface's own).
      for (const std::string& name : widgetsBefore) EXPECT_NE(game()->widgets->FindElement(name), nullptr) << name;
      EXPECT_NE(game()->widgets->FindElement("saved_list"), nullptr);
    } else {
      EXPECT_EQ(GetAIObjectRegistry()->Markers().size(), markerCount);
    }
    WriteText(path, whole);
    WriteValues(running);
  }
  ASSERT_TRUE(LoadSlot(6));
  ExpectValues(saved);
  EXPECT_NE(GetParticleEmittersFactory()->Find("torch"), nullptr);
  EXPECT_NE(game()->widgets->FindElement("saved_list"), nullptr);
  EXPECT_EQ(GetAIObjectRegistry()->Markers().size(), markerCount);
}

// The joints between level objects, by the level-object rows at their ends
// ("static" for an actor without a body of the list, "world" for none); the
// ragdolls' joints are built again with their ragdolls and left out.
std::multiset<std::string> LevelJoints(Physics& world) {
  std::multiset<std::string> out;
  NxScene* scene = world.scene();
  scene->resetJointIterator();
  while (NxJoint* joint = scene->getNextJoint()) {
    NxActor* a[2] = {nullptr, nullptr};
    joint->getActors(&a[0], &a[1]);
    if ((a[0] && a[0]->getGroup() == kActorGroupRagdoll) || (a[1] && a[1]->getGroup() == kActorGroupRagdoll)) continue;
    std::string ends;
    for (NxActor* actor : a) {
      const GameDynamicBody* b = actor ? world.findGameDynBody(actor) : nullptr;
      ends += b && b->m_gameObject ? std::to_string(b->m_gameObject->objIndex) : actor ? "static" : "world";
      ends += "/";
    }
    out.insert(ends);
  }
  return out;
}

// A level object hinged to one whose body the load builds again as a static
// body (the plank on its post) keeps its joint: the saved scene holds no joint
// to a body it does not hold, and the plank fell off its post after a load.
TEST_F(DemoLevelSave, ALoadKeepsTheJointsOfTheLevelObjects) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "demo.txt");
  const std::multiset<std::string> joints = LevelJoints(*game()->physics);
  ASSERT_FALSE(joints.empty());
  ASSERT_TRUE(SaveNewGame(6, kWorkingSlot));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(LoadSlot(6));
    EXPECT_EQ(LevelJoints(*game()->physics), joints);
  }
}

// A load into the running level (the same-level restore) releases the
// persons' model instances with the rest of the per-level state; every
// person with a model gets one again, once.
TEST_F(DemoLevelSave, ReleasedModelInstancesComeBackOncePerPerson) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  std::vector<int> withInstance;
  for (int i = 0; i < PersonCount; ++i)
    if (PersonTable[i] && PersonTable[i]->ModelInstance) withInstance.push_back(i);
  ASSERT_FALSE(withInstance.empty());
  ReleaseModelInstances();
  for (int i : withInstance) EXPECT_EQ(PersonTable[i]->ModelInstance, nullptr);
  RecreateModelInstances();
  RecreateModelInstances();
  EXPECT_EQ(PersonModelInstanceList.size(), withInstance.size());
  for (int i : withInstance) {
    ASSERT_NE(PersonTable[i]->ModelInstance, nullptr);
    EXPECT_EQ(PersonTable[i]->ModelInstance->Person, PersonTable[i]);
    EXPECT_EQ(std::count(PersonModelInstanceList.begin(), PersonModelInstanceList.end(), PersonTable[i]->ModelInstance), 1);
  }
}

// A save taken while the level runs leaves the services its entities use
// in place: walkers still find their animations, patrols their routes, and
// game time goes on from where it was (an autosave once left the persons
// standing at their next patrol point, their routes freed under them).
TEST_F(DemoLevelSave, ASaveLeavesTheRunningLevelsServicesInPlace) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "demo.txt");
  ASSERT_NE(game()->m_pEM, nullptr);
  const CAnimationHelper* helper = GetAnimationHelper();
  ASSERT_NE(helper, nullptr);
  const PatrolRoute* route = FindPatrolRoute("guard_route");
  GetStepTime()->now = 12.5f;
  GetStepTime()->step = 1.0f / 60.0f;

  ASSERT_TRUE(SaveNewGame(kAutoSaveSlot, kWorkingSlot));

  EXPECT_EQ(GetAnimationHelper(), helper);
  EXPECT_EQ(FindPatrolRoute("guard_route"), route);
  EXPECT_FLOAT_EQ(GetStepTime()->now, 12.5f);
  EXPECT_FLOAT_EQ(GetStepTime()->step, 1.0f / 60.0f);
}

// A waypoint group a level script switched off is still off after the game
// is saved, switched on again and loaded; the other groups are switched on.
TEST_F(DemoLevelSave, AWaypointGroupAScriptSwitchedOffStaysOffAfterALoad) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "demo.txt");
  ASSERT_NE(game()->heroState, nullptr);
  const size_t first = Waypoints.nodes.size();
  Waypoints.nodes.resize(first + 2);
  Waypoints.nodes[first].group = 200;
  Waypoints.nodes[first + 1].group = 201;
  Waypoints.nodes[first].enabled = Waypoints.nodes[first + 1].enabled = 1;
  lua_State* L = GetOrCreateLuaState();
  ASSERT_NE(L, nullptr);
  const auto run = [L](const std::string& code) {
    LuaStackGuard guard(L);
    return RunLuaText(L, code.data(), code.size());
  };
  ASSERT_EQ(run("WaypointsEnable(200, false)"), 0);
  EXPECT_EQ(Waypoints.nodes[first].enabled, 0);
  EXPECT_EQ(game()->heroState->DisabledGroups(), std::vector<int32_t>{200});
  ASSERT_TRUE(SaveNewGame(6, kWorkingSlot));

  ASSERT_EQ(run("WaypointsEnable(200, true) WaypointsEnable(201, false)"), 0);
  EXPECT_EQ(Waypoints.nodes[first].enabled, 1);
  ASSERT_TRUE(LoadSlot(6));
  EXPECT_EQ(Waypoints.nodes[first].enabled, 0);
  EXPECT_EQ(Waypoints.nodes[first + 1].enabled, 1);
  EXPECT_EQ(game()->heroState->DisabledGroups(), std::vector<int32_t>{200});
}

// A save writes the screenshot surface (400 x 300, R5G6B5) as the slot's
// "scr.dds", which reads back with the picture's size, format and pixels.
TEST_F(DemoLevelSave, ASaveWritesTheScreenshotAsScrDds) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(640, 480)), D3D_OK);
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(null.device->CreateOffscreenPlainSurface(400, 300, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &surface, nullptr),
            D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
  for (int y = 0; y < 300; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
    for (int x = 0; x < 400; ++x) row[x] = x < 200 ? 0xF800 : 0x001F;  // red left, blue right
  }
  surface->UnlockRect();
  // The engine's screenshot surface is the test's until the test ends.
  struct Swap {
    IDirect3DSurface9* surface;
    IDirect3DSurface9* previous = MenuBackgroundSurface;
    explicit Swap(IDirect3DSurface9* s) : surface(s) { MenuBackgroundSurface = s; }
    ~Swap() {
      MenuBackgroundSurface = previous;
      surface->Release();
    }
  } swap(surface);

  LoadDemoLevel();
  if (HasFatalFailure()) return;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "demo.txt");
  ASSERT_TRUE(SaveNewGame(6, kWorkingSlot));
  const std::string shot = SaveSlotFolder(6) + "scr.dds";
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXGetImageInfoFromFileA(shot.c_str(), &info), D3D_OK) << shot;
  EXPECT_EQ(info.Width, 400u);
  EXPECT_EQ(info.Height, 300u);
  EXPECT_EQ(info.Format, D3DFMT_R5G6B5);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
  // The pixels follow the 128-byte header, rows of 400 16-bit values.
  const std::string bytes = ReadText(shot);
  ASSERT_GE(bytes.size(), 128u + 400u * 300u * 2u);
  const auto pixel = [&bytes](int x, int y) {
    const size_t at = 128 + (size_t(y) * 400 + x) * 2;
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
  };
  EXPECT_EQ(pixel(10, 150), 0xF800);
  EXPECT_EQ(pixel(390, 150), 0x001F);
}

}  // namespace
