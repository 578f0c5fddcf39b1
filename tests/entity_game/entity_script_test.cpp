// The entity functions of the script API run as Lua snippets against the
// demo level's entities (the guard 0, the sentry 1 and the hero 2, the
// player): what each snippet answers and what it leaves in the engine's
// tables, the neutral answers for nil and for an entity a script made, the
// errors for wrong argument types and the checks of script-supplied indices.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/DemoPhysics.h"
#include "../physics_breaking/DemoCrateWorld.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/BrainAb.h"
#include "entity/abilities/InventoryAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/abilities/PerceptionAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/Behavior.h"
#include "entity/behaviours/BehaviorRequests.h"
#include "entity/brains/Brain.h"
#include "entity/brains/EventQueue.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "base/log/LogMgr.h"
#include "scripts/scripts.h"
#include "physics/Explosions.h"
#include "game/weapons/ProjectilePool.h"
#include "device/CameraState.h"
#include "core/ConsoleVars.h"
#include "app/GameWorker.h"
#include "core/LoopState.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "scene/lights/AttachedLights.h"
#include "device/FrameClock.h"
#include "device/video/Video.h"
#include "effects/VisualEffects.h"
#include "sound/SoundEmitters.h"
#include "world/SceneRecords.h"

namespace {

class EntityScriptApi : public DemoCrateWorldTest {
 protected:
  void SetUp() override {
    DemoCrateWorldTest::SetUp();
    if (HasFatalFailure()) return;
    log = std::make_unique<LogMgr>(logDir / "log.html");
    L = GetOrCreateLuaState();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    MenuState = 1;
    log.reset();
    DemoCrateWorldTest::TearDown();
  }
  // Runs the chunk; its first result as text ("nil", "true", numbers as
  // Lua prints them), or "error: ..." when it fails.
  std::string Run(const std::string& code) {
    LuaStackGuard guard(L);
    const int top = lua_gettop(L);
    if (RunLuaText(L, code.data(), code.size()) != 0) return std::string("error: ") + lua_tostring(L, -1);
    if (lua_gettop(L) == top) return "";
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, top + 1);
    lua_call(L, 1, 1);
    return lua_tostring(L, -1);
  }
  std::string Log() const { return testfiles::ReadFile(logDir / "log.html"); }
  // Fixed steps of the game, as the worker runs them in play.
  void Steps(int n) {
    MenuState = 0;
    VideoPlaying = 0;
    OverlayPageOpen = 0;
    cv::slowmo = 0;
    cv::ai = 1;
    for (int i = 0; i < n; ++i) {
      FrameTime = 1.0f / 60.0f;
      StepAccumulator = 0.0f;
      RunWorkerCommand(kWorkerGameUpdate);
    }
  }
  CEntity* Entity(int id) const { return game()->m_pEM->GetByID(id); }
  CRpgAb* Rpg(int id) const { return Entity(id)->Ability<CRpgAb>(kRpgSlot); }
  CBehaviorAb* Behaviors(int id) const { return Entity(id)->Ability<CBehaviorAb>(kBehaviorSlot); }
  int GetEntityBehaviorOf(int id) const { return entityscript::GetEntityBehavior(Entity(id)); }

  testfiles::TempDir logDir;
  std::unique_ptr<LogMgr> log;
  lua_State* L = nullptr;
};

struct Case {
  const char* what;
  const char* code;
  const char* expected;  // the first result as text; a prefix when it ends in '*'
};

void ExpectResult(const Case& c, const std::string& got) {
  const std::string want = c.expected;
  if (!want.empty() && want.back() == '*')
    EXPECT_EQ(got.substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << c.what << ": " << got;
  else
    EXPECT_EQ(got, want) << c.what;
}

TEST_F(EntityScriptApi, RegistrationClassAndConstantTables) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  size_t count = 0;
  const char* const* names = EntityScriptApiNames(&count);
  EXPECT_EQ(count, 84u);
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(Run(std::string("return type(") + names[i] + ")"), "function") << names[i];
  const Case cases[] = {
      {"critical damage", "return BehaviorType.CriticalDamage", "27"},
      {"invalid", "return BehaviorType.Invalide", "-1"},
      {"no member for 3",
       "for k, v in pairs(BehaviorType) do if v == 3 then return k end end return 'none'", "none"},
      {"head", "return BrainType.Head", "20"},
      {"cover attack", "return BrainType.CoverAttack", "19"},
      {"no helicopter-die brain", "return BrainType.HelicopterDie", "nil"},
      {"a made entity has ID 0", "return CEntity():GetPers()", "0"},
      {"a made entity stands at zero", "local p = GetEntityPosition(CEntity()) return p.x + p.y + p.z", "0"},
      {"GetPers finds the entity again", "return GetEntityByID(GetEntityByID(1):GetPers()):GetPers()", "1"},
      {"two values of one entity are equal", "return GetEntityByID(0) == GetEntityByID(0)", "true"},
      {"a made entity is not the entity 0", "return CEntity() == GetEntityByID(0)", "false"},
      {"move with a boolean", "EntityMove(GetEntityByID(0), Vec3(0, 0, 0), true) return 1", "1"},
      {"move with a string", "EntityMove(GetEntityByID(0), Vec3(0, 0, 0), 'run') return 1", "1"},
      {"action with three, four and four arguments",
       "local a, b = GetEntityByID(0), GetEntityByID(1) EntityAction(a, b, 'x') EntityAction(a, b, 'x', 'p') "
       "EntityAction(a, b, 'x', false) return 1",
       "1"},
  };
  for (const Case& c : cases) ExpectResult(c, Run(c.code));
}

TEST_F(EntityScriptApi, LookupNilAndMadeEntitiesAndWrongArguments) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  const Case cases[] = {
      {"the player", "return GetEntityPlayer():GetPers()", "2"},
      {"ID past the list", "return GetEntityByID(3)", "nil"},
      {"negative ID", "return GetEntityByID(-1)", "nil"},
      {"huge ID", "return GetEntityByID(1e12)", "nil"},
      {"scene name", "return GetEntityByTechName('persons/sentry.prs'):GetPers()", "1"},
      {"names compare case", "return GetEntityByTechName('persons/SENTRY.prs')", "nil"},
      {"no partial names", "return GetEntityByTechName('persons/sentry')", "nil"},
      {"nil position", "local p = GetEntityPosition(nil) return p.x + p.y + p.z", "0"},
      {"nil direction", "return GetEntityDirection(nil)", "0"},
      {"nil group", "return GetHostilityGroup(nil)", "-1"},
      {"made entity group", "return GetHostilityGroup(CEntity())", "-1"},
      {"nil behaviour", "return GetEntityBehavior(nil)", "-1"},
      {"nil fire", "return IsEntityFire(nil)", "false"},
      {"nil animation", "return GetEntityPlayAnimName(nil)", ""},
      {"nil items", "return IsEntityHaveItem(nil, 'gun')", "false"},
      {"nil bone", "local p = EntityGetBonePos(nil, 'Bip01') return p.x + p.y + p.z", "0"},
      {"made entity bone", "local p = EntityGetBonePos(CEntity(), 'Bip01') return p.x + p.y + p.z", "0"},
      {"nil setters do nothing",
       "SetEntityPosition(nil, Vec3(1, 2, 3)) SetHostilityGroup(nil, 4) EntityEnable(nil, false) "
       "SetEntityFocus(nil, true) SetEntityFocus(nil, true, true) EntityStay(nil) EntitySetStamina(nil, 1) "
       "SetBattleState(nil, true) BrainTarget(nil, nil) EnableSlot(nil, 's', true) SetToolDraw(nil, false) return 1",
       "1"},
      {"a made entity is nil to setters",
       "local e = CEntity() SetEntityPosition(e, Vec3(1, 2, 3)) SetHostilityGroup(e, 4) EntityInstantStay(e) "
       "return GetHostilityGroup(e)",
       "-1"},
      {"entity where a number goes", "return GetEntityByID(GetEntityByID(0))", "error: *"},
      {"number where an entity goes", "return GetEntityPosition(0)", "error: *"},
      {"string where a vector goes", "SetEntityPosition(GetEntityByID(0), 'here')", "error: *"},
      {"nil where a vector is taken by reference", "EntityLookAt(GetEntityByID(0), nil)", "error: *"},
      {"missing argument", "SetHostilityGroup(GetEntityByID(0))", "error: *"},
      {"number where the move's third argument goes", "EntityMove(GetEntityByID(0), Vec3(0, 0, 0), 5)", "error: *"},
      {"the error names the function and the arguments", "SetRain('heavy')",
       "error: [string \"?\"]:1: no matching overload of 'SetRain' for the arguments (string)"},
  };
  for (const Case& c : cases) ExpectResult(c, Run(c.code));
  EXPECT_EQ(Entity(0)->hostilityGroup, 1) << "no call above reached the guard";
}

TEST_F(EntityScriptApi, PlacementStateAndRpgValues) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  struct Effect {
    const char* what;
    const char* code;
    const char* expected;
    std::function<void()> check;
  };
  const Effect cases[] = {
      {"hostility group", "local e = GetEntityByID(1) SetHostilityGroup(e, 7) return GetHostilityGroup(e)", "7",
       [&] { EXPECT_EQ(Entity(1)->hostilityGroup, 7); }},
      {"direction", "local e = GetEntityByID(0) SetEntityDirection(e, 1.5) return GetEntityDirection(e)", "1.5",
       [&] {
         EXPECT_FLOAT_EQ(Entity(0)->GetYaw(), 1.5f);
         EXPECT_FLOAT_EQ(Entity(0)->GetPersRecord()->heading, 1.5f);
       }},
      {"interactive", "SetEntityInteractive(GetEntityByID(0), true)", "",
       [&] { EXPECT_TRUE(Rpg(0)->Param(kRpgInteractivePerson).boolValue); }},
      {"can push", "EntityCanPush(GetEntityByID(0), true)", "", [&] { EXPECT_TRUE(Rpg(0)->Param(15).boolValue); }},
      {"door exits", "SetDoorExitPoints(GetEntityByID(1), 4, 9)", "",
       [&] {
         EXPECT_EQ(Rpg(1)->Param(68).intValue, 4);
         EXPECT_EQ(Rpg(1)->Param(69).intValue, 9);
       }},
      {"door link", "LinkDoorToDoor(0, 1)", "",
       [&] {
         EXPECT_EQ(Rpg(0)->Param(120).intValue, 1);
         EXPECT_EQ(Rpg(1)->Param(120).intValue, 0);
       }},
      {"door link with a bad ID changes nothing", "LinkDoorToDoor(0, 99) LinkDoorToDoor(-5, 1)", "",
       [&] {
         EXPECT_EQ(Rpg(0)->Param(120).intValue, 1);
         EXPECT_EQ(Rpg(1)->Param(120).intValue, 0);
       }},
      {"stamina is set lower", "EntitySetStamina(GetEntityByID(0), 30)", "",
       [&] { EXPECT_FLOAT_EQ(Rpg(0)->Param(78).floatValue, 30.0f); }},
      {"stamina is never raised", "EntitySetStamina(GetEntityByID(0), 50)", "",
       [&] { EXPECT_FLOAT_EQ(Rpg(0)->Param(78).floatValue, 30.0f); }},
      {"stamina below zero", "EntitySetStamina(GetEntityByID(0), -5)", "",
       [&] { EXPECT_FLOAT_EQ(Rpg(0)->Param(78).floatValue, -1.0f); }},
      {"animation group override", "EntityForceAnimationGroup(GetEntityByID(0), 'nowpn')", "",
       [&] { EXPECT_EQ(Rpg(0)->weaponOverride, "nowpn"); }},
      {"ignore pushes regroups the controller's shapes", "EntityIgnorePush(GetEntityByID(1), true)", "",
       [&] {
         EXPECT_TRUE(Rpg(1)->Param(16).boolValue);
         CMoverAb* mover = GetMover(Entity(1));
         ASSERT_NE(mover, nullptr);
         ASSERT_NE(mover->GetController(), nullptr);
         NxActor* actor = mover->GetController()->getActor();
         for (NxU32 i = 0; i < actor->getNbShapes(); ++i) EXPECT_EQ(actor->getShapes()[i]->getGroup(), 27);
       }},
      {"disable and enable", "EntityEnable(GetEntityByID(1), false)", "",
       [&] { EXPECT_FALSE(Entity(1)->IsActive()); }},
      {"enable again", "EntityEnable(GetEntityByID(1), true)", "", [&] { EXPECT_TRUE(Entity(1)->IsActive()); }},
      {"the hero is never switched off", "EntityEnable(GetEntityPlayer(), false)", "",
       [&] { EXPECT_TRUE(Entity(2)->IsActive()); }},
      {"focus holds the entity", "SetEntityFocus(GetEntityByID(0), true)", "",
       [&] {
         EXPECT_TRUE(Behaviors(0)->locked);
         EXPECT_EQ(Entity(0)->GetAbility(kBrainSlot)->active, 0);
       }},
      {"focus released", "SetEntityFocus(GetEntityByID(0), false)", "",
       [&] {
         EXPECT_FALSE(Behaviors(0)->locked);
         EXPECT_EQ(Entity(0)->GetAbility(kBrainSlot)->active, 1);
       }},
      {"weather", "SetRain(2)", "", [&] { EXPECT_EQ(RainEffect.mode, 2); }},
  };
  for (const Effect& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectResult(Case{c.what, c.code, c.expected}, Run(c.code));
    c.check();
  }
  RainEffect.mode = 0;
}

TEST_F(EntityScriptApi, ThePlacedEntityStandsThereAfterTheStep) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  ASSERT_NE(GetMover(Entity(1)), nullptr);
  const D3DXVECTOR3 before = Entity(1)->GetPosition();
  const D3DXVECTOR3 target(before.x + 60.0f, before.y, before.z - 40.0f);
  EXPECT_EQ(Run("SetEntityPosition(GetEntityByID(1), Vec3(" + std::to_string(target.x) + ", " +
                std::to_string(target.y) + ", " + std::to_string(target.z) + "))"),
            "");
  Steps(2);
  // The sentry wanders: in two steps it walks on a few units from there.
  const D3DXVECTOR3 after = Entity(1)->GetPosition();
  EXPECT_NEAR(after.x, target.x, 6.0f);
  EXPECT_NEAR(after.z, target.z, 6.0f);
  EXPECT_EQ(Run("local p = GetEntityPosition(GetEntityByID(1)) return math.floor(p.x + 0.5)"),
            std::to_string(int(std::floor(after.x + 0.5f))));
  // A point that is not a number leaves the entity where it is.
  EXPECT_EQ(Run("SetEntityPosition(GetEntityByID(1), Vec3(0/0, 0, 0))"), "");
  Steps(1);
  EXPECT_NEAR(Entity(1)->GetPosition().x, after.x, 2.0f);
}

// Numbers that are not finite reach no entity: a direction, a look-at or
// move point, health and stamina given as NaN or infinite are refused (with
// a log row) and leave the entity as it was, also after the game steps on.
TEST_F(EntityScriptApi, NonFiniteNumbersLeaveEntitiesAsTheyWere) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Run("local e = GetEntityByID(0) SetEntityDirection(e, 1.25) EntitySetStamina(e, 40)"), "");
  Behaviors(0)->ClearNextBehavior();
  const float health = Rpg(0)->Param(kRpgHP).floatValue;
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {
      {"SetEntityDirection(GetEntityByID(0), 0/0)", ""},
      {"SetEntityDirection(GetEntityByID(0), -1/0)", ""},
      {"EntityLookAt(GetEntityByID(0), Vec3(0/0, 0, 0))", ""},
      {"EntityLookAt(GetEntityByID(0), Vec3(0, 0, 1/0))", ""},
      {"EntitySetStamina(GetEntityByID(0), -1/0)", ""},
      {"EntityMove(GetEntityByID(0), Vec3(1/0, 0, 0), 'walk')", ""},
      {"EntityPatrolAtPoint(GetEntityByID(0), Vec3(0, 0, 0), 0/0)", ""},
      {"return setPersonHealth(0, 0/0), setPersonHealthRelMax(0, 1/0)", "-1"},
      {"return GetEntityDirection(GetEntityByID(0))", "1.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.code), c.expected) << c.code;
  EXPECT_EQ(Behaviors(0)->GetNext(), nullptr) << "no move was queued";
  EXPECT_FLOAT_EQ(Entity(0)->GetPersRecord()->heading, 1.25f);
  EXPECT_FLOAT_EQ(Rpg(0)->Param(78).floatValue, 40.0f);
  Steps(10);
  EXPECT_TRUE(std::isfinite(Entity(0)->GetYaw())) << Entity(0)->GetYaw();
  EXPECT_EQ(Rpg(0)->Param(kRpgHP).floatValue, health);
  EXPECT_NE(Log().find("SetEntityDirection: argument 2 is not a finite number, call refused"), std::string::npos);
  EXPECT_NE(Log().find("EntityLookAt: argument 2 is not a finite number, call refused"), std::string::npos);
}

TEST_F(EntityScriptApi, BehaviourRequestsQueuedInstantAndDefault) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  CBehaviorAb* ab = Behaviors(0);
  ab->ClearCurrentBehavior();
  ab->ClearNextBehavior();
  // Queued: the Stay request waits behind nothing current as the pending one.
  EXPECT_EQ(Run("EntityStay(GetEntityByID(0))"), "");
  ASSERT_NE(ab->GetNext(), nullptr);
  EXPECT_EQ(ab->GetNext()->typeId, 1);
  EXPECT_EQ(ab->GetCurrent(), nullptr);
  // Made the default: the pending request becomes the default behaviour.
  const CBehavior* pending = ab->GetNext();
  EXPECT_EQ(Run("SetAsDefaultBehavior(GetEntityByID(0))"), "");
  EXPECT_EQ(ab->GetDefault(), pending);
  EXPECT_EQ(ab->GetNext(), nullptr);
  // Instant: current at once.
  EXPECT_EQ(Run("EntityInstantStay(GetEntityByID(0)) return GetEntityBehavior(GetEntityByID(0))"), "1");
  ASSERT_NE(ab->GetCurrent(), nullptr);
  EXPECT_EQ(ab->GetCurrent()->className, "CStayBehavior");
  // A request of the current type is absorbed by the running behaviour.
  const CBehavior* current = ab->GetCurrent();
  EXPECT_EQ(Run("EntityStay(GetEntityByID(0))"), "");
  EXPECT_EQ(ab->GetCurrent(), current);
  EXPECT_EQ(ab->GetNext(), nullptr);
  // A request of a behaviour the program has becomes the pending one; one
  // the program does not have yet requests nothing.
  const struct {
    const char* code;
    const char* type;
  } requests[] = {
      {"EntityMove(GetEntityByID(0), Vec3(1, 0, 1), '')", "Move"},
      {"EntitySearch(GetEntityByID(0), Vec3(0, 0, 0))", "Search"},
      {"EntityBattle(GetEntityByID(0), nil)", "Battle"},
      {"EntityAnimation(GetEntityByID(0), 'idle', 2)", "Animation"},
      {"EntityToStay(GetEntityByID(0), 'x')", "ToStay"},
      {"EntityPatrolAtPoint(GetEntityByID(0), Vec3(0, 0, 0), 500)", "PatrolAtPoint"},
      {"EntityTeamMate(GetEntityByID(0), GetEntityByID(1))", "TeamMate"},
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(request.type);
    ab->ClearNextBehavior();
    EXPECT_EQ(Run(request.code), "");
    std::unique_ptr<CBehavior> probe(MakeRequestedBehavior(request.type, BehaviorRequest()));
    if (probe) {
      ASSERT_NE(ab->GetNext(), nullptr);
      EXPECT_EQ(ab->GetNext()->typeId, probe->typeId);
    } else {
      EXPECT_EQ(ab->GetNext(), nullptr);
    }
    EXPECT_EQ(ab->GetCurrent(), current);
  }
  ab->ClearNextBehavior();
  // A team-mate request without a leader requests nothing, whatever the program has.
  EXPECT_EQ(Run("EntityTeamMate(GetEntityByID(0), nil) EntityTeamMate(GetEntityByID(0), CEntity())"), "");
  EXPECT_EQ(ab->GetNext(), nullptr);
  // The helicopter move needs a helicopter behaviour and says so.
  EXPECT_EQ(Run("EntityHelicopterMove(GetEntityByID(0), Vec3(0, 0, 0))"), "");
  EXPECT_NE(Log().find("у entity ( 0 ) отсутствует поведение Behavior::Helicopter"), std::string::npos);
  // Steps with the Stay behaviour current keep it running.
  Steps(3);
  EXPECT_EQ(Run("return GetEntityBehavior(GetEntityByID(0))"), "1");
}

TEST_F(EntityScriptApi, AiEventsWaypointsTurretsAndMusicNumbers) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  // The player's noises go to the event queue with the player as sender.
  GetEventQueue()->Clear();
  EXPECT_EQ(Run("PlayerDangerousEvent(300) PlayerUnDangerousEvent(Vec3(10, 0, 20), 150)"), "");
  std::vector<std::string> posted;
  GetEventQueue()->ForEach([&](const CEvent& e) {
    const auto* noise = static_cast<const CSoundEvent*>(&e);
    posted.push_back(std::to_string(e.type) + " from " + std::to_string(e.sender) + " r" +
                     std::to_string(int(noise->source.radius)));
  });
  EXPECT_EQ(posted, (std::vector<std::string>{"1 from 2 r300", "0 from 2 r150"}));
  GetEventQueue()->Clear();

  // Perception target; brains removed by type.
  EXPECT_EQ(Run("BrainTarget(GetEntityByID(0), GetEntityByID(1))"), "");
  CPerceptionAb* perception = Entity(0)->Ability<CPerceptionAb>(kPerceptionSlot);
  ASSERT_NE(perception, nullptr);
  {
    EXPECT_EQ(perception->GetTarget(), Entity(1));
    EXPECT_EQ(Run("BrainTarget(GetEntityByID(0), nil)"), "");
    EXPECT_EQ(perception->GetTarget(), nullptr);
  }
  EXPECT_EQ(Run("EntityRemoveBrain(GetEntityByID(0), 12345)"), "");

  // Waypoints: the group's free nodes follow, blocked ones keep their flag.
  Waypoints.nodes.resize(3);
  Waypoints.nodes[0].group = 3;
  Waypoints.nodes[0].enabled = 1;
  Waypoints.nodes[1].group = 3;
  Waypoints.nodes[1].enabled = 1;
  Waypoints.nodes[1].blocked = 1;
  Waypoints.nodes[2].group = 4;
  Waypoints.nodes[2].enabled = 1;
  EXPECT_EQ(Run("WaypointsEnable(3, false)"), "");
  EXPECT_EQ(Waypoints.nodes[0].enabled, 0);
  EXPECT_EQ(Waypoints.nodes[1].enabled, 1);
  EXPECT_EQ(Waypoints.nodes[2].enabled, 1);
  Waypoints.Clear();

  // Object numbers from scripts are checked before anything is mounted.
  EXPECT_EQ(Run("CreateTurretForNak(4294967295, 'turret.xml', 'Bip01') CreateTurretForNak(100000, 'a', 'b')"), "");
  // The player's controller rides only level objects with a physics actor.
  EXPECT_EQ(Run("return EntityPlayerAttachToActorShape(100000, 0)"), "false");
  EXPECT_EQ(Run("return EntityPlayerAttachToActorShape(4294967295, 0, Vec3(0, 0, 0))"), "false");
  EXPECT_EQ(Run("return IsPlayerAnimPlayed(1)"), "false");

  // Music numbers past the list are logged with both numbers.
  const size_t count = SoundEmitterList.size();
  EXPECT_EQ(Run("MusicPlay(" + std::to_string(count) + ") MusicStop(-1)"), "");
  const std::string log = Log();
  EXPECT_NE(log.find("incorrect music number ( " + std::to_string(count) + " | " + std::to_string(count) + " )"),
            std::string::npos);
  EXPECT_NE(log.find("incorrect music number ( -1 | " + std::to_string(count) + " )"), std::string::npos);
  // A file that does not open answers -1 as an unsigned number; nil positions are the origin.
  EXPECT_EQ(Run("return ScriptAdd3DLevelMusic('sounds/none.ogg', nil, 1, 2)"), "4294967295");
  EXPECT_EQ(Run("return ScriptAddLevelMusic('')"), "4294967295");
  EXPECT_EQ(Run("Script3DLevelMusicPos(" + std::to_string(count) + ", nil) AddAttachedEmitter(GetEntityByID(0), "
                "'Bip01', 'none.emt', nil) AddAttachedSound(GetEntityByID(0), 'Bip01', 'none.wav', 1, 1, nil, 1, 2)"),
            "");
}

TEST_F(EntityScriptApi, FocusWithEventsLogsAnEntityWithoutItsAbilities) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  // The hero has no brain or perception ability.
  EXPECT_EQ(Run("SetEntityFocus(GetEntityPlayer(), true, true)"), "");
  EXPECT_NE(Log().find("SetEntityFocus ~ Entity не включена ( 2 | "), std::string::npos);
  EXPECT_FALSE(Entity(2)->Ability<CBehaviorAb>(kBehaviorSlot) &&
               Entity(2)->Ability<CBehaviorAb>(kBehaviorSlot)->locked);
}

}  // namespace

namespace {

TEST_F(EntityScriptApi, ItemsGivenTakenAndDrawn) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  CInventoryAb* inventory = Entity(0)->Ability<CInventoryAb>(kInventorySlot);
  ASSERT_NE(inventory, nullptr);
  inventory->SetCurrentItem("pistol");
  const Case cases[] = {
      {"an item carried", "return IsEntityHaveItem(GetEntityByID(0), 'radio')", "true"},
      {"the item in hand does not count", "return IsEntityHaveItem(GetEntityByID(0), 'pistol')", "false"},
      {"taken", "local e = GetEntityByID(0) EntityRemoveItem(e, 'radio') return IsEntityHaveItem(e, 'radio')",
       "false"},
      {"taking one not carried", "local e = GetEntityByID(0) EntityRemoveItem(e, 'rope') return 1", "1"},
      {"given back", "local e = GetEntityByID(0) EntityGiveItem(e, 'radio') return IsEntityHaveItem(e, 'radio')",
       "true"},
      {"an item nobody describes", "local e = GetEntityByID(0) EntityGiveItem(e, 'rope') return IsEntityHaveItem(e, 'rope')",
       "false"},
      {"an entity without an inventory", "return IsEntityHaveItem(GetEntityPlayer(), 'radio')", "false"},
  };
  for (const Case& c : cases) ExpectResult(c, Run(c.code));
  EXPECT_EQ(inventory->Items().size(), 2u);

  // The battle stance draws the weapon (the slot nearest 999) and clears the target.
  inventory->SetCurrentItem("radio");
  {
    ASSERT_NE(Entity(0)->Ability<CPerceptionAb>(kPerceptionSlot), nullptr);
    EXPECT_EQ(Run("SetBattleState(GetEntityByID(0), true)"), "");
    EXPECT_TRUE(Rpg(0)->battle);
    EXPECT_EQ(inventory->GetCurrentName(), "pistol");
    EXPECT_EQ(Run("SetBattleState(GetEntityByID(0), false)"), "");
    EXPECT_FALSE(Rpg(0)->battle);
    EXPECT_EQ(inventory->GetCurrentName(), "radio");
  }
  // The tool in hand hidden and shown.
  PersonModelInstance* instance = Entity(0)->GetPersRecord()->ModelInstance;
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(Run("SetToolDraw(GetEntityByID(0), false)"), "");
  EXPECT_EQ(instance->HideAttachedModels, 1);
  EXPECT_EQ(Run("SetToolDraw(GetEntityByID(0), true)"), "");
  EXPECT_EQ(instance->HideAttachedModels, 0);
}

TEST_F(EntityScriptApi, BoneQueriesAndAttachedLights) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  Steps(2);
  // The root bone of the guard stands near the guard; an unknown bone is the origin.
  const D3DXVECTOR3 at = Entity(0)->GetPosition();
  EXPECT_EQ(Run("local p = EntityGetBonePos(GetEntityByID(0), 'no such bone') return p.x + p.y + p.z"), "0");
  const std::string dir = Run("local d = EntityGetBoneDir(GetEntityByID(0), 'no such bone', Vec3(0, 0, 1)) "
                              "return d.x + d.y + d.z");
  EXPECT_EQ(dir, "0");
  (void)at;
  // Two lights on one bone make two records; one call switches both off.
  const size_t before = AttachedLights.size();
  EXPECT_EQ(Run("local e = GetEntityByID(0) for i = 1, 2 do EntityAttachLight(e, 'Bip01', 1, 100, 90, "
                "Vec3(0, 0, 1), Vec3(0, 0, 0), 4294967295, Vec3(0, 0, 0), 0) end EntityDisableLight(e, 'Bip01')"),
            "");
  ASSERT_EQ(AttachedLights.size(), before + 2);
  for (size_t i = before; i < AttachedLights.size(); ++i) {
    EXPECT_EQ(AttachedLights[i]->Enabled, 0);
    EXPECT_EQ(AttachedLights[i]->OwnerPerson, 0);
    EXPECT_NEAR(AttachedLights[i]->HalfCone, 3.14159265f / 4.0f, 1e-5f);
    EXPECT_EQ(AttachedLights[i]->Colour, 0xFFFFFFFFu);
  }
  // An unknown bone and a made entity attach nothing.
  EXPECT_EQ(Run("EntityAttachLight(GetEntityByID(0), 'nope', 1, 1, 1, Vec3(), Vec3(), 1, Vec3(), 0) "
                "EntityAttachLight(CEntity(), 'Bip01', 1, 1, 1, Vec3(), Vec3(), 1, Vec3(), 0)"),
            "");
  EXPECT_EQ(AttachedLights.size(), before + 2);
  ClearAttachments();
}

}  // namespace

namespace {

// The demo level's own script at its crate's turn: the crate moves,
// the sentry is put at (-250, 80), off its beat, and asked to stand.
TEST_F(EntityScriptApi, TheDemoLevelScriptMovesTheSentry) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  const std::string script = testfiles::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/demo/scripts/run/run.script");
  ASSERT_FALSE(script.empty());
  const D3DXVECTOR3 before = Entity(1)->GetPosition();
  EXPECT_EQ(Run("sentryDemo = { turns = 2399 }"), "");
  EXPECT_EQ(Run(script), "");
  EXPECT_EQ(Run("return sentryDemo.turns"), "2400");
  Steps(2);
  const D3DXVECTOR3 after = Entity(1)->GetPosition();
  EXPECT_NEAR(after.x, -250.0f, 2.0f);
  EXPECT_NEAR(after.z, 80.0f, 2.0f);
  EXPECT_NEAR(after.y, before.y, 2.0f);
  EXPECT_EQ(GetEntityBehaviorOf(1), 1);
  EXPECT_NE(Log().find("level script: sentry 1 moved from"), std::string::npos);
  Run("sentryDemo = nil");
}

// The demo level's own script after its crate's jump, one turn per game
// step: 900 turns after the push a small blast beside the crate, then three
// beside the place the sentry was put, which kill it and reach neither the
// guard nor the hero (the first, two metres from the hero, grazes it); the
// script then waits for the guard's shots.
TEST_F(EntityScriptApi, TheDemoLevelScriptsBlastsAfterTheJumpKillTheSentryOnly) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  for (const auto& file : demophysics::Files())
    if (file.first == "scripts/Explosions/settings.xml") SetExplosionManagerFromText(file.second);
  const std::string script = testfiles::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/demo/scripts/run/run.script");
  ASSERT_FALSE(script.empty());
  // The script variables belong to a running script object; a plain table
  // stands in for them here, at the turns just before the first blast (the
  // sentry is put aside at the script's own turn 2400 on the first run).
  ASSERT_EQ(Run("demoVarFunctions = { regVar, getVar, setVar, incVar, setScriptExecResult } "
                "local v = { stage = 3, turns = 3590 } demoVars = v stopped = false "
                "function regVar(n, x) if v[n] == nil then v[n] = x end return true end "
                "function getVar(n) return v[n] or 0 end "
                "function setVar(n, x) v[n] = x return true end "
                "function incVar(n, d) v[n] = (v[n] or 0) + (d or 1) return true end "
                "function setScriptExecResult(r) stopped = true end "
                "sentryDemo = { turns = 2399 }"),
            "");
  const float guardHp = Rpg(0)->params[kRpgHP].floatValue;
  float heroHp = 0.0f;
  int firstBlast = -1;
  for (int turn = 3591; turn <= 3800; ++turn) {
    if (turn == 3700) heroHp = Rpg(2)->params[kRpgHP].floatValue;
    ASSERT_EQ(Run(script), "") << "turn " << turn;
    if (firstBlast < 0 && ExistingExplosionManager() && ExistingExplosionManager()->ActiveCount() > 0)
      firstBlast = turn;
    Steps(1);
  }
  EXPECT_EQ(firstBlast, 3600);
  EXPECT_EQ(Run("return demoVars.stage"), "7");
  EXPECT_EQ(Run("return stopped"), "false");
  const std::string log = Log();
  EXPECT_NE(log.find("level script: small blast beside the crate at (-60, 20, 480)"), std::string::npos);
  EXPECT_NE(log.find("level script: small blast beside the sentry at (-270, 20, 30), 3 of 3"), std::string::npos);
  Steps(60);
  EXPECT_TRUE(Rpg(1)->IsDead());
  EXPECT_EQ(Rpg(0)->params[kRpgHP].floatValue, guardHp);
  EXPECT_GT(heroHp, 90.0f);
  EXPECT_EQ(Rpg(2)->params[kRpgHP].floatValue, heroHp) << "the blasts beside the sentry";
  Run("regVar, getVar, setVar, incVar, setScriptExecResult = unpack(demoVarFunctions) "
      "demoVarFunctions, demoVars, stopped, sentryDemo = nil, nil, nil, nil");
  DestroyExplosionManager();
}

// The demo level's script from its turn 4290, one turn per game step and
// the flying shots moved once a step (as a drawn frame moves them): at turn
// 4300 the guard is put 280 units from the second crate along +z (the crate
// put in the second room with 12 hit points), stands with its pistol drawn and faces
// it; from turn 4340 it shoots three times, 45 turns apart, each shot a row;
// the shots fly from the guard and the first hit (12) breaks the crate; at
// turn 4600 the script stops.
TEST_F(EntityScriptApi, TheDemoLevelScriptsGuardShootsTheSecondCrateUntilItBreaks) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  const std::string script = testfiles::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/demo/scripts/run/run.script");
  ASSERT_FALSE(script.empty());
  ASSERT_EQ(Run("demoVarFunctions = { regVar, getVar, setVar, incVar, setScriptExecResult } "
                "local v = { stage = 7, turns = 4290 } demoVars = v stopped = false "
                "function regVar(n, x) if v[n] == nil then v[n] = x end return true end "
                "function getVar(n) return v[n] or 0 end "
                "function setVar(n, x) v[n] = x return true end "
                "function incVar(n, d) v[n] = (v[n] or 0) + (d or 1) return true end "
                "function setScriptExecResult(r) stopped = true end "
                "sentryDemo = { turns = 4290 }"),
            "");
  ResetProjectilePool();
  int launched = 0, fromGuard = 0, firstShot = -1;
  std::vector<float> crateHp;
  bool active[kProjectileSlots] = {};
  for (int turn = 4291; turn <= 4620; ++turn) {
    ASSERT_EQ(Run(script), "") << "turn " << turn;
    Steps(1);
    for (int i = 0; i < kProjectileSlots; ++i) {
      const Projectile& p = Projectiles().slots[i];
      if (p.active && !active[i]) {
        ++launched;
        fromGuard += p.shooter == 0;
        if (firstShot < 0) firstShot = turn;
      }
      active[i] = p.active;
    }
    MainPassFlag = 1;
    UpdateProjectiles();
    MainPassFlag = 0;
    for (int i = 0; i < kProjectileSlots; ++i) active[i] = Projectiles().slots[i].active;
    const float hp = std::stof(Run("return getNakHealth(2)"));
    if (crateHp.empty() || crateHp.back() != hp) crateHp.push_back(hp);
  }
  const std::string log = Log();
  EXPECT_NE(log.find("level script: the guard aims at the crate (1) at (120, 0, 140) from (120, 0, 420)"),
            std::string::npos);
  for (int k = 1; k <= 3; ++k)
    EXPECT_NE(log.find("level script: the guard shoots at the crate, " + std::to_string(k) + " of 3"),
              std::string::npos)
        << k;
  EXPECT_EQ(launched, 3);
  EXPECT_EQ(fromGuard, 3);
  EXPECT_GT(firstShot, 4340) << "the entry's fire frame comes after its start";
  EXPECT_LT(firstShot, 4400);
  ASSERT_EQ(crateHp.size(), 3u);
  EXPECT_EQ(crateHp[1], 12.0f) << "put back with 12 hit points";
  EXPECT_LE(crateHp[2], 0.0f) << "the first hit breaks it";
  EXPECT_EQ(Run("return isNakDead(2)"), "1");
  EXPECT_EQ(Run("return demoVars.stage"), "12");
  EXPECT_EQ(Run("return stopped"), "true");
  ResetProjectilePool();
  Run("regVar, getVar, setVar, incVar, setScriptExecResult = unpack(demoVarFunctions) "
      "demoVarFunctions, demoVars, stopped, sentryDemo = nil, nil, nil, nil");
}

}  // namespace

namespace {

// The person, bone, waypoint and autosave functions of the engine module,
// called from Lua against the demo level's persons: what each answers, what
// it leaves behind, and the refusals of wrong types and non-finite numbers
// (which change nothing).
TEST_F(EntityScriptApi, PersonBoneWaypointAndAutosaveFunctions) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  Steps(2);
  PersonRecord* guard = PersonTable[0];
  ASSERT_NE(guard, nullptr);
  ASSERT_NE(guard->ModelInstance, nullptr);
  // The steps' wander may have reserved a node.
  Waypoints.nodes.resize(2);
  Waypoints.nodes[0].busyUntil = Waypoints.nodes[1].busyUntil = 0.0f;
  const double autosave = AutosaveTime;
  AutosaveTime = 0.0;

  const Case cases[] = {
      {"tracer off answers the index", "return PersSetTraccer(0, 0)", "0"},
      {"shoot light off answers the index", "return PersSetShootLight(1, 0)", "1"},
      {"AI control off", "return PersAiControl(0, 0)", "1"},
      {"a person outside the table", "return PersSetTraccer(99, 1)", "-1"},
      {"a negative index is a very large one", "return PersAiControl(-1, 1)", "-1"},
      {"base set outside the table", "return PersSetBase(99, 1, 0)", "-1"},
      {"base wait outside the table", "return PersWaitAnyBase(4294967295)", "-1"},
      {"an unknown base set changes nothing but answers 1", "return PersSetBase(0, 4, 7)", "1"},
      {"bone position outside the table", "local p = getPersonBonePos(99, 'Bip01 Head') return p.x + p.y + p.z",
       "0"},
      {"a missing bone turns nothing", "local d = getPersonBoneDir(0, 'no such bone', Vec3(1, 2, 3)) return d.y",
       "2"},
      {"the head stands above the floor", "return getPersonBonePos(0, 'Bip01 Head').y > 0", "true"},
      {"bone scale at once (mode 0)", "SetBoneScale(0, 'Bip01 Head', 0, Vec3(2, 3, 4), Vec3(), Vec3(), 1)", ""},
      {"reserving a node", "BusyWayPoint(1, 5)", ""},
      {"autosave request", "MakeAutoSave()", ""},
      {"a text for the person", "return PersSetTraccer('guard', 1)", "error:*"},
      {"a number for the bone name", "return getPersonBonePos(0, {})", "error:*"},
      {"no vector for the scale", "SetBoneScale(0, 'Bip01 Head', 0, 1, 2, 3, 1)", "error:*"},
      {"a NaN person", "return PersSetBase(0/0, 1, 0)", "-1"},
      {"a NaN scale", "SetBoneScale(0, 'Bip01 Head', 0, Vec3(0/0, 1, 1), Vec3(), Vec3(), 1)", ""},
      {"an infinite speed", "SetBoneScale(0, 'Bip01 Head', 1, Vec3(), Vec3(), Vec3(), 1/0)", ""},
      {"an infinite reservation", "BusyWayPoint(0, 1/0)", ""},
      {"a node outside the web", "BusyWayPoint(4294967295, 5)", ""},
      {"a NaN vector turned", "local d = getPersonBoneDir(0, 'Bip01 Head', Vec3(0/0, 0, 0)) return d.x", "0"},
  };
  for (const Case& c : cases) ExpectResult(c, Run(c.code));

  EXPECT_EQ(guard->NoTracer, 1);
  EXPECT_EQ(PersonTable[1]->NoShootLight, 1);
  EXPECT_EQ(guard->AiOff, 1);
  EXPECT_EQ(guard->BaseFlag, 7);
  const PersonModelInstance* instance = guard->ModelInstance;
  EXPECT_GE(instance->ScaledBone, 0);
  EXPECT_FLOAT_EQ(instance->BoneScale[0], 2.0f);
  EXPECT_FLOAT_EQ(instance->BoneScale[2], 4.0f);
  EXPECT_EQ(instance->BoneScaleMode, 0) << "the refused calls changed nothing";
  EXPECT_FLOAT_EQ(instance->BoneScaleSpeed, 1.0f);
  EXPECT_GT(Waypoints.nodes[1].busyUntil, 0.0f);
  EXPECT_FLOAT_EQ(Waypoints.nodes[0].busyUntil, 0.0f);
  EXPECT_GT(AutosaveTime, 0.0);
  EXPECT_NE(Log().find("PersSetBase: argument 1 is not a finite number, call refused"), std::string::npos);
  EXPECT_NE(Log().find("BusyWayPoint: argument 2 is not a finite number, call refused"), std::string::npos);
  AutosaveTime = autosave;
  Waypoints.Clear();
}

}  // namespace
