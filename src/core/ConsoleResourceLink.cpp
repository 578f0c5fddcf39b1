/*
 * Passes three console requests to the shared resource manager, keeping nothing between calls.
 */
#include "core/ConsoleResourceLink.h"

#include "base/files/ResourceManager.h"

bool ConsoleReadDiskFile(const char* name, std::string& bytes) {
  ResourceFile* file = GetResourceManager()->Open(name, true);
  if (!file) return false;
  // The bytes are copied out before the file is closed.
  bytes.assign(file->GetBuffer(), file->GetSize());
  ResourceManager::Close(file);
  return true;
}

bool ConsoleResourceExists(const std::string& name) {
  return !name.empty() && GetResourceManager()->Exists(name.c_str());
}

void ConsoleWriteResourceReports() { GetResourceManager()->WriteReports(); }
