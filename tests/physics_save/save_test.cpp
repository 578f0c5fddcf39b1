// Saved physics records: the world's bodies, their headers and attached
// meshes through the ".phsave" archive and the scene file, and the refusal
// of malformed archives without changing the running world.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ArchiveBuilder.h"
#include "SaveFixture.h"

namespace {

// Compares component by component, so a failure names the axis that differs and the quantity in
// question. A tolerance of 0 asks for equal values, which the attach pose check below relies on.
void ExpectNear(const NxVec3& a, const NxVec3& b, float tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// What a body was before the save.
struct Snapshot {
  int32_t kind, objIndex;
  bool dynamic;
  NxVec3 position, velocity, angular;
};

// Copies the values out, so the comparison after a load never has to touch the old body. The body
// must have an actor. Velocities are read only from a dynamic actor, since a static one has none,
// and stay zero otherwise.
Snapshot Take(const GameDynamicBody& b) {
  Snapshot s{b.m_gameObject->kind, b.m_gameObject->objIndex, b.m_actor->isDynamic(), b.m_actor->getGlobalPosition(),
             NxVec3(0, 0, 0), NxVec3(0, 0, 0)};
  if (s.dynamic) {
    s.velocity = b.m_actor->getLinearVelocity();
    s.angular = b.m_actor->getAngularVelocity();
  }
  return s;
}

}  // namespace

// BuildLevel lists six bodies in the order crate, pillar, own model, mover, tool, crack piece, and
// puts a second crack piece in m_levelDynBodies. After the load five listed bodies must remain at
// indices 0 to 4, and the other list must be empty.
TEST_F(PhysicsSaveTest, RoundTripRestoresBodiesOfKinds1_2_6WithoutCrackPieces) {
  BuildLevel();
  MakeFloor(0);
  crate->m_actor->setLinearVelocity(NxVec3(1.0f, 2.0f, -0.5f));
  tool->m_actor->setAngularVelocity(NxVec3(0.0f, 3.0f, 0.0f));
  crate->m_keep = false;
  crate->m_life = 3.5f;
  crate->m_initialLife = 7.25f;
  crate->m_canDamage = false;
  crate->m_impactsEnabled = false;
  crate->m_groupSwitchPending = false;
  crate->m_crackSound = "sounds/crack/wood.wav";
  crate->m_crackScript = "print('crack')";
  crate->m_cracksCollide = false;
  crate->m_gameObject->surface = 12;
  crate->m_gameObject->lastContactEvents = 10;
  crate->m_gameObject->drawFlag = true;
  crate->m_gameObject->scale[1] = 1.5f;
  crate->m_gameObject->attachPose.t = NxVec3(0.25f, 0.5f, 0.75f);
  // The steps run before the snapshot because gravity changes the positions and velocities set
  // above. What is compared later is therefore the state at the moment of saving, not the values
  // assigned here.
  Step(5);

  std::vector<Snapshot> before;
  // The order must match the order in which BuildLevel lists the bodies, since the loop after the
  // load pairs before[i] with m_gameDynBodies[i]. The listed crack piece is left out on purpose,
  // so the size check also proves that it was dropped.
  for (GameDynamicBody* b : {crate, pillar, ownModel, mover, tool}) before.push_back(Take(*b));
  const std::string crateName = crate->m_gameObject->name;
  // Without a piece in this list before the save, finding the list empty after the load would
  // prove nothing.
  const bool crackPieceAlive = world->m_levelDynBodies.size() == 1;
  ASSERT_TRUE(crackPieceAlive);

  std::string archive;
  ASSERT_TRUE(Save(archive));
  ASSERT_TRUE(Load(archive)) << Log();

  // Crack pieces are gone, the listed bodies came back in list order.
  EXPECT_TRUE(world->m_levelDynBodies.empty());
  ASSERT_EQ(world->m_gameDynBodies.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const GameDynamicBody* b = world->m_gameDynBodies[i];
    SCOPED_TRACE(i);
    ASSERT_NE(b->m_gameObject, nullptr);
    EXPECT_EQ(b->m_gameObject->kind, before[i].kind);
    EXPECT_EQ(b->m_gameObject->objIndex, before[i].objIndex);
    // Ownership links run both ways: the owner record points to its body, and the actor's userData
    // points to the owner record. Both are addresses, so a load has to set them anew.
    EXPECT_EQ(b->m_gameObject->body, b);
    ASSERT_NE(b->m_actor, nullptr);
    EXPECT_EQ(b->m_actor->userData, b->m_gameObject);
    EXPECT_EQ(b->m_actor->isDynamic(), before[i].dynamic);
    EXPECT_TRUE(b->m_forceUpdate);
    ExpectNear(b->m_actor->getGlobalPosition(), before[i].position, 1e-4f, "position");
    if (before[i].dynamic) {
      ExpectNear(b->m_actor->getLinearVelocity(), before[i].velocity, 1e-4f, "velocity");
      ExpectNear(b->m_actor->getAngularVelocity(), before[i].angular, 1e-4f, "angular velocity");
    }
  }
  const GameDynamicBody* c = world->m_gameDynBodies[0];
  EXPECT_FALSE(c->m_keep);
  EXPECT_FLOAT_EQ(c->m_life, 3.5f);
  EXPECT_FLOAT_EQ(c->m_initialLife, 7.25f);
  EXPECT_FALSE(c->m_canDamage);
  EXPECT_FALSE(c->m_impactsEnabled);
  EXPECT_FALSE(c->m_groupSwitchPending);
  // The test never sets this value; it equals the WeightClass of 1 that SaveTestModel puts in the
  // model records.
  EXPECT_EQ(c->m_weightClass, 1);
  EXPECT_EQ(c->m_crackSound, "sounds/crack/wood.wav");
  // The script was set to a non-empty text before the save and still comes back empty, unlike the
  // crack sound next to it: the script text does not survive a round trip.
  EXPECT_TRUE(c->m_crackScript.empty());
  EXPECT_FALSE(c->m_cracksCollide);
  EXPECT_EQ(c->m_gameObject->name, crateName);
  EXPECT_EQ(c->m_gameObject->modelIndex, crateModel);
  EXPECT_EQ(c->m_gameObject->surface, 12);
  EXPECT_EQ(c->m_gameObject->lastContactEvents, 10u);
  EXPECT_TRUE(c->m_gameObject->drawFlag);
  EXPECT_FLOAT_EQ(c->m_gameObject->scale[1], 1.5f);
  ExpectNear(c->m_gameObject->attachPose.t, NxVec3(0.25f, 0.5f, 0.75f), 0.0f, "attach pose");
  // The row table must point at the new actor too, or code that reaches the crate through
  // GameBodies would use a stale pointer.
  EXPECT_EQ(GameBodies[kCrate].actor, c->m_actor);

  // The static pillar was rebuilt as a static actor of its level object.
  const GameDynamicBody* p = world->m_gameDynBodies[1];
  EXPECT_TRUE(p->m_static);
  EXPECT_EQ(GameBodies[kPillar].actor, p->m_actor);
  EXPECT_EQ(world->m_gameDynBodies[2]->m_gameObject->kind, kBodyOwnModelLevelObject);

  // The tool item found its model again by name and its world item row.
  const GameDynamicBody* t = world->m_gameDynBodies[4];
  EXPECT_EQ(t->m_gameObject->modelIndex, pistolModel);
  // Index 1 is the objIndex that BuildLevel gave the tool, so the world item row is linked to the
  // loaded body again.
  EXPECT_EQ(WorldItemRecords[1].body, t);

  // The attached mesh is on the mover's shape again, and recorded once.
  const GameDynamicBody* m = world->m_gameDynBodies[3];
  // A size of 1 shows that the load neither keeps the old record beside the new one nor records
  // the mesh twice while attaching it. In vectors, row 0 is the offset, row 1 the angles and row 2
  // the scale, so [1][2] is the third angle, 0.3.
  ASSERT_EQ(world->m_attachedMeshes.size(), 1u);
  EXPECT_EQ(world->m_attachedMeshes[0].bodyObject, kMover);
  EXPECT_EQ(world->m_attachedMeshes[0].meshObject, kCrate);
  EXPECT_FLOAT_EQ(world->m_attachedMeshes[0].vectors[1][2], 0.3f);
  const auto* attachment = static_cast<const ShapeAttachment*>(m->m_actor->getShapes()[0]->userData);
  ASSERT_NE(attachment, nullptr);
  EXPECT_EQ(attachment->attachedModel, crateModel);
  EXPECT_FLOAT_EQ(attachment->offset[2], 3.0f);
  EXPECT_FLOAT_EQ(attachment->scale[0], 2.0f);

  // The first step after a load only re-arms the simulation.
  world->startSimulation(1.0f / 60.0f);
  EXPECT_FALSE(world->fetchResults());
  const std::string log = Log();
  // The log may hold the angle brackets escaped or plain, so either spelling is accepted. The
  // order matters: the bodies are read from the archive first, then the scene is loaded, and only
  // then are the bodies updated against it.
  EXPECT_TRUE(InOrder(log, {"Physics::load", "ia &gt;&gt; m_gameDynBodies;", "LoadPhysXScene()",
                            "postLoadUpdateGameDynBodies()", "Physics::load end"}) ||
              InOrder(log, {"Physics::load", "ia >> m_gameDynBodies;", "LoadPhysXScene()",
                            "postLoadUpdateGameDynBodies()", "Physics::load end"}));

  // The loaded bodies go on falling as bodies of the world.
  const float y = world->m_gameDynBodies[0]->m_actor->getGlobalPosition().y;
  Step(60);
  EXPECT_LT(world->m_gameDynBodies[0]->m_actor->getGlobalPosition().y, y);
}

// A save of the same content written by the archive builder: member order,
// class information, tracking and the raw headers agree byte for byte.
TEST_F(PhysicsSaveTest, ArchiveHoldsTheMembersInTheirFixedOrder) {
  crate = LevelBody(kCrate, false);
  pillar = LevelBody(kPillar, true);
  ASSERT_TRUE(crate && pillar);
  crate->m_crackSound = "sounds/crack.wav";
  auto* actorless = new GameDynamicBody();  // a tool item without actor: its header is a single 0 byte
  actorless->m_gameObject->kind = kBodyToolItem;
  actorless->m_gameObject->objIndex = 0;
  world->m_gameDynBodies.push_back(actorless);
  auto* unloaded = new GameDynamicBody();  // a tool item whose model slot was never loaded
  unloaded->m_gameObject->kind = kBodyToolItem;
  unloaded->m_gameObject->objIndex = 1;
  // The number is written to the archive as it stands, which the byte comparison confirms, but
  // after the load the index must be -1 rather than a number with no model behind it.
  unloaded->m_gameObject->modelIndex = 777;
  world->m_gameDynBodies.push_back(unloaded);
  phsave::MeshFields m;
  m.bodyObject = 3;
  m.meshObject = 2;
  m.shapeIndex = 1;
  const float vectors[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};  // offset, angles, scale
  std::memcpy(m.vectors, vectors, sizeof vectors);
  AttachedMesh mesh;
  mesh.bodyObject = m.bodyObject;
  mesh.meshObject = m.meshObject;
  mesh.shapeIndex = m.shapeIndex;
  std::memcpy(mesh.vectors, vectors, sizeof vectors);
  // This only adds a record to be saved. Row 3 has no body in this test, so nothing is attached to
  // a shape here.
  world->addAttachedMesh(mesh);

  phsave::FileFields file;
  // The expected file is filled from the live bodies, one owner record and one list entry per
  // body. The sizes are read before the push_back calls, so they give the index of the entry about
  // to be added: the third body gets object 2 and list entry 2. Moving the pushes up would shift
  // every reference by one.
  for (GameDynamicBody* b : {crate, pillar, actorless, unloaded}) {
    const GameObject& g = *b->m_gameObject;
    phsave::ObjectFields o;
    o.kind = g.kind;
    o.objIndex = g.objIndex;
    o.modelIndex = g.modelIndex;
    o.surface = g.surface;
    o.name = g.name;
    phsave::BodyFields s;
    s.isStatic = b->m_static;
    s.life = b->m_life;
    s.object = int(file.objects.size());
    s.weightClass = b->m_weightClass;
    s.crackSound = b->m_crackSound;
    file.list.push_back(int(file.bodies.size()));
    file.objects.push_back(o);
    file.bodies.push_back(s);
  }
  // There is one header per list entry, in list order: actor present, static, level object row.
  // The pillar gives 1, 1, kPillar. For the two tool items without an actor the last two numbers
  // are fillers, as their header is one byte long.
  file.headers = {{1, 0, kCrate}, {1, 1, kPillar}, {0, 0, 0}, {0, 0, 0}};
  file.meshes = {m};

  std::string archive;
  ASSERT_TRUE(Save(archive));
  EXPECT_EQ(archive, phsave::Build(file));

  // Loading: the actorless body keeps its index; the unloaded model is -1.
  ASSERT_TRUE(Load(archive)) << Log();
  ASSERT_EQ(world->m_gameDynBodies.size(), 4u);
  EXPECT_EQ(world->m_gameDynBodies[2]->m_actor, nullptr);
  EXPECT_EQ(world->m_gameDynBodies[2]->m_gameObject->objIndex, 0);
  EXPECT_TRUE(world->m_gameDynBodies[2]->m_forceUpdate);
  EXPECT_EQ(world->m_gameDynBodies[3]->m_gameObject->modelIndex, -1);
  // Both tool items count here, the one with the default model index and the one with 777, because
  // neither was given an actor.
  EXPECT_NE(Log().find("2 saved bodies have no actor in the scene file"), std::string::npos);
}

// Tool item model names from a file: a file that does not load and a name
// that leaves the game folder both give no model.
TEST_F(PhysicsSaveTest, ToolItemModelNamesFromTheFile) {
  struct Case {
    const char* name;
    int expected;  // -1, or 0 for the pistol's index
  } cases[] = {{"models/test/pistol.msh", 0}, {"models/missing.msh", -1}, {"../../outside/pistol.msh", -1},
               {"/models/test/pistol.msh", -1}};
  std::string empty;
  // Each load below reads the scene file written here. Without it they would all be refused for
  // the missing scene, whatever the model name.
  ASSERT_TRUE(Save(empty));  // an empty world, and its scene file beside the archives
  ASSERT_TRUE(Load(empty)) << Log();
  EXPECT_TRUE(world->m_gameDynBodies.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    phsave::FileFields file;
    phsave::ObjectFields o;
    o.kind = kBodyToolItem;
    o.objIndex = 1;
    phsave::BodyFields b;
    b.hasModel = 1;
    b.modelName = c.name;
    file.objects = {o};
    file.bodies = {b};
    file.list = {0};
    file.headers = {{0, 0, 0}};
    // A bad model name does not refuse the archive. The load succeeds and the body is kept; only
    // its model index becomes -1.
    ASSERT_TRUE(Load(phsave::Build(file))) << Log();
    ASSERT_EQ(world->m_gameDynBodies.size(), 1u);
    EXPECT_EQ(world->m_gameDynBodies[0]->m_gameObject->modelIndex, c.expected == 0 ? pistolModel : -1);
  }
}

namespace {

// A valid archive for the fixture's level: the crate (row 0, with actor),
// a tool item (world item 0, no actor) and one attached mesh.
phsave::FileFields ValidFile() {
  // The parts refer to each other by position: list entries index bodies, a body's object indexes
  // objects, and headers follow the list. Any entry added here needs its counterpart in the other
  // vectors. The crate's header says it has a dynamic actor in row 0, so a load needs a scene file
  // that holds that actor.
  phsave::FileFields file;
  phsave::ObjectFields crate;
  crate.kind = kBodyLevelObject;
  crate.objIndex = 0;
  crate.name = "NakModelType [models/test/crate.msh][0]_HW_[0]";
  phsave::ObjectFields tool;
  tool.kind = kBodyToolItem;
  tool.objIndex = 0;
  file.objects = {crate, tool};
  phsave::BodyFields a, b;
  a.object = 0;
  a.crackSound = "sounds/crack.wav";
  b.object = 1;
  file.bodies = {a, b};
  file.list = {0, 1};
  file.headers = {{1, 0, 0}, {0, 0, 0}};
  phsave::MeshFields m;
  m.bodyObject = 3;
  m.meshObject = 0;
  file.meshes = {m};
  return file;
}

// The bytes come from a function, so each archive is built only when its case runs, inside the
// trace that names it.
struct MalformedCase {
  const char* name;
  std::function<std::string()> bytes;
};

// Every call starts from a new ValidFile, so a case differs from a loadable archive by its own
// change alone and the changes cannot add up.
std::string With(const std::function<void(phsave::FileFields&)>& change) {
  phsave::FileFields file = ValidFile();
  change(file);
  return phsave::Build(file);
}

}  // namespace

// Control for the table below: if the unchanged file did not load, every refusal there could have
// the same unrelated cause. The level is built and saved only to write a scene file with the
// crate's actor in it; the archive from that save is not used.
TEST_F(PhysicsSaveTest, TheValidArchiveOfTheMalformedTableLoads) {
  BuildLevel();
  std::string unused;
  ASSERT_TRUE(Save(unused));
  ASSERT_TRUE(Load(phsave::Build(ValidFile()))) << Log();
  ASSERT_EQ(world->m_gameDynBodies.size(), 2u);
  EXPECT_NE(world->m_gameDynBodies[0]->m_actor, nullptr);  // bound from the scene file
  EXPECT_EQ(world->m_gameDynBodies[0]->m_crackSound, "sounds/crack.wav");
}

TEST_F(PhysicsSaveTest, MalformedArchivesAreRefusedAndTheWorldStays) {
  BuildLevel();
  std::string valid;
  ASSERT_TRUE(Save(valid));
  // The count and length fields override what is written while the entries stay as they are:
  // listCount 3 claims a third body where two exist. The index cases sit right at the limits, row
  // 4 of a table with rows 0 to 3 and item 2 of items 0 and 1. The huge numbers, such as 2 to the
  // power of 40, must be refused rather than used to reserve memory. Where the headers are cleared
  // the meshes go as well, so their bytes cannot be taken for headers.
  const MalformedCase cases[] = {
      {"empty file", [] { return std::string(); }},
      {"not an archive", [] { return std::string("<phsave>just some text</phsave>"); }},
      {"body count beyond the entries", [] { return With([](phsave::FileFields& s) { s.listCount = 3; }); }},
      {"huge body count", [] { return With([](phsave::FileFields& s) { s.listCount = uint64_t(1) << 40; }); }},
      {"mesh count beyond the entries", [] { return With([](phsave::FileFields& s) { s.meshCount = 5; }); }},
      {"huge mesh count", [] { return With([](phsave::FileFields& s) { s.meshCount = uint64_t(1) << 62; }); }},
      {"level object index past the table", [] { return With([](phsave::FileFields& s) { s.objects[0].objIndex = 4; }); }},
      {"negative level object index", [] { return With([](phsave::FileFields& s) { s.objects[0].objIndex = -1; }); }},
      {"world item index past the table", [] { return With([](phsave::FileFields& s) { s.objects[1].objIndex = 2; }); }},
      {"own-model object index past the table",
       [] {
         return With([](phsave::FileFields& s) {
           // The kind has to change along with the index, because the valid crate is of another
           // kind. This checks that own-model bodies get a range check of their row too.
           s.objects[0].kind = 6;
           s.objects[0].objIndex = 100000;
         });
       }},
      {"crack piece in the archive", [] { return With([](phsave::FileFields& s) { s.objects[0].kind = 7; }); }},
      {"owner record of kind 0", [] { return With([](phsave::FileFields& s) { s.objects[0].kind = 0; }); }},
      {"model index not loaded", [] { return With([](phsave::FileFields& s) { s.objects[0].modelIndex = 999; }); }},
      {"model index past the table",
       [] { return With([](phsave::FileFields& s) { s.objects[0].modelIndex = 1 << 30; }); }},
      {"header index past the table", [] { return With([](phsave::FileFields& s) { s.headers[0].objIndex = 99; }); }},
      {"header index negative", [] { return With([](phsave::FileFields& s) { s.headers[0].objIndex = -7; }); }},
      {"header static on a tool item",
       [] { return With([](phsave::FileFields& s) { s.headers[1] = {1, 1, 0}; }); }},
      {"header actor byte not 0 or 1", [] { return With([](phsave::FileFields& s) { s.headers[0].hasActor = 2; }); }},
      {"headers missing", [] { return With([](phsave::FileFields& s) { s.headers.clear(); s.meshes.clear(); }); }},
      {"owner record shared by two bodies", [] { return With([](phsave::FileFields& s) { s.bodies[1].object = 0; }); }},
      {"same body twice in the list", [] { return With([](phsave::FileFields& s) { s.list = {0, 0}; }); }},
      {"null body in the list", [] { return With([](phsave::FileFields& s) { s.list = {0, -1}; }); }},
      {"body without owner record", [] { return With([](phsave::FileFields& s) { s.bodies[1].object = -1; }); }},
      {"name length beyond the file",
       [] { return With([](phsave::FileFields& s) { s.objects[0].nameLength = 100000; }); }},
      {"huge name length",
       [] { return With([](phsave::FileFields& s) { s.objects[0].nameLength = uint64_t(1) << 50; }); }},
      {"body class version 1", [] { return phsave::Build<1, 0, 0>(ValidFile()); }},
      {"owner record class version 1", [] { return phsave::Build<0, 1, 0>(ValidFile()); }},
      {"attached mesh class version 1", [] { return phsave::Build<0, 0, 1>(ValidFile()); }},
  };
  // Keeps the addresses of bodies and actors. Comparing addresses is stricter than comparing
  // values: a world torn down and rebuilt alike would still fail. It also means a refused load
  // must find the fault before it releases anything.
  const std::vector<GameDynamicBody*> bodies = world->m_gameDynBodies;
  std::vector<NxActor*> actors;
  for (GameDynamicBody* b : bodies) actors.push_back(b->m_actor);
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Load(c.bytes()));
    EXPECT_EQ(world->m_gameDynBodies, bodies);
    for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(bodies[i]->m_actor, actors[i]);
    EXPECT_EQ(world->m_levelDynBodies.size(), 1u);
    EXPECT_EQ(world->m_attachedMeshes.size(), 1u);
  }
  // The log is read before the truncated loads further down, whose refusals could otherwise raise
  // the count. The search resumes one character after each hit, so every message is counted once.
  const std::string log = Log();
  size_t refusals = 0;
  for (size_t at = log.find("saved physics records refused"); at != std::string::npos;
       at = log.find("saved physics records refused", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, std::size(cases)) << "each refusal has its log line";

  // A truncated copy of a real save, cut inside each of its parts.
  const size_t n = valid.size();
  // The cuts run from a single byte to all but the last one, so even one missing byte at the end
  // must be refused. The subtractions are unsigned and need a save longer than 40 bytes, which a
  // level of several bodies gives.
  for (size_t cut : {size_t(1), size_t(30), size_t(45), n / 3, n / 2, n - 40, n - 13, n - 1}) {
    SCOPED_TRACE("truncated to " + std::to_string(cut) + " of " + std::to_string(n) + " bytes");
    EXPECT_FALSE(Load(valid.substr(0, cut)));
    EXPECT_EQ(world->m_gameDynBodies, bodies);
  }
}

// Every single damaged byte of a real save either loads or is refused; none
// reads out of bounds or crashes (the checking build runs this under
// AddressSanitizer).
TEST_F(PhysicsSaveTest, NoDamagedByteOfARealSaveBreaksTheLoad) {
  BuildLevel();
  std::string valid;
  ASSERT_TRUE(Save(valid));
  for (size_t i = 0; i < valid.size(); ++i) {
    // The masks invert the whole byte, its top bit or its lowest bit. A byte of 0x02 becomes 0xFD,
    // 0x82 and 0x03, which turns small counts and indices into large, sign-changed or neighbouring
    // ones.
    for (unsigned char flip : {0xFFu, 0x80u, 0x01u}) {
      std::string damaged = valid;
      damaged[i] = char(damaged[i] ^ flip);
      // The result is ignored because either outcome is allowed. A load that succeeds replaces the
      // world, so later rounds start from whatever the last accepted archive left. In both cases
      // each listed body must have its owner record.
      Load(damaged);
      for (const GameDynamicBody* b : world->m_gameDynBodies) ASSERT_NE(b->m_gameObject, nullptr);
    }
  }
}

TEST_F(PhysicsSaveTest, AMissingOrBrokenSceneFileRefusesTheLoad) {
  BuildLevel();
  std::string archive;
  ASSERT_TRUE(Save(archive));
  const std::vector<GameDynamicBody*> bodies = world->m_gameDynBodies;
  // Must be read before the loop, because the first case deletes the file and the last one needs
  // half of its text.
  const std::string scene = testfiles::ReadFile(ScenePath());
  struct Case {
    const char* name;
    std::string text;  // empty: no file
    bool present;
  } cases[] = {{"no scene file", "", false},
               {"not XML", "NxuPhysicsCollection <<<", true},
               {"cut short", scene.substr(0, scene.size() / 2), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the previous case left, so the case without a file really has none. The archive
    // is intact in all three cases, so only the scene can cause the refusal, and it must do so
    // while the old bodies are still in place.
    std::remove(ScenePath().c_str());
    if (c.present) {
      ASSERT_TRUE(testfiles::WriteFile(ScenePath(), c.text));
    }
    EXPECT_FALSE(Load(archive));
    EXPECT_EQ(world->m_gameDynBodies, bodies);
    EXPECT_EQ(world->m_levelDynBodies.size(), 1u);
  }
  EXPECT_NE(Log().find("Failed to open physics data file"), std::string::npos);
  EXPECT_NE(Log().find("Failed to load collection"), std::string::npos);
}

TEST_F(PhysicsSaveTest, SaveFilesAreWrittenAndReadBack) {
  BuildLevel();
  const std::string archive = FilePath("level.phsave"), scene = FilePath("level_scene.xml");
  ASSERT_TRUE(SavePhysicsFiles(archive, scene));
  EXPECT_FALSE(testfiles::ReadFile(archive).empty());
  // The tool item is of kind 2 with world item row 1, and both numbers appear in its actor's name
  // in the scene file. Crack pieces are of kind 7, which the next check looks for.
  EXPECT_NE(testfiles::ReadFile(scene).find("_castType_2_objType_2_objIndex_1"), std::string::npos);
  EXPECT_EQ(testfiles::ReadFile(scene).find("objType_7"), std::string::npos) << "crack pieces are not named";
  ASSERT_TRUE(LoadPhysicsFiles(archive, scene)) << Log();
  // Five of the six listed bodies return, as the crack piece is not saved. The failed load from a
  // missing archive must leave these five alone.
  EXPECT_EQ(world->m_gameDynBodies.size(), 5u);
  EXPECT_FALSE(LoadPhysicsFiles(FilePath("missing.phsave"), scene));
  EXPECT_EQ(world->m_gameDynBodies.size(), 5u);
}

// Attached meshes read from a file go through the checks of the attaching
// function: records naming rows, models or shapes that do not exist are
// dropped, the valid one is attached again.
TEST_F(PhysicsSaveTest, AttachedMeshesWithBadIndicesAreDropped) {
  BuildLevel();
  std::string archive;
  // Saved for its scene file, which holds the mover's actor; the archive loaded below is a built
  // one.
  ASSERT_TRUE(Save(archive));
  struct Case {
    const char* name;
    int32_t body, mesh, shape;
  } cases[] = {{"valid", kMover, kCrate, 0},       {"negative body row", -1, kCrate, 0},
               {"body row past the table", 99, kCrate, 0}, {"mesh row past the table", kMover, 1 << 30, 0},
               {"row without body", kCrate + 100, kCrate, 0}, {"shape past the actor's shapes", kMover, kCrate, 5},
               {"negative shape", kMover, kCrate, -2}};
  phsave::FileFields file;
  phsave::ObjectFields mover;
  mover.kind = kBodyLevelObject;
  mover.objIndex = kMover;
  // The mover is the only body in the file, so a mesh record can be attached to row kMover and to
  // no other.
  file.objects = {mover};
  file.bodies = {phsave::BodyFields()};
  file.list = {0};
  file.headers = {{1, 0, kMover}};
  // All records go into one archive, so a single load also shows that a dropped record does not
  // stop the others from being handled.
  for (const Case& c : cases) {
    phsave::MeshFields m;
    m.bodyObject = c.body;
    m.meshObject = c.mesh;
    m.shapeIndex = c.shape;
    // This is the x offset. BuildLevel attached its mesh with an x offset of 1, so finding 5 on
    // the shape at the end proves that the attachment came from this file.
    m.vectors[0][0] = 5.0f;
    file.meshes.push_back(m);
  }
  // Bad mesh indices do not refuse the archive, unlike bad indices in owner records or headers:
  // the load succeeds and one of the seven records remains.
  ASSERT_TRUE(Load(phsave::Build(file))) << Log();
  ASSERT_EQ(world->m_attachedMeshes.size(), 1u);
  EXPECT_EQ(world->m_attachedMeshes[0].bodyObject, kMover);
  const GameDynamicBody* body = world->m_gameDynBodies[0];
  ASSERT_NE(body->m_actor, nullptr);
  const auto* attachment = static_cast<const ShapeAttachment*>(body->m_actor->getShapes()[0]->userData);
  ASSERT_NE(attachment, nullptr);
  EXPECT_FLOAT_EQ(attachment->offset[0], 5.0f);
}
