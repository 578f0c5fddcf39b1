// The persons' floor probe in mode 1, as the person logic calls it: the body
// a step ahead, 50 units up, a 40 x 40 x 40 box and a downward displacement.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "CollisionTestMaps.h"
#include "physics/level/LevelVolumes.h"
#include "persons/PersonSounds.h"
#include "world/FloorProbe.h"

using namespace collisiontest;

namespace {

struct Probe {
  PersonCollisionBody body;
  BodyContactList contacts;
  // The body's box bottom at `feet`.
  explicit Probe(V3 feet, float drop = -400.0f) {
    body.position = D3DXVECTOR3(feet[0], feet[1], feet[2]);
    body.displacement = D3DXVECTOR3(0, drop, 0);
    body.boxMin = D3DXVECTOR3(-20, 0, -20);
    body.boxMax = D3DXVECTOR3(20, 40, 20);
    body.contacts = &contacts;
  }
  bool Run(int person = -1) { return MovePersonWithCollision(body, 1, 0, person); }
};

// Eight corners of an axis-aligned box in the level's corner order.
std::vector<float> BoxCorners(V3 c, V3 h) {
  float corners[8][3];
  BoxCornerPoints(corners, c.data(), h.data());
  return std::vector<float>(&corners[0][0], &corners[0][0] + 24);
}

class FloorProbeTest : public CollisionTest {
 protected:
  void LoadFloorAt(float y, float x0 = 0, float x1 = 1000) {
    mapwriter::Node n;
    AddFloor(n, x0, 0, x1, 1000, y);
    ASSERT_TRUE(LoadSlot(0, MakeMap({n})));
  }
  // One level object: a box of the given centre and half size, model 0.
  NakModel& AddObjectBox(V3 centre, V3 half) {
    NakModels.rows.resize(1);
    NakModels.buffers.resize(1);
    NakModels.count = 1;
    NakModel& row = NakModels.rows[0];
    row.active = row.visible = row.modelReady = 1;
    row.model = 0;
    for (int i = 0; i < 3; ++i) {
      row.boundsCentre[i] = centre[i];
      row.boxMax[i] = half[i];
    }
    NakModels.buffers[0].worldCorners = BoxCorners(centre, half);
    row.model = BoxModel();
    return row;
  }
  // Model 0 of the model table: one enabled collision box.
  static int32_t BoxModel() {
    if (GetModel(0)) return 0;
    ModelRecord record;
    record.boxes.resize(1);
    RegisterSceneModel("models/crate.msh", record);
    return LoadModel("models/crate.msh", 0, 0, 0);
  }
  // Person slot n of the person table, in play, active and drawn.
  PersonRecord& NewPerson() {
    const int slot = PersonCount;
    PersonRecord* p = AllocatePersonSlot(slot);
    PersonCount = slot + 1;
    p->inUse = p->active = p->sceneByte164 = 1;
    return *p;
  }
  // A person in play whose collision box top lies at `top`.
  PersonRecord& AddPerson(V3 position, float top, int32_t group = 1) {
    PersonRecord& p = NewPerson();
    for (int i = 0; i < 3; ++i) p.position[i] = position[i];
    // A box 20 wide and 40 high (min then max, relative to the position).
    const float bottom = top - position[1] - 40.0f;
    const float box[6] = {-10, bottom, -10, 10, bottom + 40.0f, 10};
    std::copy(box, box + 6, p.Box);
    p.group = group;
    // The contact voice list holds one entry, numbered after the person
    // (no voice of the table: the choice is made, nothing sounds).
    p.ContactVoiceList = kVoiceStopIdle;
    p.VoiceLists[kVoiceStopIdle].Voices[0] = kFirstVoiceMark + PersonCount - 1;
    p.VoiceLists[kVoiceStopIdle].Count = 1;
    return p;
  }
  // Contact voices each person started, counted since the last reset.
  static constexpr int32_t kFirstVoiceMark = 90000;
  int played[kPersonTableSize] = {};
  void CountVoices() {
    for (int i = 0; i < PersonCount; ++i) {
      PersonRecord* p = PersonTable[i];
      if (!p || p->PersonVoice == -1) continue;
      EXPECT_EQ(p->PersonVoice, kFirstVoiceMark + i) << "the person's own list";
      ++played[i];
      p->PersonVoice = -1;
    }
  }
  int Sounds(int32_t person) {
    CountVoices();
    return played[person];
  }
  bool AnySound() {
    CountVoices();
    return std::any_of(std::begin(played), std::end(played), [](int n) { return n > 0; });
  }
};

TEST_F(FloorProbeTest, LandsOnAFloorWithinReach) {
  struct Case {
    float floorY;
    bool grounded;
  } cases[] = {{0, true}, {-200, true}, {-340, true}, {-500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floorY);
    Reset();
    LoadFloorAt(c.floorY);
    Probe probe({500, 50, 500});
    EXPECT_EQ(probe.Run(), c.grounded);
    if (c.grounded) {
      // The probe does not move the body; the contact lies on the floor.
      EXPECT_EQ(probe.body.position, D3DXVECTOR3(500, 50, 500));
      ASSERT_EQ(probe.contacts.count, 1u);
      EXPECT_NEAR(probe.contacts.points[0].y, c.floorY, 1e-3f);
      EXPECT_EQ(probe.contacts.levelObject[0], 0);
      EXPECT_EQ(PersonCollisionQuery.hitOwnerKind, kOwnerLevelMap);
      // Contact more than 0.25 (ellipsoid units) below the centre.
      EXPECT_GT(PersonCollisionQuery.centre.y - PersonCollisionQuery.polygonContact.y, 0.25f);
    } else {
      EXPECT_EQ(probe.body.position, D3DXVECTOR3(500, -350, 500));
    }
    EXPECT_EQ(probe.body.previousPosition, D3DXVECTOR3(500, 50, 500));
  }
}

TEST_F(FloorProbeTest, OverAHoleFallsTheWholeDisplacement) {
  LoadFloorAt(0, 0, 400);
  Probe probe({700, 50, 500});
  EXPECT_FALSE(probe.Run());
  EXPECT_EQ(probe.body.position, D3DXVECTOR3(700, -350, 500));
  EXPECT_EQ(probe.contacts.count, 0u);
  Probe longDrop({700, 50, 500}, -1000);
  EXPECT_FALSE(longDrop.Run());
  EXPECT_EQ(longDrop.body.position, D3DXVECTOR3(700, -950, 500));
}

TEST_F(FloorProbeTest, StartingEmbeddedPushesOutAndIsGrounded) {
  LoadFloorAt(0);
  Probe probe({500, -10, 500});  // centre 10 above the floor: depth 0.5
  EXPECT_TRUE(probe.Run());
  EXPECT_TRUE(PersonCollisionQuery.embedded);
  EXPECT_NEAR(PersonCollisionQuery.embeddedDepth, 0.5f, 1e-5f);
  // Out by (depth + 0.01) x 20 units.
  EXPECT_NEAR(probe.body.position.y, -10.0f + 0.51f * 20.0f, 1e-3f);
}

TEST_F(FloorProbeTest, WallsNeverStopTheProbe) {
  mapwriter::Node n;
  AddWallFacingMinusX(n, 500, 0, 1000, -1000, 1000);
  ASSERT_TRUE(LoadSlot(0, MakeMap({n})));
  Probe probe({505, 50, 500});  // the ellipsoid straddles the wall
  EXPECT_FALSE(probe.Run());
  EXPECT_EQ(probe.body.position, D3DXVECTOR3(505, -350, 500));
}

TEST_F(FloorProbeTest, SlopesAboveTheLimitAreNoFloor) {
  for (float degrees : {30.0f, 44.0f, 46.0f, 60.0f}) {
    SCOPED_TRACE(degrees);
    Reset();
    const float a = degrees * 3.14159265f / 180.0f;
    const float rise = std::tan(a) * 500.0f;
    mapwriter::Node n;
    const V3 q[4] = {{0, -rise, 0}, {1000, -rise, 0}, {0, rise, 1000}, {1000, rise, 1000}};
    AddQuad(n, q, {0, std::cos(a), -std::sin(a)});
    ASSERT_TRUE(LoadSlot(0, MakeMap({n})));
    Probe probe({500, 50, 500});
    // Unit normal y above 0.7 is a floor: below about 45.57 degrees.
    EXPECT_EQ(probe.Run(), std::cos(a) > 0.7f);
  }
}

TEST_F(FloorProbeTest, LandingOnALevelObjectLeavesAPushAndEndsTheSearch) {
  LoadFloorAt(30);  // nearer than the object's top, but level objects come first
  NakModel& row = AddObjectBox({500, 0, 500}, {50, 10, 50});
  SceneClock = 42.0;
  Probe probe({500, 50, 500});
  EXPECT_TRUE(probe.Run(3));
  EXPECT_EQ(PersonCollisionQuery.touchedObject, 0);
  EXPECT_EQ(CollisionHitObject, 0);
  EXPECT_EQ(PersonCollisionQuery.hitOwnerKind, kOwnerObjectOrPerson);
  EXPECT_EQ(row.knockPerson, 3);
  EXPECT_NEAR(row.knockPoint[0], 500.0f, 1e-3f);
  EXPECT_NEAR(row.knockPoint[1], 10.0f, 1e-3f);
  EXPECT_NEAR(row.knockPoint[2], 500.0f, 1e-3f);
  EXPECT_FLOAT_EQ(row.knockDirection[1], -1.0f);
  EXPECT_FLOAT_EQ(row.knockForce, 20.0f);
  EXPECT_FLOAT_EQ(row.dynamicSince, 42.0f);
  ASSERT_EQ(probe.contacts.count, 1u);
  EXPECT_EQ(probe.contacts.levelObject[0], 1);
  EXPECT_NEAR(probe.contacts.points[0].y, 10.0f, 1e-3f);
  // The body's switch leaves level objects out: the map floor is met.
  Probe skip({500, 50, 500});
  skip.body.skipLevelObjects = 1;
  row.knockForce = 0;
  EXPECT_TRUE(skip.Run(3));
  EXPECT_NEAR(skip.contacts.points[0].y, 30.0f, 1e-3f);
  EXPECT_EQ(row.knockForce, 0.0f);
}

TEST_F(FloorProbeTest, IneligibleLevelObjectsAreNotTested) {
  LoadFloorAt(-1000);
  struct Case {
    const char* name;
    void (*change)(NakModel&);
  } cases[] = {
      {"not ready", [](NakModel& r) { r.modelReady = 0; }},
      {"hidden", [](NakModel& r) { r.visible = 0; }},
      {"inactive", [](NakModel& r) { r.active = 0; }},
      {"removed", [](NakModel& r) { r.removed = 1; }},
      {"level-of-detail lock", [](NakModel& r) { r.lodLock = 1; }},
      {"box disabled", [](NakModel& r) { GetModel(r.model)->boxes[0].enabled = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearNakModelTable();
    NakModel& row = AddObjectBox({500, 0, 500}, {50, 10, 50});
    c.change(row);
    Probe probe({500, 50, 500});
    EXPECT_FALSE(probe.Run(1));
    EXPECT_EQ(row.knockForce, 0.0f);
  }
}

TEST_F(FloorProbeTest, EmbeddedContactsWithStaticObjectsOfHighCollisionClass) {
  struct Case {
    int32_t collisionClass;
    uint8_t motionKind;
    uint8_t special;
    float depth;
    bool counts;
  } cases[] = {
      {2, 0, 0, 0.05f, true},  {2, 0, 0, 0.2f, false}, {1, 0, 0, 0.2f, true},
      {2, 1, 0, 0.2f, true},   {2, 0, 1, 0.2f, true},  {2, 0, 1, 0.6f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "class " << c.collisionClass << " motion " << int(c.motionKind)
                                      << " special " << int(c.special) << " depth " << c.depth);
    Reset();
    LoadFloorAt(-2000);
    NakModel& row = AddObjectBox({500, 0, 500}, {50, 10, 50});
    row.motionKind = c.motionKind;
    GetModel(row.model)->WeightClass = uint8_t(c.collisionClass);
    GetModel(row.model)->Colliders[0].Pull = c.special;
    // Centre (1 - depth) x 20 above the top at 10.
    Probe probe({500, 10 + (1 - c.depth) * 20 - 20, 500});
    EXPECT_EQ(probe.Run(), c.counts);
    EXPECT_EQ(PersonCollisionQuery.found != 0, c.counts);
    if (c.counts) {
      EXPECT_EQ(PersonCollisionQuery.hitOwnerKind, c.special ? kOwnerSpecialBox : kOwnerObjectOrPerson);
    }
  }
}

TEST_F(FloorProbeTest, LandingOnAFriendlyPersonPlaysContactVoicesOnceInFiveSeconds) {
  // Map polygons in candidate order: one below the persons, then one above
  // them; the search ends after the first map test once a person was hit.
  mapwriter::Node n;
  AddFloor(n, 0, 0, 1000, 1000, -100);
  AddFloor(n, 0, 0, 1000, 1000, 30);
  ASSERT_TRUE(LoadSlot(0, MakeMap({n})));
  AddPerson({0, 0, 0}, 0);                // 0: the mover (its position does not matter)
  AddPerson({500, -40, 500}, 0);          // 1: top at 0
  AddPerson({510, -40, 500}, 5);          // 2: top at 5, met first
  SceneClock = 100.0;
  Probe probe({500, 50, 500});
  EXPECT_TRUE(probe.Run(0));
  EXPECT_EQ(PersonCollisionQuery.hitOwnerKind, kOwnerObjectOrPerson);
  EXPECT_NEAR(probe.contacts.points[0].y, 5.0f, 1e-3f);
  EXPECT_EQ(Sounds(0), 1);
  EXPECT_EQ(Sounds(1), 1);
  EXPECT_EQ(Sounds(2), 1);
  SceneClock = 104.0;
  EXPECT_TRUE(Probe({500, 50, 500}).Run(0));
  EXPECT_EQ(Sounds(0), 1);
  SceneClock = 105.5;
  EXPECT_TRUE(Probe({500, 50, 500}).Run(0));
  EXPECT_EQ(Sounds(0), 2);
  // A voice time in the future (a reloaded clock) is reset first.
  PersonTable[0]->ContactVoiceTime = 500.0f;
  SceneClock = 106.0;
  EXPECT_TRUE(Probe({500, 50, 500}).Run(0));
  EXPECT_EQ(Sounds(0), 3);
}

TEST_F(FloorProbeTest, LandingOnAHostilePersonMakesItTheTarget) {
  LoadFloorAt(-1000);
  PersonRecord& m = AddPerson({500, 50, 500}, 90, 0);
  m.AnimationBase = 5;
  m.ContactRange = 200;
  m.BehaviourFlag48 = 1;
  AddPerson({500, -40, 500}, 0, 1);
  GroupRelations[1][0] = -1;
  EXPECT_TRUE(Probe({500, 50, 500}).Run(0));
  const PersonRecord& mover = *PersonTable[0];
  EXPECT_EQ(mover.TargetPerson, 1);
  EXPECT_EQ(mover.AnimationBase, 128u);
  EXPECT_EQ(mover.BehaviourFlag48, 0);
}

TEST_F(FloorProbeTest, PersonsLeftOutOfTheTest) {
  LoadFloorAt(-1000);
  struct Case {
    const char* name;
    void (*change)(PersonRecord& other, PersonRecord& mover);
  } cases[] = {
      {"in the table", [](PersonRecord&, PersonRecord&) {}},
      {"kind 30", [](PersonRecord& o, PersonRecord&) { o.Kind = 30; }},
      {"mover of kind 30", [](PersonRecord&, PersonRecord& m) { m.Kind = 30; }},
      {"dead", [](PersonRecord& o, PersonRecord&) { o.dead = 1; }},
      {"not shown", [](PersonRecord& o, PersonRecord&) { o.sceneByte164 = 0; }},
      {"not active", [](PersonRecord& o, PersonRecord&) { o.active = 0; }},
      {"not in play", [](PersonRecord& o, PersonRecord&) { o.inUse = 0; }},
      {"special without value", [](PersonRecord& o, PersonRecord&) { o.Special = 1; }},
      {"excluded", [](PersonRecord& o, PersonRecord&) { o.ExclusionValue = 2; }},
      {"exclusion byte", [](PersonRecord& o, PersonRecord&) { o.ExclusionByte = 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReleasePersonTable();
    std::fill(std::begin(played), std::end(played), 0);
    AddPerson({0, 0, 0}, 0);
    AddPerson({500, -40, 500}, 0);
    c.change(*PersonTable[1], *PersonTable[0]);
    // Only the untouched person of the table is met.
    const bool met = c.name == std::string("in the table");
    EXPECT_EQ(Probe({500, 50, 500}).Run(0), met);
    EXPECT_EQ(AnySound(), met);
  }
  // The mover itself is never tested, and the body's switch skips persons.
  ReleasePersonTable();
  AddPerson({500, -40, 500}, 0);
  EXPECT_FALSE(Probe({500, 50, 500}).Run(0));
  AddPerson({500, -40, 500}, 0);
  Probe skip({500, 50, 500});
  skip.body.skipPersons = 1;
  EXPECT_FALSE(skip.Run(0));
  EXPECT_TRUE(Probe({500, 50, 500}).Run(0));
  // Slots past the person count are not persons of the level.
  PersonCount = 1;
  EXPECT_FALSE(Probe({500, 50, 500}).Run(0));
}

TEST_F(FloorProbeTest, ASpecialPersonTriesToStepAside) {
  LoadFloorAt(-1000);
  AddPerson({0, 0, 0}, 0);
  PersonRecord& o = AddPerson({500, -40, 500}, 0);
  o.Special = 1;
  o.SpecialValue = 1;
  EXPECT_TRUE(Probe({500, 50, 500}).Run(0));
  // A side step was tried: the move's point was set beside the person.
  const PersonRecord* other = PersonTable[1];
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->MovePoint[0] * other->MovePoint[0] + other->MovePoint[2] * other->MovePoint[2], 0.0f);
}

TEST_F(FloorProbeTest, PlacedModelsAndSolidVolumes) {
  LoadFloorAt(-1000);
  // A placed model with one box (top at 0) in cell 0's model list.
  LevelMap& map = LevelMaps[0];
  map.mapModels.resize(1);
  MapModelInstance& inst = map.mapModels[0];
  inst.stored.enabled = 1;
  inst.stored.modelIndex = BoxModel();
  const float c[3] = {500, -10, 500}, h[3] = {50, 10, 50};
  for (int i = 0; i < 3; ++i) {
    inst.stored.centre[i] = c[i];
    inst.stored.halfExtent[i] = h[i];
  }
  inst.boxCount = 1;
  inst.boxCorners = BoxCorners({500, -10, 500}, {50, 10, 50});
  map.cells[0].mapModels.push_back(0);
  Probe model({500, 50, 500});
  EXPECT_TRUE(model.Run());
  EXPECT_EQ(PersonCollisionQuery.hitOwnerKind, kOwnerMapModel);
  EXPECT_NEAR(model.contacts.points[0].y, 0.0f, 1e-3f);
  GetModel(0)->noCollision = 1;
  EXPECT_FALSE(Probe({500, 50, 500}).Run());
  inst.stored.enabled = 0;
  GetModel(0)->noCollision = 0;
  EXPECT_FALSE(Probe({500, 50, 500}).Run());

  // A solid level volume (kind 4) with its top at -20.
  LevelVolumeRecord v;
  v.SetU8(LevelVolumeRecord::kEnabled, 1);
  v.SetI32(LevelVolumeLayout::kKind, 4);
  v.SetF32(LevelVolumeLayout::kPosition, 500);
  v.SetF32(LevelVolumeLayout::kPosition + 4, -70);
  v.SetF32(LevelVolumeLayout::kPosition + 8, 500);
  for (int k = 0; k < 3; ++k) v.SetF32(LevelVolumeLayout::kHalfExtents + 4 * k, 50);
  LevelVolumeRecords.push_back(v);
  UpdateLevelVolumes();
  Probe volume({500, 50, 500});
  EXPECT_TRUE(volume.Run());
  EXPECT_EQ(PersonCollisionQuery.hitOwnerKind, kOwnerVolume);
  EXPECT_NEAR(volume.contacts.points[0].y, -20.0f, 1e-3f);
  LevelVolumeRecords[0].kind = 1;  // not solid
  EXPECT_FALSE(Probe({500, 50, 500}).Run());
  LevelVolumeRecords[0].kind = 16;
  LevelVolumeRecords[0].SetU8(LevelVolumeRecord::kDisabled, 1);
  EXPECT_FALSE(Probe({500, 50, 500}).Run());
}

TEST_F(FloorProbeTest, ANestedCallReturnsAtOnce) {
  LoadFloorAt(-1000);
  PersonCollisionRunning = true;
  Probe probe({500, 50, 500});
  EXPECT_TRUE(probe.Run());
  EXPECT_EQ(probe.body.position, D3DXVECTOR3(500, 50, 500));
  PersonCollisionRunning = false;
  EXPECT_FALSE(probe.Run());
}

// More candidate polygons than a 16-bit list holds must still be found.
TEST_F(FloorProbeTest, DenseMapsKeepEveryCandidate) {
  std::vector<mapwriter::Node> nodes;
  const int perSide = 200;         // 200 x 200 quads of 0.3 units under the probe
  const float cell = 0.3f, x0 = 470.0f, z0 = 470.0f;
  for (int block = 0; block < 4; ++block) {
    mapwriter::Node n;
    for (int i = block * 50; i < (block + 1) * 50; ++i)
      for (int j = 0; j < perSide; ++j)
        AddFloor(n, x0 + cell * i, z0 + cell * j, x0 + cell * (i + 1), z0 + cell * (j + 1), 0);
    nodes.push_back(std::move(n));
  }
  ASSERT_TRUE(LoadSlot(0, MakeMap(std::move(nodes))));
  Probe probe({500, 50, 500});
  EXPECT_TRUE(probe.Run());
  EXPECT_GT(CollisionCandidates.size(), 32767u);
  EXPECT_NEAR(probe.contacts.points[0].y, 0.0f, 1e-3f);
}

}  // namespace
