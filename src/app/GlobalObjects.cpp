// The program's objects with static storage whose order matters. They are
// defined here, in one translation unit, so that they are constructed in the
// order written (before the entry runs) and destroyed in the reverse order at
// exit, whatever the link order of the other units:
//   - the physics report objects, then the factory registrations;
//   - the user data folder path, which the engine log needs;
//   - the engine log;
//   - the game object, whose constructor writes "Creating Game" to the log
//     and which is destroyed (with the profiler) before the log closes;
//   - the physics memory lock.
// Every program that links the engine links this unit (the engine library
// names EngineGlobalObjects as needed), and so gets the log, the game and the
// registrations.
#include <string>

#include "entity/behaviours/Behavior.h"
#include "entity/brains/Brain.h"
#include "entity/brains/EventQueue.h"
#include "entity/abilities/RpgAb.h"
#include "entity/EntityData.h"
#include "entity/abilities/MoverAb.h"
#include "entity/helpers/AudioHelper.h"
#include "entity/control/GameMgr.h"
#include "base/log/LogMgr.h"
#include "physics/GlobalsPhysX.h"
#include "physics/PhysXSdkUtils.h"
#include "core/DebugQueues.h"
#include "base/files/UserDataFolder.h"

namespace {

// The physics callback objects, published through their global pointers.
struct PhysicsReports {
  MoverHitReport moverReport;
  PhysicsReports() { CreatePhysicsReports(&moverReport); }
  ~PhysicsReports() { ReleasePhysicsReports(); }
} s_physicsReports;

// Every AI behaviour, entity data type, AI event and brain enters its factory;
// the sound sources learn how to find the bones of entities.
struct StartupRegistrations {
  StartupRegistrations() {
    InitRpgParamNames();
    RegisterStartupBehaviors();
    RegisterDataFatality();
    RegisterDataNpcFatality();
    RegisterStartupEvents();
    RegisterStartupBrains();
    RegisterSoundSourceBones();
  }
} s_registrations;

// Built (and cached) before the engine log, which lies in it; destroyed after it.
const std::string& s_userDataFolder = GetUserDataFolder();

}  // namespace

namespace {
LogMgr s_logMgr;
}  // namespace

namespace {
GameMgr s_game;
}  // namespace

MemMutex g_MemMutex;

extern "C" const int EngineGlobalObjects = 1;
