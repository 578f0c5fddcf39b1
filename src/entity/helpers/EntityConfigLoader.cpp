#include "entity/helpers/EntityConfigLoader.h"

#include <cstring>
#include <memory>

#include "entity/Entity.h"
#include "entity/control/EntityList.h"
#include "base/log/LogMgr.h"
#include "base/files/XmlTree.h"
#include "persons/PersonTable.h"

EntityConfigLoader* GetEntityConfigLoader() {
  static EntityConfigLoader loader;
  return &loader;
}

std::string EntityConfigLoader::PersonFile(const std::string& levelPath, const std::string& personName) {
  // The person name comes from level data: a relative name inside the scene's
  // folder only (no drive, no root, no "." or ".." component).
  if (personName.empty() || personName.find(':') != std::string::npos) return std::string();
  size_t start = 0;
  while (true) {
    const size_t end = personName.find_first_of("/\\", start);
    const std::string part = personName.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return std::string();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  size_t cut = levelPath.rfind('/');
  if (cut == std::string::npos) cut = levelPath.rfind('\\');
  const std::string folder = cut == std::string::npos ? std::string() : levelPath.substr(0, cut + 1);
  return folder + personName;
}

void EntityConfigLoader::ApplyEntityFiles(EntityList* list, const char* levelPath) const {
  if (!list || !levelPath || !*levelPath) return;
  for (int id : list->ActiveIDs()) {
    CEntity* entity = list->GetByID(id);
    const PersonRecord* person = entity ? entity->GetPersRecord() : nullptr;
    if (!person) continue;
    // The person's own name in the scene (bounded: the field need not end in
    // a NUL), not the model's: persons of one model have files of their own.
    const std::string name(person->sceneFile, strnlen(person->sceneFile, sizeof person->sceneFile));
    const std::string file = PersonFile(levelPath, name);
    if (file.empty()) {
      if (!name.empty())
        ENGINE_LOG(3, "Person settings: the name \"%s\" leaves the scene's folder; no settings file is read",
                   name.c_str());
      continue;
    }
    XmlNode* tree = LoadXmlTree(file.c_str());
    if (!tree) continue;
    entity->LoadDescription(tree);
    tree->Destroy();
    delete tree;
  }
}
