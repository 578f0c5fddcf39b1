// The person, level-object, screen-quake and path-point functions against a
// small level built in the test: three persons, two level objects of one
// model and a waypoint web of four nodes.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cmath>
#include <cstring>
#include <string>

#include "ApiSnippets.h"
#include "TextureFiles.h"
#include "LUA/EngineFunctions.h"
#include "LUA/ObjectFunctions.h"
#include "persons/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "render/TextureTables.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"
#include "core/ConsoleVars.h"
#include "render/CameraState.h"
#include "world/LevelMapFile.h"
#include "world/TriggerActions.h"

namespace {

// Fills the global person, level-object and waypoint tables anew for each test, then drives the
// engine through Lua snippets. A case pairs a snippet with the text of its results joined by
// spaces; afterwards the tests read the same tables from C++ to see what was stored. SetUp opens
// the script state last and TearDown closes it first, so scripts meet a complete level. The
// camera, the noclip variable and the portal list lie outside this set-up, so the tests that
// change them put them back.
class Objects : public ScriptApiTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      // A fatal assertion leaves SetUp at once and the test framework then skips the test body, so
      // no case runs on a half-built level.
      PersonRecord* p = AllocatePersonSlot(i);
      ASSERT_NE(p, nullptr);
      // Person 0 stands at the origin, so a target point in the sector cases is also the offset
      // from that person.
      p->position[0] = 100.0f * float(i);
      p->inUse = p->sceneByte128 = p->sceneByte164 = 1;
    }
    // Stored with a folder in front: 'guard' finds person 1, while the full stored path and
    // 'Guard' give -1. The lookup goes by the bare name and minds case.
    std::strcpy(PersonTable[1]->sceneFile, "persons\\guard");
    PersonTable[2]->RagdollActive = 1;
    // Tool 41 sits in row 5, not in the first, so isPersHaveTool has to search along the rows to
    // answer 1.
    PersonTable[0]->Items[5][0] = 41, PersonTable[0]->Items[5][1] = 2;
    PersonTable[0]->BoxHalfSize[0] = 20.0f;
    PersonCount = 3;

    NakModels = NakModelTable{};
    // count and the size of rows must agree; index 2 is the first one the level-object functions
    // refuse.
    NakModels.count = 2;
    NakModels.rows.resize(2);
    for (int i = 0; i < 2; ++i) {
      NakModel& row = NakModels.rows[size_t(i)];
      row.active = row.visible = row.modelReady = 1;
      // Both rows name one file, so a single setAnyNakModelType call can change two objects.
      std::strcpy(row.modelFile, "models\\props\\Box.msh");
      row.type = 3;
      // A 3-4-5 triangle: getNakModelRadius gives sqrt(3 * 3 + 4 * 4) = 5.
      row.boxMax[0] = 3.0f, row.boxMax[1] = 4.0f;
      // Elements 0, 5, 10 and 15 are the diagonal of the 4x4 matrix, which makes the rotation part
      // an identity.
      for (int k = 0; k < 4; ++k) row.worldMatrix[k * 5] = 1.0f;
      row.worldPosition()[0] = 100.0f;
    }
    NakModels.rows[1].extendedId = 17;

    // nodes: 0 and 1 of group 0, 2 disabled, 3 of group 1; node 0 links to
    // 1, to a node that does not exist and to 3
    Waypoints.Clear();
    // Node 2 at x = 50 is nearer than node 0 to a point at x = 90, so a search that ignored the
    // enabled flag would return 2 there.
    const float xs[4] = {0, 100, 50, 200};
    for (int i = 0; i < 4; ++i) {
      WaypointNode n;
      n.position[0] = xs[i];
      n.enabled = i != 2;
      n.group = i == 3 ? 1 : 0;
      Waypoints.nodes.push_back(n);
    }
    Waypoints.links = {{1, 9, 3}, {0}, {}, {0}};

    OpenState();
  }
  void TearDown() override {
    // The state goes first, while the tables its functions work on still hold their entries.
    CloseState();
    ReleasePersonTable();
    PersonCount = 0;
    NakModels = NakModelTable{};
    Waypoints.Clear();
    // Without this a quake begun in one test would still be on in the next.
    ScreenQuake = ScreenQuakeState{};
  }
};

// The first result gives the side or the status, the second the angle in degrees. A NaN coordinate
// answers -1 with angle 0, unlike a bad index, which answers 0 and 0.
TEST_F(Objects, PersonFunctions) {
  RunCases({
      // ahead, behind (height ignored), left and right of a person facing +x
      {"return getPersonTargetSector(0, Vec3(100, 0, 0))", "1 0"},
      {"return getPersonTargetSector(0, Vec3(-100, 50, 0))", "1 180"},
      {"return getPersonTargetSector(0, Vec3(0, 0, 100))", "1 90"},
      {"return getPersonTargetSector(0, Vec3(0, 0, -100))", "-1 90"},
      {"return getPersonTargetSectorY(0, Vec3(100, 100, 0))", "1 45"},
      // bad indices, a person in ragdoll: 0 and no angle
      {"return getPersonTargetSector(9, Vec3())", "0 0"},
      {"return getPersonTargetSectorY(-1, Vec3())", "0 0"},
      {"return getPersonTargetSector(2, Vec3(1, 0, 0))", "0 0"},
      {"return getPersonIDByName('guard'), getPersonIDByName('persons\\\\guard'), getPersonIDByName('Guard')",
       "1 -1 -1"},
      {"return doDamagePerson(0, 5), doDamagePerson(3, 5), doDamagePerson(-1, 5)", "1 -1 -1"},
      {"return isPersHaveTool(0, 41), isPersHaveTool(0, 40), isPersHaveTool(9, 41)", "1 0 -1"},
      {"return getPersonBoundSize(0).x, getPersonBoundSize(7).x", "20 0"},
      {"return getPersonTargetSector(0, Vec3(0/0, 0, 0))", "-1 0"},
      {"return getPersonTargetSector(0, 1)", "error: "},
  });
}

TEST_F(Objects, PersonFlagsGroupsToolsAndTheMainHero) {
  // Gives PersonClearAllAttachedTools something to erase; on an empty row the zero checked at the
  // end would prove nothing.
  PersonTable[1]->AttachedItems[3][0] = 41, PersonTable[1]->AttachedItems[3][1] = 1;
  // The values differ in axis and size, so swapping eye and target would show: getMainHeroAtFrom
  // puts the target's z = 9 into its first vector and the eye's x = 5 into its second.
  CameraState.eye[0] = 5.0f, CameraState.target[2] = 9.0f;
  // A get that follows a set in the same return sees the new value: isPersonDraw(0) gives 1, then
  // 0 after setPersonDraw(0, false). State also carries over between cases, so the order counts:
  // the NaN crouch call is refused and the read after it still gives the 1 stored by an earlier
  // case.
  RunCases({
      {"return isPersonDraw(0), setPersonDraw(0, false), isPersonDraw(0), isPersonDraw(3)", "1 1 0 -1"},
      {"return isPersonEnable(1), isPersonEnable(-1), setPersonDraw(9, true)", "1 -1 -1"},
      // the flag is stored; without an entity the ragdoll answer is -1
      {"return setPersonEnable(1, false), isPersonEnable(1), setPersonEnable(5, true)", "-1 0 -1"},
      {"return setPersonGroup(1, 4), getPersonGroup(1), getPersonGroup(3), setPersonGroup(3, 1)", "1 4 -1 -1"},
      {"return setPersonCanReload(1, 1), setPersonCanReload(4, 1)", "1 -1"},
      {"PersonClearAllAttachedTools(1) PersonClearAllAttachedTools(99) return dropPersonTool(300, 1)", "-1"},
      {"return persSetAdditionToolParam(1, Vec3(90, 0, 0), Vec3(0, 0, 2)), persSetAdditionToolParam(7, Vec3(), Vec3())",
       "1 -1"},
      {"return persSetAdditionToolParam(1, Vec3(0/0, 0, 0), Vec3())", "-1"},
      {"disableMainHeroControl() setMainHeroCameraPos(Vec3(1, 2, 3)) local v = Vec3() getMainHeroCameraPos(v) return v.y",
       "2"},
      {"local at, from = Vec3(), Vec3() getMainHeroAtFrom(at, from) return at.z, from.x, isPlayerUnvisible()",
       "9 5 false"},
      {"setMainHeroNoClip(1) enableMainHeroControl() return setPersonGroup('1', 2)", "error: "},
      {"return setPersonGodModeByMainHero(1, 1), setPersonGodModeByMainHero(3, 1), setPersonGodModeByMainHero(-1, 1)",
       "1 -1 -1"},
      {"return setPersonGodModeByMainHero(2, '1')", "error: "},
      {"return setPersonGodModeByMainHero(2, 1/0)", "-1"},
      {"local before = getMainHeroCrouch() setMainHeroCrouch(1) return before, getMainHeroCrouch()", "0 1"},
      {"setMainHeroCrouch(0/0) return getMainHeroCrouch()", "1"},
      {"return setMainHeroCrouch('x')", "error: "},
      {"return getMainHeroCrouch(1)", "error: "},
  });
  EXPECT_EQ(PersonTable[1]->GodModeByMainHero, 1);
  // Both calls on person 2 were turned down, one for a string and one for an infinite number, and
  // neither may write the flag first.
  EXPECT_EQ(PersonTable[2]->GodModeByMainHero, 0);
  EXPECT_EQ(MainHeroCrouch.load(), 1);
  MainHeroCrouch = 0;
  EXPECT_EQ(PersonTable[1]->sceneByte128, 0);
  EXPECT_EQ(PersonTable[1]->CanReload, 1);
  EXPECT_EQ(PersonTable[1]->AttachedItems[3][0], 0);
  // The rotation is kept as passed, 90 in and 90 out, with no conversion to radians at this point.
  EXPECT_EQ(PersonTable[1]->ToolRotation[0], 90.0f);
  // The case that enables hero control ends in a script error, but the calls before the failing
  // one have already taken effect. The same holds for noclip.
  EXPECT_EQ(HeroControlBlocked.load(), 0);
  EXPECT_EQ(cv::noclip, 1);
  cv::noclip = 0;
  CameraState = CameraStateRecord{};
  MainHeroCameraPos.x = MainHeroCameraPos.y = MainHeroCameraPos.z = 0.0f;
}

// The angle stays a number wherever rounding pushes the cosine past 1.
TEST_F(Objects, TargetAnglesAreNeverNaN) {
  for (float heading : {0.0f, 0.3f, 1.1f, 2.9f, -0.7f}) {
    PersonTable[0]->heading = heading;
    PersonTable[0]->AimPitch = heading / 3.0f;
    for (float distance : {0.001f, 0.1f, 3.3f, 77.7f, 12345.6f}) {
      // The target lies straight along the heading: (cos h, -sin h) has length 1, so the
      // horizontal cosine is 1 up to rounding, and acos of a value above 1 is NaN. At heading 0
      // and distance 0.1 the target is (0.1, 0, 0).
      Vec3 target(std::cos(heading) * distance, std::sin(heading / 3.0f) * distance, -std::sin(heading) * distance);
      float angle = -1.0f;
      getPersonTargetSector(0, target, angle);
      EXPECT_FALSE(std::isnan(angle)) << heading << " " << distance;
      getPersonTargetSectorY(0, target, angle);
      EXPECT_FALSE(std::isnan(angle)) << heading << " " << distance;
    }
  }
}

TEST_F(Objects, LevelObjectFunctions) {
  // The cases work on the same rows in order: object 1 goes from type 3 to 7, then both objects to
  // 9, and the 2 returned there counts the objects changed. The failure value depends on the
  // function: a bad index gives 255 from getNakModelType but -1 from getNakModelRadius. Object 0
  // stands at x = 100, so with direction +x a target at x = 200 is ahead (0) and one at x = 0
  // behind (180).
  RunCases({
      {"return getNakModelType(0), getNakModelType(2), setNakModelType(2, 1)", "3 255 0"},
      {"return setNakModelType(1, 7), getNakModelType(1)", "1 7"},
      // model names: slashes in any case match, backslashes never do
      {"return setAnyNakModelType('Models/Props/BOX.msh', 9), getNakModelType(1)", "2 9"},
      {"return setAnyNakModelType('models\\\\props\\\\box.msh', 1), setAnyNakModelType('', 1)", "0 0"},
      {"return getNakMeshFileName(0) .. '|' .. getNakMeshFileName(2)", "Box.msh|"},
      {"return getNakModelRadius(0), getNakModelRadius(2), getNakModelRadius(-1), getNakModelBoundSize(0).y", "5 -1 -1 4"},
      {"return getNakModelTargetSector(0, Vec3(1, 0, 0), Vec3(200, 0, 0))", "1 0"},
      {"return getNakModelTargetSector(0, Vec3(1, 0, 0), Vec3(0, 0, 0))", "1 180"},
      {"return getNakModelTargetSector(2, Vec3(1, 0, 0), Vec3())", "0 0"},
      {"return applyNakModelKnock(1, Vec3(0, 1, 0), Vec3(5, 5, 5), 3), applyNakModelKnock(2, Vec3(), Vec3(), 1)", "1 -1"},
      {"return doDamageNakModel(2, 1), doDamageNakModel(-1, 1)", "-1 -1"},
      {"return isNakDraw(0), isNakDraw(2), EnableNakSelfIllum(0, true), EnableNakSelfIllum(2, true)", "1 -1 0 -1"},
      {"return setNakDraw(1, false), isNakDraw(1), setNakDraw(1, true), isNakDraw(1), setNakDraw(2, true)", "1 0 1 1 -1"},
      {"return startNakMotion(0, 4), startNakMotion(0, -1), getNakModelMotion(0), getNakMotion(0), getNakModelFrame(5)",
       "1 -1 4 4 -1"},
      {"setNakAutorot(0, Vec3(1, 2, 3)) local v = Vec3() local r = getNakAutorot(0, v) return r, v.y, getNakAutorot(2, v)",
       "1 2 -1"},
      {"return setNakModelFriendlyGroup(0, 4), setNakModelFriendlyGroup(2, 4)", "1 -1"},
      {"return setNakModelDrawShield(0, 1, ARGBColor(255, 0, 0, 255), 2.5), setNakModelDrawShield(3, 1, ARGBColor(), 1)",
       "1 -1"},
      {"return setKinematicObjectAxisRot(0, Vec3()), setNakDirection(5, Vec3())", "-1 -1"},
      // without a body the object's matrix turns
      {"return setNakDirection(1, Vec3(100, 0, 100))", "0"},
      // non-finite points never reach a level object
      {"return setNakDirection(0, Vec3(0/0, 0, 0)), applyNakModelKnock(0, Vec3(1/0, 0, 0), Vec3(), 1)", "-1 -1"},
      // bones: a bad index, an empty name or a bone the model lacks answer the failure value and move nothing
      {"return getNakModelBonePos(0, 'head').x, getNakModelBonePos(7, 'head').x, getNakModelBoneDir(0, 'x', Vec3(1, 0, 0)).x",
       "0 0 0"},
      {"return moveNakModelInBonePos(0, 'head'), moveNakModelInBonePos(0, ''), moveNakModelInBonePos(5, 'a')", "-1 -1 -1"},
      {"return setNakModelType('a', 1)", "error: "},
      {"return getNakExtendedID(1), getNakExtendedID(2), getNakExtendedID(-1)", "17 -1 -1"},
      {"return getNakExtendedID('1')", "error: "},
      // no texture is made for a bad index, an empty or outside name, or a missing file
      {"return setNakTexture(2, 'textures/a.dds'), setNakTexture(-1, 'textures/a.dds'), setNakTexture(0, '')", "-1 -1 -1"},
      {"return setNakTexture(0, '../outside.dds'), setNakTexture(0, 'textures/none.dds'), setNakTexture(0 / 0, 'a.dds')",
       "-1 -1 -1"},
      {"return setNakTexture(0, 7)", "error: "},
  });
  EXPECT_EQ(NakModels.rows[0].textureSlot, 0);
  // applyNakModelKnock leaves a request on the row; its third argument is the point and its fourth
  // the force.
  EXPECT_EQ(NakModels.rows[1].knockPending, 1);
  EXPECT_EQ(NakModels.rows[1].knockPoint[2], 5.0f);
  EXPECT_EQ(NakModels.rows[1].knockForce, 3.0f);
  EXPECT_EQ(NakModels.rows[0].knockPending, 0);
  // ARGBColor(255, 0, 0, 255) packs alpha into the top byte and blue into the lowest.
  EXPECT_EQ(NakModels.rows[0].shieldColour, 0xFF0000FFu);
  // The stored flag is the inverse of the script argument: enabling with true leaves 0.
  EXPECT_EQ(NakModels.rows[0].selfIllumOff, 0);
  // facing +z from (100, 0, 0): the matrix's x axis turns to the z axis, the position stays
  EXPECT_NEAR(std::fabs(NakModels.rows[1].worldMatrix[0]), 0.0f, 1e-5f);
  EXPECT_EQ(NakModels.rows[1].worldPosition()[0], 100.0f);
  // Object 0 went through the failed bone moves, which must not shift it.
  EXPECT_EQ(NakModels.rows[0].worldPosition()[0], 100.0f);
  // startNakMotion(0, -1) came after the 4 and was refused, so the 4 stays.
  EXPECT_EQ(NakModels.rows[0].animation, 4);
}

TEST_F(Objects, PortalsRopesAndAnimationKinds) {
  MapPortals.assign(2, MapPortal{});
  // The portals start in opposite states, so disabling 0 and enabling 1 both have a visible
  // effect.
  MapPortals[1].excluded = 1;
  RunCases({
      {"return disablePortal(0), enablePortal(1), enablePortal(2), disablePortal(-1)", "1 1 -1 -1"},
      {"local r = RopeConfig() return r.height, r.radius, r.numsegs, r.density, r.spring, r.damper, r.pos.x",
       "10 4 10 2000 500 0.5 0"},
      {"local r = RopeConfig() r.numsegs = 3 r.pos = Vec3(1, 2, 3) return r.numsegs, r.pos.y", "3 2"},
      {"return AnimType.Default, AnimType.OrientDepend, AnimType.OrientIndepend", "0 1 2"},
      {"return startAviVideo('../outside.avi')", "-1"},
      {"return startAviVideo(1)", "error: "},
  });
  EXPECT_EQ(MapPortals[0].excluded, 1);
  EXPECT_EQ(MapPortals[1].excluded, 0);
  MapPortals.clear();
}

// Textures by name, on a null device in a game folder holding one picture:
// a level object keeps the slot, a person's model material draws with it.
TEST_F(Objects, TexturesOfLevelObjectsAndPersons) {
  // Both helpers are locals and are gone before TearDown runs, which is why the textures and the
  // model are released at the end of this body and not in the fixture.
  texfiles::NullDevice device;
  texfiles::GameFolder game;
  ASSERT_NE(device.get(), nullptr);
  game.Write("textures/wall.dds", texfiles::SolidArgbDds(4, 4, 0xFF336699u));
  constexpr int kModel = 700;
  auto* model = new ModelRecord();
  model->Loaded = 1;
  // Two materials make 2 the first index the model lacks. Their slots start at -1, so a refused
  // call that wrote anyway would be seen.
  model->materials.resize(2);
  model->materials[0].textures.diffuseSlot = -1;
  model->materials[1].textures.diffuseSlot = -1;
  ModelTable[kModel] = model;
  PersonTable[1]->modelIndex = kModel;
  auto* instance = new PersonModelInstance(1);
  PersonTable[1]->ModelInstance = instance;

  // Person 0 has no model instance and person 5 does not exist; those calls return nothing and
  // raise no error. A missing material index or a table in place of the name is a script error.
  RunCases({
      {"return setNakTexture(1, 'textures/wall.dds')", "1"},
      // a material the model lacks, a bad person, a missing file: nothing changes
      {"setPersonTexture(1, 'textures/wall.dds', 2) setPersonTexture(1, 'textures/wall.dds', -1)", ""},
      {"setPersonTexture(5, 'textures/wall.dds', 0) setPersonTexture(-1, 'textures/wall.dds', 0)", ""},
      {"setPersonTexture(0, 'textures/wall.dds', 0) setPersonTexture(1, 'textures/none.dds', 0)", ""},
      {"setPersonTexture(1, '../wall.dds', 0) setPersonTexture(1, 'textures/wall.dds', 0/0)", ""},
      {"return setPersonTexture(1, 'textures/wall.dds')", "error: "},
      {"return setPersonTexture(1, {}, 0)", "error: "},
  });
  const int32_t slot = NakModels.rows[1].textureSlot;
  // Guards the lookup below, since a negative slot would read in front of the table.
  ASSERT_GE(slot, 0);
  EXPECT_NE(ModelTextureTable[slot].texture, nullptr);
  EXPECT_EQ(model->materials[0].textures.diffuseSlot, -1);
  EXPECT_EQ(model->materials[1].textures.diffuseSlot, -1);
  RunCases({{"setPersonTexture(1, 'textures/wall.dds', 1)", ""}});
  EXPECT_EQ(model->materials[1].textures.diffuseSlot, slot) << "the slot the level object got, looked up again";
  EXPECT_EQ(model->materials[0].textures.diffuseSlot, -1);

  // The pointer is cleared before the instance is deleted because ReleasePersonTable runs later,
  // in TearDown, and must not find a freed object. The model is taken out of its table before
  // deletion in the same way.
  PersonTable[1]->ModelInstance = nullptr;
  delete instance;
  ModelTable[kModel] = nullptr;
  delete model;
  for (auto& r : ModelTextureTable) r.keep = 0;
  ReleaseLevelTextures();
  ClearTextureTables();
}

TEST_F(Objects, ScreenQuakeAndDebugMode) {
  RunCases({{"screenQuakeOnAutoOff(3, 7)", ""}});
  EXPECT_EQ(ScreenQuake.on, 1);
  EXPECT_EQ(ScreenQuake.duration, 3.0f);
  EXPECT_EQ(ScreenQuake.power, 7);
  // With no time given, the quake gets a duration so long that it lasts until it is switched off.
  RunCases({{"screenQuakeOn(2)", ""}});
  EXPECT_GT(ScreenQuake.duration, 1e9f);
  // The quake is switched off before the infinite duration is tried, so a flag of 0 afterwards
  // shows that the refused call did not start one.
  RunCases({{"screenQuakeOff()", ""}, {"return screenQuakeOn('x')", "error: "}, {"return type(getDebugMode())", "number"}});
  EXPECT_EQ(ScreenQuake.on, 0);
  EXPECT_EQ(ScreenQuake.power, 0);
  RunCases({{"screenQuakeOnAutoOff(1/0, 5)", ""}});
  EXPECT_EQ(ScreenQuake.on, 0) << "a non-finite duration is refused";
}

TEST_F(Objects, PathPoints) {
  // Node 0 picks neighbour 1 at distance 100 over 3 at 200. Naming a node in the second argument
  // of getNearestPathPoint leaves it out, so from x = 90 the answer changes from 1 to 0. In the
  // second chain both ends are nearest to node 0, which is entered twice; the failed third call
  // then shows that 0 in pathTable[2], where the first chain had put 1.
  RunCases({
      {"return getPathPointPosition(1).x, getPathPointPosition(2).x, getPathPointPosition(7).x", "100 0 0"},
      // the nearest linked node; a link naming no node is passed over
      {"return getPathPointNeighbour(0), getPathPointNeighbour(2), getPathPointNeighbour(4), getPathPointNeighbour(-1)",
       "1 -1 -1 -1"},
      {"return getNearestPathPoint(Vec3(90, 0, 0), -1, 0), getNearestPathPoint(Vec3(90, 0, 0), 1, 0)", "1 0"},
      {"return getNearestPathPoint(Vec3(), -1, 1), getNearestPathPoint(Vec3(), 3, 1), getNearestPathPoint(Vec3(), -1, 5)",
       "3 -1 -1"},
      {"return getPathPointsChain(Vec3(10, 0, 0), Vec3(95, 0, 0), 50), pathTable[1], pathTable[pathTable.n]", "2 0 1"},
      {"return getPathPointsChain(Vec3(10, 0, 0), Vec3(0, 0, 5), 50), pathTable[1], pathTable[2]", "2 0 0"},
      // no node near an end: 0, and the table stays as it was
      {"return getPathPointsChain(Vec3(10, 0, 0), Vec3(5000, 0, 0), 50), pathTable[2]", "0 0"},
      {"return getPathPointsChain(Vec3(), Vec3(), 0/0)", "-1"},
      {"return getPathPointPosition('1')", "error: "},
  });
  // strictly inside the radius
  EXPECT_EQ(FindNearestPathPointInRadius(Vec3(0, 0, 0), 100.0f, 0), 0);
  // Node 1 is exactly 100 away and is not taken, and node 3, right at the point, belongs to group
  // 1. A radius of 100.5 brings node 1 inside.
  EXPECT_EQ(FindNearestPathPointInRadius(Vec3(200, 0, 0), 100.0f, 0), -1);
  EXPECT_EQ(FindNearestPathPointInRadius(Vec3(200, 0, 0), 100.5f, 0), 1);
}

// The names come from the binding code's own list, so a name added there is checked without a
// change here.
TEST_F(Objects, EveryNameIsBound) {
  size_t count = 0;
  const char* const* names = ObjectFunctionNames(&count);
  ExpectBound(names, count);
}

}  // namespace
