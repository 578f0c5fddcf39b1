// Timed animation commands: the command word found in an attribute name,
// the words of a value, the frame windows forwards and backwards, and what
// each command does through the services it calls.
#include "AnimationFixture.h"
#include "QueuedEvents.h"
#include "persons/models/ModelDrawRequests.h"
#include "LuaRecorder.h"
#include "physics/SurfaceStepSounds.h"
#include "entity/Entity.h"
#include "entity/control/GameMgr.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/Physics.h"
#include "core/PhysicsSwitch.h"
#include "physics/bodies/ThrownBodies.h"
#include <sys/stat.h>

#include "physics/items/ToolFiles.h"
#include "physics/items/ToolTable.h"
#include "../../tools/ToolFileWriter.h"
#include "game/weapons/ProjectilePool.h"
#include "persons/animation/AnimCmd.h"
#include "persons/animation/BasicBlender.h"
#include "persons/PersonMorphs.h"
#include "effects/DynamicLights.h"
#include "sound/SoundSources.h"
#include "persons/PersonSounds.h"

namespace {

// The projectiles launched since the last call (the pool is emptied).
std::vector<Projectile> TakeProjectileLaunches() {
  // The active slots are copied out by value before the pool is reset, so the returned projectiles
  // stay valid when the slots are used again. They come back in slot order.
  std::vector<Projectile> launched;
  for (uint32_t i = 0; i < Projectiles().highWater; ++i)
    if (Projectiles().slots[i].active) launched.push_back(Projectiles().slots[i]);
  // The reset has to follow the copy loop. Run first, it would leave nothing to collect. It also
  // means a second call right after this one returns an empty list, which the "no shot"
  // expectations rely on.
  ResetProjectilePool();
  return launched;
}

// Throws away whatever the sound, speech, Lua, projectile, light and draw queues still hold. These
// queues are global and outlive a single test, so a test that counts requests calls this before it
// starts and again when it is done. The light count is zeroed by hand because the firing test
// expects exactly one queued light.
void Drain() {
  TakePositionedSoundRequests();
  TakeQueuedSpeech();
  TakeRecordedLuaRuns();
  TakeProjectileLaunches();
  InitDynamicLights();
  QueuedLightCount = 0;
  TakeModelDrawRequestCount();
}

}  // namespace

// The command word may stand anywhere in the name, as "xplaysound2" shows, so suffixes can keep
// attribute names unique. When a name holds two words the result is fixed: "scriptfootstep" gives
// the script command, not the footstep. A fragment such as "sound", or an empty name, gives -1.
TEST(AnimationCommandWords, TypeFromTheAttributeName) {
  const struct {
    const char* name;
    int type;
  } rows[] = {
      {"playsound", kCmdPlaySound},           {"xplaysound2", kCmdPlaySound},
      {"playeventsound", kCmdPlayEventSound}, {"activatetool", kCmdActivateTool},
      {"script", kCmdScript},                 {"footstep_l", kCmdFootstep},
      {"attachmesh", kCmdAttachMesh},         {"detachmesh", kCmdDetachMesh},
      {"throwphysmesh", kCmdThrowPhysMesh},   {"playmorf", kCmdPlayMorph},
      {"activateweapon", kCmdActivateWeapon}, {"activateifvis", kCmdActivateIfVisible},
      {"scriptfootstep", kCmdScript},         {"sound", -1},
      {"", -1},
  };
  for (const auto& r : rows) EXPECT_EQ(AnimationCommandType(r.name), r.type) << r.name;
}

// Parsing needs no owner, so the command set is built on a null one. Five attributes go in and two
// keys come out: frame 12 collects the first and the fourth, frame 0 the second and third, and the
// unknown name adds nothing.
TEST(AnimationCommandWords, ValuesSplitIntoAtMostNineWords) {
  AnimationCommands c(nullptr);
  // The runs of spaces count as one separator, which leaves four words. Word 0 is the frame
  // itself, so the file name is word 1 and the distance word 2.
  c.AddAttribute("PlaySound_A", "12   Sounds/Foo.WAV  300 0.5");
  c.AddAttribute("playsound_b", "abc x");
  c.AddAttribute("playsound_c", "");
  // The frame is word 0 and "a" is word 1, which puts "h" at word 8, the last one kept. "i" and
  // "j" are dropped.
  c.AddAttribute("footstep", "12 a b c d e f g h i j");
  c.AddAttribute("unknown", "1 2 3");
  ASSERT_EQ(c.keys.size(), 2u);
  EXPECT_EQ(c.keys[0].frame, 12) << "keys keep the order their frames first appear";
  EXPECT_EQ(c.keys[1].frame, 0) << "a frame word that is no number, or none, is frame 0";
  ASSERT_EQ(c.keys[0].commands.size(), 2u);
  const AnimationCommand& sound = c.keys[0].commands[0];
  EXPECT_EQ(sound.wordCount, 4);
  EXPECT_EQ(sound.words[1], "sounds/foo.wav") << "values are lower-cased";
  EXPECT_EQ(sound.words[2], "300");
  const AnimationCommand& step = c.keys[0].commands[1];
  EXPECT_EQ(step.wordCount, 9);
  EXPECT_EQ(step.words[8], "h") << "eleven words keep the first nine";
  EXPECT_EQ(c.keys[1].commands.size(), 2u);
  // An empty value is still stored as a command, with no words at all. Code that carries out a
  // command therefore has to look at wordCount before it reads a word.
  EXPECT_EQ(c.keys[1].commands[1].wordCount, 0);
}

TEST_F(AnimationTest, FrameWindowsForwardsAndBackwards) {
  AnimationCommands c(nullptr);
  // Each value reads like "11 f11()", so the recorded code tells which frame it came from.
  for (int f : {11, 12, 15, 19, 20}) c.AddAttribute("script", std::to_string(f) + " f" + std::to_string(f) + "()");
  ASSERT_EQ(CreateGuard(), 0);
  c.owner = &owner;
  const struct {
    float from, to;
    const char* ran;
  } rows[] = {
      {12.0f, 12.0f, ""},          {11.5f, 12.0f, ""},          {12.0f, 12.5f, "f12() "},
      {20.0f, 15.0f, "f15() f19() "}, {10.0f, 30.0f, "f11() f12() f15() f19() f20() "},
      {19.0f, 19.0000001f, ""},   {18.9f, 19.1f, "f19() "},
  };
  for (const auto& r : rows) {
    // Empties the recorder first, so that a row sees just the scripts of its own window.
    TakeRecordedLuaRuns();
    c.Run(r.from, r.to);
    std::string ran;
    for (const RecordedRun& run : TakeRecordedLuaRuns()) {
      ran += run.code + " ";
      EXPECT_EQ(run.ownerType, 3);
      EXPECT_EQ(run.ownerIndex, 0);
    }
    // Comparing the joined string checks the order of the runs as well as which ones happened.
    EXPECT_EQ(ran, r.ran) << r.from << " -> " << r.to;
  }
}

TEST_F(AnimationTest, CommandsReachTheirServices) {
  const float at[3] = {100, 0, 50};
  ASSERT_EQ(CreateGuard(at, 0.0f), 0);
  PersonRecord* person = PersonTable[0];
  AnimationCommands c(nullptr);
  c.owner = &owner;
  Drain();
  // Builds a fresh command set holding one attribute and runs it over frames 0 to 1000. The values
  // below use frame 1 or 2, so the command falls inside the window and fires once per call.
  auto run = [&](const char* name, const char* value) {
    AnimationCommands one(nullptr);
    one.owner = &owner;
    one.AddAttribute(name, value);
    one.Run(0.0f, 1000.0f);
  };

  // Word 2 is the maximum distance and word 3 the volume. The minimum distance is not written in
  // the value: it comes out as 120 for a maximum of 400, three tenths of it. The position is that
  // of the guard, whose x is 100.
  run("playsound", "1 Sounds/Door.WAV 400 0.5");
  run("playsound", "1 sounds/short.wav 400");
  auto sounds = TakePositionedSoundRequests();
  ASSERT_EQ(sounds.size(), 1u) << "playsound needs four words";
  EXPECT_EQ(sounds[0].file, "sounds/door.wav");
  EXPECT_EQ(sounds[0].maxDistance, 400.0f);
  EXPECT_TRUE(Near(sounds[0].minDistance, 120.0f));
  EXPECT_EQ(sounds[0].volume, 0.5f);
  EXPECT_EQ(sounds[0].position[0], 100.0f);
  EXPECT_TRUE(sounds[0].queued);

  owner.hasPlayer = true;
  owner.playerPosition[0] = 100 + 500;
  run("playeventsound", "1 hello 300 1 4");
  EXPECT_TRUE(TakeQueuedSpeech().empty()) << "the player is 500 away, beyond 4 x 100";
  // The last word sets the reach in steps of 100. With 6 it is 600, more than the 500 to the
  // player, so this line is spoken where the one with 4 was not. The word before it sets the force
  // flag.
  run("playeventsound", "1 hello x 1 6");
  auto events = TakeQueuedSpeech();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second.name, "hello");
  EXPECT_TRUE(events[0].second.force);
  EXPECT_EQ(events[0].first, 0) << "sent to the speaker";
  EXPECT_EQ(events[0].second.radius, 100.0f) << "a radius that is no number is 100";

  run("script", "2 DoThis() more");
  auto scripts = TakeRecordedLuaRuns();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].code, "dothis()") << "the second word only, lower-cased";

  const int hand = FindBoneIndex("Bip01 R Hand", owner.Model());
  ASSERT_GE(hand, 0);
  // Splitting at spaces makes "bip01" the bone word and "r" the model word, so the right hand's
  // slot stays empty.
  run("attachmesh", "1 bip01 r hand models/guard.msh");
  EXPECT_EQ(person->BoneAttachedModels[hand], -1) << "bone names with spaces cannot be written";
  // The file is the guard's own model, so the slot is expected to hold the same model index as the
  // person.
  run("attachmesh", "1 hlp_wpn Models/Guard.MSH");
  const int wpn = FindBoneIndex("hlp_wpn", owner.Model());
  EXPECT_EQ(person->BoneAttachedModels[wpn], person->modelIndex) << "the model file name is lower-cased";
  run("attachmesh", "1 nosuchbone models/guard.msh");
  {
    // The thrown model becomes a body of the physics world, pushed along +x.
    ModelRecord* thrown = GetModel(person->modelIndex);
    ASSERT_NE(thrown, nullptr);
    // The thrown model is the guard's own record, which other code shares. Its first collider and
    // its collider count are kept here and put back at the end of the block.
    const ModelCollider savedCollider = thrown->Colliders[0];
    const uint32_t savedCount = thrown->ColliderCount;
    ModelCollider box;  // a plain box of 20 cm
    box.Enabled = 1;
    for (float& h : box.HalfSize) h = 10.0f;
    box.HasMaterial = 1;
    thrown->Colliders[0] = box;
    thrown->ColliderCount = 1;
    // The switch is set before Init, and the world pointer is read after it, because the test
    // needs a physics world to throw into.
    PhysicsEnabledFlag = 1;
    game()->Init();
    Physics* world = game()->physics;
    ASSERT_NE(world, nullptr);
    // Later counts are taken relative to this one, so the test does not depend on how many bodies
    // Init leaves in the world.
    const size_t before = world->m_levelDynBodies.size();
    // This value uses all nine words: frame, bone, three for the push, three for the spin and the
    // life. A push of 10 along x gives the positive linear velocity checked below, and the 1 in
    // the spin words gives the angular velocity.
    run("throwphysmesh", "1 hlp_wpn 10 0 0 0 1 0 5");
    ASSERT_EQ(world->m_levelDynBodies.size(), before + 1);
    const GameDynamicBody* body = world->m_levelDynBodies.back();
    EXPECT_EQ(body->m_gameObject->modelIndex, person->modelIndex);
    EXPECT_EQ(body->m_life, 5.0f);
    EXPECT_FALSE(body->m_keep);
    EXPECT_GT(body->m_actor->getLinearVelocity().x, 0.0f);
    EXPECT_GT(body->m_actor->getAngularVelocity().magnitude(), 0.0f);
    EXPECT_EQ(person->BoneAttachedModels[wpn], person->modelIndex) << "throwing leaves the slot";
    run("throwphysmesh", "1 hlp_wpn 10 0 0 0 1 0 0");
    ASSERT_EQ(world->m_levelDynBodies.size(), before + 2);
    EXPECT_TRUE(world->m_levelDynBodies.back()->m_keep) << "no life: kept";
    // Detaching puts the slot back to -1, and the throw after it must then find no model and add
    // no body.
    run("detachmesh", "1 hlp_wpn");
    EXPECT_EQ(person->BoneAttachedModels[wpn], -1);
    run("throwphysmesh", "1 hlp_wpn 10 0 0 0 1 0 5");
    EXPECT_EQ(world->m_levelDynBodies.size(), before + 2) << "nothing on the bone: nothing thrown";
    // Undoes the setup in reverse: the world, then the switch, then the borrowed collider. The
    // world and body pointers are not used past this call.
    game()->Release();
    PhysicsEnabledFlag = 0;
    thrown->Colliders[0] = savedCollider;
    thrown->ColliderCount = savedCount;
  }

  run("playmorf", "1 3 0.5 1");
  run("playmorf", "1 -2 0.5");
  run("playmorf", "1 16 0.5");
  int active = 0;
  // Adding up the flags of the whole array also catches a refused slot number that was written
  // somewhere else. Of the three commands only slot 3 may show.
  for (uint8_t m : person->MorphActive) active += m;
  EXPECT_EQ(active, 1) << "negative and too large slots are refused";
  EXPECT_EQ(person->MorphActive[3], 1);
  EXPECT_EQ(person->MorphHold[3], 0.5f);

  // Tool 12 in the game folder, named "pistol" by the mapping, weapon sound set 2.
  mkdir("tools", 0755);
  toolwriter::ToolFile pistol = toolwriter::DemoPistol("models/tools/none.msh");
  pistol.image.resize(ToolRecord::kBlock1, 0);  // the record image reaches the weapon sound set
  pistol.I32(ToolRecord::kWeaponSoundSet, 2);
  // The file carries the number 12 in its name. It is written first, then registered, and then the
  // mapping ties the name "pistol" to that number.
  ASSERT_TRUE(m_dir.Write("tools/tool_0012.tol", toolwriter::Write(pistol)));
  RegisterToolFiles();
  LoadToolsMappingFromText("[weapons]\npistol = 12\n");
  // Starting from -1 makes it visible whether a command changed the tool in hand.
  person->handTool = -1;
  run("activatetool", "1 pistol x");
  EXPECT_EQ(person->handTool, -1) << "a state that is no number does nothing";
  run("activatetool", "1 unknown 1");
  EXPECT_EQ(person->handTool, 0) << "an unknown name loads as tool 0, the table's answer for no id";
  // Marks in the weapon sounds: a load of the new set replaces them (no
  // sound file of set 2 exists).
  person->WeaponVoices[kWeaponReload1] = person->WeaponVoices[kWeaponStop1] = 77;
  run("activatetool", "1 pistol 3");
  EXPECT_EQ(person->handTool, 12);
  ASSERT_NE(GetToolRecord(12), nullptr);
  EXPECT_EQ(GetToolRecord(12)->I32(ToolRecord::kWeaponSoundSet), 2);
  EXPECT_EQ(person->handToolState, 3);
  EXPECT_EQ(person->secondHandTool, -1);
  EXPECT_EQ(person->WeaponVoices[kWeaponReload1], -1) << "a new weapon sound set loads its sounds";
  EXPECT_EQ(person->WeaponVoices[kWeaponStop1], -1);
  // Sets the mark a second time. The next command has the same tool and so the same sound set, and
  // the mark surviving shows that no reload took place.
  person->WeaponVoices[kWeaponReload1] = 77;
  run("activatetool", "1 pistol 2");
  EXPECT_EQ(person->WeaponVoices[kWeaponReload1], 77) << "the same set is not loaded again";
  // The mapping is global, so it is emptied again for the tests that follow.
  LoadToolsMappingFromText("");
  Drain();
}

TEST_F(AnimationTest, FootstepsNeedGroundWithAStepSet) {
  ASSERT_EQ(CreateGuard(), 0);
  PersonRecord* person = PersonTable[0];
  // Gives the step sounds a known content, so nothing left from creating the guard can play.
  for (auto& set : person->stepSounds)
    for (int& v : set) v = -1;
  AnimationCommands c(nullptr);
  c.owner = &owner;
  // A footstep needs no words besides its frame.
  c.AddAttribute("footstep", "1");
  Drain();
  // Nothing is under the person (no level): material 255 plays nothing and
  // reads nothing outside the 64 sets.
  c.Run(0.0f, 2.0f);
  EXPECT_TRUE(TakePositionedSoundRequests().empty());
}

TEST_F(AnimationTest, FiringFromTheFireBone) {
  ASSERT_EQ(CreateGuard(), 0);
  ASSERT_NE(LoadGuardMapping(), nullptr);
  BasicBlender blender(&owner);
  // Firing reads the fire bone from owner.animator, so an animation has to be playing first. Play
  // is what sets that pointer here.
  blender.Play(m_mapping->FindByName("idle"));
  ASSERT_NE(owner.animator, nullptr);
  AnimationFireItem item;
  item.fireBone = "hlp_wpn";
  item.pellets = 3;
  item.spread = 5;
  item.damage = 20;
  item.flashModel = 4;
  item.shotPhrase = "shot";
  owner.currentItem = &item;
  Drain();
  AnimationCommands c(nullptr);
  c.owner = &owner;
  c.AddAttribute("activateweapon", "1");
  c.Run(0.0f, 2.0f);
  auto shots = TakeProjectileLaunches();
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0].damage, 20.0f);
  // The test sets no speed on the item, so 300 is what a shot gets without one.
  EXPECT_EQ(shots[0].speed, 300.0f);
  const float len = std::sqrt(shots[0].direction[0] * shots[0].direction[0] +
                              shots[0].direction[1] * shots[0].direction[1] +
                              shots[0].direction[2] * shots[0].direction[2]);
  EXPECT_TRUE(Near(len, 1.0f, 1e-4f));
  const AnimationBone* fire = owner.animator->GetBoneByName("hlp_wpn");
  // The first row of the world matrix is the bone's x axis. It is normalised so that the dot
  // product with a unit direction is the cosine of the angle between them.
  D3DXVECTOR3 axis(fire->world._11, fire->world._12, fire->world._13);
  D3DXVec3Normalize(&axis, &axis);
  for (const Projectile& shot : shots) {
    const float along = axis.x * shot.direction[0] + axis.y * shot.direction[1] + axis.z * shot.direction[2];
    // The item's spread is 5 degrees and the limit is 6, which leaves a degree of slack: the
    // cosine must exceed about 0.9945, where 5 degrees gives about 0.9962.
    EXPECT_GT(along, std::cos(6.0f * D3DX_PI / 180.0f)) << "within the spread of the fire bone's x axis";
    EXPECT_EQ(shot.position[0], fire->world._41);
  }
  ASSERT_EQ(QueuedLightCount, 1);  // the muzzle light, queued for the next frame
  EXPECT_EQ(QueuedDynamicLights[0].Colour, 0xFFC08040u);
  EXPECT_NEAR(QueuedDynamicLights[0].Radius, 250.0f, 50.0f);
  // Three pellets are still one shot: one light, one flash model and one spoken phrase.
  EXPECT_EQ(TakeModelDrawRequestCount(), 1);
  EXPECT_EQ(TakeQueuedSpeech().size(), 1u);

  AnimationCommands aimed(nullptr);
  aimed.owner = &owner;
  // Unlike the plain command, this one wants a target in front of the muzzle. The same command set
  // is run three times with the target absent, ahead and to the side.
  aimed.AddAttribute("activateifvis", "1");
  aimed.Run(0.0f, 2.0f);
  EXPECT_TRUE(TakeProjectileLaunches().empty()) << "no target: no shot";
  const AnimationBone* bone = owner.animator->GetBoneByName("hlp_wpn");
  owner.hasTarget = true;
  owner.targetPosition[0] = bone->world._41 + 1000.0f;
  // The point lies 120 below the muzzle over a distance of 1000, which still counts as ahead.
  owner.targetPosition[1] = bone->world._42 - 120.0f;
  owner.targetPosition[2] = bone->world._43;
  aimed.Run(0.0f, 2.0f);
  EXPECT_EQ(TakeProjectileLaunches().size(), 3u) << "a target straight ahead of the muzzle";
  // Now the offset is along z instead of x, at a right angle to the direction of the accepted
  // shot.
  owner.targetPosition[0] = bone->world._41;
  owner.targetPosition[2] = bone->world._43 + 1000.0f;
  aimed.Run(0.0f, 2.0f);
  EXPECT_TRUE(TakeProjectileLaunches().empty()) << "a target 90 degrees off";
  // The item is a local variable while the owner belongs to the fixture, so the pointer is cleared
  // before the item goes out of scope.
  owner.currentItem = nullptr;
  Drain();
}
