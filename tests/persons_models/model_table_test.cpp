// The model table: name rules, slot reuse, the full table, collision models
// and the keep and release rules at a level change.
#include <cstdio>

#include "ModelsFixture.h"
#include "persons/models/MapModelData.h"

// Each test writes small mesh files, requests them by name through GetOrLoadModel and checks the
// slot index, ModelCount and the record that comes back. Expected indices are literal numbers, so
// a test depends on starting with an empty table and on the order of its own loads: an extra load
// placed earlier shifts the indices after it. ModelCount acts as one past the highest used slot
// rather than as a tally of loaded models, which is why it can stay above the number of models
// still present.
TEST_F(ModelsTest, NameRules) {
  WriteModel("models/box.msh", mw::RigidBox(10.0f));
  const int first = GetOrLoadModel("models/box.msh", 0);
  ASSERT_EQ(first, 0);
  struct Case {
    const char* name;
    std::string request;
    // 0 is the slot of the box loaded above, so it means the request resolved to that model; -1
    // means no model was found or loaded.
    int expected;
  } cases[] = {
      {"three characters", "a.b", -1},
      {"empty", "", -1},
      {"backslashes and capitals find the same model", "Models\\BOX.msh", 0},
      {"doubled separators collapse", "models//box.msh", 0},
      {"name of 260 characters", "models/" + std::string(249, 'x') + ".msh", -1},
      {"missing file", "models/none.msh", -1},
      {"no dot", "models/box", -1},
  };
  // All requests run against the same table, so a name that wrongly took a slot would also upset
  // the index 1 expected below. The long name is 7 + 249 + 4 = 260 characters.
  for (const Case& c : cases) EXPECT_EQ(GetOrLoadModel(c.request.c_str(), 0), c.expected) << c.name;
  // Another extension opens the same ".msh" file under its own name.
  const int other = GetOrLoadModel("models/box.mda", 0);
  EXPECT_EQ(other, 1);
  EXPECT_STREQ(GetModel(other)->Name, "models/box.mda");
  EXPECT_EQ(GetOrLoadModel(nullptr, 0), -1);
  // Only the two successful loads count; the refused and missing names used no slot.
  EXPECT_EQ(ModelCount, 2u);
}

TEST_F(ModelsTest, ReleasedSlotsAreReusedAndLoadedNamesStillFound) {
  for (int i = 0; i < 3; ++i) WriteModel("models/m" + std::to_string(i) + ".msh", mw::RigidBox(10.0f + i));
  ASSERT_EQ(GetOrLoadModel("models/m0.msh", 0), 0);
  ASSERT_EQ(GetOrLoadModel("models/m1.msh", 0), 1);
  ASSERT_EQ(GetOrLoadModel("models/m2.msh", 0), 2);
  // Releasing the middle model leaves a gap at slot 1 with a loaded model above it.
  ReleaseModelData(ModelTable[1]);
  EXPECT_EQ(GetModel(1), nullptr);
  // The name search has to go on past the empty slot. Stopping at the gap would load the same file
  // a second time into slot 1.
  EXPECT_EQ(GetOrLoadModel("models/m2.msh", 0), 2) << "a name loaded above a released slot keeps its slot";
  WriteModel("models/m3.msh", mw::RigidBox(5.0f));
  EXPECT_EQ(GetOrLoadModel("models/m3.msh", 0), 1) << "a new model fills the released slot first";
  // Filling the gap does not raise the count, since slot 2 is still the highest in use.
  EXPECT_EQ(ModelCount, 3u);
}

TEST_F(ModelsTest, FullTableShowsToManyMeshesAndStillFindsLoadedNames) {
  ModelRecord empty;
  char name[32];
  for (int i = 0; i < 1023; ++i) {
    std::snprintf(name, sizeof name, "models/n%04d.msh", i);
    // Registering a record under the name lets the load succeed without a mesh file, so no files
    // are written to fill the table.
    RegisterSceneModel(name, empty);
    ASSERT_EQ(GetOrLoadModel(name, 0), i);
  }
  EXPECT_EQ(ModelCount, 1023u);
  RegisterSceneModel("models/extra.msh", empty);
  // The count is taken just before the failing load, so the checks below measure only the messages
  // raised from here on.
  const int boxes = GetMessageBoxCount();
  EXPECT_EQ(GetOrLoadModel("models/extra.msh", 0), -1);
  EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
  EXPECT_STREQ(GetLastMessageBoxCaption(), "To Many Meshes");
  EXPECT_STREQ(GetLastMessageBoxText(), "models/extra.msh");
  EXPECT_NE(LogText().find("mesh [1022] name [models/n1022.msh]"), std::string::npos);
  // An already loaded name must be looked up before the table is judged full, or this request
  // would fail like the one for the extra model.
  EXPECT_EQ(GetOrLoadModel("models/n0500.msh", 0), 500);
  // Person creation on a full table answers -1 without a message and keeps the count.
  CreatePersonRecord(0);
  const float at[3] = {0, 0, 0};
  EXPECT_EQ(CreatePerson("models/extra.msh", at, 0.0f, false, 0, false, true, 0, -1), -1);
  EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
  EXPECT_EQ(PersonCount, 0);
  // The failed call left PersonCount at 0, so this one uses the record prepared above and returns
  // index 0.
  EXPECT_EQ(CreatePerson("models/n0007.msh", at, 0.0f, false, 0, false, true, 0, -1), 0) << "loaded models still serve";
}

TEST_F(ModelsTest, CollisionModelsLoadOnceWithoutSkeletonWork) {
  mw::Mesh a = mw::BoxFigure(), b = mw::RigidBox(10.0f);
  a.collisionModel = "models/hull.msh";
  b.collisionModel = "models/hull.msh";
  WriteModel("models/a.msh", a);
  WriteModel("models/b.msh", b);
  // The hull is a figure with bones, so the empty bone order and the -1 head bone below show that
  // the skeleton work was skipped, not that there was nothing to find.
  WriteModel("models/hull.msh", mw::BoxFigure());
  const int ia = GetOrLoadModel("models/a.msh", 0);
  ASSERT_GE(ia, 0);
  // Loading the first model also loads the collision model it names. The slot is read from the
  // record because the test does not depend on which one it gets.
  const int hull = GetModel(ia)->CollisionModelIndex;
  ASSERT_GE(hull, 0);
  const ModelRecord* h = GetModel(hull);
  EXPECT_EQ(h->LoadedAsCollisionModel, 1);
  EXPECT_TRUE(h->BoneOrder.empty());
  EXPECT_EQ(h->SpecialBones[kBoneHead], -1);
  EXPECT_EQ(h->VertexBuffer, nullptr);
  EXPECT_TRUE(h->Normals.empty());
  const uint32_t count = ModelCount;
  const int ib = GetOrLoadModel("models/b.msh", 0);
  EXPECT_EQ(GetModel(ib)->CollisionModelIndex, hull);
  EXPECT_EQ(ModelCount, count + 1) << "the shared collision model is not loaded twice";
  // A missing collision model leaves the index at -1; the model still loads.
  mw::Mesh c = mw::RigidBox(3.0f);
  c.collisionModel = "models/missing.msh";
  WriteModel("models/c.msh", c);
  const int ic = GetOrLoadModel("models/c.msh", 0);
  ASSERT_GE(ic, 0);
  EXPECT_EQ(GetModel(ic)->CollisionModelIndex, -1);
}

TEST_F(ModelsTest, LevelChangeKeepsOnlyKeptModelsAtTheirSlots) {
  for (int i = 0; i < 10; ++i) WriteModel("models/k" + std::to_string(i) + ".msh", mw::RigidBox(4.0f + i));
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(GetOrLoadModel(("models/k" + std::to_string(i) + ".msh").c_str(), i == 5 ? 1 : 0), i);
  ReleaseAllPersons();
  // Only slot 5 survives, so the count falls to 5 + 1 = 6 although a single model is left. Kept
  // models are not moved down, because indices held elsewhere would then point at other models.
  EXPECT_EQ(ModelCount, 6u);
  EXPECT_EQ(GetOrLoadModel("models/k5.msh", 0), 5);
  for (int i = 0; i < 10; ++i) {
    if (i != 5) {
      EXPECT_EQ(ModelTable[i], nullptr) << i;
    }
  }
  // Models loaded through LoadModel are never kept.
  const int lod = LoadModel("models/k1.msh", 0, 0, 0);
  EXPECT_EQ(lod, 0);
  ReleaseAllPersons();
  EXPECT_EQ(GetModel(0), nullptr);
  // The request for k5 above passed 0, yet the model survives again: a later request without the
  // keep flag does not clear it.
  EXPECT_NE(GetModel(5), nullptr);
  // Nothing kept: the count drops to 0.
  ModelTable[5]->KeepBetweenLevels = 0;
  ReleaseAllPersons();
  EXPECT_EQ(ModelCount, 0u);
}

TEST_F(ModelsTest, ColliderCentreOfRotatedAndMissingColliders) {
  mw::Mesh none = mw::RigidBox(10.0f, 40.0f);
  // With no colliders there is nothing to average, and the centre must come out as 0.
  none.colliders.clear();
  WriteModel("models/none.msh", none);
  const ModelRecord* n = GetModel(GetOrLoadModel("models/none.msh", 0));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->ColliderCentre[0], 0.0f);
  EXPECT_EQ(n->ColliderCentre[1], 0.0f);
  mw::Mesh two = mw::RigidBox(10.0f);
  two.colliders = {{0, 0, {0, 0, 0}, {10, 10, 10}, {0, 0, 0}, 0, 0}, {3, 0, {100, 0, 0}, {10, 20, 10}, {0, 90, 0}, 0, 0}};
  WriteModel("models/two.msh", two);
  const ModelRecord* t = GetModel(GetOrLoadModel("models/two.msh", 0));
  ASSERT_NE(t, nullptr);
  // The colliders sit at numbers 0 and 3, so the count is the highest number plus one, gaps
  // included.
  EXPECT_EQ(t->ColliderCount, 4u);
  // Midway between 0 and 100 is 50. Counting the two empty places as well would give 100 / 4 = 25.
  // The second collider's turn does not shift its own centre.
  EXPECT_NEAR(t->ColliderCentre[0], 50.0f, 1e-3f);
  EXPECT_NEAR(t->ColliderCentre[1], 0.0f, 1e-3f);
}

// Placed map models find the geometry of a model read from its file, and lose
// it when the model is released.
TEST_F(ModelsTest, MapModelGeometryFollowsTheModelTable) {
  WriteModel("models/rock.msh", mw::RigidBox(10.0f));
  const int i = GetOrLoadModel("models/rock.msh", 0);
  ASSERT_EQ(i, 0);
  const MapModelModelData* d = GetMapModelData(i);
  ASSERT_NE(d, nullptr);
  // A box has 6 faces with 4 vertices and 2 triangles each: 24 vertices, 12 triangles and 24 * 3 =
  // 72 position floats.
  EXPECT_EQ(d->vertexCount, 24u);
  EXPECT_EQ(d->polygonCount, 12u);
  EXPECT_EQ(d->vertexBuffer, GetModel(i)->VertexBuffer);
  EXPECT_EQ(d->vertexStride, 32u);
  EXPECT_EQ(d->vertexPositions.size(), 72u);
  ASSERT_EQ(d->materials.size(), 1u);
  EXPECT_EQ(d->materials[0].indexBuffer, GetModel(i)->MaterialRows[0].indexBuffer);
  EXPECT_EQ(d->materials[0].triangleCount, 12u);
  ReleaseAllPersons();
  // The pointer was fetched before the release and is read again here, so releasing a model must
  // empty its entry in place and not free it.
  EXPECT_EQ(d->vertexBuffer, nullptr);
  EXPECT_TRUE(d->materials.empty());
}

TEST_F(ModelsTest, TriggersSwitchAModelsColliders) {
  WriteModel("models/gate.msh", mw::RigidBox(10.0f));
  const int i = GetOrLoadModel("models/gate.msh", 0);
  ASSERT_GE(i, 0);
  EXPECT_EQ(GetModelCollisionBoxEnabled(i, 0), 1);
  SetModelCollisionBoxEnabled(i, 0, 0);
  EXPECT_EQ(GetModelCollisionBoxEnabled(i, 0), 0);
  EXPECT_EQ(GetModel(i)->boxes[0].enabled, 0);
  // -1 tells a collider number out of range, or a model index without a model, apart from 0 for a
  // collider that is switched off.
  EXPECT_EQ(GetModelCollisionBoxEnabled(i, 64), -1);
  EXPECT_EQ(GetModelCollisionBoxEnabled(7, 0), -1);
  SetModelCollisionBoxEnabled(i, -1, 1);  // ignored
}
