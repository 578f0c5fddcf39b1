// The script runtime's saved-game file (".sfsav"): one Boost binary archive
// holding the factory's script map (key, then each script object through a
// pointer, with its variables and named sounds) and its global variables.
// Lua globals and script texts are not kept: scripts keep their saved state
// in these variables, and the texts are read again from the script files.
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "base/log/LogMgr.h"
#include "scripts/ScriptFactory.h"
#include "base/files/FileSystem.h"
#include "base/files/CheckedArchive.h"

namespace {

constexpr std::size_t kMaxFileBytes = 64u << 20;

// The script objects a running load has made, each noted before its record
// is read (a record cut short leaves its object to the load, not to the
// archive): freed again when the load fails.
thread_local std::vector<GameScript*>* LoadedScripts = nullptr;

}  // namespace

namespace boost {
namespace serialization {

template <class Archive>
void serialize(Archive& ar, SoundPtr& s, const unsigned int) {
  ar & s.file & s.minDistance & s.maxDistance & s.position[0] & s.position[1] & s.position[2];
  ar & s.stateFlags & s.stateBytes[0] & s.stateBytes[1] & s.playPosition & s.volume;
}

template <class Archive>
void serialize(Archive& ar, GameScript& g, const unsigned int) {
  if (Archive::is_loading::value && LoadedScripts) LoadedScripts->push_back(&g);
  ar & g.file & g.reserved[0] & g.reserved[1] & g.reserved[2] & g.active & g.deleteFlag;
  ar & g.ownerType & g.ownerId & g.variables & g.sounds;
  ar & g.waiting & g.waitCounter & g.frameCounter & g.updateFrequency;
  if (Archive::is_loading::value) {
    g.lastLoadStatus = 0;
    g.lastRunStatus = 0;
  }
}

}  // namespace serialization
}  // namespace boost

namespace {

// One log row of what a save wrote or a load took: every script object's
// variables and the global variables.
std::string VariableSummary(const std::map<std::string, std::unique_ptr<GameScript>>& scripts,
                            const std::map<std::string, float>& globals) {
  std::string row;
  char part[200];
  for (const auto& s : scripts)
    for (const auto& v : s.second->variables) {
      std::snprintf(part, sizeof part, "%s%s:%s=%g", row.empty() ? "" : ", ", s.first.c_str(), v.first.c_str(),
                    double(v.second));
      row += part;
    }
  for (const auto& v : globals) {
    std::snprintf(part, sizeof part, "%s%s=%g", row.empty() ? "" : ", ", v.first.c_str(), double(v.second));
    row += part;
  }
  return row;
}

}  // namespace

bool ScriptFactory::Save(std::ostream& out) {
  StoreAllSoundStates();
  try {
    boost::archive::binary_oarchive ar(out);
    std::map<std::string, GameScript*> scripts;
    for (auto& entry : m_scripts) scripts[entry.first] = entry.second.get();
    ar << scripts;
    ar << globalVariables;
  } catch (const std::exception& e) {
    ENGINE_LOG(4, "scriptFactory save: %s", e.what());
    return false;
  }
  ENGINE_LOG(1, "saved script variables: %s", VariableSummary(m_scripts, globalVariables).c_str());
  return bool(out);
}

bool ScriptFactory::Load(std::istream& in, const std::string& source) {
  std::map<std::string, GameScript*> scripts;
  std::map<std::string, float> globals;
  std::vector<GameScript*> made;
  LoadedScripts = &made;
  try {
    const std::string bytes = ReadSaveFileBytes(in, kMaxFileBytes);
    std::stringbuf buffer(bytes, std::ios_base::in);
    ArchiveLimits limits;
    limits.maxText = 4096;
    limits.maxClassId = 2;  // the script objects, the only class read through pointers
    CheckedBinaryIArchive ar(buffer, bytes.size(), limits);
    ar >> scripts;
    ar >> globals;
    // Every entry a script object of its own, made by this load; names that
    // cannot name a script file are refused.
    std::set<GameScript*> seen;
    for (auto& entry : scripts) {
      GameScript* g = entry.second;
      if (!g || std::find(made.begin(), made.end(), g) == made.end() || !seen.insert(g).second)
        throw SaveFileError("script map with a missing or shared script object");
      char confined[kMaxFileNameLength + 1];
      if (!g->file.empty() && !NormalizeConfinedPath(g->file.c_str(), confined, sizeof confined))
        throw SaveFileError("script file name outside the game folder");
      if (g->updateFrequency == 0) g->updateFrequency = 1;
      // A sound names a file of the game folder and is placed somewhere.
      for (const auto& named : g->sounds) {
        const SoundPtr& sound = named.second;
        if (!sound.file.empty() && !NormalizeConfinedPath(sound.file.c_str(), confined, sizeof confined))
          throw SaveFileError("script sound file name outside the game folder");
        const float values[5] = {sound.minDistance, sound.maxDistance, sound.position[0], sound.position[1],
                                 sound.position[2]};
        for (float v : values)
          if (!std::isfinite(v)) throw SaveFileError("script sound with a number that is not finite");
      }
    }
    if (seen.size() != made.size()) throw SaveFileError("script objects outside the script map");
  } catch (const std::exception& e) {
    LoadedScripts = nullptr;
    for (GameScript* g : std::set<GameScript*>(made.begin(), made.end())) delete g;
    ENGINE_LOG(4, "script factory file [%s] refused: %s", source.c_str(), e.what());
    return false;
  }
  LoadedScripts = nullptr;
  Clear();
  for (auto& entry : scripts) m_scripts[entry.first].reset(entry.second);
  globalVariables = globals;
  RecreateAllSounds();
  RestoreAllSoundStates();
  for (auto& entry : m_scripts) m_chunks.Load(entry.second->file);
  ENGINE_LOG(1, "loaded script variables: %s", VariableSummary(m_scripts, globalVariables).c_str());
  return true;
}
