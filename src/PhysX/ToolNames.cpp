/*
 * Looks tools up in a name table that starts empty and is filled by RegisterToolNameForTest; one
 * mutex guards each access.
 */
#include "PhysX/ToolNames.h"

#include <map>
#include <mutex>

namespace {
struct Known {
  int id;
  int soundSet;
};
std::mutex g_lock;
std::map<std::string, Known> g_names;
}  // namespace

int FindToolIdByName(const char* name) {
  if (!name) return -1;
  std::lock_guard<std::mutex> lock(g_lock);
  // The match is exact, including case.
  auto it = g_names.find(name);
  return it == g_names.end() ? -1 : it->second.id;
}

int LoadToolNumber(int id, int) {
  if (id < 0) return -1;
  std::lock_guard<std::mutex> lock(g_lock);
  // The table is keyed by name, so finding an id means walking it.
  for (const auto& n : g_names)
    if (n.second.id == id) return id;
  return -1;
}

int ToolWeaponSoundSet(int tool) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (const auto& n : g_names)
    if (n.second.id == tool) return n.second.soundSet;
  return -1;
}

void RegisterToolNameForTest(const std::string& name, int id, int weaponSoundSet) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Registering a known name again replaces its id and sound set.
  g_names[name] = {id, weaponSoundSet};
}

void ClearToolNamesForTest() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_names.clear();
}
