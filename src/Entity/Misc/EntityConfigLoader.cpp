/*
 * Gives each active entity of a level its settings: the entity's name is taken as a file name in
 * the level's folder, and the file is parsed into a tree, handed to the entity and freed again.
 */
#include "Entity/Misc/EntityConfigLoader.h"

#include <memory>

#include "Entity/Entity.h"
#include "LUA/Control/EntityList.h"
#include "LUA/LogMgr.h"
#include "core/XmlTree.h"

EntityConfigLoader* GetEntityConfigLoader() {
  static EntityConfigLoader loader;
  return &loader;
}

std::string EntityConfigLoader::PersonFile(const std::string& levelPath, const std::string& personName) {
  // The person name comes from level data: a plain file name only.
  if (personName.empty() || personName == "." || personName == ".." ||
      personName.find_first_of("/\\:") != std::string::npos)
    return std::string();
  // A backslash is looked for only when there is no slash. The separator is kept: "levels/a/b.lvl"
  // with "guard" gives "levels/a/guard".
  size_t cut = levelPath.rfind('/');
  if (cut == std::string::npos) cut = levelPath.rfind('\\');
  const std::string folder = cut == std::string::npos ? std::string() : levelPath.substr(0, cut + 1);
  return folder + personName;
}

void EntityConfigLoader::ApplyEntityFiles(EntityList* list, const char* levelPath) const {
  if (!list || !levelPath) return;
  for (unsigned i = 0; i < list->GetActiveCount(); ++i) {
    CEntity* entity = list->GetActive(i);
    if (!entity) continue;
    const std::string file = PersonFile(levelPath, entity->GetName());
    if (file.empty()) {
      // An empty name is skipped silently; only a refused name is logged.
      if (!entity->GetName().empty())
        ENGINE_LOG(3, "Person settings: the name \"%s\" is not a plain file name; no settings file is read",
                   entity->GetName().c_str());
      continue;
    }
    XmlNode* tree = LoadXmlTree(file.c_str());
    if (!tree) continue;
    entity->LoadDescription(tree);
    tree->Destroy();
    delete tree;
  }
}
