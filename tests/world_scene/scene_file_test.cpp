// The scene file reader: section framing, defaults in the tail of short
// records, cut long records, angle conversion, waypoint links, persons,
// emitters, fog, the tail, truncated files and rejected counts.
#include <cmath>
#include <cstring>
#include <functional>

#include <sys/stat.h>

#include "../../tools/ToolFileWriter.h"
#include "physics/items/ToolTable.h"
#include "SceneTestSupport.h"
#include "persons/PersonTable.h"
#include "device/FrameClock.h"
#include "world/WorldLights.h"
#include "effects/particles/EmitterInstances.h"

namespace {

// Pi divided by 180, rounded to float. Expected angles are written as degrees times this factor,
// so 90 becomes about 1.5707963, and they are compared with a small tolerance because the reader's
// own arithmetic may round differently.
constexpr float kDeg = 0.017453292f;

class SceneFile : public SceneTest {};

TEST_F(SceneFile, EmptySectionsLoadIntoEmptyTablesWithTheFixedFields) {
  sw::SceneFile scene;
  scene.ambienceName = "sounds/ambient/wind.wav";
  scene.ambienceVolume = -300;
  scene.zoneAmbience[1] = 7;
  scene.grassSwitch = 0;
  scene.musicName2 = "music/level1.ogg";
  scene.tailValue = 1234;
  const std::string bytes = scene.Write();
  // A scene with no records still writes its fixed-size parts, so the size is checked as a range,
  // not an exact number of bytes.
  EXPECT_GT(bytes.size(), 1300u);
  EXPECT_LT(bytes.size(), 1500u);
  // Leftover nodes from an earlier level are imitated here. The emptiness check after the read
  // then proves that loading clears the table, which a table that was empty from the start could
  // not show.
  Waypoints.nodes.resize(3);
  ASSERT_TRUE(Read(bytes));
  EXPECT_TRUE(Waypoints.nodes.empty());
  EXPECT_EQ(NakModels.count, 0u);
  EXPECT_TRUE(NakModels.order.empty());
  EXPECT_TRUE(TriggerTable.empty());
  EXPECT_EQ(PersonCount, 0);
  EXPECT_TRUE(WorldItemRecords.empty());
  EXPECT_EQ(EmitterCount, 0u);
  EXPECT_STREQ(LevelAmbience.name, "sounds/ambient/wind.wav");
  EXPECT_EQ(LevelAmbience.volume, -300);
  EXPECT_EQ(LevelAmbience.zoneAmbience[1], 7);
  EXPECT_EQ(LevelGrassSwitch, 0);
  EXPECT_STREQ(LevelSettings.music, "music/level1.ogg");
  // The tail value is compared as a float, so 1234 has to come back as 1234.0.
  EXPECT_EQ(SceneTailValue, 1234.0f);
  for (int32_t hero : MainHeroPersons) EXPECT_EQ(hero, -1);
}

TEST_F(SceneFile, LoadingTimeRowsNameEachSection) {
  sw::SceneFile scene;
  ASSERT_TRUE(Read(scene.Write()));
  const std::string log = LogText();
  // Each step is searched for on its own, so the test fixes the wording of the log rows but not
  // their order. Changing a step's text in the reader means changing it here too.
  for (const char* step : {"InitZonePortals", "AddNakModelsLods", "Load Proj", "Load Triggers", "Load MonGens",
                           "Load Persons", "Load Tools", "Load Eax_Zone", "Load SoundEmitters", "Load PVolumes",
                           "Load Smoke_Emitters", "Load Joint_Nak_Setup", "Load FogColor, GrassEnable, etc.",
                           "Load Light_Bolts", "FindAndAttachParticle", "Init MAINHERO", "InitPaths"})
    EXPECT_NE(log.find(std::string("loading time [") + step + "]"), std::string::npos) << step;
}

// One record per section: a record shorter than today's keeps the engine's
// defaults in its tail, a longer one is cut and its rest skipped (the
// sections after it still read correctly).
TEST_F(SceneFile, ShortAndLongRecordsOfEverySection) {
  // The world item names a tool that has its file.
  mkdir((m_dir / "tools").c_str(), 0755);
  // The digits in this file name matter: the world item below names the same path and must come
  // back with tool id 12. The file has to exist before RegisterToolFiles runs for the item to
  // resolve.
  ASSERT_TRUE(m_dir.Write("tools/tool_0012.tol", toolwriter::Write(toolwriter::DemoPistol("models/none.msh"))));
  RegisterToolFiles();
  // The declared record size is moved by delta around today's size: eight bytes short, exact, then
  // 24 bytes too long. The same expectations hold in the three rounds, so a fault in how records
  // are stepped over shows up as wrong values in a later section.
  for (int delta : {-8, 0, 24}) {
    SCOPED_TRACE(delta);
    sw::SceneFile scene;
    // With a single node in the web, index 0 is the one link target in range, so the node links to
    // itself.
    sw::Waypoint node = sw::MakeWaypoint(3, 1, 2, 3, {0});
    scene.waypoints.push_back(node);
    scene.waypointSize = sw::kWaypointSize + delta;
    scene.zonePortals.push_back(sw::Record(sw::kZonePortalSize).U8(0, 1).Text(1, "levels/next.lev", 128));
    scene.zonePortalSize = sw::kZonePortalSize + delta;
    sw::Record nak = sw::MakeNakModel("models/none.msh", 10, 20, 30);
    scene.nakModels.push_back(nak);
    scene.nakModelSize = sw::kNakModelSize + delta;
    scene.triggers.push_back(sw::Record(sw::kTriggerSize).Vec3(4, 5, 6, 7));
    scene.triggerSize = sw::kTriggerSize + delta;
    scene.worldItems.push_back(sw::Record(sw::kWorldItemSize).F32(20, 90).Text(34, "tools/tool_0012.tol", 128));
    scene.worldItemSize = sw::kWorldItemSize + delta;
    scene.eaxZones.push_back(sw::Record(sw::kEaxZoneSize).U32(0, 0xABCD));
    scene.eaxZoneSize = sw::kEaxZoneSize + delta;
    scene.pointSounds.push_back(sw::Record(sw::kPointSoundSize).Text(0, "sounds/a.wav", 128).Vec3(144, 1, 2, 3));
    scene.pointSoundSize = sw::kPointSoundSize + delta;
    scene.levelVolumes.push_back(sw::Record(sw::kLevelVolumeSize).F32(28, 180));
    scene.levelVolumeSize = sw::kLevelVolumeSize + delta;
    // The 4 at +308 is the particle count, and the reader must build that many particles for the
    // emitter.
    scene.emitters.push_back(sw::Record(sw::kEmitterSize).U8(0, 1).Vec3(24, 100, 0, 0).U32(308, 4));
    scene.emitterSize = sw::kEmitterSize + delta;
    scene.lightBolts.push_back(sw::Record(sw::kLightBoltSize).U8(1, 1).U8(412, 2));
    scene.lightBoltSize = sw::kLightBoltSize + delta;
    sw::Interaction entry;
    entry.key = 42;
    // Three fields are filled, but just the first is expected back. The reader leaves +24 and +36
    // at zero whatever the file holds there, so 5 and 77 must not survive the load.
    entry.record.U8(0, 9).U8(24, 5).U32(36, 77);
    scene.interactions.push_back(entry);
    scene.interactionSize = sw::kInteractionSize + delta;
    // Bytes past today's record: they must not land anywhere.
    for (auto* records : {&scene.zonePortals, &scene.nakModels, &scene.triggers, &scene.worldItems,
                          &scene.eaxZones, &scene.pointSounds, &scene.levelVolumes, &scene.emitters,
                          &scene.lightBolts})
      for (sw::Record& r : *records) r.U32(r.size(), 0xEEEEEEEEu);
    // This value is read after the record sections, so getting 77 back shows that each one before
    // it consumed the right number of bytes.
    scene.tailValue = 77;
    ASSERT_TRUE(Read(scene.Write())) << LogText();

    ASSERT_EQ(Waypoints.nodes.size(), 1u);
    EXPECT_EQ(Waypoints.nodes[0].group, 3);
    EXPECT_EQ(Waypoints.nodes[0].position[2], 3.0f);
    // Links are stored apart from the fixed part of a waypoint record, so they must survive both
    // the short and the long record size.
    EXPECT_EQ(Waypoints.links[0], std::vector<int32_t>{0});
    ASSERT_EQ(ZonePortalRecords.size(), 1u);
    EXPECT_STREQ(ZonePortalRecords[0].Text(1), "levels/next.lev");
    ASSERT_EQ(NakModels.count, 1u);
    const NakModel& row = NakModels.rows[0];
    EXPECT_EQ(row.position[1], 20.0f);
    ASSERT_EQ(TriggerTable.size(), 1u);
    EXPECT_EQ(TriggerTable[0].centre[1], 6.0f);
    ASSERT_EQ(WorldItemRecords.size(), 1u);
    // World item yaw is stored in degrees and kept in radians: the 90 written at +20 becomes about
    // 1.5708.
    EXPECT_NEAR(WorldItemRecords[0].F32(WorldItemRecord::kYaw), 90 * kDeg, 1e-6);
    // The id comes from the digits in the tool's file name: tool_0012.tol gives 12.
    EXPECT_EQ(WorldItemRecords[0].I32(WorldItemRecord::kToolId), 12);
    ASSERT_EQ(EaxZones.size(), 1u);
    EXPECT_EQ(EaxZones[0].U32(0), 0xABCDu);
    ASSERT_EQ(LevelSoundPointRecords.size(), 1u);
    // The position was written at +144 as 1, 2, 3; eight bytes further on is its third component,
    // 3.
    EXPECT_EQ(LevelSoundPointRecords[0].F32(LevelSoundPointRecord::kPosition + 8), 3.0f);
    ASSERT_EQ(LevelVolumeRecords.size(), 1u);
    EXPECT_NEAR(LevelVolumeRecords[0].F32(LevelVolumeRecord::kYaw), 3.1415927f, 1e-5);
    ASSERT_EQ(EmitterCount, 1u);
    // The soft distance checked below is 0 in the three rounds, the short one included, because
    // taking eight bytes off still leaves +632 inside the record. The default of 100 needs a much
    // shorter record, as in ShortEmitterRecordKeepsTheDefaultAt632.
    const EmitterInstance& emitter = *GetEmitterInstance(0);
    EXPECT_EQ(emitter.particles.size(), 4u);
    // Short records keep the default 100.0 at +632; full and long ones have 0 there.
    EXPECT_EQ(emitter.softDistance, 0.0f);
    ASSERT_EQ(LightBolts.size(), 1u);
    EXPECT_EQ(LightBolts[0].U8(LightBoltRecord::kKind), 2);
    ASSERT_EQ(InteractionModes.count(42), 1u);
    EXPECT_EQ(InteractionModes[42].U8(0), 9);
    EXPECT_EQ(InteractionModes[42].U8(24), 0);
    EXPECT_EQ(InteractionModes[42].U32(36), 0u);
    EXPECT_EQ(SceneTailValue, 77.0f);
    // Cutting a long record is reported in the log but does not fail the load.
    if (delta > 0) {
      EXPECT_NE(LogText().find("cut to"), std::string::npos);
    }
  }
}

TEST_F(SceneFile, ShortLevelObjectRecordKeepsItsReadDefaults) {
  sw::SceneFile scene;
  scene.nakModels.push_back(sw::MakeNakModel("", 1, 2, 3));
  // The section declares 1000 bytes per record, so fields stored beyond that offset are absent
  // from the file and must come from the reader's defaults. The position lies before the cut and
  // is still read.
  scene.nakModelSize = 1000;
  ASSERT_TRUE(Read(scene.Write()));
  ASSERT_EQ(NakModels.count, 1u);
  const NakModel& row = NakModels.rows[0];
  EXPECT_EQ(row.position[2], 3.0f);
  EXPECT_EQ(row.rideOn, -1);
  EXPECT_EQ(row.destroyedModel, -1);
  EXPECT_EQ(row.durability, 100.0f);
  EXPECT_EQ(row.hitPoints, 0.0f);  // from startHitPoints, which the short record lacks
}

TEST_F(SceneFile, ShortEmitterRecordKeepsTheDefaultAt632) {
  sw::SceneFile scene;
  // A record of 100 bytes ends long before +632, so the field there cannot come from the file and
  // must hold the default of 100.
  scene.emitters.push_back(sw::Record(100).U8(0, 1));
  scene.emitterSize = 100;
  ASSERT_TRUE(Read(scene.Write()));
  ASSERT_EQ(EmitterCount, 1u);
  EXPECT_EQ(GetEmitterInstance(0)->softDistance, 100.0f);
}

TEST_F(SceneFile, OldWaypointRecordsOf52BytesGetTheTrailingDefaultAndKeepTheirLinks) {
  sw::SceneFile scene;
  scene.waypointSize = 52;
  scene.waypoints.push_back(sw::MakeWaypoint(0, 0, 0, 0, {1, 2}));
  scene.waypoints.push_back(sw::MakeWaypoint(0, 1, 0, 0, {0}));
  sw::Waypoint third = sw::MakeWaypoint(0, 2, 0, 0, {});
  // The first three values lie within 52 bytes; the float at +48 fills bytes 48 to 51 and is the
  // last that fits. The 7 at +52 is the first byte outside, so it must not reach visitStamp, which
  // stays 0.
  third.record.U8(40, 9).I32(44, 5).F32(48, 2.5f).U8(52, 7);
  scene.waypoints.push_back(third);
  ASSERT_TRUE(Read(scene.Write()));
  ASSERT_EQ(Waypoints.nodes.size(), 3u);
  // The links follow each record, so they are found correctly only if the reader steps by the
  // declared 52 bytes and not by today's size.
  EXPECT_EQ(Waypoints.links[0], (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Waypoints.links[1], (std::vector<int32_t>{0}));
  EXPECT_TRUE(Waypoints.links[2].empty());
  EXPECT_EQ(Waypoints.nodes[2].blocked, 9);
  EXPECT_EQ(Waypoints.nodes[2].doorEntity, 5);
  EXPECT_EQ(Waypoints.nodes[2].busyUntil, 2.5f);
  EXPECT_EQ(Waypoints.nodes[2].visitStamp, 0);  // not in a 52-byte record
  // The trigger actions read the positions from the same web.
  float position[3];
  ASSERT_TRUE(GetWaypointPosition(2, position));
  EXPECT_EQ(position[0], 2.0f);
  // Three nodes have indices 0 to 2. Index 3 equals the count and must be refused, not read past
  // the end.
  EXPECT_FALSE(GetWaypointPosition(3, position));
}

TEST_F(SceneFile, WaypointLinkOutOfRangeFailsTheLoad) {
  struct Case {
    const char* name;
    uint32_t link;
    bool ok;
  } cases[] = {{"last node", 1, true}, {"node count", 2, false}, {"far", 0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sw::SceneFile scene;
    scene.waypoints.push_back(sw::MakeWaypoint(0, 0, 0, 0, {c.link}));
    scene.waypoints.push_back(sw::MakeWaypoint(0, 0, 0, 0, {}));
    EXPECT_EQ(Read(scene.Write()), c.ok);
    if (!c.ok) {
      EXPECT_NE(LogText().find("points to node"), std::string::npos);
      // A refused load must not leave link 2 behind, since following it would index past the two
      // nodes.
      for (const auto& links : Waypoints.links)
        for (int32_t l : links) EXPECT_LT(l, 2);
    }
  }
}

TEST_F(SceneFile, LevelObjectAnglesAndTheDrawOrderGroupedByModel) {
  ModelRecord a, b;
  RegisterSceneModel("models/a.msh", a);
  RegisterSceneModel("models/b.msh", b);
  sw::SceneFile scene;
  // Rows 0 and 2 share a model and row 1 lies between them, so file order and grouped order
  // differ. The three angles get different values, so a mix-up of pitch, yaw and roll would be
  // noticed.
  scene.nakModels.push_back(sw::MakeNakModel("models/a.msh", 0, 0, 0).F32(392, 90).F32(396, 180).F32(400, -90));
  scene.nakModels.push_back(sw::MakeNakModel("models/b.msh", 0, 0, 0));
  scene.nakModels.push_back(sw::MakeNakModel("models/a.msh", 0, 0, 0));
  ASSERT_TRUE(Read(scene.Write()));
  // Rows of one model are brought together in the draw order: row 0, then row 2 with the same
  // model, then row 1. The rows themselves keep their file positions, and just this index list is
  // rearranged.
  EXPECT_EQ(NakModels.order, (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(NakModels.rows[0].model, NakModels.rows[2].model);
  EXPECT_NE(NakModels.rows[0].model, NakModels.rows[1].model);
  EXPECT_NEAR(NakModels.rows[0].placePitch, 90 * kDeg, 1e-6);
  EXPECT_NEAR(NakModels.rows[0].placeYaw, 180 * kDeg, 1e-6);
  EXPECT_NEAR(NakModels.rows[0].placeRoll, -90 * kDeg, 1e-6);
  // There is one joint setup per level object, even though this scene adds none itself, so the two
  // tables can share an index.
  EXPECT_EQ(NakModels.jointSetups.size(), 3u);
}

TEST_F(SceneFile, JointSetupAnglesAreConvertedExceptTheSecondTripleOfKind2) {
  sw::SceneFile scene;
  scene.nakModels.push_back(sw::MakeNakModel("", 0, 0, 0));
  sw::Record joint(sw::kJointSetupSize);
  // The kind of joint n is the byte at 640 + n, so joint 0 is of kind 1 and joint 1 of kind 2. The
  // first angle triple of joint n starts at 2304 + 12n and the second at 3840 + 12n.
  joint.U8(640 + 0, 1).U8(640 + 1, 2);
  joint.Vec3(2304, 90, 0, 0).Vec3(2304 + 12, 90, 0, 0);
  joint.Vec3(3840, 180, 0, 0).Vec3(3840 + 12, 180, 0, 0);
  scene.jointSetups.push_back(joint);
  ASSERT_TRUE(Read(scene.Write()));
  float v[4];
  // The values are copied out as bytes because the setup is held as a raw byte block. In order
  // they are the first triple of joints 0 and 1, then the second triple of joints 0 and 1. The
  // first three are converted to radians, and the last keeps its 180.
  std::memcpy(&v[0], NakModels.jointSetups[0].bytes + 2304, 4);
  std::memcpy(&v[1], NakModels.jointSetups[0].bytes + 2304 + 12, 4);
  std::memcpy(&v[2], NakModels.jointSetups[0].bytes + 3840, 4);
  std::memcpy(&v[3], NakModels.jointSetups[0].bytes + 3840 + 12, 4);
  EXPECT_NEAR(v[0], 90 * kDeg, 1e-6);
  EXPECT_NEAR(v[1], 90 * kDeg, 1e-6);
  EXPECT_NEAR(v[2], 180 * kDeg, 1e-6);
  EXPECT_EQ(v[3], 180.0f);  // joint 1 is of kind 2
}

TEST_F(SceneFile, ProjectorPayloadFollowsItsRecord) {
  sw::SceneFile scene;
  sw::Projector p;
  // The box runs from (-10, -20, -30) at +220 to (10, 20, 30) at +232. It is symmetric about the
  // origin, so its midpoint is zero on each axis.
  p.record.Vec3(220, -10, -20, -30).Vec3(232, 10, 20, 30).Vec3(60, 1, 2, 3);
  p.positions = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  scene.projectors.push_back(p);
  sw::Projector q;
  q.positions = {0, 0, 0};
  // Three indices take six bytes, so each is 16 bits wide. One vertex takes 12 bytes, which makes
  // the second payload 18 bytes after its 680-byte record.
  q.indices = {0, 0, 0};
  scene.projectors.push_back(q);
  scene.triggers.push_back(sw::Record(sw::kTriggerSize).Vec3(4, 1, 1, 1));
  const std::string bytes = scene.Write();
  // Three vertices and no indices: 36 bytes after the first record.
  EXPECT_EQ(scene.sectionOffset[sw::kTriggers] - scene.sectionOffset[sw::kProjectors],
            8u + 680u + 36u + 680u + 12u + 6u);
  ASSERT_TRUE(Read(bytes));
  ASSERT_EQ(TextureProjectors.size(), 2u);
  const TextureProjector& t = TextureProjectors[0];
  EXPECT_EQ(t.positions, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(t.indices.empty());
  EXPECT_EQ(t.record.F32(TextureProjector::kAngles), 0.0f);
  EXPECT_EQ(t.record.F32(TextureProjector::kCentre + 4), 0.0f);
  // The box sides are 20, 40 and 60, so the squared diagonal is 400 + 1600 + 3600 = 5600. The
  // kHalfDiagonalSq field holds half of that, 2800, and not the square of the half diagonal, 1400.
  // The radius is half the diagonal, about 37.42.
  const float d2 = 20 * 20 + 40 * 40 + 60 * 60;
  EXPECT_FLOAT_EQ(t.record.F32(TextureProjector::kHalfDiagonalSq), d2 / 2);
  EXPECT_FLOAT_EQ(t.record.F32(TextureProjector::kRadius), std::sqrt(d2) / 2);
  EXPECT_EQ(TextureProjectors[1].indices.size(), 3u);
  // The trigger section starts right after the second payload, so reading this trigger correctly
  // shows that both variable-length payloads were stepped over exactly.
  ASSERT_EQ(TriggerTable.size(), 1u);
  EXPECT_EQ(TriggerTable[0].centre[0], 1.0f);
}

TEST_F(SceneFile, PersonHeadingFromDegrees) {
  struct Case {
    float degrees, radians;
  } cases[] = {{0, -4.712389f}, {270, -6.2831855f}, {360, -4.712389f}, {-100, -0.1745329f}, {90, -3.1415927f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const float h = ScenePersonHeading(c.degrees);
    EXPECT_NEAR(h, c.radians, 2e-6);
    EXPECT_GE(h, -6.2831855f);
    EXPECT_LT(h, 0.0f);
  }
}

// Builds one person record of the scene file: the description file name at +0, the position at
// +132, the heading in degrees at +148 and the group number at +332. The marker bytes at +348 and
// +2396 are the first bytes of two blocks that must arrive in paramsWork and extraWork.
sw::Record PersonBlock(const std::string& description, float x, float heading) {
  sw::Record r(sw::kPersonBlockSize);
  r.Text(0, description, 128).U8(128, 1).U8(164, 1).Vec3(132, x, 0, 0).F32(148, heading).I32(332, 4);
  r.U8(348, 0x5A).U8(2396, 0x6B);
  return r;
}

TEST_F(SceneFile, PersonsAreCreatedFromTheirDescriptionFiles) {
  ModelRecord hero;
  RegisterSceneModel("models/hero.msh", hero);
  sw::PersonDescription description;
  // The description supplies what the scene record does not: the model name, and at +560 an
  // integer 250 that becomes both the current and the maximum hit points.
  description.head.Text(0, "models/hero.msh", 128).I32(560, 250);
  // These two attachment values are stored in the file at ten times the size used in the game, so
  // 10 and 50 must load as 1 and 5.
  description.attachments[0].F32(392, 10.0f).F32(516 + 20, 50.0f);
  WriteGameFile("persons/guard.prs", description.Write());

  sw::SceneFile scene;
  scene.persons.push_back(PersonBlock("persons/guard.prs", 5, 0));
  scene.persons.push_back(PersonBlock("persons/missing.prs", 6, 0));
  scene.persons.push_back(PersonBlock("persons/guard.prs", 7, 90).U8(328, 1));  // dead
  scene.persons.push_back(PersonBlock("persons/guard.prs", 8, 270));
  // The count is taken before the read so that the check afterwards shows that neither the missing
  // description nor the dead person raises a message box.
  const int boxes = GetMessageBoxCount();
  ASSERT_TRUE(Read(scene.Write())) << LogText();
  EXPECT_EQ(GetMessageBoxCount(), boxes);
  // The count covers the four records, including the two that create nobody, so person numbers
  // still match record numbers.
  EXPECT_EQ(PersonCount, 4);
  const PersonRecord* p = PersonTable[0];
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->inUse, 1);
  EXPECT_EQ(p->hitPoints, 250.0f);
  EXPECT_EQ(p->maxHitPoints, 250.0f);
  EXPECT_NEAR(p->heading, -4.712389f, 1e-6);
  EXPECT_EQ(p->position[0], 5.0f);
  EXPECT_EQ(p->paramsWork[0], 0x5A);
  EXPECT_EQ(p->extraWork[0], 0x6B);
  EXPECT_EQ(p->moveStart[0], 5.0f);
  EXPECT_EQ(p->moveConstants[0], 6.0f);
  EXPECT_EQ(p->moveConstants[1], 20.0f);
  // The one group number from the scene record is copied into both entries.
  EXPECT_EQ(p->groupWork[0], 4);
  EXPECT_EQ(p->groupWork[1], 4);
  // Unused index entries are marked -1, because 0 would be a valid index. The last entry of the
  // array is checked to show that the fill reaches its end.
  EXPECT_EQ(p->indexArrays[2][127], -1);
  EXPECT_EQ(p->targetIndices[0], -1);
  float v;
  std::memcpy(&v, p->attachment0 + 392, 4);
  EXPECT_FLOAT_EQ(v, 1.0f);
  std::memcpy(&v, p->attachment0 + 516 + 20, 4);
  EXPECT_FLOAT_EQ(v, 5.0f);
  // A missing description leaves the person inactive, its slot counted.
  EXPECT_EQ(PersonTable[1]->inUse, 0);
  EXPECT_EQ(PersonTable[1]->sceneByte128, 0);
  EXPECT_EQ(PersonTable[1]->sceneByte164, 0);
  // A dead person is not created.
  EXPECT_EQ(PersonTable[2]->inUse, 0);
  // The dead person loses just the byte at +164 and keeps the one at +128, whereas the person with
  // the missing description loses both.
  EXPECT_EQ(PersonTable[2]->sceneByte164, 0);
  EXPECT_EQ(PersonTable[2]->sceneByte128, 1);
  EXPECT_NEAR(PersonTable[3]->heading, -6.2831855f, 2e-6);
  ASSERT_EQ(GetPersonCount(), 4);
  // A person's saved position starts where the scene puts it.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::memcmp(PersonTable[i]->savedPosition, PersonTable[i]->position, sizeof(float) * 3), 0) << i;
}

// File names in the scene file stay inside the game folder: a description
// named by an absolute path or through ".." is not opened even where the file
// exists, the person is left inactive as for a file that cannot be opened,
// and the log names the scene file and the refused name.
TEST_F(SceneFile, HostileFileNamesInTheSceneAreRefused) {
  ModelRecord hero;
  RegisterSceneModel("models/hero.msh", hero);
  sw::PersonDescription description;
  description.head.Text(0, "models/hero.msh", 128).I32(560, 250);
  WriteGameFile("persons/guard.prs", description.Write());
  const std::string absolute = m_dir / "persons/guard.prs";
  struct Case {
    std::string name;
    bool created;
  } cases[] = {
      {"persons/guard.prs", true},
      {absolute, false},
      {"persons/../persons/guard.prs", false},
      {"./persons/guard.prs", false},
      {"persons\\..\\persons\\guard.prs", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sw::SceneFile scene;
    scene.persons.push_back(PersonBlock(c.name, 5, 0));
    // A refused sound name is logged but does not fail the load, and it is present in each round,
    // whatever happens to the person.
    scene.pointSounds.push_back(sw::Record(sw::kPointSoundSize).Text(0, "../sounds/a.wav", 128));
    // Remembering the log length limits the searches below to rows written by this read, so a row
    // from an earlier case cannot satisfy them.
    const size_t before = LogText().size();
    ASSERT_TRUE(Read(scene.Write()));
    EXPECT_EQ(PersonCount, 1);
    EXPECT_EQ(PersonTable[0]->inUse, c.created ? 1 : 0);
    const std::string rows = LogText().substr(before);
    EXPECT_NE(rows.find("point sound &quot;../sounds/a.wav&quot; names no file inside the game folder"),
              std::string::npos)
        << rows;
    EXPECT_EQ(rows.find("person description") != std::string::npos, !c.created) << rows;
  }
}

TEST_F(SceneFile, PersonWithoutDescriptionReportsAndLeavesTheSlotToTheNext) {
  ModelRecord hero;
  RegisterSceneModel("models/hero.msh", hero);
  sw::PersonDescription description;
  description.head.Text(0, "models/hero.msh", 128);
  WriteGameFile("persons/guard.prs", description.Write());
  sw::SceneFile scene;
  scene.persons.push_back(PersonBlock("", 1, 0));
  scene.persons.push_back(PersonBlock("persons/guard.prs", 2, 0));
  const int boxes = GetMessageBoxCount();
  ASSERT_TRUE(Read(scene.Write()));
  // Record 0 creates nobody; record 1 takes slot 0, so the count (1) equals
  // its record number: both are reported.
  EXPECT_EQ(GetMessageBoxCount(), boxes + 2);
  // This is the second box, for record 1. Its text gives the record number 1, a count of 1 after
  // the person was created, and 2 person records in the file.
  EXPECT_STREQ(GetLastMessageBoxText(), "i:1 OldNum:0 NumModels:1 NumPersons:2");
  EXPECT_STREQ(GetLastMessageBoxCaption(), "Qyd");
  EXPECT_EQ(PersonCount, 1);
  // The second record's x of 2 in slot 0 shows that the slots moved up by one. A named description
  // that cannot be opened behaves differently: it leaves an inactive person that still uses up its
  // slot.
  EXPECT_EQ(PersonTable[0]->position[0], 2.0f);
  EXPECT_EQ(PersonTable[0]->inUse, 1);
}

TEST_F(SceneFile, EmitterKindFlagsParticlesAndWorldBox) {
  struct Case {
    uint8_t kind, check, flag;
  } cases[] = {{5, 1, 1}, {4, 1, 0}, {2, 1, 1}, {12, 1, 1}, {13, 1, 0}, {5, 0, 0}};
  sw::SceneFile scene;
  for (const Case& c : cases)
    scene.emitters.push_back(sw::Record(sw::kEmitterSize)
                                 .U8(20, c.kind)
                                 .U8(624, c.check)
                                 .Vec3(24, 100, 200, 300)
                                 .Vec3(544, -1, -2, -3)
                                 .Vec3(556, 1, 2, 3)
                                 .Vec3(348, 4, 5, 6)
                                 .U32(308, 2)
                                 .U8(696, 1));
  cv::hal_emt = 1;
  ASSERT_TRUE(Read(scene.Write()));
  ASSERT_EQ(EmitterCount, 6u);
  EXPECT_EQ(LevelEmitterCount, 6u);
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const EmitterInstance& e = *GetEmitterInstance(static_cast<int>(i));
    EXPECT_EQ(e.kindUsesAlpha, cases[i].flag);
    EXPECT_EQ(e.isFinished, 0);
    EXPECT_EQ(e.sweepPhase.z, 6.0f) << "the sweep starts at its start phase";
    ASSERT_EQ(e.particles.size(), 2u);
    // The particles are spread evenly over a full turn: with two of them, the second starts half a
    // turn on, at pi.
    EXPECT_FLOAT_EQ(e.particles[1].angle, 3.1415927f);
    // The world box is the local box moved by the emitter's position: 100 - 1 = 99 for the lowest
    // x and 300 + 3 = 303 for the highest z. The local box itself must stay relative, as the last
    // check of this loop shows.
    EXPECT_EQ(e.boxMin.x, 99.0f);
    EXPECT_EQ(e.boxMax.z, 303.0f);
    EXPECT_EQ(e.boxCentre.y, 200.0f);
    EXPECT_EQ(e.boxHalfExtents.z, 3.0f);
    EXPECT_EQ(e.localBoxMin.x, -1.0f);
  }
  EXPECT_EQ(EmitterCount, 6u);
}

TEST_F(SceneFile, EmitterWithAnImpossibleParticleCountReportsAndKeepsNone) {
  sw::SceneFile scene;
  // No memory could hold this many particles. The load must still succeed and keep the emitter,
  // with its maximum set to 0 so that loops bounded by it do not run past the empty particle list.
  scene.emitters.push_back(sw::Record(sw::kEmitterSize).U32(308, 0xFFFFFFF0u));
  const int boxes = GetMessageBoxCount();
  ASSERT_TRUE(Read(scene.Write()));
  EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
  // The text is matched letter for letter, spelling included.
  EXPECT_STREQ(GetLastMessageBoxText(), "Error Smoke_Emitter[i].Patrticles");
  EXPECT_TRUE(GetEmitterInstance(0)->particles.empty());
  EXPECT_EQ(GetEmitterInstance(0)->maxParticles, 0u);
}

TEST_F(SceneFile, FogOrderSwitchesAndColour) {
  struct Case {
    const char* name;
    uint8_t fog;
    float start, end;
    uint8_t deferred;
    float wantStart, wantEnd;
    uint32_t wantColour, wantFixed;
    uint8_t wantFixedOn, wantFogDef;
  } cases[] = {
      {"swapped", 1, 500, 100, 0, 100, 500, 0x00B4B4B4u, 0x00B4B4B4u, 1, 0},
      {"end -1 keeps the order", 1, 500, -1, 0, 500, -1, 0x00B4B4B4u, 0x00B4B4B4u, 1, 0},
      {"fog off clears the colour", 0, 10, 20, 0, 10, 20, 0, 0, 0, 0},
      {"deferred", 1, 10, 20, 1, 10, 20, 0x80FFFFFFu, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader chooses between the two fog paths from this switch, so it must be set before the
    // read. Clearing fog_def as well ensures that a 1 seen afterwards was set by this read and not
    // by an earlier case.
    cv::deffered = c.deferred;
    cv::fog_def = 0;
    sw::SceneFile scene;
    scene.fogSwitch = c.fog;
    scene.fogStart = c.start;
    scene.fogEnd = c.end;
    scene.fogColour = 0x80FFFFFFu;
    ASSERT_TRUE(Read(scene.Write()));
    EXPECT_EQ(cv::fog_start, c.wantStart);
    EXPECT_EQ(cv::fog_end, c.wantEnd);
    EXPECT_EQ(LevelSettings.fogColor, c.wantColour);
    EXPECT_EQ(FixedFogColour, c.wantFixed);
    EXPECT_EQ(FixedFogEnabled, c.wantFixedOn);
    EXPECT_EQ(cv::fog_def, c.wantFogDef);
  }
  // The switch is global and outlives this test, so it is put back for tests that run later in the
  // same process.
  cv::deffered = 0;
}

TEST_F(SceneFile, FixedFunctionFogColourPerChannel) {
  // sqrt(255 / 255 / 2) x 255 = 180.3; sqrt(0.5 / 255 ...) for 1 -> 11.29
  EXPECT_EQ(FixedFunctionFogColour(0xFFFFFFFFu), 0x00B4B4B4u);
  // A single channel holds 1, which becomes 11.29 and is stored as 11, or 0x0B, in the same place.
  // The neighbouring channels stay 0, so the channels are handled separately.
  EXPECT_EQ(FixedFunctionFogColour(0x00010000u), 0x000B0000u);
  EXPECT_EQ(FixedFunctionFogColour(0), 0u);
}

TEST_F(SceneFile, TailMissingGivesItsDefaultAndKeepsTheInteractionMap) {
  InteractionModes.clear();
  // An entry from before the load. A file that ends before the tail must leave it in place, so the
  // map is not simply cleared at the start of each load.
  InteractionModes[5] = InteractionModeRecord();
  sw::SceneFile scene;
  scene.writeTail = false;
  ASSERT_TRUE(Read(scene.Write()));
  EXPECT_EQ(SceneTailValue, 3000.0f);
  EXPECT_EQ(InteractionModes.count(5), 1u);
}

// The level start finds its start portal by the portal's own name (the label
// at +579): the first exact match, not a longer or shorter name.
TEST_F(SceneFile, ZonePortalsAreFoundByTheirOwnName) {
  sw::SceneFile scene;
  // Two portals share a name, at indices 1 and 3, so the lookup must return 1. The longer gate2
  // between them would be found by a prefix comparison gone wrong.
  for (const char* label : {"", "gate", "gate2", "gate"}) {
    sw::Record portal(sw::kZonePortalSize);
    portal.Text(1, "levels/other.lev", 255);
    portal.Text(579, label, 256);
    scene.zonePortals.push_back(portal);
  }
  ASSERT_TRUE(Read(scene.Write())) << LogText();
  struct Case {
    const char* name;
    int index;
  } cases[] = {{"gate", 1}, {"gate2", 2}, {"gat", -1}, {"gate22", -1}, {"", -1}, {"levels/other.lev", -1}};
  // The level file name stored at +1 must not match, because the search compares only the label at
  // +579.
  for (const Case& c : cases) EXPECT_EQ(FindZonePortalByName(c.name), c.index) << c.name;
  // The lookup must read the current table, so a name found a moment ago is gone once the records
  // are cleared.
  ZonePortalRecords.clear();
  EXPECT_EQ(FindZonePortalByName("gate"), -1);
}

// A file cut at a section boundary loads with the following sections empty;
// one cut inside a section's records is rejected with a log line.
TEST_F(SceneFile, TruncationAtEverySectionBoundaryAndInsideRecords) {
  ModelRecord a;
  RegisterSceneModel("models/a.msh", a);
  sw::SceneFile scene;
  scene.waypoints.push_back(sw::MakeWaypoint(0, 1, 1, 1, {0}));
  scene.zonePortals.push_back(sw::Record(sw::kZonePortalSize));
  scene.nakModels.push_back(sw::MakeNakModel("models/a.msh", 1, 1, 1));
  sw::Projector projector;
  projector.positions = {1, 2, 3};
  scene.projectors.push_back(projector);
  scene.triggers.push_back(sw::Record(sw::kTriggerSize));
  scene.monsterGenerators.push_back(sw::Record(64));
  scene.worldItems.push_back(sw::Record(sw::kWorldItemSize));
  scene.eaxZones.push_back(sw::Record(sw::kEaxZoneSize));
  scene.pointSounds.push_back(sw::Record(sw::kPointSoundSize));
  scene.levelVolumes.push_back(sw::Record(sw::kLevelVolumeSize));
  scene.emitters.push_back(sw::Record(sw::kEmitterSize));
  scene.lightBolts.push_back(sw::Record(sw::kLightBoltSize));
  sw::Interaction entry;
  entry.key = 1;
  scene.interactions.push_back(entry);
  const std::string bytes = scene.Write();

  // Maps a section number to the number of rows in the table it fills. The sections without a case
  // here are skipped by both loops below, so the default is not used there.
  auto loaded = [](int section) -> size_t {
    switch (section) {
      case sw::kWaypoints: return Waypoints.nodes.size();
      case sw::kZonePortals: return ZonePortalRecords.size();
      case sw::kLevelObjects: return NakModels.count;
      case sw::kProjectors: return TextureProjectors.size();
      case sw::kTriggers: return TriggerTable.size();
      case sw::kWorldItems: return WorldItemRecords.size();
      case sw::kEaxZones: return EaxZones.size();
      case sw::kPointSounds: return LevelSoundPointRecords.size();
      case sw::kLevelVolumes: return LevelVolumeRecords.size();
      case sw::kEmitters: return static_cast<size_t>(EmitterCount);
      case sw::kLightBolts: return LightBolts.size();
      case sw::kTail: return InteractionModes.size();
      default: return 1;
    }
  };
  // Section numbers follow file order, so a file cut at the start of section n holds sections
  // below n and none from n on. The last round, at kEnd, reads the whole file.
  for (int cut = sw::kWaypoints; cut <= sw::kEnd; ++cut) {
    SCOPED_TRACE(cut);
    // A load that finds no tail keeps the interaction map, so it has to be emptied by hand or an
    // entry from an earlier round would be counted.
    InteractionModes.clear();
    const std::string part = bytes.substr(0, scene.sectionOffset[cut]);
    EXPECT_TRUE(Read(part)) << LogText();
    for (int s = sw::kWaypoints; s <= sw::kTail; ++s) {
      if (s == sw::kMonsterGenerators || s == sw::kPersons || s == sw::kAmbience || s == sw::kFog) continue;
      EXPECT_EQ(loaded(s), s < cut ? 1u : 0u) << "section " << s;
    }
  }
  // Cut 4 bytes into the records of each counted section, after a whole
  // file filled every table: the sections before the cut load, the cut one
  // and every later one are empty (none keeps the earlier file's rows).
  for (int cut : {sw::kWaypoints, sw::kZonePortals, sw::kLevelObjects, sw::kProjectors, sw::kMonsterGenerators,
                  sw::kWorldItems, sw::kEaxZones, sw::kLevelVolumes, sw::kEmitters, sw::kLightBolts}) {
    SCOPED_TRACE(cut);
    ASSERT_TRUE(Read(bytes)) << LogText();
    // The first 8 bytes of a section hold its count and record size, so 12 bytes reach four bytes
    // into the first record. The count then promises more data than the file holds.
    const std::string part = bytes.substr(0, scene.sectionOffset[cut] + 12);
    EXPECT_FALSE(Read(part));
    // The interaction map is not cleared by hand here: a rejected load must empty it, unlike a
    // file that simply ends before its tail.
    for (int s = sw::kWaypoints; s <= sw::kTail; ++s) {
      if (s == sw::kMonsterGenerators || s == sw::kPersons || s == sw::kAmbience || s == sw::kFog) continue;
      EXPECT_EQ(loaded(s), s < cut ? 1u : 0u) << "section " << s;
    }
  }
  EXPECT_NE(LogText().find("pass the end of the file"), std::string::npos);
}

// Counts and sizes that cannot be right: each is refused with a log line.
TEST_F(SceneFile, ImpossibleCountsAndSizesAreRejected) {
  struct Case {
    const char* name;
    std::function<void(sw::SceneFile&)> change;
    const char* log;
  };
  // The limits are tested one past their value, 257 and 4097, with tiny records that keep the file
  // small. Those records do fit in the file, so the refusal must come from the table limit and not
  // from a check against the file length.
  const Case cases[] = {
      {"persons beyond the table",
       [](sw::SceneFile& s) { s.persons.assign(257, sw::Record(8)), s.personSize = 8; }, "at most 256"},
      {"world items beyond 4096",
       [](sw::SceneFile& s) { s.worldItems.assign(4097, sw::Record(4)), s.worldItemSize = 4; }, "at most 4096"},
      {"emitters beyond 4096", [](sw::SceneFile& s) { s.emitters.assign(4097, sw::Record(4)), s.emitterSize = 4; },
       "at most 4096"},
      {"record size 0", [](sw::SceneFile& s) { s.triggers.assign(3, sw::Record()), s.triggerSize = 0; }, "size 0"},
      {"level objects of size 1 beyond memory",
       [](sw::SceneFile& s) {
         // These 40000 one-byte records take just 40 KB in the file, but each would become a full
         // row in memory. Comparing the count with the file length is therefore not enough, and
         // the reader needs its own limit.
         s.nakModels.assign(40000, sw::Record(1));
         s.nakModelSize = 1;
         s.jointSetupSize = 0;
       },
       "too many"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sw::SceneFile scene;
    c.change(scene);
    EXPECT_FALSE(Read(scene.Write()));
    EXPECT_NE(LogText().find(c.log), std::string::npos) << LogText();
  }
}

TEST_F(SceneFile, CountsPatchedPastTheFileAreRejected) {
  sw::SceneFile scene;
  sw::Projector projector;
  projector.positions = {1, 2, 3};
  scene.projectors.push_back(projector);
  scene.waypoints.push_back(sw::MakeWaypoint(0, 0, 0, 0, {0}));
  const std::string bytes = scene.Write();
  // Returns a copy of the valid file with one 32-bit value overwritten, so each case differs from
  // a loadable file in a single count.
  auto patch = [&](size_t off, uint32_t v) {
    std::string b = bytes;
    std::memcpy(&b[off], &v, 4);
    return b;
  };
  const size_t waypoints = scene.sectionOffset[sw::kWaypoints];
  const size_t projectors = scene.sectionOffset[sw::kProjectors];
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"waypoint count", waypoints, 0xFFFFFFFFu},
      {"waypoint link count", waypoints + 8 + 20, 0x40000000u},
      {"projector count", projectors, 1000},
      {"projector vertex count", projectors + 8 + 204, 0x20000000u},
      {"projector index count", projectors + 8 + 208, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Read(patch(c.offset, c.value)));
  }
}

}  // namespace
