/*
 * Both calls log a message, leave the stream untouched and return false to the caller.
 */
#include "LUA/SIManager.h"

#include <istream>
#include <ostream>

#include "LUA/LogMgr.h"

bool ScripInterfaceManager::Save(std::ostream&) {
  ENGINE_LOG(3, "widget save file: not written");
  return false;
}

bool ScripInterfaceManager::Load(std::istream&) {
  ENGINE_LOG(3, "widget save file: not read");
  return false;
}
