// Segments against persons: the hit boxes of persons (which person a shot
// strikes first, where, and who is passed through), the persons' bounding
// boxes as the evasive moves ask for them, the dodge of persons fighting the
// shooter, and the hit boxes a published pose places.
//
// The persons stand on the x axis. Each has the test model's two hit boxes,
// placed as a pose places them: the legs (y 0 to 60) and the body (y 60 to
// 180), both 40 wide in x and z; its bounding box holds both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../world_collision/CollisionTestMaps.h"
#include "base/math/MathUtilRandom.h"
#include "persons/PersonControl.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonSegmentHits.h"
#include "persons/PersonTable.h"
#include "persons/models/ModelTable.h"
#include "world/FloorProbe.h"

namespace {

using namespace collisiontest;

constexpr uint8_t kBodyMaterial = 25;
constexpr float kHalf = 20;  // half width of every box in x and z

// A bone box record of the model file: half extents at 28, the eight
// corners (FloorProbe's corner order) from 312.
std::vector<uint8_t> BoneBox(const float half[3]) {
  std::vector<uint8_t> r(408, 0);
  std::memcpy(&r[28], half, 12);
  const float zero[3] = {0, 0, 0};
  float corners[8][3];
  BoxCornerPoints(corners, zero, half);
  std::memcpy(&r[312], corners, sizeof corners);
  return r;
}

// A pose of the two bones for a person at x: translations to the middle of
// the legs (y 30) and of the body (y 120).
std::vector<float> Pose(float x, float z = 0) {
  std::vector<float> m(32, 0.0f);
  for (int b = 0; b < 2; ++b) {
    float* o = &m[size_t(b) * 16];
    o[0] = o[5] = o[10] = o[15] = 1;
    o[12] = x;
    o[13] = b == 0 ? 30.0f : 120.0f;
    o[14] = z;
  }
  return m;
}

// A person as a table row gives it.
struct Body {
  float x;
  int32_t group = 1;
  uint8_t hero = 0;
};

class PersonSegmentTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    ::ModelRecord r;
    r.BoneCount = 2;
    const float legs[3] = {kHalf, 30, kHalf}, body[3] = {kHalf, 60, kHalf};
    for (const float* h : {legs, body}) {
      const std::vector<uint8_t> box = BoneBox(h);
      r.BoneBoxes.insert(r.BoneBoxes.end(), box.begin(), box.end());
    }
    r.surfaceMaterial = kBodyMaterial;
    r.Animations.assign(size_t(kAnimationRecordCount) * kAnimationRecordSize, 0);
    // The rolls of the first two sets and the second set's leaps.
    for (int a : {37, 38, 128 + 37, 128 + 38, 128 + 39, 128 + 40})
      r.Animations[size_t(a) * kAnimationRecordSize + 20] = 1;
    RegisterSceneModel("models/test/guard.msh", r);
    model = LoadModel("models/test/guard.msh", 0, 0, 0);
    ASSERT_GE(model, 0);
  }
  ModelRecord& Model() { return *GetModel(model); }

  // A person in play at (x, 0, z) with its hit boxes placed.
  PersonRecord* Person(int slot, float x, int32_t group = 1, float z = 0) {
    PersonRecord* p = AllocatePersonSlot(slot);
    p->inUse = p->sceneByte128 = p->sceneByte164 = 1;
    p->group = group;
    p->modelIndex = model;
    p->position[0] = x;
    p->position[2] = z;
    const float box[6] = {-kHalf, 0, -kHalf, kHalf, 180, kHalf};
    std::copy(box, box + 6, p->Box);
    PlacePersonHitBoxes(*p, Pose(x, z).data(), 2);
    if (PersonCount <= slot) PersonCount = slot + 1;
    return p;
  }
  void People(const std::vector<Body>& bodies) {
    ReleasePersonTable();
    for (size_t i = 0; i < bodies.size(); ++i) {
      PersonRecord* p = Person(int(i), bodies[i].x, bodies[i].group);
      p->IsPlayer = bodies[i].hero;
    }
  }

  // SegmentHitsPersons along the segment; the hit point's x in *x.
  int32_t Shoot(D3DXVECTOR3 a, D3DXVECTOR3 b, int32_t shooter, float* x = nullptr, bool dodge = false) {
    D3DXVECTOR3 d = b - a;
    D3DXVec3Normalize(&d, &d);
    float point[3] = {-1, -1, -1};
    const int32_t hit = SegmentHitsPersons(a, d, b, point, nullptr, shooter, nullptr, dodge);
    if (x) *x = point[0];
    return hit;
  }

  int model = -1;
};

const D3DXVECTOR3 At(float x, float y = 90) { return D3DXVECTOR3(x, y, 0); }

TEST_F(PersonSegmentTest, TheNearestHitBoxAlongTheSegmentWins) {
  const struct {
    const char* name;
    std::vector<Body> bodies;
    D3DXVECTOR3 start, end;
    int32_t shooter;
    int32_t hit;
    float entry;  // x of the hit point
  } cases[] = {
      {"the nearer person has the higher index", {{300}, {100}}, At(0), At(500), -1, 1, 80},
      {"the nearer person has the lower index", {{300}, {100}}, At(500), At(0), -1, 0, 320},
      {"two persons in one place: the later index", {{100}, {100}}, At(0), At(500), -1, 1, 80},
      {"ends on the entry face", {{100}}, At(0), At(80), -1, 0, 80},
      {"ends short of it", {{100}}, At(0), At(79.5f), -1, -1, 0},
      {"passes above", {{100}}, At(0, 200), At(500, 200), -1, -1, 0},
      // A face seen from behind is never hit: leaving a box strikes nothing.
      {"starts inside a person", {{100}, {300}}, At(100), At(500), -1, 1, 280},
      {"starts inside the shooter", {{100}, {300, 2}}, At(100), At(500), 0, 1, 280},
      {"starts inside the shooter alone", {{100}}, At(100), At(500), 0, -1, 0},
      {"starts inside a person alone", {{100}}, At(100), At(500), -1, -1, 0},
      // The shooter at x = -100: its own group is passed through, heroes aside.
      {"the shooter's group is passed through", {{-100, 1}, {100, 1}, {300, 2}}, At(-50), At(500), 0, 2, 280},
      {"a hero of the shooter's group is hit", {{-100, 1}, {100, 1, 1}, {300, 2}}, At(-50), At(500), 0, 1, 80},
      {"a hero shooter hits its group", {{-100, 1, 1}, {100, 1}, {300, 2}}, At(-50), At(500), 0, 1, 80},
      {"no shooter: everyone", {{-100, 1}, {100, 1}, {300, 2}}, At(-50), At(500), -1, 1, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    People(c.bodies);
    float x = 0;
    EXPECT_EQ(Shoot(c.start, c.end, c.shooter, &x), c.hit);
    if (c.hit >= 0) {
      EXPECT_NEAR(x, c.entry, 1e-3f);
    }
  }
}

TEST_F(PersonSegmentTest, PersonsOutOfPlayAreNotHit) {
  const struct {
    const char* name;
    void (*change)(PersonRecord&);
  } cases[] = {
      {"dead", [](PersonRecord& p) { p.dead = 1; }},
      {"dying", [](PersonRecord& p) { p.dead = p.Dying = 1; }},
      {"not drawn", [](PersonRecord& p) { p.sceneByte164 = 0; }},
      {"not enabled", [](PersonRecord& p) { p.sceneByte128 = 0; }},
      {"not in use", [](PersonRecord& p) { p.inUse = 0; }},
      {"without a model", [](PersonRecord& p) { p.modelIndex = -1; }},
      {"its bounding box elsewhere", [](PersonRecord& p) { p.position[2] = 500; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    People({{100}, {300}});
    c.change(*PersonTable[0]);
    EXPECT_EQ(Shoot(At(0), At(500), -1), 1);
  }
}

TEST_F(PersonSegmentTest, AHitReportsItsBoxFaceAndMaterial) {
  People({{100}});
  const struct {
    const char* name;
    D3DXVECTOR3 start, end;
    D3DXVECTOR3 point, normal;
    int32_t box;
  } cases[] = {
      {"down onto the head", D3DXVECTOR3(100, 300, 5), D3DXVECTOR3(100, 0, 5), D3DXVECTOR3(100, 180, 5),
       D3DXVECTOR3(0, 1, 0), 1},
      {"into the legs from +z", D3DXVECTOR3(110, 30, 200), D3DXVECTOR3(110, 30, 0), D3DXVECTOR3(110, 30, 20),
       D3DXVECTOR3(0, 0, 1), 0},
      {"into the body from -x", At(0), At(500), At(80), D3DXVECTOR3(-1, 0, 0), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PersonTable[0]->LastHitBox = -1;
    D3DXVECTOR3 d = c.end - c.start;
    D3DXVec3Normalize(&d, &d);
    float point[3], normal[3];
    uint8_t material = 0;
    ASSERT_EQ(SegmentHitsPersons(c.start, d, c.end, point, &material, -1, normal, false), 0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(point[k], c.point[k], 1e-3f) << k;
      EXPECT_NEAR(normal[k], c.normal[k], 1e-6f) << k;
    }
    EXPECT_EQ(material, kBodyMaterial);
    EXPECT_EQ(PersonTable[0]->LastHitBox, c.box);
  }
  // The optional outputs may be left out.
  float point[3];
  const D3DXVECTOR3 d(1, 0, 0);
  EXPECT_EQ(SegmentHitsPersons(At(0), d, At(500), point, nullptr, -1, nullptr, false), 0);
}

TEST_F(PersonSegmentTest, DisabledAndFilteredHitBoxes) {
  // The segment crosses the body box (box 1) only.
  const struct {
    const char* name;
    uint8_t enabled, mark, personFilter, modelOverride;
    bool hits;
  } cases[] = {
      {"plain", 1, 0, 0, 0, true},
      {"disabled", 0, 0, 0, 0, false},
      {"marked, filter off", 1, 1, 0, 0, true},
      {"marked, filter on", 1, 1, 1, 0, false},
      {"marked, filter on, model override", 1, 1, 1, 1, true},
      {"unmarked, filter on", 1, 0, 1, 0, true},
      {"another mark, filter on", 1, 2, 1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model().HitBoxEnabled = {1, c.enabled};
    Model().HitBoxFilterMarks = {0, c.mark};
    Model().HitBoxFilterOverride = c.modelOverride;
    People({{100}});
    PersonTable[0]->HitBoxFilter = c.personFilter;
    EXPECT_EQ(Shoot(At(0), At(500), -1), c.hits ? 0 : -1);
  }
}

// The bounding-box test as the evasive moves ask it: the first person in
// index order whose box the segment crosses decides.
TEST_F(PersonSegmentTest, PersonBoxTheFirstOverlappingPersonDecides) {
  const float from[3] = {0, 90, 0}, to[3] = {100, 90, 0};  // length 100: limit 130
  const auto scene = [this](float farX, float farReach) {
    ReleasePersonTable();
    // Person 0 stands far along x; its box reaches back to x = farReach.
    PersonRecord* far = Person(0, farX);
    far->Box[0] = farReach - farX;
    Person(1, 60);  // across the segment
  };
  const struct {
    const char* name;
    float farX, farReach;
    bool exact;
    int32_t exclude;
    int32_t person;
  } cases[] = {
      {"the far person's box meets the segment: too far", 400, 50, false, -1, -1},
      {"... unless it is excluded", 400, 50, false, 0, 1},
      {"its box does not meet the segment", 400, 300, false, -1, 1},
      {"the person nearer than length + 30", 90, 50, false, -1, 0},
      {"exact: the far person's hit boxes are missed", 400, 50, true, -1, 1},
      {"exact: its hit box on the segment", 90, 50, true, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scene(c.farX, c.farReach);
    EXPECT_EQ(SegmentHitsPersonBox(from, to, c.exact, c.exclude, -1), c.person);
  }
  // Exact: a hit box past the segment's end but within 30 counts.
  ReleasePersonTable();
  Person(0, 145)->Box[0] = -100;  // hit box from x = 125
  EXPECT_EQ(SegmentHitsPersonBox(from, to, true, -1, -1), 0);
  PersonTable[0]->position[0] = 155;
  PlacePersonHitBoxes(*PersonTable[0], Pose(155).data(), 2);  // from x = 135
  EXPECT_EQ(SegmentHitsPersonBox(from, to, true, -1, -1), -1);
}

TEST_F(PersonSegmentTest, PersonBoxLeavesOutPersonsOutOfPlay) {
  const float from[3] = {0, 90, 0}, to[3] = {200, 90, 0};
  const struct {
    const char* name;
    void (*change)(PersonRecord&);
  } cases[] = {
      {"dead", [](PersonRecord& p) { p.dead = 1; }},
      {"excluded from contacts", [](PersonRecord& p) { p.ExclusionByte = 1; }},
      {"not drawn", [](PersonRecord& p) { p.sceneByte164 = 0; }},
      {"without a model", [](PersonRecord& p) { p.modelIndex = -1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReleasePersonTable();
    Person(0, 50);
    Person(1, 150);
    EXPECT_EQ(SegmentHitsPersonBox(from, to, false, -1, -1), 0);
    c.change(*PersonTable[0]);
    EXPECT_EQ(SegmentHitsPersonBox(from, to, false, -1, -1), 1);
    EXPECT_EQ(SegmentHitsPersonBox(from, to, false, 1, -1), -1);
  }
}

// A shot near a person who fights the shooter: over many draws the person
// rolls or leaps aside, to the side nearer the shot's start; no draw makes
// a person dodge that any condition leaves out.
TEST_F(PersonSegmentTest, PersonsFightingTheShooterDodge) {
  constexpr int kShooter = 0, kTarget = 1;
  const auto scene = [this]() {
    ReleasePersonTable();
    Person(kShooter, -500, 2);
    PersonRecord* p = Person(kTarget, 100, 30);  // group 30 passes every evasion probe
    p->TargetPerson = kShooter;
    p->AnimationBase = 128;
    return p;
  };
  GroupRelations[30][2] = -1;
  // The shot passes beside the target, 50 from its -z side (its heading 0:
  // the side moves go along -z and +z).
  const auto shoot = [this](float z, bool dodge, float x = 0) {
    const D3DXVECTOR3 a(x, 90, z), b(x + 500, 90, z);
    D3DXVECTOR3 d = b - a;
    D3DXVec3Normalize(&d, &d);
    float point[3];
    SegmentHitsPersons(a, d, b, point, nullptr, kShooter, nullptr, dodge);
  };
  // The move states each draw ends in.
  const auto outcomes = [&](void (*change)(PersonRecord&), float z, bool dodge, float x) {
    std::vector<int32_t> states;
    for (unsigned seed = 1; seed <= 64; ++seed) {
      PersonRecord* p = scene();
      if (change) change(*p);
      // Seeds spread out: the first draws of nearby seeds are alike.
      EngineSrand(seed * 2654435761u);
      shoot(z, dodge, x);
      states.push_back(p->MoveState);
    }
    return states;
  };
  const auto count = [](const std::vector<int32_t>& v, int32_t s) { return std::count(v.begin(), v.end(), s); };
  // Roll aside 10 and 11, leap aside 6 and 7 (side, other side).
  const std::vector<int32_t> near = outcomes(nullptr, -50, true, 0);
  EXPECT_GT(count(near, 0), 0);
  EXPECT_GT(count(near, 10), 0);
  EXPECT_GT(count(near, 6), 0);
  EXPECT_EQ(count(near, 0) + count(near, 10) + count(near, 6), 64);
  const std::vector<int32_t> other = outcomes(nullptr, 50, true, 0);
  EXPECT_GT(count(other, 11), 0);
  EXPECT_GT(count(other, 7), 0);
  EXPECT_EQ(count(other, 0) + count(other, 11) + count(other, 7), 64);

  const struct {
    const char* name;
    void (*change)(PersonRecord&);
    bool dodge;
    float x;
  } never[] = {
      {"no dodge asked", nullptr, false, 0},
      {"fights someone else", [](PersonRecord& p) { p.TargetPerson = 5; }, true, 0},
      {"not hostile", [](PersonRecord& p) { p.group = 2; }, true, 0},
      {"kind 43", [](PersonRecord& p) { p.Kind = 43; }, true, 0},
      {"kind 44", [](PersonRecord& p) { p.Kind = 44; }, true, 0},
      {"the start farther than 300", nullptr, true, -300},
      {"turning up", [](PersonRecord& p) { p.SecondAnimState.Animation = 128 + 33; }, true, 0},
      {"turning down", [](PersonRecord& p) { p.SecondAnimState.Animation = 128 + 34; }, true, 0},
      {"dead", [](PersonRecord& p) { p.dead = 1; }, true, 0},
  };
  for (const auto& c : never) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count(outcomes(c.change, -50, c.dodge, c.x), 0), 64);
  }
  // No shooter: nobody to dodge.
  PersonRecord* p = scene();
  p->TargetPerson = -1;
  for (unsigned seed = 1; seed <= 64; ++seed) {
    EngineSrand(seed * 2654435761u);
    const D3DXVECTOR3 a(0, 90, -50), b(500, 90, -50), d(1, 0, 0);
    float point[3];
    SegmentHitsPersons(a, d, b, point, nullptr, -1, nullptr, true);
  }
  EXPECT_EQ(p->MoveState, 0);
}

TEST_F(PersonSegmentTest, APublishedPosePlacesTheHitBoxes) {
  ReleasePersonTable();
  PersonRecord* p = AllocatePersonSlot(0);
  p->modelIndex = model;
  PersonCount = 1;
  PersonModelInstance instance(0);
  ASSERT_TRUE(instance.HasBuffers());
  // Bone 0 turned 90 degrees about y and moved to x = 100; bone 1 moved up.
  D3DXMATRIX turn, move, bones[2];
  D3DXMatrixRotationY(&turn, D3DX_PI / 2);
  D3DXMatrixTranslation(&move, 100, 0, 0);
  D3DXMatrixMultiply(&bones[0], &turn, &move);
  D3DXMatrixTranslation(&bones[1], 0, 500, 0);
  ASSERT_TRUE(instance.PublishPose(&bones[0]._11, &bones[0]._11, 2));
  ASSERT_EQ(p->HitBoxCount, 2);
  // Corner 7 (+x, +y, +z) of the legs box (20, 30, 20): turned to (20, 30, -20).
  EXPECT_NEAR(p->HitBoxCorners[0][7][0], 120, 1e-4f);
  EXPECT_NEAR(p->HitBoxCorners[0][7][1], 30, 1e-4f);
  EXPECT_NEAR(p->HitBoxCorners[0][7][2], -20, 1e-4f);
  // Corner 0 (-x, -y, -z) of the body box (20, 60, 20), moved up.
  EXPECT_NEAR(p->HitBoxCorners[1][0][0], -20, 1e-4f);
  EXPECT_NEAR(p->HitBoxCorners[1][0][1], 440, 1e-4f);
  EXPECT_NEAR(p->HitBoxCorners[1][0][2], -20, 1e-4f);
  // A pose of fewer bones places fewer boxes; a model without bone boxes none.
  ASSERT_TRUE(instance.PublishPose(&bones[0]._11, &bones[0]._11, 1));
  EXPECT_EQ(p->HitBoxCount, 1);
  Model().BoneBoxes.clear();
  ASSERT_TRUE(instance.PublishPose(&bones[0]._11, &bones[0]._11, 2));
  EXPECT_EQ(p->HitBoxCount, 0);
}

}  // namespace
