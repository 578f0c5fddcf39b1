/*
 * Saves and restores the subsystems' state around a level dump, one archive per owner. The steps
 * of a save run through Guarded and are joined with &=, so one failed step makes the answer false
 * but the later ones still run. Loading is not the mirror of saving: the entity and physics
 * archives are first read into staged objects, and the live entities are cleared when these are
 * accepted. Markers and scripts follow, then the physics reset, the staged bodies and at last the
 * staged entities. Emitters, widgets and hero state come after that.
 */
#include "entity/save/SubsystemFiles.h"

#include <exception>
#include <fstream>
#include <functional>
#include <sstream>

#include "physics/ParticleEmitter.h"
#include "entity/brains/AIObjectRegistry.h"
#include "entity/helpers/PatrolRoute.h"
#include "entity/EntitySaveArchive.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "base/log/LogMgr.h"
#include "scripts/interface/SIManager.h"
#include "scripts/ScriptFactory.h"
#include "scripts/heroScriptSystem.h"
#include "physics/PhysicsSave.h"
#include "base/files/ConfigFileWrite.h"
#include "core/ConsoleVars.h"
#include "base/log/StartupLog.h"
#include "game/save/SaveSlots.h"
#include "sound/AlarmMusic.h"

namespace {

// Runs one owner's step; an exception is a failure like a false answer.
bool Guarded(const std::string& file, const std::function<bool()>& step) {
  try {
    if (step()) return true;
    ENGINE_LOG(4, "saved game file [%s] not written or refused", SavedFileName(file).c_str());
  } catch (const std::exception& e) {
    ENGINE_LOG(4, "saved game file [%s] refused: %s", SavedFileName(file).c_str(), e.what());
  } catch (...) {
    // Catches what does not derive from std::exception; such an object carries no text to log.
    ENGINE_LOG(4, "saved game file [%s] refused", SavedFileName(file).c_str());
  }
  return false;
}

// The whole archive is built in memory first, so a `save` that answers false leaves the file at
// `path` untouched.
bool WriteStream(const std::string& path, const std::function<bool(std::ostream&)>& save) {
  std::ostringstream out(std::ios::binary);
  if (!save(out)) return false;
  const std::string bytes = out.str();
  return WriteFileReplacing(path, bytes.data(), bytes.size(), nullptr);
}

// A file that cannot be opened is a failure here. Callers that accept a missing file have to test
// for it beforehand.
bool ReadStream(const std::string& path, const std::function<bool(std::istream&)>& load) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  return load(in);
}

}  // namespace

std::string SubsystemFilePath(const std::string& dumpPath, const char* suffix) {
  const size_t at = dumpPath.rfind(".sav");
  if (at == std::string::npos) return dumpPath + suffix;
  // The 4 is the length of ".sav", and what follows it is kept: "a.sav.bak" with ".emsav" gives
  // "a.emsav.bak". A path without ".sav" just gets the suffix appended.
  return dumpPath.substr(0, at) + suffix + dumpPath.substr(at + 4);
}

// An owner that does not exist counts as success and leaves no file, which is why the load accepts
// some files being absent.
bool SaveSerializedEntities(const std::string& dump) {
  bool ok = true;
  const std::string markers = SubsystemFilePath(dump, ".aiobjsav");
  // &= does not short-circuit as && would, so the step runs even when `ok` is already false.
  ok &= Guarded(markers, [&] {
    const AIObjectRegistry* r = GetAIObjectRegistry();
    return !r || WriteStream(markers, [r](std::ostream& o) { return r->Save(o); });
  });
  WriteStartupLog("scriptFactory save");
  const std::string scripts = SubsystemFilePath(dump, ".sfsav");
  ok &= Guarded(scripts, [&] {
    ScriptFactory* f = game() ? game()->scripts : nullptr;
    return !f || WriteStream(scripts, [f](std::ostream& o) { return f->Save(o); });
  });
  WriteStartupLog("peFactory save");
  // The emitters write their file themselves from the path, so WriteStream is not involved.
  ok &= Guarded(SubsystemFilePath(dump, ".pesav"), [&] { return !GetParticleEmittersFactory() || SaveParticleEmittersFile(SubsystemFilePath(dump, ".pesav")); });
  WriteStartupLog("siMgr save");
  const std::string widgets = SubsystemFilePath(dump, ".sisav");
  ok &= Guarded(widgets, [&] {
    ScripInterfaceManager* m = game() ? game()->widgets : nullptr;
    return !m || WriteStream(widgets, [m](std::ostream& o) { return m->Save(o); });
  });
  WriteStartupLog("mheroState save");
  const std::string hero = SubsystemFilePath(dump, ".mhsav");
  ok &= Guarded(hero, [&] {
    HeroStateAbilities* h = GetHeroState();
    return !h || WriteStream(hero, [h](std::ostream& o) { return h->Save(o); });
  });
  WriteStartupLog("physics save");
  // Without a physics world neither the .phsave nor the .xml file is written; the load takes a
  // missing .phsave as that case.
  if (game() && game()->physics) {
    const std::string archive = SubsystemFilePath(dump, ".phsave");
    ok &= Guarded(archive, [&] { return SavePhysicsFiles(archive, SubsystemFilePath(dump, ".xml")); });
  }
  WriteStartupLog(" Entity manager save");
  ok &= Guarded(SubsystemFilePath(dump, ".emsav"), [&] { return SaveEntityArchive(SubsystemFilePath(dump, ".emsav")); });
  WriteStartupLog("ofs.close");
  return ok;
}

bool LoadSerializedEntities(size_t, const std::string& dump) {
  // Reset before anything is read, so it holds even when the archives are refused.
  cv::disablehero = 0;
  // The entity archive and the physics files are read and checked first: a
  // refused one leaves the entities, and the physics world their controllers
  // live in, as they are.
  const std::string entities = SubsystemFilePath(dump, ".emsav");
  std::shared_ptr<StagedEntityArchive> staged = ReadEntityArchive(entities);
  const std::string archive = SubsystemFilePath(dump, ".phsave");
  // The slot is written whole, so a missing archive means no physics world at save time.
  std::shared_ptr<StagedPhysicsFiles> bodies;
  // The bodies are read only after the entity archive was accepted, since one is not installed
  // without the other.
  const bool withBodies = staged && game() && std::ifstream(archive, std::ios::binary).good();
  if (withBodies) {
    bodies = ReadPhysicsFiles(archive, SubsystemFilePath(dump, ".xml"), SavedFileName(archive));
    if (!bodies) {
      ENGINE_LOG(4, "saved game file [%s] refused: the entities and bodies stay as they are",
                 SavedFileName(archive).c_str());
      // Dropping the staged entities turns off Clear, ResetPhysics and both installs below, and
      // makes the result false.
      staged.reset();
    }
  }
  // The old entities go before ResetPhysics, because their controllers live in the world it
  // resets.
  if (staged && game() && game()->m_pEM) game()->m_pEM->Clear();
  bool ok = staged != nullptr;
  const std::string markers = SubsystemFilePath(dump, ".aiobjsav");
  ok &= Guarded(markers, [&] {
    AIObjectRegistry* r = GetAIObjectRegistry();
    std::ifstream present(markers, std::ios::binary);
    // No registry, or none at save time: nothing to restore.
    return !r || !present || ReadStream(markers, [r, &markers](std::istream& i) { return r->Load(i, markers); });
  });
  const std::string scripts = SubsystemFilePath(dump, ".sfsav");
  ok &= Guarded(scripts, [&] {
    ScriptFactory* f = game() ? game()->scripts : nullptr;
    std::ifstream present(scripts, std::ios::binary);
    // No script factory at save time: nothing to restore.
    return !f || !present || ReadStream(scripts, [f, &scripts](std::istream& i) { return f->Load(i, scripts); });
  });
  RebuildPatrolRoutes();
  // Runs even when there are no staged bodies, so a save without physics files still resets the
  // world.
  if (staged && game()) game()->ResetPhysics();
  if (bodies) ok &= Guarded(archive, [&] { return InstallPhysicsFiles(*bodies); });
  bodies.reset();
  if (staged) ok &= Guarded(entities, [&] {
    // Gives no answer to test, so an exception is the one way this step can fail.
    InstallEntityArchive(*staged);
    return true;
  });
  ok &= Guarded(SubsystemFilePath(dump, ".pesav"), [&] { return !GetParticleEmittersFactory() || LoadParticleEmittersFile(SubsystemFilePath(dump, ".pesav")); });
  const std::string widgets = SubsystemFilePath(dump, ".sisav");
  ok &= Guarded(widgets, [&] {
    ScripInterfaceManager* m = game() ? game()->widgets : nullptr;
    // There is no test for presence here: with a widget manager, a missing file makes ReadStream
    // answer false.
    return !m || ReadStream(widgets, [m](std::istream& i) { return m->Load(i); });
  });
  const std::string hero = SubsystemFilePath(dump, ".mhsav");
  ok &= Guarded(hero, [&] {
    HeroStateAbilities* h = GetHeroState();
    std::ifstream present(hero, std::ios::binary);
    // As with markers and scripts, a missing file means nothing to restore and is no failure.
    return !h || !present || ReadStream(hero, [h, &hero](std::istream& i) { return h->Load(i, hero); });
  });
  return ok;
}
